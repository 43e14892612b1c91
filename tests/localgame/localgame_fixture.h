#pragma once
// A headless run of the local game on the screen fixture of the board view.
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "../table/table_fixture.h"
#include "board/geometry.h"
#include "boardview/common_layer.h"
#include "engine/message_box.h"
#include "localgame/game_scene.h"
#include "localgame/game_store.h"
#include "localgame/local_routes.h"
#include "localgame/menu_scene.h"

class LocalGameTest : public ScreenTest {
 protected:
  void start(Device device) override {
    ScreenTest::start(device);
    for (int i = 0; i < 6; ++i) Settings::setPlayer(i, -1);
    routes_ = {};
    addLocalGameRoutes(routes_);
  }
  // Seats by index 0..5: -1 empty, 0 human, 1..5 computer players.
  void seats(const std::array<int, 6>& kinds) {
    for (int i = 0; i < 6; ++i) Settings::setPlayer(i, kinds[i]);
  }
  // Runs a new game scene; the marbles have not dropped yet.
  GameScene* startGame() {
    eng::Scene* scene = GameScene::scene(routes_);
    EXPECT_NE(scene, nullptr);
    harness_->runScene(scene);
    game_ = dynamic_cast<GameScene*>(scene->getChildren().front());
    return game_;
  }
  CommonLayer* layer() const { return game_->layer(); }
  bool overPanelShown() const { return layer()->getChildByTag(kTagOverPanel) != nullptr; }
  // A human's turn has started (the board takes a move).
  bool humanToMove() const { return layer()->canTouch != 0; }
  void tapHole(int hole) { harness_->tap(layer()->holeToWorld(hole)); }

  // The program's own roads between the local screens.
  TitleRoutes routes_;
  GameScene* game_ = nullptr;
};

// The same, with the games kept in a state folder of its own.
class LocalGameStoreTest : public LocalGameTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/stern-state-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    LocalGameStore::setFolder(folder_);
    LocalGameTest::SetUp();
  }
  void TearDown() override {
    LocalGameTest::TearDown();
    LocalGameStore::setFolder("");
    std::filesystem::remove_all(folder_);
  }

  std::string folder_;
};
