// The board layer under a scripted owner: touches through the real dispatch,
// outlines, moves hop by hop, footprints, finishing places and the zoom.
#include "board_fixture.h"

namespace {

// Drives a real board layer by taps or direct calls and reads the outcome from three places: the
// layer's own state (movePath, marbleSprites, finishes), the sounds played, and the scripted
// owner_, whose counters record what the layer reported. A tap flows from selection through
// movePath to the owner. A move flows from findTheShortestPath, which fills movePath, to
// moveMarble, which animates along it. Animations advance only when a test steps the clock, so a
// check placed before a step sees the state the call itself left.
TEST_F(BoardLayerTest, SelectionFollowsTheTapsOfTheSeatToMove) {
  Settings::setShowTips(false);
  place(kChainBoard);
  board_->canTouch = 1;

  // The rows are one continuous session and their order matters. Hole 0 stays selected through the
  // taps on 60 and 30, 6 then replaces it, and a second tap on 6 clears it to -1.
  struct Step {
    const char* what;
    int hole;
    int selectedAfter;
    int clicks;  // "click.m4a" played by this tap
  };
  const Step steps[] = {
      {"select an own marble", 0, 0, 1},
      {"an opponent's marble", 60, 0, 0},
      {"an empty hole that is not a destination", 30, 0, 0},
      {"another own marble", 6, 6, 1},
      {"the selected marble again", 6, -1, 1},
      {"an empty hole with nothing selected", 14, -1, 0},
      {"an opponent's marble with nothing selected", 60, -1, 0},
  };
  for (const Step& step : steps) {
    clearSounds();
    tap(step.hole);
    EXPECT_EQ(board_->movePath[0], step.selectedAfter) << step.what;
    EXPECT_EQ(board_->movePath[1], -1) << step.what;
    EXPECT_EQ(played("click.m4a"), step.clicks) << step.what;
    // Tips off: only the selected hole is outlined.
    std::set<int> expected;
    if (step.selectedAfter >= 0) expected.insert(step.selectedAfter);
    EXPECT_EQ(outlined(), expected) << step.what;
  }
  // No tap completed a move, so nothing reached the owner and the layer did not lock itself.
  EXPECT_EQ(owner_.selected, 0);
  EXPECT_EQ(board_->canTouch, 1);
}

TEST_F(BoardLayerTest, TouchesWhileNotAllowedOnlyMoveThePointer) {
  place(kChainBoard);
  board_->canTouch = 0;
  clearSounds();
  // Press and release are sent separately so that the pointer can be checked while the finger is
  // down.
  eng::Point p = board_->holeToWorld(0);
  h().touchDown(p);
  EXPECT_EQ(board_->pointer()->getPosition(), eng::Point(-280, -280));  // stays put over a hole
  h().touchUp(p);
  EXPECT_EQ(board_->movePath[0], -1);
  EXPECT_TRUE(h().effectsPlayed().empty());

  // The same press at the same point now moves the pointer, so its stillness above came from
  // canTouch and not from the position.
  board_->canTouch = 1;
  h().touchDown(p);
  EXPECT_EQ(board_->pointer()->getPosition(), centre(0));
  h().touchMove(eng::Point(5, 5));  // off the star
  EXPECT_EQ(board_->pointer()->getPosition(), eng::Point(-280, -280));
  // The press began on the own marble in hole 0, yet sliding off the star before lifting selects
  // nothing.
  h().touchUp(eng::Point(5, 5));
  EXPECT_EQ(board_->movePath[0], -1);
}

TEST_F(BoardLayerTest, TipsOutlineEveryDestinationAndLongJumpsOnlyWithTheOption) {
  Settings::setShowTips(true);
  struct Case {
    const char* what;
    std::map<int, int> marbles;
    uint8_t emptyJump;
    std::set<int> outlines;
  };
  const Case cases[] = {
      {"slide, jump and chain", kChainBoard, 0, {0, 2, 3, 14}},
      // 0 over 3 (two holes away) lands on 14, four away.
      {"long jump off", {{0, 1}, {3, 4}}, 0, {0, 1, 2}},
      {"long jump on", {{0, 1}, {3, 4}}, 1, {0, 1, 2, 14}},
  };
  for (const Case& c : cases) {
    place(c.marbles);
    board_->emptyJump = c.emptyJump;
    board_->canTouch = 1;
    // Clears the selection of the case before. Were hole 0 still selected, the tap would deselect
    // it and leave nothing outlined.
    board_->movePath[0] = -1;
    tap(0);
    EXPECT_EQ(outlined(), c.outlines) << c.what;
  }
}

TEST_F(BoardLayerTest, IllegalTargetKeepsTheSelectionAndLegalOnesReachTheOwner) {
  Settings::setShowTips(true);
  place({{0, 1}, {3, 4}});
  board_->emptyJump = 0;
  board_->canTouch = 1;
  tap(0);
  // Drops the click made by selecting hole 0, so the empty list below speaks for the refused tap
  // alone.
  clearSounds();
  tap(14);  // a long jump without the option
  EXPECT_EQ(board_->movePath[0], 0);
  EXPECT_EQ(owner_.selected, 0);
  EXPECT_EQ(outlined(), (std::set<int>{0, 1, 2}));
  EXPECT_TRUE(h().effectsPlayed().empty());

  tap(2);  // a slide
  EXPECT_EQ(owner_.selected, 1);
  // A legal target locks the board at once, with the chosen move left in movePath as origin 0,
  // then target 2.
  EXPECT_EQ(board_->canTouch, 0);
  EXPECT_EQ(board_->movePath[0], 0);
  EXPECT_EQ(board_->movePath[1], 2);
  EXPECT_EQ(played("click.m4a"), 1);
}

// One move and what it should show. The path includes both ends, so {0, 3, 14} means two hops and
// three footprints.
struct MoveCase {
  const char* name;
  bool online;
  bool showFoots;
  int from, to;
  std::vector<int> path;
  // GoogleTest finds this by argument-dependent lookup and prints the case name in failures
  // instead of the raw bytes of the struct.
  friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class MoveMarbleTest : public BoardLayerTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveMarbleTest, AnimatesHopByHopWithTheSlotsChangedAtOnce) {
  const MoveCase& c = GetParam();
  owner_.online = c.online;
  Settings::setShowFoots(c.showFoots);
  place(kChainBoard);
  // Taken before the move, to show that the same sprite travels to the target instead of a new one
  // being made there.
  eng::Sprite* marble = board_->marbleSprites[c.from];
  clearSounds();
  // moveMarble is given only the origin and the seat, so the route has to be in movePath before it
  // is called.
  board_->findTheShortestPath(c.from, c.to);
  std::vector<int> path;
  for (int i = 0; i < board_->movePath.length(); ++i) path.push_back(board_->movePath[i]);
  EXPECT_EQ(path, c.path);

  owner_.play(c.from, c.to, 1);
  board_->moveMarble(c.from, 1);
  // The slots describe the position after the move while the sprite has yet to leave its origin,
  // so they cannot be used to tell where a marble is drawn during the animation.
  EXPECT_EQ(board_->marbleSprites[c.from], nullptr);
  EXPECT_EQ(board_->marbleSprites[c.to], marble);
  EXPECT_EQ(foots(1), (c.online || c.showFoots) ? c.path.size() : 0u);

  // Each hop: 0.15 s pause, the sound, a 0.16 s jump ending on the hole.
  for (size_t hop = 1; hop < c.path.size(); ++hop) {
    // The extra 0.02 s puts each check just after a landing. It adds up per hop, 0.04 s after two,
    // and must stay below the 0.15 s pause or the next hop's sound would be counted early.
    h().step(0.15 + 0.16 + 0.02);
    EXPECT_EQ(played("marble.m4a"), static_cast<int>(hop));
    EXPECT_EQ(marble->getPosition(), centre(c.path[hop])) << hop;
  }
  h().step(0.1);
  EXPECT_EQ(owner_.moved, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MoveMarbleTest,
    ::testing::Values(MoveCase{"ChainWithFootprints", false, true, 0, 14, {0, 3, 14}},
                      MoveCase{"ChainWithoutFootprints", false, false, 0, 14, {0, 3, 14}},
                      MoveCase{"OnlineAlwaysLeavesFootprints", true, false, 0, 14, {0, 3, 14}},
                      MoveCase{"Slide", false, true, 6, 15, {6, 15}},
                      // Not reachable by the rules: one hop all the same.
                      MoveCase{"NoChainFound", false, false, 0, 40, {0, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardLayerTest, MovesWithABadOriginTargetOrSeatAreIgnored) {
  place(kChainBoard);
  struct Case {
    const char* what;
    int from, to, seat;
  };
  // Each row breaks one condition and keeps the others valid. Holes run from 0 to 120, so 130 is
  // outside the board.
  const Case cases[] = {{"no target", 0, -1, 1},
                        {"origin off the board", 130, 3, 1},
                        {"seat 0", 0, 3, 0},
                        {"seat 7", 0, 3, 7},
                        {"seat not in game", 0, 3, 2}};
  for (const Case& c : cases) {
    board_->findTheShortestPath(c.from, c.to);
    board_->moveMarble(c.from, c.seat);
    EXPECT_EQ(board_->board()[0], 1) << c.what;
    EXPECT_NE(board_->marbleSprites[0], nullptr) << c.what;
  }
  // One second is far longer than the 0.31 s of a single hop, so a move wrongly started above
  // would have reported by now.
  h().step(1);
  EXPECT_EQ(owner_.moved, 0);
}

// Seats 1 and 4 each one slide from home; seat 2 as well, a round later.
TEST_F(BoardLayerTest, SeatsFinishingInOneRoundShareAPlace) {
  owner_.cheer = true;
  owner_.selfSeats = {1};
  std::map<int, int> marbles;
  // Fills the seat's target corner except for one hole and puts the tenth marble at outside, one
  // slide away from that gap.
  auto fill = [&](int seat, int missing, int outside) {
    for (int h : kOrigins[targetSeat(seat)]) {
      if (h != missing) marbles[h] = seat;
    }
    marbles[outside] = seat;
  };
  fill(1, 111, 102);  // 102 (13, 9) is next to 111 (14, 10)
  fill(4, 9, 17);     // 17 (5, 15) is next to 9 (4, 16)
  fill(2, 65, 66);    // 66 (10, 6) is next to 65 (10, 4)
  place(marbles);
  // Makes the finishing slide and asks for the result with no clock step between, so isDone must
  // not depend on the animation having ended.
  auto finish = [&](int seat, int from, int to) {
    board_->findTheShortestPath(from, to);
    owner_.play(from, to, seat);
    board_->moveMarble(from, seat);
    board_->isDone(seat, 3);
  };
  // Seats 1 and 4 both finish under this round number, which is what makes them share a place. The
  // order of the calls does not separate them.
  board_->roundCount = 5;
  clearSounds();
  finish(1, 102, 111);
  finish(4, 17, 9);
  board_->roundCount = 6;
  finish(2, 66, 65);
  EXPECT_EQ(board_->finishes.placeOf(1), 1);
  EXPECT_EQ(board_->finishes.placeOf(4), 1);
  // Two seats are ahead of seat 2, so it comes third and second place stays unused.
  EXPECT_EQ(board_->finishes.placeOf(2), 3);
  EXPECT_EQ(board_->finishes.roundOf(4), 5);
  EXPECT_EQ(board_->finishes.roundOf(2), 6);
  EXPECT_EQ(board_->finishes.count(), 3);
  EXPECT_EQ(owner_.winners, (std::vector<int>{1, 4, 2}));
  EXPECT_EQ(played("woohoo.m4a"), 3);
  EXPECT_EQ(board_->getRanks()->count(), 3u);
  // A badge in the finisher's target point.
  auto* badge = board_->getRanks()->at<eng::Node>(0);
  // Seat 1 plays towards the home of seat 4, which is index 3 here because posRank counts from
  // zero.
  EXPECT_EQ(badge->getPosition(), eng::Point(posRank[3].x, posRank[3].y));

  // Asking again counts nobody twice, and never past the player count.
  board_->isDone(1, 3);
  board_->isDone(2, 2);
  EXPECT_EQ(board_->finishes.count(), 3);
}

TEST_F(BoardLayerTest, DroppingTheMarblesReportsOnceAllHaveLanded) {
  board_->seatInGame.fill(0);
  // Only the two seats passed to InitCNCheckersBoard below are marked as in game, so the layer and
  // the position agree.
  board_->seatInGame[1] = board_->seatInGame[4] = 1;
  const uint8_t seats[] = {0, 1, 4};
  InitCNCheckersBoard(owner_.position, seats, 2);
  board_->initBoard();
  // The slots are filled by initBoard itself, before the clock moves. The assertions stop the test
  // before a null sprite is used below.
  ASSERT_NE(board_->marbleSprites[0], nullptr);
  ASSERT_NE(board_->marbleSprites[120], nullptr);
  EXPECT_EQ(board_->marbleSprites[0]->getTag(), 1);
  EXPECT_EQ(board_->marbleSprites[120]->getTag(), 4);
  // 20 marbles, 0.048 s apart, the last landing 0.16 s later.
  h().step(20 * 0.048);
  EXPECT_EQ(owner_.dropped, 0);
  h().step(0.1);
  EXPECT_EQ(owner_.dropped, 1);
  h().step(0.2);
  for (int hole : kOrigins[1]) EXPECT_EQ(board_->marbleSprites[hole]->getPosition(), centre(hole));
  // One click per marble: two seats with ten marbles each.
  EXPECT_EQ(count("click.m4a"), 20);

  board_->roundEnd();
  board_->initBoard();  // over: no new board
  // Two seconds would be enough for another drop of 20 marbles to finish and raise the count to 2.
  h().step(2);
  EXPECT_EQ(owner_.dropped, 1);
}

TEST_F(BoardLayerTest, TheMovesCounterShowsTheFirstRoundBeforeAnyGame) {
  // The online table shows the layer before its first game starts.
  CommonLayer* fresh = CommonLayer::createWithDelegate(&owner_);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->movesLabel()->getString(), Settings::getUTF8LocaleString("msgMoves") + ": 1");
}

TEST_F(BoardLayerTest, PhonesZoomUnderTheFingerAndTabletsNever) {
  for (Device device : {Device::kPhone, Device::kTablet}) {
    // The harness is restarted for each device and the layer built again, so the picture has to be
    // fetched after makeLayer.
    stop();
    start(device);
    makeLayer();
    eng::Sprite* picture = board_->boardPicture();
    // Hole 60 is the middle of the board. The offset of (30, 10) makes the touch differ from the
    // centre, which a zoom about the middle would leave in place anyway.
    eng::Point p = board_->holeToWorld(60) + eng::Point(30, 10);
    h().touchDown(p);
    h().step(0.8);
    EXPECT_FLOAT_EQ(picture->getScale(), device == Device::kPhone ? 1.0f : layout().backScale);
    // The point under the finger stays under it.
    eng::Point under = picture->convertToWorldSpace(picture->convertToNodeSpace(p));
    EXPECT_NEAR(under.x, p.x, 0.01);
    h().touchUp(p);
    h().step(0.3);
    EXPECT_FLOAT_EQ(picture->getScale(), layout().backScale);
    // The scale alone would not show that the picture is back. Its anchor and position must also
    // return, or the board would stay shifted after a zoom about the finger.
    EXPECT_EQ(picture->getAnchorPoint(), eng::Point(0.5f, 0.5f));
    EXPECT_EQ(picture->getPosition(), eng::Point(0.5f * h().winSize().width, 0.53f * h().winSize().height));
  }
}

}  // namespace
