// Frame assembly and dispatch over a real loopback connection against a scripted peer.
#include "net/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/containers.h"
#include "net/client_request.h"
#include "net_fixture.h"

namespace nettest {
namespace {

constexpr uint32_t kGame = kGameId;
// 300 is 0x012c: its two bytes differ, so a frame read in the wrong byte order would name a
// different game.
constexpr uint32_t kOtherGame = 300;

// Six header bytes, the payload, and two zero bytes behind it. The length byte counts everything:
// a payload of 3 gives 11. The game id sits in bytes 4 and 5, high byte first. The payload can
// have at most 247 bytes, or the length no longer fits its byte.
Bytes gameFrame(uint32_t gameId, uint8_t subtype, const Bytes& payload = {}) {
  Bytes f(payload.size() + 8, 0);
  f[0] = uint8_t(f.size());
  f[1] = 0x20;
  f[2] = subtype;
  f[4] = uint8_t(gameId >> 8);
  f[5] = uint8_t(gameId);
  std::copy(payload.begin(), payload.end(), f.begin() + 6);
  return f;
}

// Lowest byte first, whatever the host's own order: 300 becomes 2c 01 00 00.
Bytes le4(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The two orders are mixed on purpose: speaker and target go lowest byte first, the game id
// highest byte first. The text ends in a zero byte, and the length is filled in last, when the
// size is known: "hi" makes 4 + 8 + 2 + 3 = 17 bytes.
Bytes chatFrame(uint32_t speaker, uint32_t target, uint16_t gameId, const std::string& text) {
  Bytes f = {0, 0x06, 0, 2};
  auto s = le4(speaker), t = le4(target);
  f.insert(f.end(), s.begin(), s.end());
  f.insert(f.end(), t.begin(), t.end());
  f.push_back(uint8_t(gameId >> 8));
  f.push_back(uint8_t(gameId));
  f.insert(f.end(), text.begin(), text.end());
  f.push_back(0);
  f[0] = uint8_t(f.size());
  return f;
}

const Bytes kPing = {0x05, 0x07, 0, 0, 0};

// What replyProc shares with the tests. It gets no parameters, so it finds the peer to look at
// here; a test that moves its socket to another peer must point `peer` there before the reply
// comes.
struct Log {
  std::vector<std::string> events;
  Peer* peer = nullptr;
} logbook;

// Says "before pong" whenever the peer has nothing unread, so also in the tests that send no ping
// at all.
void replyProc(ByteSpan reply, eng::Ref*) {
  // The pong must already be on its way when the reply procedure runs.
  logbook.events.push_back(std::string("reply ") +
                           (logbook.peer->hasPending() ? "after pong" : "before pong") + " code " +
                           std::to_string(reply[4]));
}

class SocketTest : public SocketFixture {
 protected:
  void SetUp() override {
    SocketFixture::SetUp();
    // Clears the peer pointer as well, so the pointer has to be set after this.
    logbook = {};
    logbook.peer = &peer;
  }
  // Hosts a recording game on the socket, on server `serverId`.
  void hostGame(RecordingGame& g, uint32_t serverId = 7) { socket->insertGame(&g, serverId); }
  RecordingGame game{kGame};
  RecordingGame other{kOtherGame};
};

// The ping stands first in the burst and its answer must be written before the reply is handed
// out, though both frames come in a single read. The drain at the end shows that the pong is all
// the peer got: the request had no content to write.
TEST_F(SocketTest, TwoFramesInOneBurstAreHandledInOnePassPingFirst) {
  connectedSocket(TQSocketTypeGame);
  socket->appendRequest(TQClientRequest::request({}, replyProc, nullptr));
  Bytes burst = kPing;
  burst.insert(burst.end(), {0x05, 0x80, 0, 0, 0x03});
  peer.send(burst);
  step();
  EXPECT_EQ(logbook.events, (std::vector<std::string>{"reply after pong code 3"}));
  EXPECT_EQ(peer.drain(), kPing);
}

TEST_F(SocketTest, FrameSplitAcrossManyWritesArrivesWhole) {
  connectedSocket(TQSocketTypeGame);
  hostGame(game);
  Bytes first = gameFrame(kGame, 0x11, Bytes(40, 0x5a));
  Bytes second = gameFrame(kGame, 0x12, {1, 2, 3});
  // Written before the poll, in pieces that cut both frames anywhere.
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  // 48 + 11 = 59 bytes go out as 19 pieces of three and one of two; the min keeps the last piece
  // inside the buffer.
  for (size_t at = 0; at < both.size(); at += 3)
    peer.send(Bytes(both.begin() + at, both.begin() + std::min(at + 3, both.size())));
  step();
  EXPECT_EQ(game.frames(), (std::vector<Bytes>{first, second}));

  // Written while the read pass already holds the first byte and waits for the rest.
  game.commands.clear();
  // Sent ahead of the thread so that the read pass finds a frame already begun. step() then has to
  // wait for the other 47 bytes, which is why they must come from a second thread.
  peer.send({first[0]});
  std::thread writer([&] {
    for (size_t i = 1; i < first.size(); ++i) peer.send({first[i]});
  });
  step();
  writer.join();
  EXPECT_EQ(game.frames(), (std::vector<Bytes>{first}));
  EXPECT_TRUE(socket->isPolling());
}

// Each piece of junk is followed by a good reply with code 1. Exactly one logged reply with that
// code shows two things: the junk did not use up the waiting request, and the reader skipped just
// the right number of bytes. For lengths 0 and 1 that is the length byte alone; skipping more
// would eat into the reply.
TEST_F(SocketTest, ShortFramesAreDroppedAndTheStreamStaysInStep) {
  struct Case {
    const char* name;
    Bytes junk;
  } cases[] = {
      {"4-byte reply", {0x04, 0x80, 0x00, 0x00}},
      {"length 0", {0x00}},
      {"length 1", {0x01}},
      {"length 2", {0x02, 0x80}},
      {"unknown type", {0x06, 0x55, 0, 0, 0, 0}},
      {"game data for no hosted game", gameFrame(999, 1)},
      {"broadcast for no hosted game", {0x08, 0x81, 0, 0, 0x03, 0xe7, 0, 0}},
  };
  connectedSocket(TQSocketTypeGame);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    logbook.events.clear();
    socket->appendRequest(TQClientRequest::request({}, replyProc, nullptr));
    Bytes stream = c.junk;
    stream.insert(stream.end(), {0x05, 0x80, 0, 0, 0x01});
    peer.send(stream);
    step();
    EXPECT_EQ(logbook.events, (std::vector<std::string>{"reply before pong code 1"}));
  }
}

// The game is taken from the frame's own id, or from the target when that id is 0xFFFF. Ids of
// 10,000,000 and up on both sides make it hall chat, whatever game the frame names; one such id is
// not enough. The last case is a well-formed ten-byte frame that ends inside the target id and
// must be dropped unread.
TEST_F(SocketTest, ChatGoesToTheGameItNames) {
  // The upper 16 bits hold the game id, so shifting right by 16 gives kGame back; the 5 in the
  // bits below must not disturb that.
  const uint32_t roomOf263 = kGame << 16 | 5 << 8;
  struct Case {
    const char* name;
    Bytes frame;
    int toGame, toOther;
  } cases[] = {
      {"game id 0xFFFF: the target's game", chatFrame(12, roomOf263, 0xFFFF, "hi"), 1, 0},
      {"explicit game id", chatFrame(12, 34, kOtherGame, "hi"), 0, 1},
      {"both ids above 9,999,999: hall chat, for no game", chatFrame(10000000, 10000001, kGame, "hall"), 0, 0},
      {"only one above: the game", chatFrame(10000000, 34, kGame, "x"), 1, 0},
      {"game not hosted", chatFrame(12, 34, 77, "x"), 0, 0},
      {"too short for its header", {0x0a, 0x06, 0, 0, 1, 0, 0, 0, 2, 0}, 0, 0},
  };
  connectedSocket(TQSocketTypeGame);
  hostGame(game);
  hostGame(other);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    game.commands.clear();
    other.commands.clear();
    peer.send(c.frame);
    step();
    EXPECT_EQ(int(game.frames().size()), c.toGame);
    EXPECT_EQ(int(other.frames().size()), c.toOther);
    if (c.toGame) {
      EXPECT_EQ(game.frames()[0], c.frame);
    }
  }
}

// Only `other` is hosted when the frame comes. The socket asks the host for the game named in it,
// hosts that game, and only then delivers the frame, so the first frame is not lost. The new game
// takes over server id 7 from the one already there.
TEST_F(SocketTest, GameDataForAnotherGameOfTheServerHostsItFirst) {
  host.toHost[kGame] = &game;
  connectedSocket(TQSocketTypeGame);
  hostGame(other, 7);

  Bytes frame = gameFrame(kGame, 0x03, {9});
  peer.send(frame);
  step();
  ASSERT_TRUE(socket->containsGame(kGame));
  EXPECT_EQ(game.created, 1);
  EXPECT_EQ(game.frames(), (std::vector<Bytes>{frame}));
  EXPECT_EQ(game.getServerId(), 7);

  peer.send(gameFrame(555, 1));  // not a game the host offers: dropped
  step();
  EXPECT_FALSE(socket->containsGame(555));
}

// The 0x28 notice carries no game id and goes to all hosted games; the 0x81 broadcast names one in
// bytes 4 and 5 and reaches that one alone. `other` gets both, in the order they were sent.
TEST_F(SocketTest, HallNoticesAndBroadcastsReachTheirGames) {
  connectedSocket(TQSocketTypeGame);
  hostGame(game);
  hostGame(other);
  Bytes notice = {0x06, 0x28, 0, 0, 1, 2};
  Bytes broadcast = {0x08, 0x81, 1, 0, uint8_t(kOtherGame >> 8), uint8_t(kOtherGame), 0, 0};
  Bytes both = notice;
  both.insert(both.end(), broadcast.begin(), broadcast.end());
  peer.send(both);
  step();
  EXPECT_EQ(game.frames(), (std::vector<Bytes>{notice}));
  EXPECT_EQ(other.frames(), (std::vector<Bytes>{notice, broadcast}));
}

TEST_F(SocketTest, PeerClosingAGameConnectionEndsEveryGameOnce) {
  connectedSocket(TQSocketTypeGame);
  hostGame(game);
  hostGame(other);
  socket->appendRequest(TQClientRequest::request({}, replyProc, nullptr));
  peer.closeConnection();
  // Steps on after the end has been seen: a socket that kept polling would find the end of stream
  // again and report the loss a second time.
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(game.count(RecordingGame::kLost), 1);
  EXPECT_EQ(other.count(RecordingGame::kLost), 1);
  EXPECT_FALSE(socket->isPolling());
  EXPECT_TRUE(socket->getRequests().empty());
  EXPECT_TRUE(logbook.events.empty()) << "no reply procedure runs";
  EXPECT_TRUE(messages().empty());
}

// Unlike a game connection, a hall connection has no games to tell. The socket is reset instead,
// down to its host name, and the waiting request goes without a reply.
TEST_F(SocketTest, PeerClosingTheHallConnectionClearsIt) {
  connectedSocket(TQSocketTypeHall);
  socket->appendRequest(TQClientRequest::request({}, replyProc, nullptr));
  peer.closeConnection();
  step();
  EXPECT_EQ(socket->getState(), TQSocketStateClosed);
  EXPECT_TRUE(socket->getRequests().empty());
  EXPECT_TRUE(socket->getHost().empty());
  EXPECT_FALSE(socket->isPolling());
}

// The wait for the rest of a started frame is cut to 50 ms so that the test need not sit through
// the real limit. Running out of it closes the socket with the ETIMEDOUT text but, unlike a
// removal, leaves the games hosted.
TEST_F(SocketTest, StalledFrameEndsInAnErrorAfterTheWait) {
  TQSocket::setStallLimitMs(50);
  connectedSocket(TQSocketTypeGame);
  hostGame(game);
  peer.send({0x0a, 0x20, 0x01});  // 3 of 10 bytes, and no more
  step();
  // The limit is shared by all sockets, so it is put back before the first ASSERT, which could
  // leave the test early.
  TQSocket::setStallLimitMs(TQSocket::kIoTimeoutSeconds * 1000);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].first, "msgConnectError");
  EXPECT_EQ(messages()[0].second, std::string(strerror(ETIMEDOUT)) + " - msgRejoinOnlineGame");
  EXPECT_EQ(host.splashReturns, 1);
  EXPECT_EQ(socket->getState(), TQSocketStateClosed);
  EXPECT_FALSE(socket->isPolling());
  EXPECT_TRUE(socket->containsGame(kGame)) << "the hosted games stay";
}

