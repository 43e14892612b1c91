// The request queue over a real loopback connection: what reaches the wire, and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/containers.h"
#include "net/client_request.h"
#include "net/socket.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "net_fixture.h"

namespace nettest {
namespace {

// Global because a reply procedure gets only the reply and its parameters; SetUp empties it so
// that no test sees another's entries.
std::vector<std::string> replies;

// Logs "name:code" (name from the parameters, code from reply byte 4).
void logReply(ByteSpan reply, eng::Ref* parameters) {
  auto* name = dynamic_cast<eng::String*>(parameters);
  char code[8];
  // A reply too short to have a byte 4 is logged as "ff" instead of being read past its end.
  std::snprintf(code, sizeof code, "%02x", reply.size() > 4 ? reply[4] : 0xff);
  replies.push_back((name ? name->getString() : "?") + ":" + code);
}
// Same body as quitProc, but a function of its own: removeAcl picks requests by their procedure,
// so the tests need procedures that differ from logReply.
void sitDownProc(ByteSpan r, eng::Ref* p) { logReply(r, p); }
void quitProc(ByteSpan r, eng::Ref* p) { logReply(r, p); }

TQClientRequest* req(const Bytes& content, const std::string& name, TQAclProc proc = logReply) {
  return TQClientRequest::request(content, proc, eng::String::create(name));
}

// A whole five-byte frame: its length, type 0x80, two zero bytes, and the code that logReply
// prints, so reply(0x9a) shows up as ":9a".
Bytes reply(uint8_t code) { return {0x05, 0x80, 0x00, 0x00, code}; }

const Bytes kFirst = {0x05, 0x10, 0, 0, 0};
// Differs from kFirst in length and type, so the bytes read at the peer tell which of the two
// requests was written.
const Bytes kSecond = {0x06, 0x11, 0, 0, 0xaa, 0};
const Bytes kKeepAlive = {0x05, 0x80, 0, 0, 0};

class RequestQueueTest : public SocketFixture {
 protected:
  void SetUp() override {
    SocketFixture::SetUp();
    replies.clear();
  }
  size_t queued() const { return socket->getRequests().size(); }
};

// The greeting has no content: it only holds the head of the queue until the server speaks first.
// Its reply takes it off and puts kFirst on the wire, and kFirst's reply does the same for
// kSecond. At no point are two requests on the wire together.
TEST_F(RequestQueueTest, GreetingThenRequestsOneAtATime) {
  socket = TQSocket::create(TQSocketTypeHall);
  socket->retain();
  socket->appendRequest(req({}, "greeting"));
  socket->appendRequest(req(kFirst, "first"));
  socket->appendRequest(req(kSecond, "second"));
  ASSERT_GE(socket->connectToServer("127.0.0.1", peer.port()), 0);
  ASSERT_TRUE(peer.accept());
  step();
  EXPECT_TRUE(peer.drain().empty()) << "nothing is written on connecting";

  peer.send(reply(0x00));
  step();
  EXPECT_EQ(replies, (std::vector<std::string>{"greeting:00"}));
  EXPECT_EQ(peer.read(kFirst.size()), kFirst);
  EXPECT_FALSE(peer.hasPending()) << "the third waits for the second's reply";

  peer.send(reply(0x9a));
  step();
  EXPECT_EQ(peer.read(kSecond.size()), kSecond);
  peer.send(reply(0x01));
  step();
  EXPECT_EQ(replies, (std::vector<std::string>{"greeting:00", "first:9a", "second:01"}));
  EXPECT_EQ(queued(), 0u);

  peer.send(reply(0x02));  // nobody waits for it
  step();
  EXPECT_EQ(replies.size(), 3u);
}

// Each case has its own peer and socket, so nothing queued or unread carries over. A busy socket
// is one whose head is on the wire without a reply; only there does dropIfBusy change the outcome.
TEST_F(RequestQueueTest, SendRequestRefusesWhenNotConnectedOrBusyAndDropping) {
  struct Case {
    const char* name;
    bool connect;
    bool busy;
    bool dropIfBusy;
    bool accepted;
    bool written;
  } cases[] = {
      {"not connected", false, false, false, false, false},
      {"idle", true, false, true, true, true},
      {"busy, queued", true, true, false, true, false},
      {"busy, dropped", true, true, true, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Peer local;
    eng::RefPtr<TQSocket> s = TQSocket::create(TQSocketTypeGame);
    if (c.connect) {
      ASSERT_GE(s->connectToServer("127.0.0.1", local.port()), 0);
      ASSERT_TRUE(local.accept());
    }
    if (c.busy) {
      ASSERT_TRUE(s->sendRequest(req(kFirst, "head"), false));
      // Takes the head's bytes off the wire, so that the drain below can see only what the new
      // request wrote.
      EXPECT_EQ(local.read(kFirst.size()), kFirst);
    }
    // Counted after the head went in: "busy, queued" goes from 1 to 2, "busy, dropped" stays at 1.
    size_t before = s->getRequests().size();
    EXPECT_EQ(s->sendRequest(req(kSecond, "new"), c.dropIfBusy), c.accepted);
    EXPECT_EQ(s->getRequests().size(), before + (c.accepted ? 1 : 0));
    if (c.connect) {
      EXPECT_EQ(local.drain(), c.written ? kSecond : Bytes{});
    }
    s->clear();
  }
}

TEST_F(RequestQueueTest, ContentIsCutAt240Bytes) {
  connectedSocket(TQSocketTypeGame);
  Bytes big(300);
  // The values repeat only from byte 256 on, so the first 240 bytes are all different and a
  // shifted or reordered write would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i);
  ASSERT_TRUE(socket->sendRequest(req(big, "big"), false));
  Bytes wire = peer.read(240);
  EXPECT_EQ(wire, Bytes(big.begin(), big.begin() + 240));
  EXPECT_FALSE(peer.hasPending());
}

// A tick remembers the serial of the head it sees and drops the head if it is the one remembered
// from the tick before. Here the first tick remembers "a", the reply makes "b" the head, the
// second tick remembers "b" and the third drops it.
TEST_F(RequestQueueTest, TimeOutDropsAHeadSeenAtTwoTicks) {
  connectedSocket(TQSocketTypeHall);
  TQClientRequest::request({}, nullptr, nullptr);  // so that no head below has serial 0
  socket->appendRequest(req({}, "a"));
  socket->appendRequest(req(kFirst, "b"));
  socket->timerEvent(60);
  EXPECT_EQ(socket->getLastHeadSerial(), socket->getRequests().front()->getSerial());
  EXPECT_EQ(queued(), 2u);

  peer.send(reply(0));  // the head changes between the ticks
  step();
  ASSERT_EQ(queued(), 1u);
  socket->timerEvent(60);
  EXPECT_EQ(queued(), 1u) << "a new head gets a whole period";

  socket->timerEvent(60);
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(replies, (std::vector<std::string>{"a:00"})) << "dropped requests get no reply";
  // Taken after the drop, so it is the serial of a request that is no longer queued; the tick on
  // the empty queue must not reset it.
  int serial = socket->getLastHeadSerial();
  socket->timerEvent(60);
  EXPECT_EQ(socket->getLastHeadSerial(), serial) << "an empty queue leaves it alone";
}

// lastHeadSerial starts at 0: the process's very first request, unanswered at the head at the
// first tick, is dropped there.
TEST_F(RequestQueueTest, FirstRequestOfTheProcessGoesAtTheFirstTick) {
  connectedSocket(TQSocketTypeHall);
  TQClientRequest* first = req({}, "first");
  // Serials run on through the whole process, so a request made by an earlier test already takes 0
  // away from this one.
  if (first->getSerial() != 0) GTEST_SKIP() << "needs a process of its own (ctest runs it so)";
  socket->appendRequest(first);
  socket->timerEvent(60);
  EXPECT_EQ(queued(), 0u);
}

// The clock is moved to just short of the period and then over it: 59.9 s brings no tick, 0.1 s
// more brings the first, another 60 s the second. A hall socket writes nothing on the tick, a game
// socket writes its keep-alive even with a request waiting.
TEST_F(RequestQueueTest, TimerRunsEverySixtySecondsWithTheKeepAliveOnGameSockets) {
  struct Case {
    TQSocketType type;
    Bytes written;
  } cases[] = {{TQSocketTypeHall, {}}, {TQSocketTypeGame, kKeepAlive}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    Peer local;
    eng::RefPtr<TQSocket> s = TQSocket::create(c.type);
    ASSERT_GE(s->connectToServer("127.0.0.1", local.port()), 0);
    ASSERT_TRUE(local.accept());
    s->appendRequest(req({}, "waiting"));
    harness.advance(59.9f);
    EXPECT_TRUE(local.drain().empty());
    // Looked at before the first tick on purpose. Run alone, "waiting" may be the process's first
    // request and go at that tick already; the check after the second tick holds either way.
    EXPECT_EQ(s->getRequests().size(), 1u);
    harness.advance(0.1f);
    EXPECT_EQ(local.drain(), c.written);
    harness.advance(60.0f);
    EXPECT_TRUE(s->getRequests().empty()) << "the second tick drops the stalled head";
    s->clear();
  }
}

// The socket is never connected, so no request is on the wire and the named ones leave the queue
// outright. A request without a procedure, like "ready", matches nothing and stays, and both "sit"
// entries go, not just the first.
TEST_F(RequestQueueTest, RemoveAclTakesOnlyTheNamedProcedures) {
  socket = TQSocket::create(TQSocketTypeGame);
  socket->retain();
  socket->appendRequest(req(kFirst, "ready", nullptr));
  socket->appendRequest(req(kFirst, "sit", sitDownProc));
  socket->appendRequest(req(kFirst, "other", logReply));
  socket->appendRequest(req(kFirst, "quit", quitProc));
  socket->appendRequest(req(kFirst, "sit again", sitDownProc));
  socket->removeAcl({sitDownProc, quitProc});
  std::vector<std::string> left;
  for (auto& r : socket->getRequests())
    left.push_back(dynamic_cast<eng::String*>(r->getParameters())->getString());
  EXPECT_EQ(left, (std::vector<std::string>{"ready", "other"}));
}

// A removed request already on the wire still takes its own reply, which reaches nobody, also when
// that reply and the next come in one read pass; the next request gets the next reply.
TEST_F(RequestQueueTest, RemovedHeadTakesItsReplyWithoutAnsweringAnyone) {
  connectedSocket(TQSocketTypeGame);
  socket->sendRequest(req(kFirst, "first"), false);
  socket->sendRequest(req(kSecond, "sit", sitDownProc), false);
  socket->sendRequest(req(kFirst, "after", logReply), false);
  EXPECT_EQ(peer.read(kFirst.size()), kFirst);
  peer.send(reply(0));
  step();
  // Proves that "sit" is on the wire before it is removed. The server will answer it, so its place
  // in the queue must outlive the removal.
  EXPECT_EQ(peer.read(kSecond.size()), kSecond);
  // The removal, then the removed request's reply and the next one, all in one pass.
  socket->removeAcl({sitDownProc});
  // The emptied "sit" and "after". Were the head taken out, its reply 0x91 would go to "after" and
  // each later reply would be one request off.
  ASSERT_EQ(queued(), 2u);
  EXPECT_EQ(socket->getRequests().front()->getAclProc(), nullptr);
  EXPECT_EQ(dynamic_cast<eng::String*>(socket->getRequests().front()->getParameters()), nullptr)
      << "what the procedure would have got is let go";
  Bytes both = reply(0x91);
  for (uint8_t b : reply(0x05)) both.push_back(b);
  peer.send(both);
  step();
  EXPECT_EQ(replies, (std::vector<std::string>{"first:00", "after:05"}));
  EXPECT_EQ(queued(), 0u);
}

// A reply procedure that clears the socket and queues anew keeps the new request.
TQSocket* clearingTarget = nullptr;
void clearAndRequeue(ByteSpan, eng::Ref*) {
  clearingTarget->setRequests({});
  clearingTarget->appendRequest(req(kSecond, "after"));
}

// The procedure replaces the whole queue while its own request is being answered. If the socket
// took the front entry off after the procedure had run, it would take the new request instead; a
// queue of one and kSecond on the wire show that it does not.
TEST_F(RequestQueueTest, ReplyProcedureThatRequeuesKeepsItsRequest) {
  connectedSocket(TQSocketTypeHall);
  clearingTarget = socket;
  socket->appendRequest(req({}, "clears", clearAndRequeue));
  peer.send(reply(0));
  step();
  ASSERT_EQ(queued(), 1u);
  EXPECT_EQ(peer.read(kSecond.size()), kSecond) << "the new head goes on the wire";
}

// A ping comes with a request outstanding and must not pass for its reply: it is echoed byte for
// byte, the same request stays at the head, and the real reply still reaches it.
TEST_F(RequestQueueTest, PingWhileARequestWaitsIsAnsweredAndLeavesTheQueue) {
  connectedSocket(TQSocketTypeGame);
  ASSERT_TRUE(socket->sendRequest(req(kFirst, "waiting"), false));
  EXPECT_EQ(peer.read(kFirst.size()), kFirst);
  TQClientRequest* head = socket->getRequests().front().get();
  peer.send({0x05, 0x07, 0, 0, 0});
  step();
  EXPECT_EQ(peer.read(5), (Bytes{0x05, 0x07, 0, 0, 0}));
  ASSERT_EQ(queued(), 1u);
  EXPECT_EQ(socket->getRequests().front(), head);
  EXPECT_TRUE(replies.empty());
  peer.send(reply(0));
  step();
  EXPECT_EQ(replies, (std::vector<std::string>{"waiting:00"}));
}

}  // namespace
}  // namespace nettest
