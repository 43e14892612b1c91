#include "hall/hall_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "engine/containers.h"
#include "engine/preferences.h"
#include "shell/line_settings.h"
#include "hall_harness.h"
#include "shell/testing/fake_host.h"

namespace {

TQHallController* hall() { return testHall(); }

TQGameServerItem* server(uint32_t gameId, uint32_t serverId) {
  TQGameGameItem* game = hall()->getGameItems().get(gameId);
  return game ? dynamic_cast<TQGameServerItem*>(game->childItemForId(serverId)) : nullptr;
}

TEST(LoginRecord, ByteForByteWithALongNickName) {
  std::string nick(40, 'n');
  auto r = TQHallController::loginRecord("alice", nick, 263, 7);
  ASSERT_EQ(r.size(), 68u);
  std::vector<uint8_t> want(68, 0);
  want[0] = 1;
  for (int i = 0; i < 5; ++i) want[4 + i] = uint8_t("alice"[i]);
  for (int i = 0; i < 33; ++i) want[31 + i] = 'n';  // 33 characters, then the NUL at 64
  want[65] = 0x01;
  want[66] = 0x07;
  want[67] = 7;
  EXPECT_EQ(r, want);
}

TEST(LoginRecord, NamesAreCutToTheirFields) {
  struct Case {
    std::string user, nick;
    size_t userBytes, nickBytes;
  } cases[] = {
      {std::string(26, 'u'), "x", 26, 1},
      {std::string(30, 'u'), std::string(33, 'n'), 26, 33},
      // A two-byte character that would straddle the end of the field is left out whole.
      {std::string(25, 'u') + "\xC3\xA9", std::string(32, 'n') + "\xC3\xA9", 25, 32},
      {"", "", 0, 0},
  };
  for (const auto& c : cases) {
    auto r = TQHallController::loginRecord(c.user, c.nick, 263, 5);
    std::string user(reinterpret_cast<const char*>(&r[4]));
    std::string nick(reinterpret_cast<const char*>(&r[31]));
    EXPECT_EQ(user.size(), c.userBytes);
    EXPECT_EQ(nick.size(), c.nickBytes);
    EXPECT_EQ(r[30], 0);
    EXPECT_EQ(r[64], 0);
    EXPECT_EQ(r[67], 5);
  }
}

// One list exchange without the hall: the entries of each frame, read within that frame.
TEST(HallLists, EntriesAreReadWithinTheirFrame) {
  auto entry = [](uint16_t serverId, const std::string& name, bool nul) {
    std::vector<uint8_t> f = {0,  0x12, 0, 0,   0,    0x01, 0x07, 0, 42, 0, 0, 0, uint8_t(serverId),
                              uint8_t(serverId >> 8), 10, 0, 0, 200, 0x78, 0x03};
    for (char ch : name) f.push_back(uint8_t(ch));
    if (nul) f.push_back(0);
    f[0] = uint8_t(f.size());
    return f;
  };
  std::vector<uint8_t> gameList = {0, 0x01, 0, 0, 0, 0x01, 0x07, 'T', 'o', 'r', 0};
  gameList[0] = uint8_t(gameList.size());
  struct Case {
    const char* name;
    bool games;
    std::vector<uint8_t> frame;
    std::string want;
  } cases[] = {
      {"game-list entry", true, gameList, "263 Tor"},
      {"game-list entry without a name", true, {0x07, 0x01, 0, 0, 0, 0x01, 0x07}, "263 "},
      {"whole server entry", false, entry(3, "East", true), "263/3 10.0.0.200:888 'East' 42"},
      {"name without its NUL ends with the frame", false, entry(4, "West", false), "263/4 10.0.0.200:888 'West' 42"},
      {"no name at all", false, entry(5, "", false), "263/5 10.0.0.200:888 '' 42"},
      {"cut before the port", false, {0x12, 0x12, 0, 0, 0, 0x01, 0x07, 0, 42, 0, 0, 0, 6, 0, 10, 0, 0, 200}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer;
    online::HallLists lists;
    ASSERT_TRUE(c.games ? lists.requestGameList("127.0.0.1", peer.port())
                        : lists.requestServerList("127.0.0.1", peer.port(), 263));
    ASSERT_TRUE(peer.accept());
    // The greeting, the entry and the final reply in one go: the request goes out in between.
    peer.send(replyFrame(0));
    peer.send(c.frame);
    peer.send(replyFrame(0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!lists.done() && std::chrono::steady_clock::now() < deadline) lists.poll();
    ASSERT_EQ(lists.state(), online::HallLists::State::kDone);
    std::string got;
    for (const auto& [id, g] : lists.games()) got += std::to_string(g.gameId) + " " + g.name;
    for (const auto& [id, e] : lists.servers())
      got += std::to_string(e.gameId) + "/" + std::to_string(e.serverId) + " " + e.addressText() + ":" +
             std::to_string(e.port) + " '" + e.name + "' " + std::to_string(e.users);
    EXPECT_EQ(got, c.want);
  }
}

TEST(DeviceKind, ByTheShapeOfTheFrame) {
  FakeHost host;
  host.setFrame(FakeHost::kTablet);
  EXPECT_EQ(TQHallController::deviceKind(), 6);
  host.setFrame(FakeHost::kPhone);
  EXPECT_EQ(TQHallController::deviceKind(), 7);  // this client runs as the Android build
}

using HallControllerTest = HallTest;

TEST_F(HallControllerTest, SingletonAndPurge) {
  TQHallController* first = hall();
  EXPECT_EQ(hall(), first);
  EXPECT_EQ(TQHallController::existingHallController(), first);
  TQHallController::purgeHallController();
  EXPECT_EQ(TQHallController::existingHallController(), nullptr);
  step();
  EXPECT_NE(hall(), nullptr);
  EXPECT_TRUE(hall()->getUserName().empty());
  EXPECT_FALSE(hall()->isBanned());
}

TEST_F(HallControllerTest, AddGameItemKeepsOnlyTheBuiltInGame) {
  ScriptedPeer gate;
  gateAt(gate);
  hall()->addGameItem(300, "Other");
  EXPECT_TRUE(hall()->getGameItems().empty());
  hall()->addGameItem(263, "First");
  hall()->addGameItem(263, "Tornavel");
  ASSERT_EQ(hall()->getGameItems().size(), 1u);
  TQGameGameItem* game = hall()->getGameItems().get(263);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->getName(), "Tornavel");
  EXPECT_EQ(game->getType(), TQGameItemTypeGame);
  EXPECT_EQ(game->getIconName(), "CNCheckers.png");
  EXPECT_EQ(game->getModule(), &module);
  EXPECT_TRUE(gate.accept());  // a game without servers asks the gate for them
}

TEST_F(HallControllerTest, ServerItemsAndTheirUserCounts) {
  ScriptedPeer gate;
  gateAt(gate);
  hall()->addGameItem(263, "Tornavel");
  EXPECT_EQ(hall()->addServerItem(300, 1, "10.0.0.1", 900, "Nowhere", 5), nullptr);
  TQGameServerItem* s = hall()->addServerItem(263, 4, "10.0.0.4", 904, "Vantrell", 20);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getParent(), hall()->getGameItems().get(263));
  EXPECT_EQ(s->getName(), "Vantrell - 20");
  EXPECT_EQ(s->description(), "name = Vantrell - 20, ip=10.0.0.4, port=904, numberOfUsers=20");
  EXPECT_EQ(hall()->addServerItem(263, 4, "10.0.0.5", 905, "Vantrell", 21), s);  // same item, updated
  EXPECT_EQ(s->getIP(), "10.0.0.5");

  struct Case {
    const char* what;
    uint32_t game, server;
    int users, want;
  } cases[] = {
      {"known server", 263, 4, 33, 33},
      {"unknown server", 263, 5, 99, 33},
      {"unknown game", 300, 4, 99, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hall()->changeServerUsers(c.game, c.server, c.users);
    EXPECT_EQ(s->getNumberOfUsers(), c.want);
    EXPECT_EQ(s->getName(), "Vantrell - 21");  // the name keeps its count
    EXPECT_EQ(server(263, 5), nullptr);
  }
}

TEST_F(HallControllerTest, ServerListExchange) {
  ScriptedPeer gate;
  gateAt(gate);
  unsigned replies = TQHallController::hallRepliesReceived();
  hall()->addGameItem(263, "Tornavel");
  ASSERT_TRUE(gate.accept());
  gate.send(replyFrame(0));
  step();
  EXPECT_EQ(gate.readFrame(), (std::vector<uint8_t>{9, 0x12, 0x01, 0, 0x07, 0, 0, 0, 0}));
  const uint8_t ip2[] = {10, 0, 0, 2}, ip1[] = {192, 168, 1, 201};
  gate.send(serverListEntry(263, 2, ip2, 4002, 12, "Beta"));
  gate.send(serverListEntry(263, 1, ip1, 4001, 300, "Alpha"));
  gate.send(serverListEntry(300, 9, ip1, 4009, 1, "Elsewhere"));
  gate.send(replyFrame(0));
  ASSERT_TRUE(stepUntil([&] { return TQHallController::hallRepliesReceived() > replies; }));
  EXPECT_EQ(hall()->hallExchange(), nullptr);
  EXPECT_TRUE(gate.closedByClient());

  TQGameGameItem* game = hall()->getGameItems().get(263);
  EXPECT_EQ(game->getChildren().keys(), (std::vector<uint32_t>{1, 2}));
  ASSERT_NE(server(263, 1), nullptr);
  EXPECT_EQ(server(263, 1)->getIP(), "192.168.1.201");
  EXPECT_EQ(server(263, 1)->getPort(), 4001);
  EXPECT_EQ(server(263, 1)->getName(), "Alpha - 300");
  EXPECT_EQ(server(263, 2)->getNumberOfUsers(), 12);
  EXPECT_EQ(hall()->getGameItems().get(300), nullptr);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HallControllerTest, GameListExchangeThenTheServerListThatHadToWait) {
  ScriptedPeer hallServer, gate;
  gateAt(gate);
  unsigned replies = TQHallController::hallRepliesReceived();
  hall()->requestGameList("127.0.0.1", hallServer.port());
  ASSERT_TRUE(hallServer.accept());
  hallServer.send(replyFrame(0));
  step();
  EXPECT_EQ(hallServer.readFrame(), (std::vector<uint8_t>{5, 0x01, 0, 0, 0}));
  hallServer.send(gameListEntry(300, "Other"));
  hallServer.send(gameListEntry(263, "Tornavel"));
  hallServer.send(replyFrame(0));
  ASSERT_TRUE(stepUntil([&] { return TQHallController::hallRepliesReceived() > replies; }));
  EXPECT_TRUE(hallServer.closedByClient());
  ASSERT_EQ(hall()->getGameItems().keys(), (std::vector<uint32_t>{263}));
  EXPECT_EQ(hall()->getGameItems().get(263)->getName(), "Tornavel");

  // The new game asked for its servers while the game list was still running: that request
  // goes to the gate once the game list is done, instead of breaking it off.
  step();
  ASSERT_TRUE(gate.accept());
  gate.send(replyFrame(0));
  step();
  EXPECT_EQ(gate.readFrame(), (std::vector<uint8_t>{9, 0x12, 0x01, 0, 0x07, 0, 0, 0, 0}));
}

TEST_F(HallControllerTest, BannedGreeting) {
  ScriptedPeer hallServer;
  hall()->requestGameList("127.0.0.1", hallServer.port());
  ASSERT_TRUE(hallServer.accept());
  hallServer.send(replyFrame(154));
  step();
  EXPECT_TRUE(hall()->isBanned());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::make_pair(std::string("msgIPBannedWait"), std::string("msgGetGameListFailed")));
  // The queue goes on.
  EXPECT_EQ(hallServer.readFrame(), (std::vector<uint8_t>{5, 0x01, 0, 0, 0}));
}

TEST_F(HallControllerTest, BanFlagAndItsTimer) {
  hall()->setBanned();
  hall()->setBanned();  // once set, not scheduled again
  EXPECT_TRUE(hall()->isBanned());
  advance(599999.0f);
  EXPECT_TRUE(hall()->isBanned());
  advance(2.0f);
  EXPECT_FALSE(hall()->isBanned());

  // Removing a game controller stops the hall's timers, the ban timer too.
  hall()->setBanned();
  hall()->removeGameController(263);
  advance(600001.0f);
  EXPECT_TRUE(hall()->isBanned());
}

// Logs in to a scripted game server; returns after the login frame has been read.
class LoginTest : public HallTest {
 protected:
  void SetUp() override {
    HallTest::SetUp();
    gateAt(gate);
    eng::Preferences::shared().setString(LineSettings::kUserNameKey, "alice");
    eng::Preferences::shared().setString(LineSettings::kNickNameKey, "Alice W.");
    hall()->addGameItem(263, "Tornavel");
    serverItem = hall()->addServerItem(263, 5, "127.0.0.1", game.port(), "Vantrell", 3);
  }
  void login() {
    hall()->itemDoubleClicked(serverItem);
    ASSERT_TRUE(game.accept());
    game.send(replyFrame(0));
    step();
    loginFrame = game.readFrame();
  }