// sendRequest still returns true here: the failed write is told by the message, the return to the
// splash screen and the emptied queue, not by the result.
TEST_F(SocketTest, WriteOnAClosedSocketIsAnError) {
  connectedSocket(TQSocketTypeGame);
  socket->close();
  EXPECT_TRUE(
      socket->sendRequest(TQClientRequest::request(Bytes(5, 0), nullptr, nullptr)));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].second, std::string(strerror(EBADF)) + " - msgRejoinOnlineGame");
  EXPECT_EQ(host.splashReturns, 1);
  EXPECT_TRUE(socket->getRequests().empty());
}

// With the listener closed nobody holds the port, so the connect is refused. The text differs from
// the one for a connection that breaks later, which asks the user to rejoin.
TEST_F(SocketTest, ConnectionRefusedShowsTheConnectError) {
  uint16_t port = peer.port();
  peer.closeListener();
  socket = TQSocket::create(TQSocketTypeHall);
  socket->retain();
  EXPECT_LT(socket->connectToServer("127.0.0.1", port), 0);
  EXPECT_EQ(socket->getState(), TQSocketStateClosed);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0],
            (std::pair<std::string, std::string>{"msgConnectError", "msgUnableConnectOnlineServer"}));
}

// Names under .invalid are reserved and never resolve. The failure comes before there is a
// connection, so the state stays at None instead of Closed, no message is shown, and the queue and
// the polling go on.
TEST_F(SocketTest, HostThatDoesNotResolveFailsSilently) {
  socket = TQSocket::create(TQSocketTypeGame);
  socket->retain();
  socket->appendRequest(TQClientRequest::request({}, replyProc, nullptr));
  EXPECT_LT(socket->connectToServer("no-such-host.invalid", 888), 0);
  EXPECT_EQ(socket->getState(), TQSocketStateNone);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(socket->getRequests().size(), 1u) << "queued requests wait for the time-out";
  EXPECT_FALSE(socket->sendRequest(TQClientRequest::request({}, nullptr, nullptr)));
  step();
  EXPECT_TRUE(socket->isPolling());
}

