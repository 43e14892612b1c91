#pragma once
// The splash scene every change of screen passes through: it empties the
// sprite-frame cache and the engine's cached data, so the sheets of the screen
// left are gone before the next one loads its own, then builds the posted
// scene 0.5 s later.
#include "engine/layer.h"
#include "engine/scene.h"
#include "shell/title_routes.h"

class SplashScene : public eng::Layer {
 public:
  static constexpr float kDelay = 0.5f;

  // An empty scene holding one splash layer that posts `factory`, which gets
  // `routes`; an empty factory means the title (LineScene::scene).
  static eng::Scene* scene(const TitleRoutes& routes, SceneFactory factory = nullptr);
  static SplashScene* create(const TitleRoutes& routes, SceneFactory factory);

  SplashScene() = default;
  bool initWithFactory(const TitleRoutes& routes, SceneFactory factory);
  void onEnter() override;
  // Replaces the running scene with the posted one, without a transition.
  void goPostedScene(float dt);
  SceneFactory postedScene() const { return posted_; }
  const TitleRoutes& routes() const { return routes_; }

 private:
  SceneFactory posted_ = nullptr;
  TitleRoutes routes_;
};
