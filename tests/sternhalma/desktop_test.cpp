// The Sternhalma table through the real controller, panel and desktop against the scripted
// server: a whole game from the start button to game over and the next start, a looker, leaving,
// a player quitting, and what the server may send cut short or out of step with the board.
#include <algorithm>

#include "board/byte_rules.h"
#include "board/geometry.h"
#include "boardview/common_layer.h"
#include "boardview/data_handler.h"
#include "boardview/picture.h"
#include "boardview/replay_layer.h"
#include "engine/director.h"
#include "engine/label.h"
#include "table/game_user.h"
#include "hall/hall_text.h"
#include "online_fixture.h"
#include "sternhalma/checkers_desktop.h"
#include "table/canvas_timer.h"
#include "table/canvas_view.h"
#include "table/online_views.h"

namespace onlinetest {
namespace {

// The next id, kSelf + 2, goes to a third user in the tests that need one, so the three never
// clash.
constexpr uint32_t kRival = kSelf + 1;
constexpr uint8_t kTable = 3;
constexpr uint8_t kPlaying = 4;  // the server's status of a user at a table in play

// Builds the whole frame the client should send, so a test compares it byte for byte with what the
// server received.
Bytes request(uint8_t subtype, const Bytes& payload) { return MakeGameData(kGame, 0, subtype, payload); }

// The same record serves both ways: serverTrace sends it to the client, and request wraps it when
// the client is expected to send it.
Bytes trace(uint8_t type, uint8_t seat, const Bytes& data) {
  proto::TraceHead t;
  t.tableId = kTable;
  t.traceType = type;
  t.seat = seat;
  t.data = data;
  return t.encode();
}

// A legal single move of the seat on the board: the first slide or jump found.
std::pair<int, int> legalMove(const proto::CheckersBoard& board, int seat) {
  // Holes are tried in rising order, so the same position gives the same move in each run. Asking
  // the game's own rule spares the tests hole numbers that hold for one position only.
  for (int from = 0; from < kHoleCount; ++from) {
    if (board[from] != seat) continue;
    for (int to = 0; to < kHoleCount; ++to) {
      // Each try gets its own copy, so whatever the rule does to the board it is given cannot
      // spoil the next try.
      proto::CheckersBoard copy = board;
      if (board[to] == 0 && CNCheckersRule_Move(copy, uint8_t(from), uint8_t(to), 0) == 0) return {from, to};
    }
  }
  // Tests that check for this do so before the cast to uint8_t, where -1 would turn into hole 255.
  return {-1, -1};
}

// Seats the user or lets him watch, plays the server's part with wait, info and serverTrace, and
// collects the client's frames with sends and sentNow. A test first has the panel opened by a
// server message, then calls openedPanel (sitDown does both), since the pointers below are null
// until then.
class DesktopTest : public OnlineTest {
 protected:
  // The user at seat 1 of table 3, the rival at seat 4, the user's panel running.
  void sitDown() {
    // A failed ASSERT only returns from the helper it stands in; the wrapper makes this function
    // stop as well, and sitDown's callers wrap it for the same reason.
    ASSERT_NO_FATAL_FAILURE(enterRoom());
    // The rival is seated first, so he is already at the table when the user's own message
    // arrives.
    serve(userMessage(kRival, "Rival", 1, kTable, 4, kPlaying));
    serve(userMessage(kSelf, "Me", 1, kTable, 1, kPlaying));
    ASSERT_NO_FATAL_FAILURE(openedPanel());
  }
  void openedPanel() {
    panel = controller()->cell(kTable)->getGamePanel();
    ASSERT_NE(panel, nullptr);
    desktop = dynamic_cast<CNCheckersDesktop*>(panel->getGameDesktop());
    ASSERT_NE(desktop, nullptr);
    board = desktop->getBoardLayer();
    h().stepFrames(2);
    // Drops what the client sent while the panel opened, so that later checks see only what the
    // test itself brought about.
    takeSent();
  }
  // Bit seat - 1 of the mask stands for a seat waited for: 0x0001 is seat 1, 0x0008 is seat 4 and
  // 0x0009 is both. The tests use status 1 while waiting for starts and 4 while waiting for a
  // move.
  void wait(uint16_t mask, uint8_t status, uint16_t seconds = 20) {
    serve(gameData(kSubGameWait, proto::GameWait{kTable, status, seconds, mask}.encode()));
  }
  void info(const std::vector<uint8_t>& seats) {
    // Game information carries its table in the message header, hence the third argument; waits
    // and traces have it in their payload.
    serve(gameData(kSubGameInfo, proto::CheckersGameInfo::withSeats(seats).encode(), kTable));
  }
  void serverTrace(uint8_t type, uint8_t seat, const Bytes& data) {
    serve(gameData(kSubGameTrace, trace(type, seat, data)));
  }
  // Steps (answering) until the client has sent `frame`; the frames sent meanwhile are kept.
  bool sends(const Bytes& frame, double seconds = 30) {
    // An equal frame from earlier also counts, because seen is not emptied here. A test that waits
    // for a repeat must clear seen first.
    return pump(
        [&] {
          // takeSent hands each frame out once, so frames that do not match now must be kept or a
          // later call would miss them.
          std::vector<Bytes> got = takeSent();
          seen.insert(seen.end(), got.begin(), got.end());
          return std::find(seen.begin(), seen.end(), frame) != seen.end();
        },
        seconds);
  }
  // Returns only the frames since the last take, after a few frames in which a late one can still
  // go out; an empty result therefore means the client kept quiet.
  std::vector<Bytes> sentNow() {
    pumpFrames(3);
    std::vector<Bytes> got = takeSent();
    seen.insert(seen.end(), got.begin(), got.end());
    return got;
  }
  void tapHole(int hole) { h().tap(board->holeToWorld(hole)); }
  // Index 0 is seat 1: with seat 4 to move the list is false, false, false, true, false, false.
  std::vector<bool> pointers() const {
    std::vector<bool> shown;
    for (int s = 1; s <= 6; ++s) shown.push_back(desktop->getClock()->direction(s)->isVisible());
    return shown;
  }
  // Counts in the board's cells, which hold the seat number of the marble or 0, and not among the
  // sprites, which may still be moving.
  int seatMarbles(int seat) const {
    return int(std::count(std::begin(board->board().cells), std::end(board->board().cells), seat));
  }
  // In the board's own coordinates, to be compared with a sprite's position; taps need holeToWorld
  // instead.
  eng::Point centre(int hole) const {
    BoardPoint p;
    toPoint(hole, &p);
    return eng::Point(p.x, p.y);
  }

