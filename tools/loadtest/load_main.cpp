// sternhalma-load: starts a game server (or several on one store), connects N protocol bots on
// loopback, seats them two to a table and plays games at full speed for a bounded time; then
// prints the figures: users and tables at once, move relay latency (move sent until the last
// table member has it), lost or reordered traces, the servers' memory and CPU time per relayed
// move.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "board/byte_rules.h"
#include "board/rand48.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/frame_cut.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::string server;
  int users = 2000;
  int tables = 300;
  double seconds = 60;
  int thinkMs = 0;  // before each move; 0 plays at full speed
  int threads = 0;  // each game server's event loops; 0: the server's default
  int clientThreads = 0;  // the bots' event loops; 0: half the cores, at most 8
  int servers = 1;  // game servers sharing one store; the bots spread over them
  int rooms = 0;    // each server's; 0: enough for the users and tables
  std::string db;   // empty: a file of this run's own, removed at the end
  std::string bare; // the bare relay to compare the CPU per move with
};

constexpr int kUsersPerRoom = 255;  // the room record's one byte
constexpr int kTablesPerRoom = 60;
constexpr int kMaxRooms = 255;      // room ids are one byte

constexpr int kStartAgainMs = 200;
constexpr int kLoginSeconds = 120;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The kernel stamps what a socket receives with the real-time clock, so a move's send is
// timed on that clock too.
int64_t realNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One read of a bot's socket once it has bytes, with the time the kernel received them
// (SO_TIMESTAMPNS): a move has reached its receiver when it is in his socket, however long
// the tool's loop then takes to read it. An operation of asio's epoll reactor, as the server's
// own read: it reads when the socket's edge comes and, after a short read, waits for the next
// edge without a system call.
#if defined(ASIO_HAS_EPOLL) && !defined(ASIO_HAS_IO_URING_AS_DEFAULT) && ASIO_VERSION >= 101800 && \
    ASIO_VERSION < 103000
struct SocketImpl : tcp::socket {
  static auto& of(tcp::socket& s) { return (s.*(&SocketImpl::impl_)).get_implementation(); }
};

template <typename Handler>
class StampedRead : public asio::detail::reactor_op {
 public:
  StampedRead(int fd, asio::mutable_buffer buffer, Handler handler)
      : reactor_op(asio::error_code(), &StampedRead::perform, &StampedRead::complete),
        fd_(fd),
        buffer_(buffer),
        handler_(std::move(handler)) {}

