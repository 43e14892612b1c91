#include "shell/help_layer.h"

#include "engine/director.h"
#include "shell/splash_scene.h"

eng::Scene* HelpLayer::scene() {
  eng::Scene* scene = eng::Scene::create();
  HelpLayer* layer = create();
  if (!scene || !layer) return nullptr;
  scene->addChild(layer);
  return scene;
}

HelpLayer* HelpLayer::create() { return eng::createWith(&HelpLayer::init); }

bool HelpLayer::init() { return eng::Layer::init(); }

void HelpLayer::close() {
  if (eng::Scene* next = SplashScene::scene(nullptr)) eng::Director::getInstance()->replaceScene(next);
}
