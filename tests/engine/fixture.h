#pragma once
// A running scene with one layer under a fresh headless director.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/layer.h"
#include "engine/scene.h"
#include "engine/testing/harness.h"

namespace eng {

// Readable failures for geometry values.
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = Scene::create();
    layer = Layer::create();
    scene->addChild(layer);
    h.runScene(scene);
  }

  // A plain node added to the running layer.
  Node* addNode(Point position = {}) {
    Node* n = Node::create();
    n->setPosition(position);
    layer->addChild(n);
    return n;
  }

  std::vector<std::string> log;  // outlives the nodes that write to it
  testing::Harness h;
  Scene* scene = nullptr;
  Layer* layer = nullptr;
};

}  // namespace eng
