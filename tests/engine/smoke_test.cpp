/*
 * Checks that a harness given an empty scene has one running.
 */
#include <gtest/gtest.h>

#include "engine/testing/harness.h"

TEST(HarnessSmoke, RunsAScene) {
  eng::testing::Harness h;
  h.runScene(eng::Scene::create());
  EXPECT_NE(h.runningScene(), nullptr);
}
