#pragma once
// The help pages. For now a bare layer that can be closed: the pages
// themselves come with the help screen's own work.
#include "engine/layer.h"
#include "engine/scene.h"

class HelpLayer : public eng::Layer {
 public:
  // The help pages as a scene of their own (first run on a phone).
  static eng::Scene* scene();
  static HelpLayer* create();

  HelpLayer() = default;
  bool init() override;
  // Leaves the pages: through a splash scene to the title.
  void close();
};