  ScriptedPeer gate, game;
  TQGameServerItem* serverItem = nullptr;
  std::vector<uint8_t> loginFrame;
};

TEST_F(LoginTest, LoginFrameAndTheGameController) {
  login();
  ASSERT_EQ(loginFrame.size(), 73u);
  EXPECT_EQ(std::vector<uint8_t>(loginFrame.begin(), loginFrame.begin() + 4),
            (std::vector<uint8_t>{73, 3, 0, 0}));
  std::vector<uint8_t> record(loginFrame.begin() + 4, loginFrame.begin() + 72);
  EXPECT_EQ(record, TQHallController::loginRecord("alice", "Alice W.", 263, TQHallController::deviceKind()));
  EXPECT_EQ(loginFrame[72], 0);
  EXPECT_EQ(module.created, 1);  // made before the connection answered
  EXPECT_EQ(hall()->getGameItems().get(263)->getServerId(), 5);
  EXPECT_EQ(hall()->getUserName(), "alice");
}

TEST_F(LoginTest, LoginReplies) {
  struct Case {
    uint8_t result;
    bool accepted;
    const char* title;
  } cases[] = {
      {0, true, nullptr},
      {0x7F, true, nullptr},
      {154, false, "msgAccountBanned"},
      {0x81, false, "msgInvalidPassword"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.result));
    // Each case on a fresh hall.
    hall()->removeGameController(263);
    TQHallController::purgeHallController();
    step();
    module = RecordingModule();
    boxes.clear();
    game.closeConnection();
    hall()->addGameItem(263, "Tornavel");
    serverItem = hall()->addServerItem(263, 5, "127.0.0.1", game.port(), "Vantrell", 3);
    login();
    ASSERT_EQ(loginFrame.size(), 73u);
    game.send(replyFrame(c.result));
    step();
    if (c.accepted) {
      EXPECT_EQ(module.commands, (std::vector<std::string>{"logged in"}));
      EXPECT_EQ(game.readFrame(), (std::vector<uint8_t>{5, 0x33, 0, 0, 0}));
      EXPECT_TRUE(boxes.empty());
      EXPECT_FALSE(hall()->isBanned());
    } else {
      EXPECT_TRUE(module.commands.empty());
      EXPECT_EQ(module.deleted, 1);
      EXPECT_TRUE(game.closedByClient());
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back(), std::make_pair(std::string(c.title), std::string("msgLoginFailed")));
      EXPECT_EQ(TQHallController::existingHallController(), nullptr);  // back to the splash: purged
    }
  }
}

