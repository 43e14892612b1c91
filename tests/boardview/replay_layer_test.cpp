// The replay screen over another screen: stepping by buttons and keys, play and pause
// on the stepped clock, footprints and texts of the move shown, and back.
#include "boardview/replay_layer.h"

#include "board/kinds.h"
#include "board/turns.h"
#include "board_fixture.h"
#include "engine/director.h"

namespace {

GameRecord computerGame() {
  loadplayers();
  LocalTurns turns({1, -1, -1, 2, -1, -1}, false);
  GameRecord r;
  r.date = recordDate(0);
  r.seats = {{1, "Dull"}, {4, "Jumper"}};
  for (int guard = 0; guard < 7 * 300; ++guard) {
    LocalTurns::Turn t = turns.playComputerTurn(300);
    if (t.stopped) break;
    if (t.move.valid()) r.moves.push_back({t.seat, t.move.from, t.move.to});
  }
  r.result = turns.finishes().resultLines();
  return r;
}

class ReplayLayerTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    record_ = computerGame();
    std::string error;
    auto replay = GameReplay::fromRecord(record_, error);
    ASSERT_TRUE(replay) << error;
    // A screen with a button of its own, to show that it gets no taps under the replay.
    eng::Scene* scene = eng::Scene::create();
    below_ = eng::Layer::create();
    scene->addChild(below_);
    belowButton_ = eng::MenuItemLabel::create(eng::Label::create("below", "Arial", 40),
                                              [this](eng::Ref*) { ++belowTaps_; });
    belowButton_->setPosition(0.5f * h().winSize().width, 0.5f * h().winSize().height);
    eng::Menu* menu = eng::Menu::create({belowButton_});
    menu->setPosition(0, 0);
    below_->addChild(menu);
    h().runScene(scene);
    ReplayLayer::Names names;
    names[1] = "Ann";
    names[4] = "Bob";
    replay_ = ReplayLayer::showOver(below_, std::move(*replay), names, [this] { ++backs_; });
    ASSERT_NE(replay_, nullptr);
    h().stepFrames(1);
  }
  CommonLayer* board() const { return replay_->boardLayer(); }
  eng::Node* find(int tag) const { return eng::testing::Harness::findByTag(replay_, tag); }
  void tapItem(int tag) { h().tapNode(find(tag)); }
  bool stepKey(eng::StepKey key) { return eng::Director::getInstance()->handleStepKey(key); }
  // Each marble sprite of the seat on the board of the cursor, at rest in its hole.
  ::testing::AssertionResult screenMatchesCursor() const {
    const GameReplay::Board& want = replay_->replay().board();
    for (int hole = 0; hole < kHoleCount; ++hole) {
      eng::Sprite* s = board()->marbleSprites[hole];
      if ((s != nullptr) != (want[hole] != 0))
        return ::testing::AssertionFailure() << "hole " << hole << " sprite " << (s != nullptr);
      if (!s) continue;
      BoardPoint p;
      toPoint(hole, &p);
      if (s->getTag() != want[hole] || s->getPositionX() != p.x || s->getPositionY() != p.y)
        return ::testing::AssertionFailure() << "hole " << hole << " shows seat " << s->getTag() << " at "
                                             << s->getPositionX() << "," << s->getPositionY();
    }
    return ::testing::AssertionSuccess();
  }
  std::string moveText() const { return replay_->moveLabel()->getString(); }
  size_t total() const { return record_.moves.size(); }

  GameRecord record_;
  eng::Layer* below_ = nullptr;
  eng::MenuItemLabel* belowButton_ = nullptr;
  int belowTaps_ = 0;
  int backs_ = 0;
  ReplayLayer* replay_ = nullptr;
};

