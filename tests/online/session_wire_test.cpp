// The session's connection against a scripted peer on loopback: frames cut from the byte
// stream, pings, the request queue with one request on the wire, the keep-alive and the ends of
// a connection.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net_fixture.h"
#include "online/game_session.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/hall_records.h"

namespace {

using nettest::Bytes;
using nettest::Peer;
using online::Drop;
using online::GameSession;

// The greeting and every answer to a request take this one form, so the tests use it to let the
// session go on (code 0) or to turn it away (0x81).
Bytes reply(uint8_t code) { return proto::Reply{code}.encode(); }
// The answer to a ping carries the same five bytes, so this constant is both what the peer sends
// and what it expects back.
const Bytes kPing = {0x05, 0x07, 0, 0, 0};
const Bytes kKeepAlive(proto::kKeepAliveFrame.begin(), proto::kKeepAliveFrame.end());

// The room number is what tells messages apart: roomMessage(3) must come back from the observer as
// the event "room 3".
Bytes roomMessage(uint8_t room) {
  proto::NormalRoomDes d;
  d.roomId = room;
  d.tableCount = 4;
  d.seatCount = 6;
  return proto::gameMessage(kGameId, 0, kSubRoom, d.encode());
}

// Callbacks become strings in the order they arrive, so comparing the whole vector checks order
// and count as well as content. Codes are printed in decimal: 0x81 reads "refused 129".
struct Log : online::SessionObserver {
  std::vector<std::string> events;
  void loggedIn() override { events.push_back("logged in"); }
  void loginRefused(uint8_t code) override { events.push_back("refused " + std::to_string(code)); }
  void roomChanged(const online::Room& r) override { events.push_back("room " + std::to_string(r.id)); }
  void sitDownRefused(uint8_t code) override { events.push_back("sit-down refused " + std::to_string(code)); }
  void disconnected(Drop why) override { events.push_back("dropped " + std::to_string(int(why))); }
};

class SessionWireTest : public ::testing::Test {
 protected:
  void open() {
    // The session connects before the peer accepts, on the same thread, so open() cannot depend on
    // anything the peer sends.
    ASSERT_TRUE(session.open("127.0.0.1", peer.port(), {"user", "nick", kDeviceOther}, now));
    ASSERT_TRUE(peer.accept());
  }
  // Open, greeted and logged in, with every frame of the login answered.
  void loggedIn() {
    open();
    peer.send(reply(0));
    // Four frames make up the login: the login itself, the after-login frame, the feature frame
    // and the game set-up. Each is held back until the one before it is answered, so reading and
    // replying must alternate.
    for (int i = 0; i < 4; ++i) {
      ASSERT_FALSE(nextFrame().empty()) << i;
      peer.send(reply(0));
    }
    ASSERT_TRUE(pollUntil([&] { return session.pendingRequests() == 0; }));
  }
  // Session time is simulated: it moves only by dt, so a poll without an argument does socket work
  // at an unchanged time and cannot set off a keep-alive or a timeout.
  void poll(double dt = 0) {
    now += dt;
    session.poll(now);
  }
  // Polls until cond holds (deadline 30 s of real time, for a loaded machine).
  bool pollUntil(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      poll();
      if (cond()) return true;
    }
    // A last look, for a condition that came true just as the deadline passed.
    return cond();
  }
  // The next frame the client writes, polling the session meanwhile.
  Bytes nextFrame() {
    // Stays empty when the deadline passes, which is why callers check for an empty frame before
    // they reply to it.
    Bytes frame;
    pollUntil([&] {
      frame = peer.readFrame(1);
      return !frame.empty();
    });
    return frame;
  }
  // Tells only that the event occurred, not when or how often; tests that care about that compare
  // log.events.
  bool logged(const std::string& event) const {
    return std::find(log.events.begin(), log.events.end(), event) != log.events.end();
  }

  Peer peer;
  Log log;
  // Declared after log because it keeps working with its address: members are destroyed in reverse
  // order, so the observer is still there while the session goes.
  GameSession session{&log};
  double now = 1000;
};

