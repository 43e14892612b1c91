/*
 * Drives one game session from a poll loop and prints its events as lines of text. login opens the
 * session and repeats pollOnce, which waits on the descriptor and then passes the current time to
 * session.poll; the session reports back through the observer methods. Once the first table map is
 * in, printRoomAndUsers prints the listing and releases the panel lines that gameOpened held back
 * until then. pollFor, drainQueue and quit use the same pollOnce, so events are also handled
 * during those waits.
 */
#include "session_driver.h"

#include <poll.h>

#include <cstdio>
#include <map>

#include "online/account_names.h"
#include "protocol/printable.h"

namespace cli::online {
namespace {

using proto::printable;

// Taken from the steady clock, so setting the system time does not disturb the session's timing.
// Only differences between two values mean anything.
double nowSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// The user's own seat is declared ready this long after taking it, as the table view does.
constexpr double kReadySeconds = 1.0;
// What a user known only by id is called until its description comes.
constexpr const char* kNoName = "msgNoName";

// The names of one run: nothing is kept between runs.
class RunNames : public ::online::NameStore {
 public:
  // A key never stored gives an empty string. The map is keyed by std::string, so keys match by
  // their text and not by pointer.
  std::string get(const char* key) override { return names_[key]; }
  void put(const char* key, const std::string& value) override { names_[key] = value; }

 private:
  std::map<std::string, std::string> names_;
};

// A terminal tells no device names: the same fall-backs as a client whose host tells none.
class TerminalDevice : public ::online::DeviceNames {
 public:
  std::string id() override { return ::online::kUnknownDeviceId; }
  std::string name() override {
    std::string name = ::online::systemUserName();
    return name.empty() ? ::online::kUnknownDeviceName : name;
  }
};

}  // namespace

void parseHostPort(const std::string& text, std::string& host, uint16_t& port) {
  // The port is what follows the last colon, which leaves the colons of a bracketed IPv6 address
  // in the host.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw UsageError("--server needs HOST:PORT, got '" + text + "'");
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') throw UsageError("--server needs HOST:PORT, got '" + text + "'");
    host = host.substr(1, host.size() - 2);
  }
  port = uint16_t(parseInt(text.substr(colon + 1), 1, 65535, "--server port"));
}

void parseTableSeat(const std::string& text, uint8_t& table, uint8_t& seat) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) throw cli::UsageError("--sit needs TABLE:SEAT, got '" + text + "'");
  table = uint8_t(cli::parseInt(text.substr(0, colon), 1, 255, "--sit table"));
  seat = uint8_t(cli::parseInt(text.substr(colon + 1), 1, 255, "--sit seat"));
}

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int finish(int status) {
  std::fflush(stdout);
  return status;
}

Driver::Driver() { session.setAutoReady(kReadySeconds); }

void Driver::pollOnce(int waitMs) {
  // A closed session has no descriptor to wait on, so the call then returns without using up
  // waitMs. Loops around it therefore test isOpen themselves.
  if (session.isOpen()) {
    pollfd p{session.descriptor(), POLLIN, 0};
    ::poll(&p, 1, waitMs);
  }
  // Runs after a time-out as well as after input, so the session learns the time even on a quiet
  // connection.
  session.poll(nowSeconds());
}

void Driver::pollFor(Clock::time_point until) {
  while (session.isOpen()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // The cast cuts off fractions, so less than one millisecond left ends the loop instead of
    // spinning on zero waits.
    if (left <= 0) break;
    // Waits in slices of at most 20 ms: with 2000 ms left it waits up to 20, with 7 left up to 7.
    pollOnce(int(std::min<long long>(left, 20)));
  }
}