// The second connect comes without a close in between. The request queued on the first connection
// is kept and takes the reply that arrives on the second.
TEST_F(SocketTest, ConnectingAgainWhileOpenKeepsTheQueue) {
  connectedSocket(TQSocketTypeHall);
  Peer second;
  socket->appendRequest(TQClientRequest::request({}, replyProc, nullptr));
  ASSERT_GE(socket->connectToServer("127.0.0.1", second.port()), 0);
  ASSERT_TRUE(second.accept());
  logbook.peer = &second;
  second.send({0x05, 0x80, 0, 0, 0});
  step();
  EXPECT_EQ(logbook.events, (std::vector<std::string>{"reply before pong code 0"}));
  EXPECT_TRUE(socket->isPolling());
}

// A hall reply procedure closes the socket and connects it again for the next request: bytes
// that came after the reply on the old connection never reach the new one.
Peer* reconnectTo = nullptr;
TQSocket* reconnecting = nullptr;
// Runs inside step(), on the test's only thread. That works because the kernel completes the
// connect against the listening socket; accept() can follow afterwards without a second thread.
void reconnectProc(ByteSpan, eng::Ref*) {
  reconnecting->close();
  reconnecting->connectToServer("127.0.0.1", reconnectTo->port());
  reconnectTo->accept();
}