TEST_F(SessionWireTest, GreetingThenTheLoginsFramesOneAtATime) {
  open();
  poll();
  EXPECT_TRUE(peer.drain().empty()) << "nothing is written before the greeting";
  peer.send(reply(0));
  proto::Login login;
  login.userName = "user";
  login.nickName = "nick";
  login.gameId = kGameId;
  login.deviceKind = kDeviceOther;
  proto::GameNormalSetup setup;
  // The set-up values come from the settings function instead of being written out, so the
  // expected frame follows the settings for this game.
  GetSettingGameSetup(kGameName, setup.byteA, setup.flagB, setup.byteC, setup.intD, setup.intE, setup.shortF);
  const std::vector<Bytes> expected = {login.frame(), proto::afterLoginFrame(),
                                       Bytes(proto::kFeatureFrame.begin(), proto::kFeatureFrame.end()),
                                       MakeGameData(kGameId, 0, kSubSetup, setup.encode())};
  for (const Bytes& frame : expected) {
    EXPECT_EQ(nextFrame(), frame);
    // Gives the session a chance to send the next frame too early; without this poll the empty
    // drain would prove nothing.
    poll();
    EXPECT_TRUE(peer.drain().empty()) << "the next waits for the reply";
    peer.send(reply(0));
  }
  ASSERT_TRUE(pollUntil([&] { return session.pendingRequests() == 0; }));
  EXPECT_EQ(session.loginCode(), 0);
  EXPECT_TRUE(logged("logged in"));
}

TEST_F(SessionWireTest, FramesAreCutFromTheStreamWhateverTheWritesAndShortOnesArePassedOver) {
  loggedIn();
  struct Case {
    const char* name;
    // Bytes that must neither raise an event nor upset the cutting of what follows. A declared
    // length below five is skipped by that length: {0x02, 0x80} costs two bytes and the ping
    // starts right after.
    Bytes junk;
  } cases[] = {
      {"4-byte reply", {0x04, 0x80, 0x00, 0x00}},
      {"length 1", {0x01}},
      {"length 2", {0x02, 0x80}},
      {"unknown type", {0x06, 0x55, 0, 0, 0, 0}},
      {"game data of another game", proto::gameMessage(999, 0, kSubRoom, {})},
  };
  uint8_t room = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.events.clear();
    // Junk, a ping and a room, written in pieces that cut the frames anywhere.
    Bytes stream = c.junk;
    stream.insert(stream.end(), kPing.begin(), kPing.end());
    const Bytes message = roomMessage(room);
    stream.insert(stream.end(), message.begin(), message.end());
    // Three bytes a write do not line up with five-byte frames. After the one-byte junk the first
    // piece is 01 05 07, so the ping's other three bytes come in the next one.
    for (size_t at = 0; at < stream.size(); at += 3)
      peer.send(Bytes(stream.begin() + long(at), stream.begin() + long(std::min(at + 3, stream.size()))));
    const std::string event = "room " + std::to_string(room);
    ASSERT_TRUE(pollUntil([&] { return logged(event); }));
    // The whole list is compared, so an event raised by the junk or the ping would fail here.
    EXPECT_EQ(log.events, std::vector<std::string>{event});
    EXPECT_EQ(peer.readFrame(), kPing) << "a ping is answered";
    ++room;
  }
}

TEST_F(SessionWireTest, APingWhileARequestWaitsIsAnsweredAndTheRequestKeepsItsPlace) {
  loggedIn();
  session.requestUserInfo(7);
  const Bytes asked = nextFrame();
  ASSERT_FALSE(asked.empty());
  // User 7 is on the wire and unanswered, so this request has to wait in the queue.
  session.requestUserInfo(8);
  peer.send(kPing);
  EXPECT_EQ(nextFrame(), kPing);
  // The request on the wire counts as pending until its reply comes: 7 and 8 make two, and the
  // ping took neither away.
  EXPECT_EQ(session.pendingRequests(), 2u);
  // This reply settles user 7, and only then does the request for user 8 go out.
  peer.send(reply(0));
  EXPECT_EQ(nextFrame(), MakeGameData(kGameId, 0, kSubUserInfo, proto::userIdPayload(8)));
}

TEST_F(SessionWireTest, KeepAliveEveryPeriodAndAHeadUnansweredForAWholeMinuteIsDropped) {
  session.setKeepAlive(20);
  loggedIn();
  session.requestUserInfo(7);
  ASSERT_FALSE(nextFrame().empty());
  // Just short of the 20-second period, so nothing may be written yet; the 0.1 that follows
  // completes it.
  poll(19.9);
  EXPECT_TRUE(peer.drain().empty());
  poll(0.1);
  EXPECT_EQ(nextFrame(), kKeepAlive);
  // A head gets a whole minute from the check that first sees it waiting: it goes at the second.
  for (int period = 2; period <= 6; ++period) {
    SCOPED_TRACE(period);
    // The request went out at time 1000 and the first keep-alive at 1020. Periods 2 to 6 end at
    // 1040 to 1120, so the head is still counted at 1100 and is gone after the poll at 1120.
    EXPECT_EQ(session.pendingRequests(), 1u);
    poll(20);
    EXPECT_EQ(nextFrame(), kKeepAlive);
  }
  EXPECT_EQ(session.pendingRequests(), 0u);
  // The queue starts afresh: the next request goes on the wire at once.
  session.requestUserInfo(9);
  EXPECT_EQ(nextFrame(), MakeGameData(kGameId, 0, kSubUserInfo, proto::userIdPayload(9)));
}