TEST_F(LoginTest, SecondLoginWhileConnectedIsRefused) {
  login();
  game.send(replyFrame(0));
  step();
  ASSERT_EQ(hall()->gameSessions().size(), 1u);
  std::shared_ptr<online::GameSession> first(hall()->gameSessions()[0]);
  hall()->requestLogin(hall()->getGameItems().get(263), serverItem);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::make_pair(std::string("msgYouHaveLoggedThisGame"), std::string("msgLoginError")));
  EXPECT_EQ(hall()->gameSessions().size(), 1u);
  // Double-clicking the server of a game that is logged in does nothing.
  hall()->itemDoubleClicked(serverItem);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(hall()->gameSessions().size(), 1u);

  // Once that connection is closed it is dropped and the login goes ahead.
  first->close();
  ScriptedPeer second;
  TQGameServerItem* other = hall()->addServerItem(263, 6, "127.0.0.1", second.port(), "Other", 1);
  hall()->requestLogin(hall()->getGameItems().get(263), other);
  ASSERT_EQ(hall()->gameSessions().size(), 1u);
  EXPECT_NE(hall()->gameSessions()[0], first);
  EXPECT_TRUE(second.accept());
}

TEST_F(LoginTest, PurgeInTheMiddleOfALoginEndsItsConnections) {
  // The login waits for its reply: the queued requests hold the hall and its sockets.
  login();
  std::shared_ptr<online::GameSession> gameSocket(hall()->gameSessions().at(0));
  ASSERT_NE(gameSocket->pendingRequests(), 0u);
  TQHallController::purgeHallController();
  step();
  EXPECT_EQ(module.deleted, 1);
  EXPECT_FALSE(gameSocket->isOpen());
  EXPECT_EQ(gameSocket->pendingRequests(), 0u);
  EXPECT_TRUE(game.closedByClient());
  // Only the test still holds the socket: nothing else kept it.
  EXPECT_EQ(gameSocket.use_count(), 1);
}

TEST_F(LoginTest, RemoveGameControllerClosesTheGameSocketOnly) {
  login();
  const online::HallLists* exchange = hall()->hallExchange();
  std::shared_ptr<online::GameSession> gameSocket(hall()->gameSessions().at(0));
  hall()->removeGameController(263);
  EXPECT_FALSE(gameSocket->isOpen());
  EXPECT_TRUE(hall()->gameSessions().empty());
  EXPECT_EQ(module.deleted, 1);
  EXPECT_EQ(hall()->getGameItems().get(263)->getServerId(), 0);
  EXPECT_EQ(hall()->hallExchange(), exchange);
  EXPECT_TRUE(game.closedByClient());
}

}  // namespace
