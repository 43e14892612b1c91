#pragma once
// The splash scene every change of screen passes through: it empties the
// sprite-frame cache and the engine's cached data, so the sheets of the screen
// left are gone before the next one loads its own, then builds the posted
// scene 0.5 s later.
#include "engine/layer.h"
#include "engine/scene.h"

// Builds and returns a new (autoreleased) scene.
using SceneFactory = eng::Scene* (*)();

class SplashScene : public eng::Layer {
 public:
  static constexpr float kDelay = 0.5f;

  // An empty scene holding one splash layer that posts `factory`; an empty
  // factory means the title (LineScene::scene).
  static eng::Scene* scene(SceneFactory factory = nullptr);
  static SplashScene* create(SceneFactory factory);

  SplashScene() = default;
  bool initWithFactory(SceneFactory factory);
  void onEnter() override;
  // Replaces the running scene with the posted one, without a transition.
  void goPostedScene(float dt);
  SceneFactory postedScene() const { return posted_; }

 private:
  SceneFactory posted_ = nullptr;
};
