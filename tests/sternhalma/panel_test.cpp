// The framework's game panel of a logged-in controller: seats and lookers, leaving the table,
// results, and the replies of its requests.
#include "table/game_room.h"
#include "online_fixture.h"
#include "table/canvas_view.h"
#include "table/game_desktop.h"
#include "table/game_panel.h"

namespace onlinetest {
namespace {

Bytes request(uint8_t subtype, const Bytes& payload) { return MakeGameData(kGame, 0, subtype, payload); }


// A play area that lets the player go or not.
class GateDesktop : public TQGameDesktop {
 public:
  static GateDesktop* create(TQGamePanel* panel, bool closeable) {
    auto* desktop = new GateDesktop();
    desktop->closeable_ = closeable;
    return eng::autoreleasedIf(desktop, desktop->init(panel, 0, 0));
  }
  bool isCloseable() override { return closeable_; }

 private:
  bool closeable_ = false;
};

class PanelTest : public OnlineTest {
 protected:
  // A framework panel for table 3 of the own room; `ids` as a cell gives them.
  TQGamePanel* makePanel(const std::vector<uint32_t>& ids, uint8_t selfSeat) {
    TQGamePanel* panel = TQGamePanel::create(controller(), controller()->selfRoom(), ids, 3, selfSeat);
    controller()->cell(3)->setGamePanel(panel);
    return panel;
  }
  // Users the controller knows, seated at table 3.
  void seatUsers() {
    serve(join({userMessage(kSelf + 1, "Ann", 1, 3, 1, 1), userMessage(kSelf + 2, "Bob", 1, 3, 2, 1),
                userMessage(kSelf + 5, "Eve", 1)}));
    takeSent();
  }
};

TEST_F(PanelTest, LookersFollowTheSeatsAndNeverReadAsPlayers) {
  enterRoom();
  seatUsers();
  TQGamePanel* panel = makePanel({kSelf, kSelf + 1, kSelf + 2, 0, 0, 0, 0}, 0);
  panel->lookerIn(kSelf + 5, true);
  panel->lookerIn(kSelf + 5, true);
  panel->lookerIn(0, true);
  EXPECT_EQ(panel->getTableUserIds(),
            (std::vector<uint32_t>{kSelf, kSelf + 1, kSelf + 2, 0, 0, 0, 0, kSelf + 5}));
  for (unsigned seat = 0; seat <= 8; ++seat) EXPECT_NE(panel->userIdOfSeat(seat), kSelf + 5) << seat;
  EXPECT_EQ(panel->userIdOfSeat(0), kSelf);
  EXPECT_EQ(panel->userAtSeat(2), controller()->gameUser(kSelf + 2));
  EXPECT_EQ(panel->userAtSeat(3), nullptr);

  // Seats outside 1..6 read as empty and are never written.
  panel->setUserIdOfSeat(7, 99);
  panel->setUserIdOfSeat(0, 99);
  panel->userArrived(98, 200);
  EXPECT_EQ(panel->getTableUserIds().size(), 8u);
  EXPECT_EQ(panel->userIdOfSeat(7), 0u);
  EXPECT_EQ(panel->getTableUserIds()[0], kSelf);
  EXPECT_EQ(panel->getTableUserIds()[7], kSelf + 5);

  // A new seat list keeps the own id and the lookers.
  panel->resetPlayers({kSelf, 0, kSelf + 2, kSelf + 1, 0, 0, 0});
  EXPECT_EQ(panel->getTableUserIds(),
            (std::vector<uint32_t>{kSelf, 0, kSelf + 2, kSelf + 1, 0, 0, 0, kSelf + 5}));
  panel->resetPlayers({kSelf, 4});  // short: the rest read as empty
  EXPECT_EQ(panel->getTableUserIds(), (std::vector<uint32_t>{kSelf, 4, 0, 0, 0, 0, 0, kSelf + 5}));
  panel->userArrived(kSelf + 1, 6);
  EXPECT_EQ(panel->userIdOfSeat(6), kSelf + 1);

  panel->lookerIn(kSelf + 5, false);
  EXPECT_EQ(panel->getTableUserIds().size(), 7u);
}

TEST_F(PanelTest, LeavingTheTable) {
  enterRoom();
  seatUsers();
  // A player stays and sends nothing without a desktop or while the desktop holds him; once it
  // lets go he leaves with a bare leave request.
  serve(userMessage(kSelf, "Me", 1, 3, 4, 7));
  takeSent();
  for (int desktop : {0, 1, 2}) {
    TQGamePanel* playing = makePanel({kSelf, kSelf + 1, kSelf + 2, 0, kSelf, 0, 0}, 4);
    if (desktop) {
      GateDesktop* gate = GateDesktop::create(playing, desktop == 2);
      playing->addChild(gate);
      playing->setGameDesktop(gate);
    }
    EXPECT_EQ(playing->closeEvent(), desktop == 2) << desktop;
    pumpFrames(3);
    EXPECT_EQ(takeSent(), desktop == 2 ? std::vector<Bytes>{request(kSubLeave, {})} : std::vector<Bytes>{})
        << desktop;
  }

  // One looking on (at a player's seat, or at none) always may go, and says so with the table.
  for (uint8_t seat : {1, 0}) {
    TQGamePanel* looking = makePanel({kSelf, kSelf + 1, kSelf + 2, 0, 0, 0, 0, kSelf + 5}, seat);
    EXPECT_TRUE(looking->closeEvent()) << int(seat);
    pumpFrames(3);
    EXPECT_EQ(takeSent(), (std::vector<Bytes>{request(kSubLookOnEnd, {3})})) << int(seat);
  }
}

// A game looked on at table 3 with Ann at seat 1 and Bob at seat 2; its results change the
// records the screens show.
TEST_F(PanelTest, ResultsChangeScoreAndCountersOrChips) {
  enterRoom();
  serve(join({userMessage(kSelf + 1, "Ann", 1, 3, 1, 7), userMessage(kSelf + 2, "Bob", 1, 3, 2, 7)}));
  controller()->requestLookOn(kSelf + 1);
  const Bytes info = gameData(kSubGameInfo, proto::CheckersGameInfo::withSeats({1, 2}).encode(), 3);
  serve(join({gameData(kSubLookOn, {3}), info}));
  TQGameUser* ann = controller()->gameUser(kSelf + 1);
  ASSERT_NE(ann, nullptr);
  ASSERT_NE(controller()->cell(3)->getGamePanel(), nullptr);
  auto result = [&](int change) {
    proto::GameOver over;
    over.entries = {{1, change}};
    serve(gameData(kSubGameOver, over.encode(), 3));
    serve(info);  // the next game, for the next result
  };
  struct Case {
    int change;
    int score, wins, loses, draws;
  } cases[] = {{0, 100, 0, 0, 1}, {12, 112, 1, 0, 1}, {-20, 92, 1, 1, 1}};
  for (const Case& c : cases) {
    result(c.change);
    EXPECT_EQ(ann->score, c.score) << c.change;
    EXPECT_EQ(ann->wins, c.wins) << c.change;
    EXPECT_EQ(ann->loses, c.loses) << c.change;
    EXPECT_EQ(ann->draws, c.draws) << c.change;
  }

  // A room that counts chips: chips change, no counter does.
  serve(roomMessage(1, 20, 6, 0x04));
  const int before = ann->chips;
  result(0);
  result(-30);
  EXPECT_EQ(ann->chips, before - 30);
  EXPECT_EQ(ann->score, 92);
  EXPECT_EQ(ann->draws, 1);
}

// A move the server refuses after the table is gone reaches no panel; the next request still
// gets its own answer.
TEST_F(PanelTest, RepliesOfAGonePanelAreDropped) {
  enterRoom();
  serve(tableMap(1, 6, {{3, true, {kSelf, 0, 0, 0, 0, 0}}}));
  pumpFrames(3);
  takeSent();
  TQGamePanel* panel = controller()->cell(3)->getGamePanel();
  ASSERT_NE(panel, nullptr);
  autoReply = false;
  panel->requestMove(20, 30);
  panel->requestTrace(kTraceBoardReady, {});
  pumpFrames(3);
  ASSERT_EQ(takeSent().size(), 1u);  // the other waits for the first reply

  eng::RefPtr<TQGamePanel> keep(panel);
  peer.send(join({gameData(kSubStandUp, {3}), reply(kResultFailure)}));
  pumpFrames(3);
  EXPECT_EQ(controller()->cell(3)->getGamePanel(), nullptr);
  peer.send(reply(0));
  pumpFrames(3);
  takeSent();

  controller()->requestStandUp();
  pumpFrames(3);
  EXPECT_EQ(takeSent(), (std::vector<Bytes>{request(kSubStandUp, {})}));
  peer.send(reply(0));
  pumpFrames(3);
}

}  // namespace
}  // namespace onlinetest