 private:
  static status perform(reactor_op* base) {
    auto* o = static_cast<StampedRead*>(base);
    iovec iov{o->buffer_.data(), o->buffer_.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    for (;;) {
      msghdr m{};
      m.msg_iov = &iov;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(o->fd_, &m, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return not_done;
      if (n < 0) {
        o->ec_ = asio::error_code(errno, asio::error::get_system_category());
        return done;
      }
      o->bytes_transferred_ = size_t(n);
      if (n == 0) o->ec_ = asio::error::eof;
      o->at_ = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec ts{};
        std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
        o->at_ = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
      }
      return size_t(n) < o->buffer_.size() ? done_and_exhausted : done;
    }
  }

  static void complete(void* owner, asio::detail::operation* base, const asio::error_code&, size_t) {
    std::unique_ptr<StampedRead> o(static_cast<StampedRead*>(base));
    if (!owner) return;  // the loop is being destroyed
    Handler handler = std::move(o->handler_);
    const asio::error_code ec = o->ec_;
    const size_t n = o->bytes_transferred_;
    const int64_t at = o->at_ ? o->at_ : realNs();
    o.reset();
    handler(ec, n, at);
  }

  int fd_;
  asio::mutable_buffer buffer_;
  Handler handler_;
  int64_t at_ = 0;
};

template <typename Handler>
void readStamped(asio::io_context& io, tcp::socket& socket, asio::mutable_buffer buffer, Handler handler) {
  auto& impl = SocketImpl::of(socket);
  auto& reactor = asio::use_service<asio::detail::reactor>(io);
  auto* op = new StampedRead<Handler>(impl.socket_, buffer, std::move(handler));
  reactor.start_op(asio::detail::reactor::read_op, impl.socket_, impl.reactor_data_, op, false, true);
}
#else
template <typename Handler>
void readStamped(asio::io_context&, tcp::socket& socket, asio::mutable_buffer buffer, Handler handler) {
  socket.async_read_some(buffer, [handler = std::move(handler)](const asio::error_code& ec, size_t n) mutable {
    handler(ec, n, realNs());
  });
}
#endif

struct TableLog {
  std::vector<std::array<uint8_t, 3>> moves;  // seat, from, to of the current game, as sent
  // Per move of the current game: when it reached the socket, when the last member's socket
  // had it and when the last member read it (real-time ns), and how many members have it. Kept
  // per move, as the next mover may send before the other member has read the last one.
  std::vector<int64_t> sentAt, arrivedAt, readAt;
  std::vector<uint8_t> arrivals;
  std::atomic<bool> playing{false};
  int games = 0;
};

struct Stats {
  std::vector<double> latencies;  // seconds, until the last member's socket has the move
  std::vector<double> reads;      // seconds, until the last member read it
  std::vector<double> timersLate; // seconds a bot's thinking timer ran after its time
  uint64_t disorder = 0;          // traces that did not match what was sent, in order
  uint64_t refused = 0;           // failure replies
  uint64_t startsAgain = 0;       // of them, start presses over the server's action rate, pressed again
  uint64_t games = 0;
  int connected = 0;
};

// One event loop and the bots on it; the two players of a table share a loop, so a table's
// log is only ever touched by one thread.
struct Shard {
  asio::io_context io;
  Stats stats;
  double cpu = 0;  // the loop thread's CPU seconds, when it ended
};

double threadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class Bot;

struct World {
  Options opt;
  std::vector<uint16_t> ports;  // one a game server
  std::vector<std::unique_ptr<Shard>> shards;
  // Filled before the first game starts, then only read as a whole: (server, room, table).
  std::map<std::tuple<int, int, int>, TableLog> tables;
  std::vector<std::shared_ptr<Bot>> bots;
  Clock::time_point start = Clock::now();
  std::atomic<bool> ending{false};
  std::atomic<int> loggedIn{0};
  std::atomic<int> refusedLogins{0};  // the server answered a login with a failure
  std::mutex seatMutex;
  void seatEveryone();
};

class Bot : public std::enable_shared_from_this<Bot> {
 public:
  Bot(World& w, Shard& shard, int index)
      : w_(w), shard_(shard), sock_(shard.io), think_(shard.io), retry_(shard.io), index_(index),
        server_(index % static_cast<int>(w.ports.size())) {
    // Rooms are dealt in blocks of two bots a server and client loop, so that each room
    // has pairs of bots that share a loop to seat at its tables.
    const int block = 2 * static_cast<int>(w.ports.size() * w.shards.size());
    target_ = (index / block) % w.opt.rooms + 1;
  }
  Shard& shard() { return shard_; }
  int server() const { return server_; }