  // These three are borrowed and hold nothing alive. Once the table has been left they must not be
  // used, unless the test has taken a reference first.
  TQGamePanel* panel = nullptr;
  CNCheckersDesktop* desktop = nullptr;
  CommonLayer* board = nullptr;
  // Grows through sends and sentNow over the whole test until the test clears it.
  std::vector<Bytes> seen;
};

// The steps build on one another: the hole the user leaves in his first move is looked at again
// after the second start, and the ring count taken before his turn is compared again in the
// rival's.
TEST_F(DesktopTest, AWholeGameFromStartToGameOverAndTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  eng::MenuItem* start = desktop->getStartItem();
  eng::MenuItemToggle* trust = desktop->getTrustToggle();
  EXPECT_TRUE(start->isVisible());
  // The toggle's faces are 0 for auto-play off, 1 for on and 2 for not available, which also
  // disables it.
  EXPECT_EQ(trust->getSelectedIndex(), 2u);
  EXPECT_FALSE(trust->isEnabled());
  EXPECT_TRUE(desktop->getMeMarker()->isVisible());
  EXPECT_TRUE(desktop->isCloseable()) << "no game yet";

  // Start.
  wait(0x0009, 1);
  EXPECT_TRUE(start->isVisible() && start->isEnabled());
  h().tapNode(start);
  EXPECT_TRUE(sends(request(kSubStart, {})));
  EXPECT_FALSE(start->isVisible());
  // The count goes up with the start request, before any game information has come.
  EXPECT_EQ(desktop->GetTotalGames(), 1);
  // The user's bit has gone from the mask, 0x0009 to 0x0008, so only seat 4 still has to start.
  wait(0x0008, 1);
  EXPECT_FALSE(start->isVisible()) << "waiting for the rival leaves the button hidden";

  // Game information: the marbles drop in and trace 1 (five bytes) goes out.
  info({1, 4});
  EXPECT_EQ(desktop->gameSeats(), (std::vector<int>{1, 4}));
  EXPECT_FALSE(desktop->isNotInGame());
  EXPECT_EQ(seatMarbles(1), 10);
  EXPECT_EQ(seatMarbles(4), 10);
  EXPECT_EQ(seatMarbles(2), 0);
  EXPECT_EQ(trust->getSelectedIndex(), 0u);
  EXPECT_TRUE(trust->isEnabled());
  // The bytes are table, type and seat, then two zeros. The wait is a long one because the frame
  // goes out only after the marbles have dropped.
  EXPECT_TRUE(sends(request(kSubGameTrace, {kTable, kTraceBoardReady, 1, 0, 0})));

  // The user's turn: 30 seconds whatever the server says, the ring, the first pointer.
  const int rings = count("ring.m4a");
  wait(0x0001, 4, 90);
  EXPECT_EQ(count("ring.m4a"), rings + 1);
  EXPECT_TRUE(board->canTouch);
  // No origin is chosen yet at the start of a turn.
  EXPECT_EQ(board->movePath[0], -1);
  EXPECT_TRUE(board->turnPlate(1)->isVisible());
  EXPECT_TRUE(desktop->getClock()->isVisible());
  EXPECT_EQ(pointers(), (std::vector<bool>{true, false, false, false, false, false}));
  h().step(1.0);
  // One second on, 29 shows that the count began at 30; the 90 sent by the server would have left
  // 89.
  EXPECT_EQ(desktop->getClock()->digits()->getString(), "29");

  // Leaving during the user's own game asks first; no sends nothing.
  host_.dialogs.clear();
  // False means that the panel stays and the dialog decides: answer 0 leaves, answer 1 stays.
  EXPECT_FALSE(panel->closeEvent());
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].title, hallText("msgLeaveGameTitle"));
  host_.answerLastDialog(1);
  EXPECT_TRUE(sentNow().empty());

