// The local game scene with human seats, driven by taps at hole centres.
#include <cmath>

#include "board/kinds.h"
#include "engine/director.h"
#include "board/move_path.h"
#include "boardview/picture.h"
#include "localgame_fixture.h"
#include "shell/splash_scene.h"

namespace {

class HumanGameTest : public LocalGameTest {
 protected:
  // The move a computer player of `kind` would make for the seat to move,
  // in real holes (origin, destination).
  LocalMove suggestedMove(int kind) {
    const int index = game_->currentSeatIndex;
    int rotated[kHoleCount];
    MovePath path;
    rotateBoard(index, game_->turns().board(), rotated);
    players[kind].move(index + 1, 0, 0, rotated, path.data(), game_->turns().allowsEmptyJump());
    rotateMove(index, path.data());
    return {path[0], path.last()};
  }
  void play(LocalMove move) {
    tapHole(move.from);
    tapHole(move.to);
  }
};

TEST_F(HumanGameTest, AHumanTurnRingsTakesATapAndHandsOverToTheComputer) {
  seats({0, -1, -1, 5, -1, -1});
  startGame();
  clearSounds();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  EXPECT_EQ(count("ring.m4a"), 1);
  EXPECT_EQ(game_->getCurTurnSeat(), 1);
  EXPECT_TRUE(layer()->turnPlate(1)->isVisible());
  EXPECT_TRUE(layer()->nameLabel(1)->isVisible());
  EXPECT_TRUE(layer()->nameLabel(4)->isVisible());
  EXPECT_FALSE(layer()->avatarButton(2)->isVisible());

  tapHole(6);
  tapHole(15);  // (4, 10) to (5, 11): a slide
  EXPECT_EQ(layer()->canTouch, 0);
  EXPECT_EQ(layer()->board()[15], 1);
  EXPECT_EQ(game_->turns().board()[15], 1);
  EXPECT_EQ(game_->turns().board()[6], 0);

  // The slide, then the computer 0.5 s later, then the human again.
  ASSERT_TRUE(stepUntil([&] { return game_->getCurTurnSeat() == 4; }, 2));
  EXPECT_FALSE(layer()->turnPlate(1)->isVisible());
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  EXPECT_EQ(count("ring.m4a"), 2);
  EXPECT_EQ(layer()->roundCount, 2);
  // The screen shows the turns' board.
  for (int h = 0; h < kHoleCount; ++h) {
    eng::Sprite* marble = layer()->marbleSprites[h];
    EXPECT_EQ(marble ? marble->getTag() : 0, game_->turns().board()[h]) << h;
  }
}

TEST_F(HumanGameTest, AChosenChainIsAnimatedHopByHop) {
  Settings::setShowFoots(true);
  seats({0, -1, -1, 5, -1, -1});
  startGame();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  h().step(0.3);
  // From 0 over 1 to 3, then over 6 to 14.
  std::array<int, kHoleCount> position{};
  for (int h : kOrigins[4]) position[h] = 4;
  for (int h : {0, 1, 6}) position[h] = 1;
  game_->setUpPosition(position);
  eng::Sprite* marble = layer()->marbleSprites[0];
  clearSounds();
  play({0, 14});
  EXPECT_EQ(count("click.m4a"), 2);  // the pick and the choice
  EXPECT_EQ(layer()->board()[14], 1);
  EXPECT_EQ(game_->turns().board()[14], 1);
  EXPECT_EQ(layer()->getFoots()->at<eng::Array>(1)->count(), 3u);
  BoardPoint p3, p14;
  toPoint(3, &p3);
  toPoint(14, &p14);
  h().step(0.15 + 0.16 + 0.02);
  EXPECT_EQ(count("marble.m4a"), 1);
  EXPECT_EQ(marble->getPosition(), eng::Point(p3.x, p3.y));
  h().step(0.15 + 0.16 + 0.02);
  EXPECT_EQ(count("marble.m4a"), 2);
  EXPECT_EQ(marble->getPosition(), eng::Point(p14.x, p14.y));
  EXPECT_EQ(game_->getCurTurnSeat(), 4);
}

struct OrderCase {
  const char* name;
  std::array<int, 6> kinds;
  std::vector<std::pair<int, int>> turns;  // (seat, round) of the first turns
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class TurnOrderTest : public LocalGameTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(TurnOrderTest, SeatsTakeTurnsAndRoundsGrowWhenTheRotationWraps) {
  const OrderCase& c = GetParam();
  seats(c.kinds);
  startGame();
  std::vector<std::pair<int, int>> seen;
  int last = -1;
  while (seen.size() < c.turns.size() && h().now() < 30) {
    h().stepFrames(1);
    if (game_->currentSeatIndex != last) {
      last = game_->currentSeatIndex;
      seen.emplace_back(last + 1, layer()->roundCount);
    }
  }
  EXPECT_EQ(seen, c.turns);
}

INSTANTIATE_TEST_SUITE_P(
    Seats, TurnOrderTest,
    ::testing::Values(OrderCase{"OneAndFour", {3, -1, -1, 3, -1, -1}, {{1, 1}, {4, 1}, {1, 2}}},
                      OrderCase{"TwoAndFive", {-1, 3, -1, -1, 3, -1}, {{2, 1}, {5, 1}, {2, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HumanGameTest, AFinishedHumanIsPassedWithoutRingingInOneSecond) {
  seats({0, -1, -1, 1, -1, -1});
  startGame();
  int humanTurns = 0;
  bool finished = false;
  bool passing = false;  // the turn began with the human finished
  double passedAt = -1;
  std::vector<double> passTimes;
  int lastSeat = 0;
  ASSERT_TRUE(stepUntil(
      [&] {
        if (overPanelShown()) return true;
        int seat = game_->getCurTurnSeat();
        if (seat != lastSeat) {
          // A pass of the finished human: from its turn to the next seat's.
          if (lastSeat == 1 && passing) passTimes.push_back(h().now() - passedAt);
          if (seat == 1) {
            passedAt = h().now();
            passing = finished;
          }
          lastSeat = seat;
        }
        if (finished) {
          EXPECT_EQ(layer()->canTouch, 0);
        } else if (humanToMove()) {
          ++humanTurns;
          play(suggestedMove(5));  // played as the strongest computer would
          finished = game_->turns().hasFinished(1);
          if (finished) {
            EXPECT_EQ(count("woohoo.m4a"), 1);
          }
        }
        return false;
      },
      3600));
  ASSERT_TRUE(finished);
  ASSERT_FALSE(passTimes.empty());
  EXPECT_EQ(count("ring.m4a"), humanTurns);
  for (double t : passTimes) EXPECT_NEAR(t, 1.0, 0.05);
  EXPECT_EQ(count("awman.m4a"), 1);  // the computer's finish
  // The human's row is marked on the panel.
  bool marked = false;
  for (eng::Node* child : layer()->getChildByTag(kTagOverPanel)->getChildren()) {
    auto* sprite = dynamic_cast<eng::Sprite*>(child);
    marked |= sprite && sprite->isFrameDisplayed(
                            eng::SpriteFrameCache::getInstance()->spriteFrameByName("bg_selfTitle.png"));
  }
  EXPECT_TRUE(marked);
}

TEST_F(HumanGameTest, AComputerWithoutAMovePassesTheTurn) {
  seats({0, -1, -1, 5, -1, -1});
  startGame();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  // Seat 4 stays at home, every way out blocked by seat 1.
  std::array<int, kHoleCount> position{};
  for (int h : kOrigins[4]) position[h] = 4;
  for (int h : {102, 103, 104, 105, 106, 89, 90, 91, 92, 93, 94, 60}) position[h] = 1;
  game_->setUpPosition(position);
  play({60, 61});
  clearSounds();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  EXPECT_EQ(layer()->roundCount, 2);
  EXPECT_EQ(count("marble.m4a"), 1);  // the human's hop; seat 4 did not move
  for (int h : kOrigins[4]) EXPECT_EQ(layer()->board()[h], 4);
  EXPECT_EQ(layer()->board()[61], 1);
}

// ---- the hint ----

class HintTest : public HumanGameTest {
 protected:
  void tapHint() { h().tap(eng::Point(0.2f * h().winSize().width, 0.95f * h().winSize().height)); }
  // Where the outlines stand, as holes.
  std::vector<int> outlinedHoles() const {
    std::vector<int> out;
    eng::Array* hints = layer()->getHints();
    for (size_t i = 0; i < hints->count(); ++i) {
      auto* outline = dynamic_cast<eng::Node*>(hints->objectAtIndex(i));
      const eng::Point at = outline->getPosition();
      for (int hole = 0; hole < kHoleCount; ++hole) {
        const eng::Point c = layer()->boardPicture()->convertToNodeSpace(layer()->holeToWorld(hole));
        if (std::fabs(c.x - at.x) < 0.5f && std::fabs(c.y - at.y) < 0.5f) out.push_back(hole);
      }
    }
    return out;
  }
};

TEST_F(HintTest, TheButtonAndTheKeyOutlineExpertsMoveAndNothingMoves) {
  Settings::setShowTips(false);
  seats({0, -1, -1, 5, -1, -1});
  startGame();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  const std::vector<uint8_t> before(layer()->board().cells, layer()->board().cells + kHoleCount);
  tapHole(6);  // a marble picked first is let go by the hint
  tapHint();
  const LocalMove expert = suggestedMove(kKindExpert);
  ASSERT_TRUE(expert.valid());
  EXPECT_EQ(game_->hintShown().from, expert.from);
  EXPECT_EQ(game_->hintShown().to, expert.to);
  EXPECT_EQ(outlinedHoles(), (std::vector<int>{expert.from, expert.to}));
  EXPECT_EQ(layer()->movePath[0], -1);

  // The hint never plays: the human's turn waits on as before.
  h().step(5);
  EXPECT_TRUE(humanToMove());
  EXPECT_EQ(game_->getCurTurnSeat(), 1);
  EXPECT_EQ(std::vector<uint8_t>(layer()->board().cells, layer()->board().cells + kHoleCount), before);

  // H asks again and gets the same; then the person plays it.
  EXPECT_TRUE(eng::Director::getInstance()->handleLetterKey('h'));
  EXPECT_EQ(outlinedHoles(), (std::vector<int>{expert.from, expert.to}));
  EXPECT_FALSE(eng::Director::getInstance()->handleLetterKey('j'));
  play(expert);
  EXPECT_EQ(layer()->getHints()->count(), 0u);
  EXPECT_EQ(layer()->board()[expert.to], 1);

  // On the computer's turn neither the button nor the key shows anything.
  ASSERT_TRUE(stepUntil([&] { return game_->getCurTurnSeat() == 4; }, 2));
  tapHint();
  EXPECT_FALSE(eng::Director::getInstance()->handleLetterKey('h'));
  EXPECT_EQ(layer()->getHints()->count(), 0u);
  EXPECT_FALSE(game_->hintShown().valid());

  // Nor over the pause panel.
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  h().tap(eng::Point(0.08f * h().winSize().width, 0.95f * h().winSize().height));
  ASSERT_NE(layer()->getChildByTag(kTagPausePanel), nullptr);
  EXPECT_FALSE(game_->showHint());
}

// ---- the pause panel holds the local game ----

class PauseTest : public HumanGameTest {
 protected:
  void tapPause() { h().tap(eng::Point(0.08f * h().winSize().width, 0.95f * h().winSize().height)); }
  void tapContinue() {
    eng::Node* panel = layer()->getChildByTag(kTagPausePanel);
    ASSERT_NE(panel, nullptr);
    auto* menu = dynamic_cast<eng::Menu*>(panel->getChildren().front());
    h().tapNode(menu->getChildren().back());
  }
  std::vector<uint8_t> boardBytes() const {
    return {layer()->board().cells, layer()->board().cells + kHoleCount};
  }
  // Where every marble on the board is drawn.
  std::vector<eng::Point> marbleSpots() const {
    std::vector<eng::Point> out;
    for (eng::Sprite* s : layer()->marbleSprites)
      if (s) out.push_back(s->getPosition());
    return out;
  }
  int footprints() const {
    int n = 0;
    for (int seat = 1; seat <= 6; ++seat)
      n += static_cast<int>(dynamic_cast<eng::Array*>(layer()->getFoots()->objectAtIndex(seat))->count());
    return n;
  }
};

TEST_F(PauseTest, AHumanMoveThenPauseHoldsTheMoveAndEveryComputerSeat) {
  Settings::setShowFoots(true);
  seats({0, 1, 2, 3, 4, 5});  // the default six seats
  startGame();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 10));
  const LocalMove move = suggestedMove(5);
  play(move);
  h().stepFrames(3);  // the human's marble is on its way
  tapPause();
  ASSERT_NE(layer()->getChildByTag(kTagPausePanel), nullptr);
  const auto board = boardBytes();
  const auto spots = marbleSpots();
  const int feet = footprints();
  const std::string moves = layer()->movesLabel()->getString();
  const int hops = count("marble.m4a");

  h().step(30);
  EXPECT_EQ(boardBytes(), board) << "no computer seat moved";
  EXPECT_EQ(marbleSpots(), spots) << "the human's marble held where it was";
  EXPECT_EQ(footprints(), feet);
  EXPECT_EQ(layer()->movesLabel()->getString(), moves);
  EXPECT_EQ(game_->getCurTurnSeat(), 1);
  EXPECT_EQ(count("marble.m4a"), hops);

  tapContinue();
  h().stepFrames(1);
  EXPECT_EQ(layer()->getChildByTag(kTagPausePanel), nullptr);
  ASSERT_TRUE(stepUntil([&] { return game_->getCurTurnSeat() == 2; }, 5)) << "the game goes on";
  ASSERT_TRUE(stepUntil([&] { return boardBytes() != board; }, 5));
  EXPECT_EQ(layer()->board()[move.to], 1);
}

TEST_F(PauseTest, AComputerMarbleCaughtMidJumpWaitsAndContinuesFromThere) {
  seats({5, -1, -1, 4, -1, -1});
  startGame();
  // Mid-jump: the first hop has begun and its marble is off its origin.
  ASSERT_TRUE(stepUntil([&] { return layer()->movePath[0] >= 0 && count("marble.m4a") == 1; }, 10));
  h().stepFrames(2);
  int to = 0;
  while (layer()->movePath[to + 1] >= 0) ++to;
  const int dest = layer()->movePath[to];
  eng::Sprite* marble = layer()->marbleSprites[dest];
  ASSERT_NE(marble, nullptr);
  const int seat = game_->getCurTurnSeat();
  layer()->showPausePanel(nullptr);
  const eng::Point held = marble->getPosition();
  const auto board = boardBytes();

  h().step(20);
  EXPECT_EQ(marble->getPosition(), held);
  EXPECT_EQ(boardBytes(), board);
  EXPECT_EQ(count("marble.m4a"), 1);
  EXPECT_EQ(game_->getCurTurnSeat(), seat);

  layer()->clickContinue(nullptr);
  h().stepFrames(1);
  const eng::Point next = marble->getPosition();
  // One frame of a 0.16 s jump: a short way on from where it held, not a leap.
  EXPECT_NE(next, held);
  EXPECT_LT(std::hypot(next.x - held.x, next.y - held.y), 40);
  ASSERT_TRUE(stepUntil([&] { return game_->getCurTurnSeat() != seat; }, 10));
  BoardPoint end;
  toPoint(dest, &end);
  EXPECT_EQ(marble->getPosition(), eng::Point(end.x, end.y));
}

TEST_F(PauseTest, PausedWhileTheMarblesDropNothingStartsUntilContinue) {
  seats({3, -1, -1, 4, -1, -1});
  startGame();
  h().step(0.6);  // some marbles down, others still to come
  tapPause();
  const auto spots = marbleSpots();
  h().step(20);
  EXPECT_EQ(marbleSpots(), spots);
  EXPECT_EQ(game_->currentSeatIndex, -1) << "the first turn waits for the drop";
  tapContinue();
  ASSERT_TRUE(stepUntil([&] { return layer()->movePath[0] >= 0; }, 10));
  // Every marble landed before the first move (the moving one, already in its
  // destination's slot, has not left its origin yet).
  int to = 0;
  while (layer()->movePath[to + 1] >= 0) ++to;
  for (int hole = 0; hole < kHoleCount; ++hole) {
    if (!layer()->marbleSprites[hole] || hole == layer()->movePath[to]) continue;
    BoardPoint p;
    toPoint(hole, &p);
    EXPECT_EQ(layer()->marbleSprites[hole]->getPosition(), eng::Point(p.x, p.y)) << hole;
  }
}

TEST_F(HumanGameTest, BackDuringAComputerMoveReturnsToTheSetUpMenu) {
  seats({3, -1, -1, 4, -1, -1});
  startGame();
  // A computer marble in flight.
  ASSERT_TRUE(stepUntil([&] { return layer()->movePath[0] >= 0 && count("marble.m4a") == 0; }, 10));
  h().tap(eng::Point(0.08f * h().winSize().width, 0.95f * h().winSize().height));
  h().step(0.6);
  eng::Node* panel = layer()->getChildByTag(kTagPausePanel);
  ASSERT_NE(panel, nullptr);
  auto* menu = dynamic_cast<eng::Menu*>(panel->getChildren().front());
  h().tapNode(menu->getChildren().front());
  h().stepFrames(2);
  ASSERT_NE(h().runningScene(), nullptr);
  EXPECT_NE(dynamic_cast<SplashScene*>(h().runningScene()->getChildren().front()), nullptr);
  h().step(0.6);
  EXPECT_NE(dynamic_cast<MenuScene*>(h().runningScene()->getChildren().front()), nullptr);
}

}  // namespace
