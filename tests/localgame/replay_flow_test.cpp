// Replays reached as a player reaches them: "Replay" on the results panel of a local
// game, and the list of the last games in the title's drop-down; back returns there.
#include <filesystem>
#include <fstream>

#include "boardview/replay_layer.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "localgame/game_store.h"
#include "localgame/last_games.h"
#include "localgame_fixture.h"
#include "shell/line_scene.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<int, 6> kTwoComputers = {1, -1, -1, 2, -1, -1};

class ReplayFlowTest : public LocalGameStoreTest {
 protected:
  static bool showsFrame(const eng::Node* node, const std::string& frame) {
    if (auto* item = dynamic_cast<const eng::MenuItemSprite*>(node)) node = item->getNormalImage();
    auto* sprite = dynamic_cast<const eng::Sprite*>(node);
    eng::SpriteFrame* f = eng::SpriteFrameCache::getInstance()->spriteFrameByName(frame);
    return sprite && f && sprite->isFrameDisplayed(f);
  }
  bool key(eng::StepKey k) { return eng::Director::getInstance()->handleStepKey(k); }
  // The sprites of a board view against a board (seat numbers by hole).
  static ::testing::AssertionResult shows(CommonLayer* view, const int* board) {
    for (int hole = 0; hole < kHoleCount; ++hole) {
      eng::Sprite* s = view->marbleSprites[hole];
      if ((s != nullptr) != (board[hole] != 0) || (s && s->getTag() != board[hole]))
        return ::testing::AssertionFailure() << "hole " << hole;
    }
    return ::testing::AssertionSuccess();
  }
  // Plays a whole game of two computers to its results panel.
  void playToTheEnd() {
    seats(kTwoComputers);
    startGame();
    ASSERT_TRUE(stepUntil([&] { return overPanelShown(); }, 3600));
    h().step(1);  // slid in
  }
};

TEST_F(ReplayFlowTest, ResultsPanelReplaysTheGameToItsFinalBoardAndBackReturnsToTheResults) {
  playToTheEnd();
  eng::Node* button = eng::testing::Harness::findByTag(layer()->getChildByTag(kTagOverPanel), kTagReplayButton);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(showsFrame(button, "btnReplay_EN.png"));
  h().tapNode(button);
  auto* replay = dynamic_cast<ReplayLayer*>(game_->getChildByTag(ReplayLayer::kTagReplay));
  ASSERT_NE(replay, nullptr);
  EXPECT_EQ(replay->replay().moveCount(), game_->record().moves.size());
  EXPECT_TRUE(replay->replay().atStart());

  // To the last move: the game's final board, marble for marble.
  EXPECT_TRUE(key(eng::StepKey::kLast));
  EXPECT_TRUE(shows(replay->boardLayer(), game_->turns().board()));
  const auto final = replay->replay().board();
  // Back and forth again.
  EXPECT_TRUE(key(eng::StepKey::kPrevious));
  EXPECT_FALSE(shows(replay->boardLayer(), game_->turns().board()));
  EXPECT_TRUE(key(eng::StepKey::kNext));
  h().step(3);
  EXPECT_TRUE(shows(replay->boardLayer(), game_->turns().board()));
  EXPECT_EQ(replay->replay().board(), final);
  // The game below is left as it was.
  EXPECT_TRUE(shows(layer(), game_->turns().board()));

  // Back: the results again, and Replay opens it once more.
  h().tapNode(eng::testing::Harness::findByTag(replay, ReplayLayer::kTagBack));
  h().stepFrames(2);
  EXPECT_EQ(game_->getChildByTag(ReplayLayer::kTagReplay), nullptr);
  ASSERT_TRUE(overPanelShown());
  h().tapNode(button);
  EXPECT_NE(game_->getChildByTag(ReplayLayer::kTagReplay), nullptr);
}

TEST_F(ReplayFlowTest, TitleListsTheLastGamesNewestFirstAndOpensTheirReplays) {
  playToTheEnd();
  const GameRecord played = game_->record();
  ASSERT_TRUE(played.finished());
  GameRecord older = played;
  older.date = "2020-01-02T03:04:05Z";
  older.moves.resize(10);
  ASSERT_TRUE(LocalGameStore::keepFinished(older));
  // A file that is no game's record is left out of the list.
  std::ofstream(folder_ + "/games/2030-01-01T000000Z-001.txt") << "not a record\n";

  h().runScene(LineScene::scene(routes_));
  h().stepFrames(1);
  h().tapNode(h().findByTag(LineScene::kTagDrop));
  h().step(0.5);
  eng::Node* entry = h().findByTag(LineScene::kTagLastGames);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(showsFrame(entry, "btnGames.png"));
  h().tapNode(entry);
  h().step(0.5);
  auto* list = dynamic_cast<LastGamesLayer*>(h().findByTag(LineScene::kTagLastGamesLayer));
  ASSERT_NE(list, nullptr);
  // The drop-down closed behind it.
  EXPECT_EQ(h().findByTag(LineScene::kDropsTag), nullptr);
  ASSERT_EQ(list->games().size(), 2u);
  EXPECT_EQ(list->games()[0].date, played.date);
  EXPECT_EQ(list->games()[1].date, older.date);

  // Each row: the date, the seats and the result with places.
  const GameListLines lines = gameListLines(older);
  EXPECT_EQ(lines.date, "2020-01-02 03:04");
  EXPECT_EQ(lines.seats, "Dull vs Jumper");
  const ResultLine& first = older.result[0];
  EXPECT_EQ(lines.result.rfind("1. " + std::string(first.seat == 1 ? "Dull" : "Jumper") + " " +
                                   std::to_string(first.score),
                               0),
            0u)
      << lines.result;
  eng::TableViewCell* row = list->list()->cellAtIndex(1);
  ASSERT_NE(row, nullptr);

  // A tap on the older game opens its replay over the title; back returns to the list.
  h().tap(row->convertToWorldSpace(eng::Point(0.5f * 540, 0.5f * LastGamesLayer::kRowHeight)));
  auto* replay = dynamic_cast<ReplayLayer*>(h().findByTag(ReplayLayer::kTagReplay));
  ASSERT_NE(replay, nullptr);
  EXPECT_EQ(replay->replay().moveCount(), 10u);
  EXPECT_TRUE(key(eng::StepKey::kLast));
  EXPECT_TRUE(eng::Director::getInstance()->handleBackKey());
  h().stepFrames(2);
  EXPECT_EQ(h().findByTag(ReplayLayer::kTagReplay), nullptr);
  EXPECT_NE(h().findByTag(LineScene::kTagLastGamesLayer), nullptr);
  // The list's close: the title as before.
  h().tapNode(h().findByTag(LastGamesLayer::kTagClose));
  h().stepFrames(2);
  EXPECT_EQ(h().findByTag(LineScene::kTagLastGamesLayer), nullptr);
}

TEST_F(ReplayFlowTest, NoGamesKeptShowsAnEmptyList) {
  auto* list = LastGamesLayer::create();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->games().empty());
  EXPECT_EQ(list->list(), nullptr);
  EXPECT_NE(eng::testing::Harness::findByTag(list, LastGamesLayer::kTagEmpty), nullptr);
}

}  // namespace