  // The move by touch, refused once: the turn comes back; then accepted.
  auto [from, to] = legalMove(board->board(), 1);
  // Without a move the casts below would make hole numbers of -1.
  ASSERT_GE(from, 0);
  const Bytes moveFrame = request(kSubGameTrace, trace(kTraceMove, 1, {uint8_t(from), uint8_t(to)}));
  // The code goes to whichever frame the client sends next, so nothing else may be sent before the
  // move. Later frames get 0 again, which is why the second try is accepted.
  nextReplies.push_back(0x85);
  tapHole(from);
  EXPECT_GT(board->getHints()->count(), 0u);
  tapHole(to);
  // Touch is off as soon as the move is made, before the server has replied, so a second move
  // cannot overtake the first.
  EXPECT_FALSE(board->canTouch);
  ASSERT_TRUE(sends(moveFrame));
  // The reply has been sent but the client has not read it yet; these frames give it time to.
  pumpFrames(3);
  EXPECT_TRUE(board->canTouch) << "refused: the user chooses again";
  // The second try sends the very same bytes, and the frame kept from the first would satisfy
  // sends at once.
  seen.clear();
  // Only the target is tapped: the origin chosen before the refusal still holds.
  tapHole(to);
  ASSERT_TRUE(sends(moveFrame));
  pumpFrames(3);
  EXPECT_FALSE(board->canTouch) << "accepted: the board waits for the server";

  // The server's trace animates the move and removes the outlines.
  serverTrace(kTraceMove, 1, {uint8_t(from), uint8_t(to)});
  // The cells change as soon as the trace is read, while the sprite is still on its way; its
  // position is checked only after two more seconds.
  EXPECT_EQ(board->board()[from], 0);
  EXPECT_EQ(board->board()[to], 1);
  EXPECT_EQ(board->getHints()->count(), 0u);
  EXPECT_FALSE(board->turnPlate(1)->isVisible());
  EXPECT_FALSE(desktop->getClock()->isVisible());
  h().step(2.0);
  ASSERT_NE(board->marbleSprites[to], nullptr);
  EXPECT_EQ(board->marbleSprites[to]->getPosition(), centre(to));
  // The sprites are indexed by hole, so a move must also empty the entry of the hole it left.
  EXPECT_EQ(board->marbleSprites[from], nullptr);

  // The rival's turn: no ring, no touch; the rival's move animated too.
  wait(0x0008, 4);
  EXPECT_EQ(count("ring.m4a"), rings + 1);
  EXPECT_FALSE(board->canTouch);
  EXPECT_TRUE(board->turnPlate(4)->isVisible());
  EXPECT_EQ(pointers(), (std::vector<bool>{false, false, false, true, false, false}));
  // Searched on the board as the user's move has left it, since that move may have opened or
  // closed ways for the rival.
  auto [rivalFrom, rivalTo] = legalMove(board->board(), 4);
  ASSERT_GE(rivalFrom, 0);
  serverTrace(kTraceMove, 4, {uint8_t(rivalFrom), uint8_t(rivalTo)});
  EXPECT_EQ(board->board()[rivalTo], 4);
  h().step(2.0);
  EXPECT_EQ(board->marbleSprites[rivalTo]->getPosition(), centre(rivalTo));

  // The round counter.
  serverTrace(kTraceRound, 1, {2});
  EXPECT_EQ(board->roundCount, 2);
  // Looks for the digit alone, so the wording around it may change with the language.
  EXPECT_NE(board->movesLabel()->getString().find("2"), std::string::npos);