TEST_F(ReplayLayerTest, StepsByButtonsAndKeysWithTheMoveNumberSeatAndFootprints) {
  EXPECT_TRUE(screenMatchesCursor());
  EXPECT_EQ(moveText(), "Move 0 / " + std::to_string(total()));
  EXPECT_EQ(replay_->seatLabel()->getString(), "Start");
  for (int seat : {1, 4}) EXPECT_EQ(board()->footprintCount(seat), 0u);

  // Next animates the first move hop by hop; at rest the screen is the board after it.
  tapItem(ReplayLayer::kTagNext);
  EXPECT_EQ(replay_->replay().position(), 1u);
  EXPECT_EQ(moveText(), "Move 1 / " + std::to_string(total()));
  EXPECT_EQ(replay_->seatLabel()->getString(), "Ann");
  h().step(3);
  EXPECT_TRUE(screenMatchesCursor());
  EXPECT_EQ(board()->footprintCount(1), replay_->replay().path(1).size());
  EXPECT_EQ(count("marble.m4a"), int(replay_->replay().path(1).size()) - 1);

  // Keys: Right twice (the second finishes the first's hops at once), Left, End, Home.
  EXPECT_TRUE(stepKey(eng::StepKey::kNext));
  EXPECT_TRUE(stepKey(eng::StepKey::kNext));
  EXPECT_EQ(replay_->replay().position(), 3u);
  EXPECT_EQ(replay_->seatLabel()->getString(), "Ann");
  EXPECT_TRUE(stepKey(eng::StepKey::kPrevious));
  EXPECT_EQ(replay_->replay().position(), 2u);
  EXPECT_EQ(replay_->seatLabel()->getString(), "Bob");
  EXPECT_TRUE(screenMatchesCursor());
  // Each seat keeps the footprints of its own last move.
  EXPECT_EQ(board()->footprintCount(1), replay_->replay().path(1).size());
  EXPECT_EQ(board()->footprintCount(4), replay_->replay().path(2).size());

  EXPECT_TRUE(stepKey(eng::StepKey::kLast));
  EXPECT_TRUE(replay_->replay().atEnd());
  EXPECT_TRUE(screenMatchesCursor());
  EXPECT_EQ(moveText(), "Move " + std::to_string(total()) + " / " + std::to_string(total()));
  const GameRecord::Move& lastMove = record_.moves.back();
  EXPECT_EQ(replay_->seatLabel()->getString(), lastMove.seat == 1 ? "Ann" : "Bob");
  tapItem(ReplayLayer::kTagNext);  // nothing after the last move
  EXPECT_TRUE(replay_->replay().atEnd());
  tapItem(ReplayLayer::kTagPrevious);
  EXPECT_EQ(replay_->replay().position(), total() - 1);
  EXPECT_TRUE(screenMatchesCursor());
  EXPECT_TRUE(stepKey(eng::StepKey::kFirst));
  EXPECT_TRUE(replay_->replay().atStart());
  EXPECT_TRUE(screenMatchesCursor());
  for (int seat : {1, 4}) EXPECT_EQ(board()->footprintCount(seat), 0u);
  tapItem(ReplayLayer::kTagLast);
  EXPECT_TRUE(replay_->replay().atEnd());
  tapItem(ReplayLayer::kTagFirst);
  EXPECT_TRUE(replay_->replay().atStart());

  // The screen below takes no taps, not even on the board's empty middle over its button.
  h().tapNode(belowButton_);
  EXPECT_EQ(belowTaps_, 0);
}

TEST_F(ReplayLayerTest, PlaysToTheEndOnTheClockAndPausesByKeyOrByHand) {
  EXPECT_TRUE(stepKey(eng::StepKey::kPlayPause));
  EXPECT_TRUE(replay_->isPlaying());
  ASSERT_TRUE(stepUntil([&] { return replay_->replay().position() >= 5; }, 60));
  EXPECT_TRUE(stepKey(eng::StepKey::kPlayPause));
  EXPECT_FALSE(replay_->isPlaying());
  const size_t paused = replay_->replay().position();
  h().step(10);
  EXPECT_EQ(replay_->replay().position(), paused);
  EXPECT_TRUE(screenMatchesCursor());

  // A step by hand stops the play.
  tapItem(ReplayLayer::kTagPlay);
  EXPECT_TRUE(replay_->isPlaying());
  tapItem(ReplayLayer::kTagPrevious);
  EXPECT_FALSE(replay_->isPlaying());
  h().step(5);
  EXPECT_TRUE(screenMatchesCursor());

  // Played on, it stops by itself at the last move, and from there starts again.
  tapItem(ReplayLayer::kTagPlay);
  ASSERT_TRUE(stepUntil([&] { return !replay_->isPlaying(); }, 3600));
  EXPECT_TRUE(replay_->replay().atEnd());
  h().step(1);
  EXPECT_TRUE(screenMatchesCursor());
  tapItem(ReplayLayer::kTagPlay);
  EXPECT_TRUE(replay_->isPlaying());
  EXPECT_EQ(replay_->replay().position(), 1u);
}

TEST_F(ReplayLayerTest, BackByButtonOrKeyLeavesTheScreenBelowAsItWas) {
  tapItem(ReplayLayer::kTagNext);
  tapItem(ReplayLayer::kTagBack);
  EXPECT_FALSE(replay_->isVisible());
  h().stepFrames(2);
  EXPECT_EQ(below_->getChildByTag(ReplayLayer::kTagReplay), nullptr);
  EXPECT_EQ(backs_, 1);
  // The screen below takes taps again; the keys are no longer the replay's.
  h().tapNode(belowButton_);
  EXPECT_EQ(belowTaps_, 1);
  EXPECT_FALSE(stepKey(eng::StepKey::kNext));

  // The back key does the same.
  std::string error;
  auto replay = GameReplay::fromRecord(record_, error);
  ASSERT_TRUE(replay);
  ReplayLayer* again = ReplayLayer::showOver(below_, std::move(*replay), {}, [this] { ++backs_; });
  ASSERT_NE(again, nullptr);
  h().stepFrames(1);
  EXPECT_TRUE(eng::Director::getInstance()->handleBackKey());
  h().stepFrames(2);
  EXPECT_EQ(below_->getChildByTag(ReplayLayer::kTagReplay), nullptr);
  EXPECT_EQ(backs_, 2);
}

}  // namespace
