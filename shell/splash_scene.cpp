/*
 * Shows a plain background between two screens while cached pictures are dropped, then moves on.
 * The factory and routes given to scene() are kept by the layer; onEnter clears the caches and
 * starts the delay, and goPostedScene hands the routes to the factory.
 */
#include "shell/splash_scene.h"

#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "shell/line_scene.h"
#include "shell/screen_parts.h"

eng::Scene* SplashScene::scene(const TitleRoutes& routes, SceneFactory factory) {
  return sceneHolding(create(routes, factory));
}

SplashScene* SplashScene::create(const TitleRoutes& routes, SceneFactory factory) {
  return eng::createWith(&SplashScene::initWithFactory, routes, factory);
}

bool SplashScene::initWithFactory(const TitleRoutes& routes, SceneFactory factory) {
  if (!eng::Layer::init()) return false;
  posted_ = factory;
  routes_ = routes;
  // A missing picture leaves the splash blank; the change of screen still happens.
  addScreenBackground(this);
  return true;
}

void SplashScene::onEnter() {
  eng::Layer::onEnter();
  // Runs on entering, not in initWithFactory, since the layer is built before the splash becomes
  // the running scene.
  eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
  eng::Director::getInstance()->purgeCachedData();
  scheduleOnce(&SplashScene::goPostedScene, kDelay);
}

void SplashScene::goPostedScene(float) {
  SceneFactory factory = posted_ ? posted_ : &LineScene::scene;
  // A factory that returns null leaves the splash on screen.
  if (eng::Scene* next = factory(routes_)) eng::Director::getInstance()->replaceScene(next);
}