  // Auto-play: switched by the server's traces only; a tap asks for it.
  serverTrace(kTraceTrustOn, 1, {1});
  EXPECT_EQ(desktop->getTrustState(), CNCheckersDesktop::kTrustOn);
  EXPECT_EQ(trust->getSelectedIndex(), 1u);
  EXPECT_TRUE(desktop->getTrustBadge()->isVisible());
  seen.clear();
  h().tapNode(trust);
  // The tap asks for the opposite of the present state: off while auto-play is on, and on in the
  // second tap below.
  EXPECT_TRUE(sends(request(kSubGameTrace, trace(kTraceTrustOff, 1, {1}))));
  EXPECT_EQ(trust->getSelectedIndex(), 1u) << "the face waits for the server";
  EXPECT_TRUE(desktop->getTrustBadge()->isVisible());
  serverTrace(kTraceTrustOff, 1, {1});
  EXPECT_EQ(desktop->getTrustState(), CNCheckersDesktop::kTrustOff);
  EXPECT_FALSE(desktop->getTrustBadge()->isVisible());
  h().tapNode(trust);
  EXPECT_TRUE(sends(request(kSubGameTrace, trace(kTraceTrustOn, 1, {1}))));
  EXPECT_EQ(trust->getSelectedIndex(), 0u);
  serverTrace(kTraceTrustOn, 4, {4});
  // The trace names seat 4, so the user's own state must not follow it.
  EXPECT_EQ(desktop->getTrustState(), CNCheckersDesktop::kTrustOff) << "another seat's auto-play";

  // Game over: scores, counters, the panel; a second record changes nothing.
  TQGameUser* me = controller()->gameUser(kSelf);
  TQGameUser* rival = controller()->gameUser(kRival);
  // Taken before the record arrives, so the checks measure the change and not the score the user
  // came with.
  const int myScore = me->score, rivalScore = rival->score;
  proto::GameOver over;
  // Nobody sits at seat 2, so its 50 points find no user and must do no harm.
  over.entries = {{1, 10}, {4, -10}, {2, 50}};
  serve(gameData(kSubGameOver, over.encode(), kTable));
  EXPECT_EQ(me->score, myScore + 10);
  EXPECT_EQ(me->wins, 1);
  EXPECT_EQ(rival->score, rivalScore - 10);
  EXPECT_EQ(rival->loses, 1);
  EXPECT_NE(board->getChildByTag(kTagOverPanel), nullptr);
  EXPECT_EQ(trust->getSelectedIndex(), 2u);
  EXPECT_FALSE(trust->isEnabled());
  serve(gameData(kSubGameOver, over.encode(), kTable));
  // Adding the second record too would give myScore + 20.
  EXPECT_EQ(me->score, myScore + 10);

  // Start again from the game-over panel; the next game lays a new board.
  wait(0x0009, 1);
  EXPECT_FALSE(start->isVisible()) << "the panel's own start button serves";
  EXPECT_TRUE(desktop->isCloseable());
  // The first start sent an identical frame, which is still in seen.
  seen.clear();
  // Calls the handler directly in place of a tap on the panel's own button.
  board->clickStart(nullptr);
  EXPECT_TRUE(sends(request(kSubStart, {})));
  EXPECT_EQ(board->getChildByTag(kTagOverPanel), nullptr);
  EXPECT_EQ(desktop->GetTotalGames(), 2);
  info({1, 4});
  // The user's first move emptied this hole, so a marble here shows that the board was laid anew
  // and not carried over.
  EXPECT_EQ(board->board()[from], 1) << "marbles back home";
  EXPECT_EQ(board->roundCount, 1);
  EXPECT_EQ(trust->getSelectedIndex(), 0u);
}

