#pragma once
// A scene: the root of what the director shows; fills the window, positioned by its
// bottom-left corner.
#include "engine/node.h"

namespace eng {

class Scene : public Node {
 public:
  static Scene* create();
  bool init() override;

 protected:
  Scene();
};

}  // namespace eng
