/*
 * Gives hall tests a world they control: a scheduler stepped by hand, in-memory preferences,
 * captured message boxes and a loopback TCP peer that plays the server. SetUp puts the fixture's
 * RecordingModule into the first slot of the global gameModules table, and TearDown restores that
 * slot once the hall is gone. A test points the hall at a ScriptedPeer, accepts its connection and
 * exchanges frames with it, stepping the scheduler in between so that the client side can run.
 */
#include "hall_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/containers.h"
#include "engine/message_box.h"
#include "engine/preferences.h"
#include "engine/scheduler.h"
#include "hall/hall_controller.h"
#include "shell/line_settings.h"
#include "net/discovery.h"
#include "net/timer_link.h"

ShellLink keysShellLink() {
  return {[](const std::string& key) { return key; }, [] {}, [](const TitleRoutes&) {}};
}

TQHallController* testHall() {
  TQHallController* hall = TQHallController::sharedHallController();
  hall->setShellLink(keysShellLink());
  return hall;
}

namespace {

// Lives for the whole test run: sockets it keeps alive are let go by the sockets themselves.
eng::Scheduler& scheduler() {
  static auto* s = new eng::Scheduler();
  return *s;
}
}  // namespace

void RecordingModule::CreateGameController(const TQGameLink& link) {
  // A second create without a delete in between is ignored, so created counts real changes of
  // state.
  if (hasController) return;
  hasController = true;
  session = link.session;
  gameItem = link.gameItem;
  ++created;
}

void RecordingModule::DeleteGameController() {
  if (!hasController) return;
  hasController = false;
  // Both references must go here, or the module would keep the session alive after its game had
  // ended.
  session = nullptr;
  gameItem = nullptr;
  ++deleted;
}

ScriptedPeer::ScriptedPeer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // sin_port is still 0, so bind takes any free port and getsockname tells which; port_ is set
  // only if all three calls succeed.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 4) == 0 &&
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
}

ScriptedPeer::~ScriptedPeer() {
  closeConnection();
  if (listener_ >= 0) close(listener_);
}

bool ScriptedPeer::accept() {
  pollfd p{listener_, POLLIN, 0};
  if (poll(&p, 1, kPeerWaitMs) != 1) return false;
  conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  // Every frame leaves at once: the client is stepped far faster than a delayed ACK.
  int one = 1;
  if (conn_ >= 0) setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return conn_ >= 0;
}

void ScriptedPeer::send(const std::vector<uint8_t>& bytes) {
  if (conn_ >= 0) ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::vector<uint8_t> ScriptedPeer::readFrame(int timeoutMs) {
  std::vector<uint8_t> frame;
  // Grows once the length byte is in: for a frame starting with 6, five more bytes are awaited.
  // The time-out applies to each byte, not to the whole frame.
  size_t want = 1;
  while (conn_ >= 0 && frame.size() < want) {
    pollfd p{conn_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return {};
    uint8_t byte;
    // Single bytes, so that nothing of the next frame is taken from the socket.
    if (recv(conn_, &byte, 1, 0) != 1) return {};
    frame.push_back(byte);
    if (frame.size() == 1) want = byte ? byte : 1;
  }
  return frame;
}

bool ScriptedPeer::closedByClient(int timeoutMs) {
  if (conn_ < 0) return false;
  pollfd p{conn_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) != 1) return false;
  uint8_t byte;
  // Peeking leaves a waiting byte for readFrame(). Unread data counts as not closed, since recv
  // then returns 1.
  return recv(conn_, &byte, 1, MSG_PEEK) == 0;
}

void ScriptedPeer::closeConnection() {
  if (conn_ >= 0) close(conn_);
  conn_ = -1;
}

std::vector<uint8_t> replyFrame(uint8_t result) { return {6, 0x80, 0, 0, result, 0}; }

// The id goes high byte first: 263 is sent as 1, 7. The length must fit one byte, so a name may
// have at most 247 characters.
std::vector<uint8_t> gameListEntry(uint16_t gameId, const std::string& name) {
  std::vector<uint8_t> f = {0, 0x01, 0, 0, 0, uint8_t(gameId >> 8), uint8_t(gameId)};
  // Byte by byte: GCC 12 -O3 warns falsely on inserting a string's range here.
  for (char c : name) f.push_back(uint8_t(c));
  f.push_back(0);
  f[0] = uint8_t(f.size());
  return f;
}

// Byte order is mixed: the game id goes high byte first, but users, serverId and port low byte
// first, so port 889 becomes 0x79, 0x03.
std::vector<uint8_t> serverListEntry(uint16_t gameId, uint16_t serverId, const uint8_t ip[4], uint16_t port,
                                     uint32_t users, const std::string& name) {
  std::vector<uint8_t> f(20, 0);
  f[1] = 0x12;
  f[5] = uint8_t(gameId >> 8);
  f[6] = uint8_t(gameId);
  for (int i = 0; i < 4; ++i) f[8 + i] = uint8_t(users >> (8 * i));
  f[12] = uint8_t(serverId);
  f[13] = uint8_t(serverId >> 8);
  for (int i = 0; i < 4; ++i) f[14 + i] = ip[i];
  f[18] = uint8_t(port);
  f[19] = uint8_t(port >> 8);
  for (char c : name) f.push_back(uint8_t(c));
  f.push_back(0);
  f[0] = uint8_t(f.size());
  return f;
}

void HallTest::SetUp() {
  timer_link::setScheduler(&scheduler());
  eng::Preferences::shared().openInMemory();
  discovery::clearPending();
  eng::setMessageBoxSink([this](const std::string& t, const std::string& m) { boxes.emplace_back(t, m); });
  savedEntry = gameModules[0];
  gameModules[0].module = &module;
}

void HallTest::TearDown() {
  if (TQHallController* hall = TQHallController::existingHallController()) hall->removeGameController(263);
  TQHallController::purgeHallController();
  // These frames run while module and the message sink are still in place, as work left over from
  // the purge may reach them.
  step(2);
  gameModules[0] = savedEntry;
  // The sink captures this, which would dangle after the fixture is destroyed.
  eng::setMessageBoxSink(nullptr);
}

void HallTest::step(int frames) {
  for (int i = 0; i < frames; ++i) {
    scheduler().update(1.0f / 30);
    eng::AutoreleasePool::current().drain();
  }
}

void HallTest::advance(float dt) {
  scheduler().update(dt);
  eng::AutoreleasePool::current().drain();
}

bool HallTest::stepUntil(const std::function<bool()>& cond, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (cond()) return true;
    step();
  }
  // Asked once more, so that the effect of the last step counts.
  return cond();
}

void HallTest::gateAt(const ScriptedPeer& peer) {
  LineSettings::setLastGateIp("127.0.0.1");
  LineSettings::setLastServerPort(peer.port());
}