// Plays six moves, ends the game and steps through the replay opened from the results panel.
// Comparing its last position with the live board shows that no move was lost or added.
TEST_F(DesktopTest, TheResultsPanelReplaysTheMovesTheTableShowedUntilTheNextGame) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  info({1, 4});
  // A copy, because the moves below change the board while the replay is expected to begin from
  // this position.
  const proto::CheckersBoard start = board->board();
  for (int k = 0; k < 6; ++k) {
    // Even k is seat 1 and odd k is seat 4, so each makes three of the six moves.
    const int seat = k % 2 ? 4 : 1;
    auto [from, to] = legalMove(board->board(), seat);
    ASSERT_GE(from, 0);
    serverTrace(kTraceMove, uint8_t(seat), {uint8_t(from), uint8_t(to)});
    h().step(2.0);
  }
  // A trace the board cannot follow (no marble of the seat there) is not one of its moves.
  serverTrace(kTraceMove, 1, {60, 61});
  // Seven traces were sent; the one from hole 60 to 61 must not count.
  ASSERT_EQ(desktop->seenMoves().size(), 6u);
  proto::GameOver over;
  over.entries = {{1, 10}, {4, -10}};
  serve(gameData(kSubGameOver, over.encode(), kTable));
  eng::Node* button =
      eng::testing::Harness::findByTag(board->getChildByTag(kTagOverPanel), kTagReplayButton);
  ASSERT_NE(button, nullptr);
  h().step(1.0);
  h().tapNode(button);
  // The replay lies on the panel and not on the board layer, so it is looked for there.
  auto* replay = dynamic_cast<ReplayLayer*>(panel->getChildByTag(ReplayLayer::kTagReplay));
  ASSERT_NE(replay, nullptr);
  GameReplay::Board home{};
  // Copied hole by hole because the replay keeps its board in another type than the protocol does.
  for (int hole = 0; hole < kHoleCount; ++hole) home[hole] = start[hole];
  EXPECT_EQ(replay->replay().board(), home);
  // The key goes through the director, as a real one would, and true means that the replay took
  // it.
  EXPECT_TRUE(eng::Director::getInstance()->handleStepKey(eng::StepKey::kLast));
  for (int hole = 0; hole < kHoleCount; ++hole) EXPECT_EQ(replay->replay().board()[hole], board->board()[hole]);
  std::string name;
  EXPECT_TRUE(replay->getPlayerName(4, name));
  EXPECT_EQ(name, "Rival");

  // The next game at the table takes the replay away.
  info({1, 4});
  h().stepFrames(2);
  EXPECT_EQ(panel->getChildByTag(ReplayLayer::kTagReplay), nullptr);
  EXPECT_TRUE(desktop->seenMoves().empty());
}

TEST_F(DesktopTest, ALookerNeverGetsToMove) {
  enterRoom();
  // Both seats are filled by others and the user has none, so his panel can open only by looking
  // on.
  serve(join({userMessage(kRival, "Rival", 1, kTable, 4, kPlaying),
              userMessage(kSelf + 2, "Ann", 1, kTable, 1, kPlaying)}));
  // The request alone opens nothing here; the panel is looked up after the server's grant in the
  // next line.
  controller()->requestLookOn(kRival);
  serve(gameData(kSubLookOn, {kTable}));
  ASSERT_NO_FATAL_FAILURE(openedPanel());
  EXPECT_EQ(panel->getSelfSeatId(), 4) << "the panel carries the seat watched";
  info({1, 4});
  EXPECT_TRUE(desktop->isNotInGame());
  EXPECT_FALSE(desktop->getMeMarker()->isVisible());
  const int rings = count("ring.m4a");
  // The hard case for a looker: it is the turn of seat 4, which his panel carries as its own seat.
  // A check by seat number alone would ring and let him touch.
  wait(0x0008, 4);
  EXPECT_FALSE(board->canTouch);
  EXPECT_EQ(count("ring.m4a"), rings);
  EXPECT_TRUE(board->turnPlate(4)->isVisible());
  EXPECT_EQ(desktop->getTrustToggle()->getSelectedIndex(), 2u);
  pumpFrames(60);  // the marbles have dropped in
  takeSent();
  // Picks a hole where seat 4 has a marble, so that the tap would select something if the looker
  // were allowed to play.
  tapHole(board->board()[111] == 4 ? 111 : 120);
  h().tapNode(desktop->getTrustToggle());
  EXPECT_TRUE(desktop->isCloseable());
  EXPECT_TRUE(panel->closeEvent());
  // The list must match exactly: the end of looking on and nothing else, so neither the tap on the
  // marble nor the one on the toggle sent anything.
  EXPECT_EQ(sentNow(), (std::vector<Bytes>{request(kSubLookOnEnd, {kTable})}));
}

TEST_F(DesktopTest, LeavingMidGameHandsTheSeatOverAndTheRoomShowsAgain) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  info({1, 4});
  wait(0x0008, 4);
  // Earlier dialogs are dropped so that the count of 1 below belongs to this question.
  host_.dialogs.clear();
  EXPECT_FALSE(panel->closeEvent());
  ASSERT_EQ(host_.dialogs.size(), 1u);
  host_.answerLastDialog(0);
  EXPECT_TRUE(sends(request(kSubLeave, {})));
  // The panel closes on the server's word. From here the desktop and board pointers are stale, so
  // the check goes through the controller.
  serve(gameData(kSubStandUp, {kTable}));
  EXPECT_EQ(controller()->cell(kTable)->getGamePanel(), nullptr) << "back in the room";
}

