#include "shell/line_scene.h"

eng::Scene* LineScene::scene() {
  eng::Scene* scene = eng::Scene::create();
  LineScene* layer = create();
  if (!scene || !layer) return nullptr;
  scene->addChild(layer);
  return scene;
}

LineScene* LineScene::create() { return eng::createWith(&LineScene::init); }

bool LineScene::init() { return eng::Layer::init(); }
