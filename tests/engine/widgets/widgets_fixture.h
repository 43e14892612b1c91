#pragma once
// A running scene with one layer under a fresh headless director, and a log the
// widgets' delegates write to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layer.h"
#include "engine/scene.h"
#include "engine/testing/harness.h"

namespace eng {

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = Scene::create();
    layer = Layer::create();
    scene->addChild(layer);
    h.runScene(scene);
  }

  std::vector<std::string> log;  // outlives the widgets that write to it
  testing::Harness h;
  Scene* scene = nullptr;
  Layer* layer = nullptr;
};

}  // namespace eng