TEST_F(DesktopTest, ALookerWhoComesMidGameSeesTheBoardAsItStandsAtOnce) {
  enterRoom();
  serve(join({userMessage(kRival, "Rival", 1, kTable, 4, kPlaying),
              userMessage(kSelf + 2, "Ann", 1, kTable, 1, kPlaying)}));
  controller()->requestLookOn(kRival);
  serve(gameData(kSubLookOn, {kTable}));
  ASSERT_NO_FATAL_FAILURE(openedPanel());
  info({1, 4});
  // Two moves played before he came: on the board at once, every marble at its hole.
  proto::CheckersBoard played = board->board();
  // The expected board is worked out by hand: the seat goes into the target hole and 0 into the
  // origin, for each move.
  auto [a1, a2] = legalMove(played, 1);
  played[a2] = 1;
  played[a1] = 0;
  // Sought on the board after the first move, the order in which the client will replay them.
  auto [b1, b2] = legalMove(played, 4);
  played[b2] = 4;
  played[b1] = 0;
  // kTracePast in the header is what tells these traces from live ones; serverTrace leaves it out.
  // Both arrive in one send, as a history would.
  serve(join({gameData(kSubGameTrace, trace(kTraceMove, 1, {uint8_t(a1), uint8_t(a2)}), kTracePast),
              gameData(kSubGameTrace, trace(kTraceMove, 4, {uint8_t(b1), uint8_t(b2)}), kTracePast)}));
  EXPECT_TRUE(board->board() == played);
  // Only the three frames of serve have passed, too few for an animation, so a marble already at
  // its hole was put there directly.
  for (int hole : {a2, b2}) {
    ASSERT_NE(board->marbleSprites[hole], nullptr);
    EXPECT_EQ(board->marbleSprites[hole]->getPosition(), centre(hole)) << "not animated";
  }
  // The next live move is animated from there.
  auto [c1, c2] = legalMove(played, 1);
  serverTrace(kTraceMove, 1, {uint8_t(c1), uint8_t(c2)});
  EXPECT_EQ(board->board()[c2], 1);
  // The same three frames after a live trace find the marble still under way, which proves that
  // the check above can tell the two apart.
  EXPECT_NE(board->marbleSprites[c2]->getPosition(), centre(c2)) << "on its way";
}

TEST_F(DesktopTest, ATapOnAPlayerAtAPlayingTableOffersToWatchElsewhereShowsHisRecord) {
  enterRoom();
  // The second user is in the room without a table, so there is no game of his to watch.
  serve(join({userMessage(kRival, "Rival", 1, kTable, 4, kPlaying), userMessage(kSelf + 2, "Idle", 1)}));
  takeSent();
  const int idleScore = controller()->gameUser(kSelf + 2)->score;
  struct Case {
    const char* what;
    uint32_t user;
    bool offersToWatch;  // the host's two-button dialog, else the engine's message box
    std::string title;
    std::string message;                 // the whole text, when set
    std::vector<std::string> inMessage;  // parts of it
  };
  // The offer to watch has the player's name as its whole message, while a record is checked by
  // its parts, because its layout is not what matters here.
  const Case cases[] = {
      {"at a playing table", kRival, true, hallText("msgWatchGameTitle"), "Rival", {}},
      {"anyone else", kSelf + 2, false, "Idle", "",
       {hallText("msgWins"), hallText("msgLoses"), hallText("msgDraws"), hallText("msgScore"),
        DataHandler::findLevelName(DataHandler::findLevelRank(idleScore))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.dialogs.clear();
    h().clearMessages();
    controller()->playerTapped(controller()->gameUser(c.user));
    // These counts are asserted before element 0 is read below, and they also show that the other
    // kind of window stayed away.
    ASSERT_EQ(host_.dialogs.size(), c.offersToWatch ? 1u : 0u);
    ASSERT_EQ(h().messages().size(), c.offersToWatch ? 0u : 1u);
    const std::string title = c.offersToWatch ? host_.dialogs[0].title : h().messages()[0].title;
    const std::string message = c.offersToWatch ? host_.dialogs[0].message : h().messages()[0].message;
    EXPECT_EQ(title, c.title);
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message);
    }
    for (const std::string& part : c.inMessage) EXPECT_NE(message.find(part), std::string::npos) << part;
    if (c.offersToWatch) {
      host_.answerLastDialog(0);
      // The request names the table and the seat, 4, since several players may sit at one table.
      EXPECT_TRUE(sends(request(kSubLookOn, {kTable, 4})));
    }
  }
}