  void start() {
    auto self = shared_from_this();
    sock_.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), w_.ports[server_]), [self](const asio::error_code& ec) {
      if (ec) {
        std::fprintf(stderr, "load: connect failed: %s\n", ec.message().c_str());
        return;
      }
      ++self->shard_.stats.connected;
      asio::error_code e;
      self->sock_.set_option(tcp::no_delay(true), e);
      const int on = 1;
      setsockopt(self->sock_.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
      proto::Login l;
      l.userName = "load-" + std::to_string(self->index_);
      l.nickName = "load " + std::to_string(self->index_);
      l.gameId = kGameId;
      self->send(l.frame());
      self->send(proto::afterLoginFrame());
      self->read();
    });
  }

  void sit(int table, int seat) {
    table_ = table;
    seat_ = seat;
    log_ = nullptr;
    send(MakeGameData(kGameId, 0, kSubSitDown, Bytes{uint8_t(table), uint8_t(seat)}));
    send(MakeGameData(kGameId, 0, kSubReady, {}));
    send(MakeGameData(kGameId, 0, kSubStart, {}));
  }
  int room() const { return room_; }
  void stop() {
    asio::error_code ec;
    sock_.close(ec);
  }

 private:
  void send(const Bytes& f) {
    pending_.insert(pending_.end(), f.begin(), f.end());
    if (!writing_.empty() || posted_) return;
    posted_ = true;
    asio::post(shard_.io, [self = shared_from_this()] {
      self->posted_ = false;
      self->write();
    });
  }
  void write() {
    if (!writing_.empty() || pending_.empty()) return;
    writing_.swap(pending_);
    if (moveAt_ >= 0) {
      // asio tries the write at once: the move is timed from here, not from the bot's queue.
      TableLog& l = log();
      if (size_t(moveAt_) < l.sentAt.size()) l.sentAt[size_t(moveAt_)] = realNs();
      moveAt_ = -1;
    }
    auto self = shared_from_this();
    asio::async_write(sock_, asio::buffer(writing_), [self](const asio::error_code& ec, size_t) {
      if (ec) return;
      self->writing_.clear();
      self->write();
    });
  }
  void read() {
    auto self = shared_from_this();
    readStamped(shard_.io, sock_, asio::buffer(buf_), [self](const asio::error_code& ec, size_t n, int64_t stamp) {
      if (ec) return;
      self->arrivedAt_ = stamp;
      self->in_.insert(self->in_.end(), self->buf_.begin(), self->buf_.begin() + long(n));
      size_t at = 0;
      for (;;) {
        const proto::FrameCut cut = proto::cutFrame(ByteSpan(self->in_).subspan(at));
        if (cut.cut == proto::Cut::kNeedMore) break;
        if (cut.cut == proto::Cut::kTooShort) return;  // the server broke the stream: this bot stops reading
        self->frame(ByteSpan(self->in_.data() + at, cut.length));
        at += cut.length;
      }
      self->in_.erase(self->in_.begin(), self->in_.begin() + long(at));
      self->read();
    });
  }

  // The table's log, found once: the map is filled before anyone sits and not changed after.
  TableLog& log() {
    if (!log_) log_ = &w_.tables[{server_, room_, table_}];
    return *log_;
  }

  void changeRoom() {
    changing_ = true;
    send(MakeGameData(kGameId, 0, kSubChangeRoom, Bytes{uint8_t(target_)}));
  }

  void move() {
    uint8_t from = 255, to = 255;
    CNCheckersRule_GetAutoTrace(board_, uint8_t(seat_), &from, &to, room_ % 2 == 1 ? 1 : 0, random_);
    if (from >= kHoleCount) return;  // blocked: the server's clock will pass the turn
    TableLog& l = log();
    l.moves.push_back({uint8_t(seat_), from, to});
    l.arrivals.push_back(0);
    l.sentAt.push_back(0);
    l.arrivedAt.push_back(0);
    l.readAt.push_back(0);
    send(MakeGameData(kGameId, 0, kSubGameTrace, proto::moveTrace(uint8_t(table_), uint8_t(seat_), from, to).encode()));
    // Out now rather than after the loop's other handlers; the clock starts at the write.
    moveAt_ = long(l.moves.size()) - 1;
    write();
  }

  void frame(ByteSpan f) {
    uint8_t type = proto::frameType(f);
    if (type == kFramePing) {
      send(Bytes(proto::kPongFrame.begin(), proto::kPongFrame.end()));
      return;
    }
    if (type == kFrameReply) {
      // The greeting, then the login's answer.
      const bool loginAnswer = ++replies_ == 2 && room_ == 0;
      if (proto::replyCode(f) >= kResultFailure) {
        if (loginAnswer) {
          ++w_.refusedLogins;
          return;
        }
        if (changing_) {
          // The room is full of users still on their way out of it: ask again shortly.
          retry_.expires_after(std::chrono::milliseconds(kStartAgainMs));
          retry_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) self->changeRoom();
          });
          return;
        }
        ++shard_.stats.refused;
        // Games at full speed end faster than the server lets a player press start: press
        // again shortly, as a person would, so that the table plays on.
        if (starting_ && !w_.ending) {
          ++shard_.stats.startsAgain;
          retry_.expires_after(std::chrono::milliseconds(kStartAgainMs));
          retry_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec && self->starting_ && !self->w_.ending) self->send(MakeGameData(kGameId, 0, kSubStart, {}));
          });
        }
      }
      return;
    }
    if (type != kFrameGameData) return;
    ByteSpan p = proto::gamePayload(f);
    switch (proto::frameSubtype(f)) {
      case kSubUserInfo: {
        // The first description is the bot's own; it then moves to the room it is dealt, so
        // that every room (and each of the server's loops) gets its share.
        auto d = proto::NormalUserDes::decode(p);
        if (!d.complete || (id_ != 0 && d.userId != id_) || (room_ != 0 && !changing_)) break;
        id_ = d.userId;
        room_ = d.roomId;
        if (room_ != target_) {
          if (!changing_) changeRoom();
          break;
        }
        changing_ = false;
        if (++w_.loggedIn == int(w_.bots.size())) w_.seatEveryone();
        break;
      }
      case kSubGameInfo: {
        starting_ = false;
        auto info = proto::CheckersGameInfo::decode(p);
        InitCNCheckersBoard(board_, info.seatList.data(), info.count);
        seen_ = 0;
        moveAt_ = -1;
        if (seat_ == 1) {
          log().moves.clear();
          log().sentAt.clear();
          log().arrivedAt.clear();
          log().readAt.clear();
          log().arrivals.clear();
          log().playing = true;
        }
        break;
      }
      case kSubGameTrace: {
        auto t = proto::TraceHead::decode(p);
        if (!t || t->traceType != kTraceMove || t->data.size() < 2) break;
        TableLog& l = log();
        if (seen_ >= l.moves.size() || l.moves[seen_] != std::array<uint8_t, 3>{t->seat, t->data[0], t->data[1]}) {
          ++shard_.stats.disorder;
        }
        ++seen_;
        board_[t->data[1]] = board_[t->data[0]];
        board_[t->data[0]] = 0;
        if (seen_ <= l.moves.size()) {
          const size_t m = seen_ - 1;
          l.arrivedAt[m] = std::max(l.arrivedAt[m], arrivedAt_);
          l.readAt[m] = realNs();
          if (++l.arrivals[m] == 2) {
            shard_.stats.latencies.push_back(double(l.arrivedAt[m] - l.sentAt[m]) * 1e-9);
            shard_.stats.reads.push_back(double(l.readAt[m] - l.sentAt[m]) * 1e-9);
          }
        }
        break;
      }
      case kSubGameWait: {
        auto wait = proto::GameWait::decode(p);
        if (!wait || wait->status != kWaitMove || wait->mask != (1u << (seat_ - 1))) break;
        if (w_.opt.thinkMs <= 0) {
          move();
          break;
        }
        think_.expires_after(std::chrono::milliseconds(w_.opt.thinkMs));
        think_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
          if (ec) return;
          self->shard_.stats.timersLate.push_back(
              std::chrono::duration<double>(Clock::now() - self->think_.expiry()).count());
          self->move();
        });
        break;
      }
      case kSubGameOver:
        if (seat_ == 1) {
          log().playing = false;
          ++shard_.stats.games;
        }
        if (!w_.ending) {
          send(MakeGameData(kGameId, 0, kSubStart, {}));
          starting_ = true;
        }
        break;
      default:
        break;
    }
  }

  World& w_;
  Shard& shard_;
  tcp::socket sock_;
  asio::steady_timer think_;
  asio::steady_timer retry_;
  bool starting_ = false;  // start pressed after a game, the next one not begun
  int replies_ = 0;
  int target_ = 1;         // the room it is dealt
  bool changing_ = false;  // on its way there
  int index_;
  int server_;
  uint32_t id_ = 0;
  int room_ = 0;
  int table_ = 0;
  int seat_ = 0;
  std::array<uint8_t, 4096> buf_{};
  std::vector<uint8_t> in_;
  Bytes pending_, writing_;
  bool posted_ = false;
  TableLog* log_ = nullptr;
  long moveAt_ = -1;       // the move in pending_, timed when it is written
  int64_t arrivedAt_ = 0;  // when the kernel received the bytes being read
  proto::CheckersBoard board_{};
  size_t seen_ = 0;
  Rand48 random_{index_};
};

