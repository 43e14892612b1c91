#pragma once
// The title scene. For now a bare layer: the title's menu and drop-down panel
// come with the title screen's own work.
#include "engine/layer.h"
#include "engine/scene.h"

class LineScene : public eng::Layer {
 public:
  static eng::Scene* scene();
  static LineScene* create();

  LineScene() = default;
  bool init() override;
};