TEST_F(DesktopTest, AStoppingServerIsToldOnceInsteadOfAnAbortAndALostConnection) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  info({1, 4});
  h().clearMessages();
  // Stop, abort and lost connection each have a message of their own, and here they come in a row.
  // The stop must come first, so that the other two find the user already told.
  serve(join({gameData(kSubServerStop, {0}), gameData(kSubPlayerQuit, {kTable})}));
  peer.closeConnection();
  // The client notices the closed connection in its own time, so the test waits until the
  // controller is gone before it counts messages.
  ASSERT_TRUE(pump([&] { return controller() == nullptr; }));
  ASSERT_EQ(h().messages().size(), 1u);
  EXPECT_EQ(h().messages()[0].message, hallText("msgServerStopped"));
}

TEST_F(DesktopTest, APlayerQuittingClosesThePanelWithItsMessage) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  info({1, 4});
  h().clearMessages();
  serve(gameData(kSubPlayerQuit, {kTable}));
  // Only the panel goes; the controller stays, still in the room.
  EXPECT_EQ(controller()->cell(kTable)->getGamePanel(), nullptr);
  ASSERT_EQ(h().messages().size(), 1u);
  EXPECT_EQ(h().messages()[0].title, hallText("msgSomeoneQuitGame"));
}

TEST_F(DesktopTest, OnceTheUserHasFinishedAutoPlayIsRefused) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  info({1, 4});
  EXPECT_TRUE(desktop->addWinEvent(1)) << "the user's own finish is cheered";
  EXPECT_FALSE(desktop->addWinEvent(4));
  EXPECT_EQ(desktop->getTrustToggle()->getSelectedIndex(), 2u);
  seen.clear();
  // The handler is called directly, so the refusal has to come from the desktop itself and not
  // from a button that takes no taps.
  desktop->clickTrust(desktop->getTrustToggle());
  EXPECT_TRUE(sentNow().empty());
  EXPECT_EQ(desktop->getTrustState(), CNCheckersDesktop::kTrustUnavailable);
}

TEST_F(DesktopTest, PlayerInformationLines) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  std::vector<std::string> lines;
  // Seat 2 is valid but empty and seat 7 does not exist; both are refused by the return value.
  EXPECT_FALSE(desktop->getPlayerInfoData(2, lines)) << "an empty seat";
  EXPECT_FALSE(desktop->getPlayerInfoData(7, lines));
  ASSERT_TRUE(desktop->getPlayerInfoData(4, lines));
  TQGameUser* rival = controller()->gameUser(kRival);
  const int rank = DataHandler::findLevelRank(rival->score);
  // Ranks count from 0 and are shown from 1, hence rank + 1. With no game won or lost the rate
  // reads 100%, so nothing is divided by zero.
  EXPECT_EQ(lines, (std::vector<std::string>{std::to_string(kRival), "Rival",
                                             DataHandler::findLevelName(rank) + "/" + std::to_string(rank + 1),
                                             std::to_string(rival->score), "100%", "0", "0"}));
  // Set directly on the user, which works because the lines are made anew from him at each call: 1
  // win in 2 games gives 50.00%.
  rival->wins = 1;
  rival->loses = 1;
  ASSERT_TRUE(desktop->getPlayerInfoData(4, lines));
  EXPECT_EQ(lines[4], "50.00%");
  std::string name;
  EXPECT_TRUE(desktop->getPlayerName(4, name));
  EXPECT_EQ(name, "Rival");
  EXPECT_FALSE(desktop->getPlayerName(3, name));
  // The string still held "Rival" from the call before, so a failed lookup must clear it.
  EXPECT_TRUE(name.empty());
}