TEST_F(SessionWireTest, ASitDownWhileBusyIsDroppedAndLongFramesAreCut) {
  loggedIn();
  session.requestUserInfo(7);
  ASSERT_FALSE(nextFrame().empty());
  session.sitDown(1, 1);  // no own user: nothing
  session.leave();        // busy: dropped
  EXPECT_EQ(session.pendingRequests(), 1u);
  peer.send(reply(0));
  ASSERT_TRUE(pollUntil([&] { return session.pendingRequests() == 0; }));
  session.chat(1, std::string(400, 'x'));
  // No poll comes between chat and this read, so the frame is written by the call itself. Exactly
  // the limit arrives and nothing after it: the 400 characters are cut, not carried over into a
  // second frame.
  const Bytes wire = peer.read(kMaxWrittenFrame);
  EXPECT_EQ(wire.size(), size_t(kMaxWrittenFrame));
  EXPECT_FALSE(peer.hasPending());
}

TEST_F(SessionWireTest, TheEndsOfAConnectionAreToldOnce) {
  struct Case {
    const char* name;
    // Run against the peer once the session has reached the state the case needs; what the
    // observer hears from start to finish is in events.
    std::function<void(Peer&)> end;
    std::vector<std::string> events;
  } cases[] = {
      {"peer closes", [](Peer& p) { p.closeConnection(); }, {"dropped " + std::to_string(int(Drop::kClosed))}},
      {"refused login", [](Peer& p) { p.send(reply(0x81)); },
       {"refused 129", "dropped " + std::to_string(int(Drop::kLoginRefused))}},
      {"barred address", [](Peer& p) { p.send(reply(kResultBanned)); },
       {"dropped " + std::to_string(int(Drop::kLoginRefused))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer p;
    Log seen;
    GameSession s(&seen);
    ASSERT_TRUE(s.open("127.0.0.1", p.port(), {"user", "nick", kDeviceOther}, now));
    ASSERT_TRUE(p.accept());
    // In the barred case the ending reply is itself the greeting, so no greeting or login may come
    // before it. The other cases need the login on the wire first, so that 0x81 answers the login.
    if (std::string(c.name) != "barred address") {
      p.send(reply(0));  // the greeting; the login goes out
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      Bytes login;
      while (login.empty() && std::chrono::steady_clock::now() < end) {
        s.poll(now);
        login = p.readFrame(1);
      }
      ASSERT_FALSE(login.empty());
    }
    c.end(p);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.isOpen() && std::chrono::steady_clock::now() < end) s.poll(now);
    // Three more minutes of polling on a closed connection: a second "dropped" event would show up
    // in the comparison below.
    for (int i = 0; i < 3; ++i) s.poll(now += 60);
    EXPECT_EQ(seen.events, c.events);
    EXPECT_FALSE(s.isOpen());
    // Both refusals end with the same drop reason, so this flag is what tells a barred address
    // from a refused login.
    EXPECT_EQ(s.greetingBanned(), std::string(c.name) == "barred address");
  }
}

TEST_F(SessionWireTest, NobodyAnsweringIsRefusedAndAnUnknownNameToo) {
  // Listening first and then closing yields a port number that was just free, where a connection
  // attempt is refused.
  Peer gone;
  const uint16_t port = gone.port();
  gone.closeListener();
  EXPECT_FALSE(session.open("127.0.0.1", port, {"user", "nick", kDeviceOther}, now));
  EXPECT_EQ(log.events, std::vector<std::string>{"dropped " + std::to_string(int(Drop::kRefused))});
  EXPECT_NE(session.connectFailure(), net::FrameStream::Drop::kNoAddress);
  // The .invalid domain is reserved and never resolves, so this fails at the name lookup. It also
  // shows that a session whose open failed can be tried again.
  EXPECT_FALSE(session.open("no-such-host.invalid", port, {"user", "nick", kDeviceOther}, now));
  EXPECT_EQ(session.connectFailure(), net::FrameStream::Drop::kNoAddress);
  EXPECT_FALSE(session.isOpen());
}

}  // namespace