void World::seatEveryone() {
  // Two to a table, one table a room in turn over every game server's rooms, until the wanted
  // number of tables is reached; a table's two bots share a client loop.
  std::lock_guard<std::mutex> lock(seatMutex);
  std::map<std::tuple<int, int, Shard*>, std::vector<Bot*>> groups;
  for (auto& b : bots) groups[{b->server(), b->room(), &b->shard()}].push_back(b.get());
  // A room's pairs take the client loops in turn, so that its first tables (the ones seated
  // when there are fewer tables than pairs) are not all on the first loops.
  std::map<std::pair<int, int>, std::vector<std::vector<std::pair<Bot*, Bot*>>>> byLoop;  // by (server, room)
  for (auto& [key, list] : groups) {
    auto [server, room, shard] = key;
    auto& lists = byLoop[{server, room}];
    lists.emplace_back();
    for (size_t i = 0; i + 1 < list.size(); i += 2) lists.back().push_back({list[i], list[i + 1]});
  }
  std::map<std::pair<int, int>, std::vector<std::pair<Bot*, Bot*>>> pairs;
  for (auto& [key, lists] : byLoop) {
    auto& out = pairs[key];
    for (size_t i = 0, added = 1; added; ++i) {
      added = 0;
      for (auto& l : lists)
        if (i < l.size()) {
          out.push_back(l[i]);
          ++added;
        }
    }
  }
  std::vector<std::pair<Bot*, std::pair<int, int>>> seats;
  int tablesUsed = 0;
  for (size_t k = 0; k < size_t(kTablesPerRoom) && tablesUsed < opt.tables; ++k) {
    for (auto& [key, list] : pairs) {
      if (k >= list.size() || tablesUsed >= opt.tables) continue;
      const int table = int(k) + 1;
      tables[{key.first, key.second, table}];
      seats.push_back({list[k].first, {table, 1}});
      seats.push_back({list[k].second, {table, 2}});
      ++tablesUsed;
    }
  }
  for (auto& [bot, ts] : seats) {
    auto self = bot->shared_from_this();
    int table = ts.first, seat = ts.second;
    asio::post(bot->shard().io, [self, table, seat] { self->sit(table, seat); });
  }
  std::printf("load: %d users logged in, %d tables seated, %.1f s after start\n", loggedIn.load(), tablesUsed,
              since(start));
}