TEST_F(DesktopTest, TheChatButtonOpensAndClosesTheBoxOverTheBoard) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  eng::MenuItem* chat = desktop->getChatButton();
  const eng::Size win = h().winSize();
  // The button packs a point into one number, x above bit 16 and y in the low 16 bits. In a window
  // of 1000 by 600 that is 500 and 558.
  EXPECT_EQ(chat->getUserValue() >> 16, std::intptr_t(int(0.5f * win.width)));
  EXPECT_EQ(chat->getUserValue() & 0xFFFF, std::intptr_t(int(0.93f * win.height)));
  h().tapNode(chat);
  auto* box = board->getChildByTag<TQChatView>(TQChatView::kHostTag);
  ASSERT_NE(box, nullptr);
  // The controller keeps the box and the board only shows it, so both must name the same object.
  EXPECT_EQ(box, controller()->getChatBox());
  // With the box open the board takes no touches, or a tap on the box would also reach the marbles
  // below.
  EXPECT_FALSE(board->isTouchEnabled());
  EXPECT_EQ(chat->getTag(), 1);
  // The box needs time to reach the middle of the window, so its position is checked a second
  // later.
  h().step(1.0);
  EXPECT_EQ(box->getPosition(), eng::Point(0.5f * win.width, 0.5f * win.height));
  h().tapNode(chat);
  EXPECT_TRUE(board->isTouchEnabled());
  EXPECT_EQ(chat->getTag(), 0);
  // Leaving the table takes the box off the board.
  h().tapNode(chat);
  // Leaving closes the panel and could free the board with it; this reference keeps it alive for
  // the last check.
  eng::RefPtr<CommonLayer> keep(board);
  serve(gameData(kSubStandUp, {kTable}));
  h().stepFrames(2);
  EXPECT_EQ(board->getChildByTag(TQChatView::kHostTag), nullptr);
}

TEST_F(DesktopTest, CutAndOutOfStepRecordsAreReadWithinTheirBytes) {
  ASSERT_NO_FATAL_FAILURE(sitDown());
  // Game information cut at 36 bytes: what came is taken (seats 1 and 4 at 33 and 34), the
  // rest (the count) is zero.
  Bytes cut = proto::CheckersGameInfo::withSeats({1, 4}).encode();
  // Bytes 0 to 35 remain, so the count at byte 39 is lost.
  cut.resize(36);
  serve(gameData(kSubGameInfo, cut, kTable));
  EXPECT_TRUE(desktop->gameSeats().empty());
  // A count above 6 and seat numbers outside 1..6 index nothing.
  Bytes odd = proto::CheckersGameInfo::withSeats({1, 4}).encode();
  // Bytes 33 to 38 are seats and byte 39 is the count. Of 9, 1, 0, 4 and 1, the 9 and the 0 are
  // out of range and the second 1 is a repeat, which leaves seats 1 and 4 although the count says
  // 200.
  odd[33] = 9;
  odd[34] = 1;
  odd[35] = 0;
  odd[36] = 4;
  odd[37] = 1;
  odd[39] = 200;
  serve(gameData(kSubGameInfo, odd, kTable));
  EXPECT_EQ(desktop->gameSeats(), (std::vector<int>{1, 4}));
  // A repeated seat must not lay its marbles twice.
  EXPECT_EQ(seatMarbles(1), 10);

  auto cells = [&] {
    return std::vector<uint8_t>(std::begin(board->board().cells), std::end(board->board().cells));
  };
  const std::vector<uint8_t> before = cells();
  auto [from, to] = legalMove(board->board(), 1);
  // Traces shorter than their type reads are ignored.
  serve(gameData(kSubGameTrace, {kTable, kTraceMove, 1, 1, uint8_t(from)}));
  // The fourth byte is the length of the data: here it promises 2 and one byte follows. The trace
  // above states its 1 byte truly, but a move needs an origin and a target.
  serve(gameData(kSubGameTrace, {kTable, kTraceMove, 1, 2, uint8_t(from)}));
  serve(gameData(kSubGameTrace, {kTable, kTraceRound, 1, 0}));
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(board->roundCount, 1);
  // Moves the board cannot follow are not animated.
  serverTrace(kTraceMove, 1, {60, 61});                      // no marble at the origin
  serverTrace(kTraceMove, 4, {uint8_t(from), uint8_t(to)});  // another seat's marble
  serverTrace(kTraceMove, 1, {uint8_t(from), 200});          // no hole
  serverTrace(kTraceMove, 9, {uint8_t(from), uint8_t(to)});  // no seat
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(board->marbleSprites[60], nullptr);
  // The next one that fits still moves.
  serverTrace(kTraceMove, 1, {uint8_t(from), uint8_t(to)});
  // The refused traces must leave nothing behind that would stop a good one.
  EXPECT_EQ(board->board()[to], 1);

  // A game-over record promising more entries than it holds is read as far as it goes.
  proto::GameOver over;
  over.entries = {{1, 10}};
  Bytes record = over.encode();
  // Byte 0 is the number of entries, raised from 1 to 5 while the record still holds one.
  record[0] = 5;
  TQGameUser* me = controller()->gameUser(kSelf);
  const int score = me->score;
  serve(gameData(kSubGameOver, record, kTable));
  // The entry that is there counts in full, and the four that are missing add nothing.
  EXPECT_EQ(me->score, score + 10);
  EXPECT_NE(board->getChildByTag(kTagOverPanel), nullptr);
}

}  // namespace
}  // namespace onlinetest