TEST_F(SocketTest, ReconnectingFromAReplyLeavesTheOldConnectionsBytesBehind) {
  connectedSocket(TQSocketTypeHall);
  Peer second;
  reconnectTo = &second;
  reconnecting = socket;
  socket->appendRequest(TQClientRequest::request({}, reconnectProc, nullptr));
  socket->appendRequest(TQClientRequest::request({}, replyProc, nullptr));
  // Two replies in one write, so the second is likely to have been received already when the first
  // one's procedure reconnects. Its code 7 must not answer the next request; the code 1 sent on
  // the new connection does.
  peer.send({0x05, 0x80, 0, 0, 0, 0x05, 0x80, 0, 0, 0x07});
  step();
  EXPECT_TRUE(logbook.events.empty()) << "the second reply came on the old connection";
  logbook.peer = &second;
  second.send({0x05, 0x80, 0, 0, 0x01});
  step();
  EXPECT_EQ(logbook.events, (std::vector<std::string>{"reply before pong code 1"}));
}

// The socket lives as long as it hosts a game: taking out the first of two leaves it connected,
// taking out the second closes it and stops the polling.
TEST_F(SocketTest, RemovingTheLastGameClosesTheSocket) {
  connectedSocket(TQSocketTypeGame);
  hostGame(game);
  hostGame(other);
  socket->removeGame(kGame);
  EXPECT_EQ(game.deleted, 1);
  EXPECT_EQ(socket->getState(), TQSocketStateConnected);
  socket->removeGame(kOtherGame);
  EXPECT_EQ(socket->getState(), TQSocketStateClosed);
  EXPECT_FALSE(socket->isPolling());
}

TEST_F(SocketTest, TimerAsksLoggedInGamesForTheirOwnUser) {
  connectedSocket(TQSocketTypeGame);
  hostGame(game, 7);
  hostGame(other, 7);
  // A server id of 0 marks the game as not logged in, so the tick must pass it over.
  socket->getGameItems().at(kOtherGame)->setServerId(0);
  game.ownUserAnswer = false;  // asks for a relogin
  socket->timerEvent(60);
  EXPECT_EQ(game.count(RecordingGame::kOwnUserAsked), 1);
  EXPECT_EQ(other.count(RecordingGame::kOwnUserAsked), 0);
  EXPECT_EQ(host.relogins, (std::vector<TQHostedGame*>{&game}));
  // The same tick also writes the keep-alive, relogin or not.
  EXPECT_EQ(peer.read(5), (Bytes{0x05, 0x80, 0, 0, 0}));
}

}  // namespace
}  // namespace nettest