struct ProcStat {
  double cpu = 0;     // seconds of user and system time
  long rssKb = 0;     // now
  long peakKb = 0;    // highest
};

ProcStat readProc(pid_t pid) {
  ProcStat s;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  if (close != std::string::npos) {
    std::istringstream in(line.substr(close + 2));
    std::string f;
    std::vector<std::string> fields;
    while (in >> f) fields.push_back(f);
    if (fields.size() > 12) s.cpu = (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) s.rssKb = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) s.peakKb = std::stol(line.substr(6));
  }
  return s;
}

// Game server `index` of o.servers; with more than one, each is a game server of its own id
// on the one store, as behind a gate.
pid_t startServer(const Options& o, int index, uint16_t& gamePort) {
  int out[2];
  if (pipe(out) != 0) return -1;
  std::vector<std::string> args{o.server, "--http-port", "0", "--hall-port", "0", "--gate-port", "0",
                                "--game-port", "0", "--db", o.db, "--rooms", std::to_string(o.rooms),
                                "--tables", std::to_string(kTablesPerRoom),
                                "--seats", "2", "--bots-after", "0", "--max-per-address", "100000",
                                "--max-frames-per-second", "1000000", "--new-account-burst", "100000000",
                                "--log-level", "warn"};
  if (o.threads > 0) {
    args.push_back("--threads");
    args.push_back(std::to_string(o.threads));
  }
  if (o.servers > 1) {
    for (const char* a : {"--role", "game", "--server-id"}) args.push_back(a);
    args.push_back(std::to_string(index + 1));
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    ::close(out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(o.server.c_str(), argv.data());
    _exit(127);
  }
  ::close(out[1]);
  FILE* in = fdopen(out[0], "r");
  char line[256];
  // The game listener is the first one a server opens.
  while (fgets(line, sizeof line, in)) {
    unsigned a, b, c, d, port;
    if (sscanf(line, "listening game %u.%u.%u.%u:%u", &a, &b, &c, &d, &port) == 5) {
      gamePort = uint16_t(port);
      break;
    }
  }
  fclose(in);
  return pid;
}

}  // namespace

constexpr const char* kUsage =
    "usage: sternhalma-load --server PATH [--users N] [--tables N] [--seconds S] [--think-ms N]\n"
    "                       [--rooms N] [--threads N] [--client-threads N] [--servers N] [--db PATH|URI]\n"
    "                       [--bare PATH]\n"
    "Starts game servers on free loopback ports, plays tables of two with N protocol bots and\n"
    "prints the relay latency, lost or reordered traces, and the servers' memory and CPU.\n"
    "  --rooms N           each server's rooms (default: enough for the users and tables)\n"
    "  --threads N         each game server's event loops (default: the server's own)\n"
    "  --client-threads N  the bots' event loops (default: half the cores, at most 8)\n"
    "  --db PATH|URI       the store: a SQLite file (default: one of this run's own, removed at the\n"
    "                      end) or postgresql://USER@HOST:PORT/DBNAME (left as it is)\n"
    "  --bare PATH         then the same traffic through bench's bare-relay (the same tables and\n"
    "                      loops at the same moves a second, on the game server's cores); prints\n"
    "                      both CPU figures\n";

// A whole number at least `least`, or false.
bool number(const std::string& text, int least, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < least) return false;
  out = v;
  return true;
}