bool Driver::login(const char* command, const std::string& host, uint16_t port, const Args& args,
                   Clock::time_point deadline) {
  RunNames stored;
  TerminalDevice device;
  // Only options that were given are stored; for a missing one the lookup below finds an empty
  // value.
  if (args.has("user")) stored.put(::online::kUserNameKey, args.get("user"));
  if (args.has("nick")) stored.put(::online::kNickNameKey, args.get("nick"));
  session.setKeepAlive(double(args.getIntOr("keep-alive", 1, 60, 60)));
  ::online::GameSession::Login names;
  names.userName = ::online::storedUserName(stored, device);
  names.nickName = ::online::storedNickName(stored, device);
  names.deviceKind = kDeviceOther;
  if (!session.open(host, port, names, nowSeconds())) {
    std::fprintf(stderr, "%s: connection failed\n", command);
    return false;
  }
  for (;;) {
    // Tested before isOpen, so a server that refuses and then hangs up does not also produce a
    // connection failure message.
    const int code = session.loginCode();
    if (code >= kReplyFailure) return false;  // printed as it came
    if (!session.isOpen()) {
      std::fprintf(stderr, "%s: connection failed\n", command);
      return false;
    }
    if (session.tableMapsHandled() > 0) {
      printRoomAndUsers();
      return true;
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "%s: timed out\n", command);
      return false;
    }
    pollOnce(20);
  }
}

void Driver::loggedIn() {
  std::printf("login ok\n");
  // Flushed at once, because stdout into a pipe is block-buffered and a reader would otherwise see
  // the line much later.
  std::fflush(stdout);
}

void Driver::loginRefused(uint8_t code) {
  std::printf("login failed %d\n", int(code));
  std::fflush(stdout);
}

void Driver::printRoomAndUsers() {
  for (const auto& [id, room] : session.rooms())
    std::printf("room %u %u/%u %u %u\n", id, unsigned(room.userCount), unsigned(room.userLimit),
                unsigned(room.tableCount), unsigned(room.seatCount));
  for (const auto& [id, user] : session.users())
    std::printf("user %u %s %u %u %u %d\n", id, printable(user.described ? user.nickName : kNoName).c_str(),
                unsigned(user.tableId), unsigned(user.seatId), unsigned(user.status), user.score);
  // From here on gameOpened prints its line directly instead of holding it.
  listed_ = true;
  // A held game that has gone in the meantime is dropped: with tables 3 and 5 held and 3 no longer
  // in games(), only 5 is printed.
  for (auto [table, seat] : heldPanels_)
    if (session.games().count(table)) std::printf("panel %u %u\n", unsigned(table), unsigned(seat));
  heldPanels_.clear();
  std::fflush(stdout);
}

void Driver::drainQueue() {
  const Clock::time_point limit = after(2.0);
  while (session.isOpen() && session.pendingRequests() > 0 && Clock::now() < limit) pollOnce(20);
}

void Driver::quit() {
  drainQueue();
  session.leave();
  // Returns early when the connection closes, so the two seconds are an upper limit.
  pollFor(after(2.0));
}

void Driver::gameOpened(const ::online::Game& g) {
  if (!printPanels) return;
  // Before the listing the line is only noted, which keeps panel lines after the room and user
  // lines.
  if (!listed_) {
    heldPanels_.emplace_back(g.table, g.ownSeat);
    return;
  }
  std::printf("panel %u %u\n", unsigned(g.table), unsigned(g.ownSeat));
  std::fflush(stdout);
}

void Driver::gameStarted(const ::online::Game& g) {
  if (!printGame) return;
  std::printf("game start");
  for (int s : g.seats) std::printf(" %d", s);
  std::printf("\n");
  std::fflush(stdout);
}

void Driver::moved(const ::online::Game&, int seat, int from, int to) {
  if (!printGame) return;
  std::printf("move %d %d %d\n", seat, from, to);
  std::fflush(stdout);
}

void Driver::roundChanged(const ::online::Game&, int round) {
  if (!printGame) return;
  std::printf("round %d\n", round);
  std::fflush(stdout);
}

void Driver::trustChanged(const ::online::Game&, int seat, bool on) {
  if (!printGame) return;
  std::printf("trust %d %s\n", seat, on ? "on" : "off");
  std::fflush(stdout);
}

void Driver::gameOver(const ::online::Game&, const proto::GameOver& record) {
  // Counted before the print test, so the number of finished games is right for commands that
  // print no game.
  ++ended;
  if (!printGame) return;
  for (const auto& e : record.entries) std::printf("result %u %d\n", unsigned(e.seat), int(e.change));
  std::fflush(stdout);
}

void Driver::chatReceived(const proto::ChatContent& chat, uint8_t code) {
  // Calling an empty std::function throws, so without a hook the message is ignored.
  if (onChat) onChat(chat, code);
}

}  // namespace cli::online