// Every bot's socket, the servers' pipes and a margin; raised as far as this process may.
bool raiseFileLimit(size_t need, std::string& error) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return true;
  if (lim.rlim_cur >= need) return true;
  if (lim.rlim_max < need) {
    rlimit more{need, need};
    if (setrlimit(RLIMIT_NOFILE, &more) == 0) return true;
  } else {
    lim.rlim_cur = need;
    if (setrlimit(RLIMIT_NOFILE, &lim) == 0) return true;
  }
  error = "the run needs " + std::to_string(need) + " file descriptors, but the limit is " +
          std::to_string(lim.rlim_max) + " (raise it with ulimit -n, or run fewer --users)";
  return false;
}

// The cores a process may run on, as a taskset list ("0-7,9"); empty if unknown.
std::string cpusOf(pid_t pid, int& count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  count = 0;
  if (sched_getaffinity(pid, sizeof set, &set) != 0) return "";
  std::string list;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set)) continue;
    int last = c;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    if (!list.empty()) list += ',';
    list += std::to_string(c);
    if (last > c) list += '-' + std::to_string(last);
    count += last - c + 1;
    c = last;
  }
  return list;
}

// Runs the bare relay with the same traffic: the same tables and loops, on the game server's
// cores, paced to the moves a second the server relayed. Its CPU per move, or a negative number.
double bareRelayCpu(const Options& o, unsigned serverThreads, unsigned clientThreads, double rate,
                    const std::string& serverCpus) {
  std::string cmd = o.bare + " --tables " + std::to_string(o.tables) + " --seconds " +
                    std::to_string(int(o.seconds)) + " --threads " + std::to_string(serverThreads) +
                    " --client-threads " + std::to_string(clientThreads) + " --rate " +
                    std::to_string(std::llround(rate));
  if (!serverCpus.empty()) cmd += " --relay-cpus " + serverCpus;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  double us = -1, cpu = 0;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    std::fputs(line, stdout);
    std::sscanf(line, "bare relay CPU: %lf s, %lf us per relayed move", &cpu, &us);
  }
  return pclose(p) == 0 ? us : -1;
}

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i += 2) {
    std::string k = argv[i], v = i + 1 < argc ? argv[i + 1] : "";
    if (k == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    int seconds = 0;
    bool ok = i + 1 < argc;
    if (!ok) {
    } else if (k == "--server") {
      o.server = v;
    } else if (k == "--users") {
      ok = number(v, 2, o.users);
    } else if (k == "--tables") {
      ok = number(v, 1, o.tables);
    } else if (k == "--seconds") {
      ok = number(v, 1, seconds);
      o.seconds = seconds;
    } else if (k == "--db") {
      o.db = v;
      ok = !v.empty();
    } else if (k == "--think-ms") {
      ok = number(v, 0, o.thinkMs);
    } else if (k == "--rooms") {
      ok = number(v, 1, o.rooms) && o.rooms <= kMaxRooms;
    } else if (k == "--threads") {
      ok = number(v, 1, o.threads) && o.threads <= 256;
    } else if (k == "--client-threads") {
      ok = number(v, 1, o.clientThreads) && o.clientThreads <= 256;
    } else if (k == "--servers") {
      ok = number(v, 1, o.servers) && o.servers <= 8;
    } else if (k == "--bare") {
      o.bare = v;
      ok = !v.empty();
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "sternhalma-load: bad or missing value for %s\n%s", k.c_str(), kUsage);
      return 2;
    }
  }
  if (o.server.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (o.rooms == 0) {
    // Enough for every user and table on each server, and at least ten as before.
    const int perServer = (o.users + o.servers - 1) / o.servers;
    const int tablesPerServer = (o.tables + o.servers - 1) / o.servers;
    o.rooms = std::min(kMaxRooms, std::max({10, (perServer + kUsersPerRoom - 1) / kUsersPerRoom,
                                            (tablesPerServer + kTablesPerRoom - 1) / kTablesPerRoom}));
  }
  std::string error;
  if (!raiseFileLimit(size_t(o.users) + 64, error)) {
    std::fprintf(stderr, "sternhalma-load: %s\n", error.c_str());
    return 1;
  }
  // A store of this run's own, so that runs from several checkouts do not share one.
  std::string ownDir;
  if (o.db.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sternhalma-load-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "sternhalma-load: cannot make a folder for the store: %s\n", std::strerror(errno));
      return 1;
    }
    ownDir = pattern;
    o.db = ownDir + "/load.db";
  }
  // A database server's store is the operator's: it is left as it is.
  const bool storeIsFile = o.db.rfind("postgresql://", 0) != 0 && o.db.rfind("postgres://", 0) != 0;
  auto removeStore = [&] {
    if (!storeIsFile) return;
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((o.db + suffix).c_str());
    if (!ownDir.empty()) rmdir(ownDir.c_str());
  };
  if (ownDir.empty()) removeStore();  // a given file starts fresh, as before
  World w;
  w.opt = o;
  unsigned threads = o.clientThreads > 0 ? unsigned(o.clientThreads)
                                         : std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));
  for (unsigned i = 0; i < threads; ++i) w.shards.push_back(std::make_unique<Shard>());
  std::vector<pid_t> servers;
  for (int i = 0; i < o.servers; ++i) {
    // One after the other: the first makes the store's tables.
    uint16_t port = 0;
    pid_t pid = startServer(o, i, port);
    if (pid > 0) servers.push_back(pid);
    if (pid <= 0 || port == 0) {
      std::fprintf(stderr, "load: game server %d did not start\n", i + 1);
      for (pid_t p : servers) kill(p, SIGTERM);
      removeStore();
      return 1;
    }
    w.ports.push_back(port);
  }
  for (int i = 0; i < o.users; ++i) w.bots.push_back(std::make_shared<Bot>(w, *w.shards[i % threads], i));
  for (auto& b : w.bots) b->start();
  std::vector<std::thread> loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  for (auto& sh : w.shards) work.push_back(asio::make_work_guard(sh->io));
  for (auto& sh : w.shards)
    loops.emplace_back([&s = *sh] {
      s.io.run();
      s.cpu = threadCpu();
    });
  // The play is timed from the last login, which seats everyone; a loaded machine may take a
  // while to log them all in.
  while (w.loggedIn < int(w.bots.size()) && w.refusedLogins == 0 && since(w.start) < kLoginSeconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (w.refusedLogins > 0) {
    // Waiting would only end in "moves relayed 0".
    std::fprintf(stderr,
                 "sternhalma-load: the game server refused logins for lack of room: %d users, but %d rooms "
                 "hold %d (give more --rooms or fewer --users)\n",
                 o.users, o.rooms * o.servers, o.rooms * o.servers * kUsersPerRoom);
    for (pid_t p : servers) kill(p, SIGTERM);
    for (pid_t p : servers) waitpid(p, nullptr, 0);
    removeStore();
    _exit(1);
  }
  const bool allIn = w.loggedIn == int(w.bots.size());
  const double loginSeconds = since(w.start);
  if (!allIn) std::fprintf(stderr, "load: %d of %d users logged in within %d s\n", w.loggedIn.load(), o.users, kLoginSeconds);
  const Clock::time_point playStart = Clock::now();
  std::vector<ProcStat> before;
  for (pid_t p : servers) before.push_back(readProc(p));
  // The tables that play at once, sampled.
  int maxTablesPlaying = 0;
  while (allIn && since(playStart) < o.seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    int playing = 0;
    for (auto& [key, t] : w.tables) playing += t.playing.load();
    maxTablesPlaying = std::max(maxTablesPlaying, playing);
  }
  w.ending = true;
  for (auto& sh : w.shards) sh->io.stop();
  for (auto& t : loops) t.join();
  Stats total;
  double toolCpu = 0, busiest = 0;
  for (auto& sh : w.shards) {
    toolCpu += sh->cpu;
    busiest = std::max(busiest, sh->cpu);
    total.latencies.insert(total.latencies.end(), sh->stats.latencies.begin(), sh->stats.latencies.end());
    total.reads.insert(total.reads.end(), sh->stats.reads.begin(), sh->stats.reads.end());
    total.timersLate.insert(total.timersLate.end(), sh->stats.timersLate.begin(), sh->stats.timersLate.end());
    total.disorder += sh->stats.disorder;
    total.refused += sh->stats.refused;
    total.startsAgain += sh->stats.startsAgain;
    total.games += sh->stats.games;
    total.connected += sh->stats.connected;
  }
  // Server figures are summed over the game servers: CPU, memory now and at most.
  ProcStat after;
  double cpu = 0;
  for (size_t i = 0; i < servers.size(); ++i) {
    ProcStat a = readProc(servers[i]);
    cpu += a.cpu - before[i].cpu;
    after.rssKb += a.rssKb;
    after.peakKb += a.peakKb;
  }
  size_t moves = total.latencies.size();
  std::sort(total.latencies.begin(), total.latencies.end());
  std::sort(total.reads.begin(), total.reads.end());
  std::sort(total.timersLate.begin(), total.timersLate.end());
  auto pctOf = [](const std::vector<double>& v, double p) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))] * 1000;
  };
  auto pct = [&](double p) { return pctOf(total.latencies, p); };
  std::printf("users connected %d, logged in %d (%u client threads)\n", total.connected, w.loggedIn.load(), threads);
  std::printf("logins %d in %.2f s (%.0f a second)\n", w.loggedIn.load(), loginSeconds,
              double(w.loggedIn.load()) / loginSeconds);
  // Each finished game is one write of its results to the store.
  std::printf("tables playing at once (most) %d, games finished %llu (%.1f results written a second)\n",
              maxTablesPlaying, static_cast<unsigned long long>(total.games), double(total.games) / o.seconds);
  std::printf("moves relayed %zu in %.0f s (%.0f a second)\n", moves, o.seconds, double(moves) / o.seconds);
  std::printf("relay latency ms: p50 %.3f p90 %.3f p99 %.3f max %.3f\n", pct(0.5), pct(0.9), pct(0.99),
              moves ? total.latencies.back() * 1000 : 0.0);
  // The tool's own share, apart: the same moves until its bots read them, and its timers.
  std::printf("read by the bots ms: p50 %.3f p90 %.3f p99 %.3f max %.3f\n", pctOf(total.reads, 0.5),
              pctOf(total.reads, 0.9), pctOf(total.reads, 0.99), total.reads.empty() ? 0.0 : total.reads.back() * 1000);
  if (!total.timersLate.empty())
    std::printf("thinking timers late ms: p50 %.3f p99 %.3f max %.3f\n", pctOf(total.timersLate, 0.5),
                pctOf(total.timersLate, 0.99), total.timersLate.back() * 1000);
  std::printf("lost or reordered traces %llu, refused requests %llu (start pressed too soon %llu)\n",
              static_cast<unsigned long long>(total.disorder), static_cast<unsigned long long>(total.refused),
              static_cast<unsigned long long>(total.startsAgain));
  const char* of = servers.size() > 1 ? " (game servers together)" : "";
  std::printf("game servers %zu\n", servers.size());
  std::printf("server memory: %.1f MB now, %.1f MB at most%s\n", double(after.rssKb) / 1024,
              double(after.peakKb) / 1024, of);
  std::printf("server CPU: %.2f s, %.1f us per relayed move%s\n", cpu, moves ? cpu / double(moves) * 1e6 : 0.0, of);
  // A saturated bot thread would queue what it receives and inflate the latency above.
  std::printf("load tool CPU: %.2f s on %u threads, the busiest %.0f%% of its time\n", toolCpu, threads,
              100 * busiest / o.seconds);
  std::fflush(stdout);
  // The bare relay runs where the (one) game server ran, with as many loops.
  int serverCores = 0;
  const std::string serverCpus = servers.size() == 1 ? cpusOf(servers[0], serverCores) : "";
  for (pid_t p : servers) kill(p, SIGTERM);
  for (pid_t p : servers) {
    int status = 0;
    waitpid(p, &status, 0);
  }
  removeStore();
  if (!o.bare.empty()) {
    // The server's default: a loop a core it may run on, at most one a room.
    const unsigned cores = serverCores > 0 ? unsigned(serverCores) : std::thread::hardware_concurrency();
    const unsigned serverThreads = o.threads > 0 ? unsigned(o.threads) : std::min(cores, unsigned(o.rooms));
    const double bare = bareRelayCpu(o, serverThreads, threads, double(moves) / o.seconds, serverCpus);
    const double ours = moves ? cpu / double(moves) * 1e6 : 0.0;
    if (bare > 0) {
      std::printf("CPU per relayed move: game server %.1f us, bare epoll relay %.1f us, ratio %.2f\n", ours, bare,
                  ours / bare);
    } else {
      std::fprintf(stderr, "sternhalma-load: the bare relay (%s) did not run\n", o.bare.c_str());
    }
  }
  std::fflush(stdout);
  bool ok = total.disorder == 0 && w.loggedIn == o.users && moves > 0;
  // The bots' sockets and handlers go with the process.
  _exit(ok ? 0 : 1);
}
