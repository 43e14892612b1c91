#include "server/net_server.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <deque>

#include "protocol/frame.h"
#include "protocol/frame_cut.h"
#include "protocol/hall_records.h"
#include "server/edge_read.h"
#include "server/http_list.h"
#include "server/kept_games.h"
#include "server/log.h"
#include "server/metrics.h"

namespace srv {

using asio::ip::tcp;

namespace {
constexpr const char* kServerName = "Sternhalma";
constexpr double kHttpSeconds = kHttpDeadlineSeconds;
constexpr double kCloseGraceSeconds = 5;
constexpr size_t kKeptBuffer = 16 * 1024;

// The cores this process may run on (taskset, a service's CPUAffinity, a container's cpuset),
// not all the machine's: more loops than those only wait for each other.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
}  // namespace

// One accepted socket of any role, on one loop.
class Connection : public std::enable_shared_from_this<Connection>, public Peer {
 public:
  enum Role { kHttp, kHall, kGame };
  Connection(Loop& loop, tcp::socket socket, Role role, std::string listener, std::string address)
      : loop_(loop),
        server_(loop.server()),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        role_(role),
        listener_(std::move(listener)),
        address_(std::move(address)) {}

  std::string address() const override { return address_; }

  void start() {
    asio::error_code ec;
    // Reads and writes are tried at once and fall back to the loop only for what would block.
    socket_.non_blocking(true, ec);
    if (role_ == kGame) {
      server_.metrics().connectionsOpened.add();
      session_ = loop_.lobby()->connect(this, server_.now());
      inLobby_ = true;
    } else if (role_ == kHall) {
      send(proto::Reply{kResultOk}.encode());  // the greeting
    }
    armTimer(role_ == kHttp ? kHttpSeconds : server_.idleSeconds());
    loop_.flushWrites();
    wait();
  }

  // A logged-in user handed over from another loop, with the bytes that came after its last frame.
  void arrive(Arrival arrival, Bytes input, Bytes output) {
    asio::error_code ec;
    socket_.non_blocking(true, ec);
    pending_ = std::move(output);
    session_ = loop_.lobby()->arrive(this, std::move(arrival), server_.now());
    inLobby_ = true;
    armTimer(server_.idleSeconds());
    in_ = std::move(input);
    takeFrames(server_.now());
    if (closed_) return;
    if (!pending_.empty()) queue();
    loop_.flushWrites();
    loop_.rearm();
    if (!closed_ && !moving_) wait();
  }

  // Peer
  void send(ByteSpan frame) override {
    if (closed_ || closing_) return;
    // An HTTP answer is one reply of bounded size (a game's record the largest).
    if (role_ != kHttp && pending_.size() + writing_.size() + frame.size() > server_.maxOutput()) {
      logWarn("dropping a connection that does not read what it is sent", {{"reason", "slow_reader"}});
      server_.metrics().drop(DropReason::kSlowReader);
      closing_ = true;
      pending_.clear();
      shutLater();
      return;
    }
    pending_.insert(pending_.end(), frame.begin(), frame.end());
    queue();
  }
  // Called by the loop once the event that sent something has been handled (or, for what
  // a timer sent, when its slice comes).
  void flush(bool later) {
    (later ? queuedLater_ : queued_) = false;
    write();
  }
  void close() override {
    if (closed_ || closing_) return;
    closing_ = true;
    armTimer(kCloseGraceSeconds);
    if (pending_.empty() && writing_.empty() && !queued_ && !queuedLater_) shutLater();
  }
  void moveTo(Arrival arrival) override {
    // Done once this event's frames (the reply among them) have gone out from here.
    if (closed_ || closing_ || moving_) {
      loop_.lobby()->arrivalLost(arrival);
      return;
    }
    moving_ = std::make_unique<Arrival>(std::move(arrival));
  }

  void stopNow() { close(); }

 private:
  void queue() {
    // Everything sent while one event is handled goes out in one write.
    if (loop_.inTick()) {
      if (queuedLater_) return;
      queuedLater_ = true;
      loop_.queueLater(shared_from_this());
    } else {
      if (queued_) return;
      queued_ = true;
      loop_.queueWrite(shared_from_this());
    }
  }

  // The connection ends at deadline_. Each frame moves the deadline on; the timer is only set
  // again when it runs out early or the deadline comes sooner, not for every frame.
  void armTimer(double seconds) { armTimer(seconds, server_.now()); }
  void armTimer(double seconds, double now) {
    deadline_ = now + seconds;
    if (timerArmed_ && deadline_ >= timerAt_) return;
    timerArmed_ = true;
    timerAt_ = deadline_;
    timer_.expires_after(std::chrono::microseconds(static_cast<long>(seconds * 1e6)));
    auto self = shared_from_this();
    timer_.async_wait([self](const asio::error_code& ec) {
      if (ec || self->closed_) return;  // stopped, or replaced by a sooner wait
      self->timerArmed_ = false;
      double left = self->deadline_ - self->server_.now();
      if (left > 0) {
        self->armTimer(left);
        return;
      }
      if (self->role_ != kHttp && !self->closing_) {
        logInfo("closing an idle connection", {{"reason", "idle"}});
        self->server_.metrics().drop(DropReason::kIdle);
      }
      self->shut();
    });
  }

  // One read once the socket has bytes; after a short read the next waits for new bytes, so
  // no read is tried that would only find the socket empty, and nothing re-arms the socket.
  void wait() {
    auto self = shared_from_this();
    readWhenReady(loop_.io(), socket_, asio::buffer(chunk_),
                  [self](const asio::error_code& ec, size_t n) { self->readDone(ec, n); });
  }

  void readDone(const asio::error_code& ec, size_t n) {
    if (closed_) return;
    if (ec) {
      shut();
      return;
    }
    // A move is timed from its frame read until its table's frames are written. The clock is
    // read once for the event: the frames' time, the idle deadline and the rate all take it.
    const bool timed = role_ == kGame;
    const auto readAt = std::chrono::steady_clock::now();
    const uint64_t moves = timed ? loop_.lobby()->movesRelayed() : 0;
    {
      Loop::WriteHold hold(loop_);  // this event's writes go out when it ends
      received(n, server_.secondsAt(readAt));
    }
    if (closed_) return;
    if (timed && loop_.lobby()->movesRelayed() != moves)
      server_.metrics().relayLatency.observe(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - readAt).count());
    if (moving_) {
      tryMove();
      return;
    }
    wait();
  }

  void received(size_t n, double now) {
    if (closing_ || answering_) return;  // a closing connection takes nothing more
    if (role_ != kHttp && in_.empty()) {
      // Whole frames are taken where they were read; only a rest is kept for the next read.
      const size_t used = takeFrames(ByteSpan(chunk_.data(), n), now);
      if (!closed_) in_.assign(chunk_.begin() + static_cast<long>(used), chunk_.begin() + static_cast<long>(n));
      return;
    }
    in_.insert(in_.end(), chunk_.begin(), chunk_.begin() + static_cast<long>(n));
    if (role_ == kHttp) {
      if (!answering_) answerHttp();
      return;
    }
    takeFrames(now);
  }

  void answerHttp() {
    HttpRequest request;
    std::string response;
    switch (readHttpRequest(std::string(in_.begin(), in_.end()), request, response)) {
      case HttpHead::kIncomplete:
        return;
      case HttpHead::kAnswered:
        break;
      case HttpHead::kRequest:
        if (isGamesPath(request.path)) {
          // Read off this loop; the answer comes back to it as an event of its own.
          answering_ = true;
          auto self = shared_from_this();
          const bool queued = server_.readGamesPage(request.path, [self, request](HttpPage page) {
            if (self->closed_ || self->closing_) return;  // gone or timed out meanwhile
            self->sendText(httpReply(request, page));
            self->close();
          });
          if (queued) return;
          response = httpReply(request, HttpPage{503, "text/plain", "busy\n"});
        } else {
          response = httpReply(request, server_.httpPage(request.path, socket_));
        }
        break;
    }
    sendText(response);
    close();
  }

  void sendText(const std::string& text) { send(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size())); }

  void takeFrames(double now) {
    const size_t used = takeFrames(ByteSpan(in_), now);
    if (!closed_) in_.erase(in_.begin(), in_.begin() + static_cast<long>(used));
  }
  // The whole frames at the start of `data`, up to a close or a hand-over; how many bytes they took.
  size_t takeFrames(ByteSpan data, double now) {
    size_t at = 0;
    while (!closing_ && !closed_ && !moving_) {
      const proto::FrameCut cut = proto::cutFrame(data.subspan(at));
      if (cut.cut == proto::Cut::kNeedMore) break;
      if (cut.cut == proto::Cut::kTooShort) {
        logInfo("closing a connection that sent a malformed frame", {{"reason", "malformed"}});
        server_.metrics().drop(DropReason::kMalformed);
        shut();
        return at;
      }
      if (!countFrame(now)) {
        logWarn("closing a connection that sends too fast", {{"reason", "too_fast"}});
        server_.metrics().drop(DropReason::kTooFast);
        shut();
        return at;
      }
      const ByteSpan frame = data.subspan(at, cut.length);
      at += cut.length;
      armTimer(server_.idleSeconds(), now);
      if (role_ == kGame) {
        loop_.lobby()->frame(session_, frame, now);
        loop_.rearm();
      } else {
        hallFrame(frame);
      }
    }
    return at;
  }

  bool countFrame(double now) {
    if (now - windowStart_ >= 1.0) {
      windowStart_ = now;
      framesInWindow_ = 0;
    }
    return ++framesInWindow_ <= server_.maxFramesPerSecond();
  }

  // The hall and the gate: the game list and the server list.
  void hallFrame(ByteSpan frame) {
    uint8_t type = proto::frameType(frame);
    if (type == kFrameReply || type == kFramePing) return;
    if (type == kFrameGameList) {
      send(proto::GameListEntry{kGameId, kGameName}.frame());
      send(proto::Reply{kResultOk}.encode());
      return;
    }
    if (type == kFrameServerList) {
      auto game = proto::serverListRequestGame(frame);
      if (!game || *game != kGameId) {
        send(proto::Reply{kResultFailure}.encode());
        return;
      }
      for (const LiveServer& sv : server_.listedServers(socket_)) {
        proto::ServerListEntry e;
        e.gameId = kGameId;
        e.users = sv.users;
        e.serverId = sv.id;
        asio::error_code ec;
        auto a = asio::ip::make_address_v4(sv.address, ec);
        if (!ec) e.address = a.to_bytes();
        e.port = sv.port;
        e.name = kServerName;
        send(e.frame());
      }
      send(proto::Reply{kResultOk}.encode());
      return;
    }
    send(proto::Reply{kResultFailure}.encode());
  }

  void write() {
    if (closed_ || !writing_.empty()) return;
    if (pending_.empty()) {
      if (closing_) shut();
      return;
    }
    writing_.swap(pending_);
    // Most writes go out whole at once; the loop waits only for the rest of a partial one.
    asio::error_code ec;
    size_t n = socket_.write_some(asio::buffer(writing_), ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
      shut();
      return;
    }
    if (!ec && n == writing_.size()) {
      written();
      if (closing_) shut();
      return;
    }
    if (!ec) writing_.erase(writing_.begin(), writing_.begin() + static_cast<long>(n));
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(writing_), [self](const asio::error_code& ec, size_t) {
      if (self->closed_) return;
      if (ec) {
        self->shut();
        return;
      }
      self->written();
      if (self->moving_) {
        self->tryMove();
        return;
      }
      self->write();
    });
  }

  void written() {
    // A burst (a room's users at entry) leaves no large buffer behind for the connection's life.
    if (writing_.capacity() > kKeptBuffer) {
      Bytes().swap(writing_);
    } else {
      writing_.clear();
    }
  }

  // The socket goes to the loop of the user's new room once nothing is being written here.
  void tryMove() {
    if (closed_ || !writing_.empty()) return;
    auto arrival = std::move(moving_);
    closed_ = true;
    timer_.cancel();
    asio::error_code ec;
    const int fd = socket_.release(ec);
    if (inLobby_) {
      inLobby_ = false;
      loop_.lobby()->disconnect(session_, server_.now());  // the session only; the user went on
    }
    loop_.forget(this);
    if (ec) {
      server_.release(listener_, address_);
      loop_.lobby()->arrivalLost(*arrival);
      return;
    }
    Loop& target = server_.loopOfRoom(arrival->room);
    Bytes input = std::move(in_), output = std::move(pending_);
    std::string address = address_;
    target.post([&target, fd, arrival = std::move(arrival), input = std::move(input),
                 output = std::move(output), address]() mutable {
      tcp::socket socket(target.io());
      asio::error_code e;
      socket.assign(tcp::v4(), fd, e);
      if (e) {
        // Not taken by this loop's reactor: the descriptor is still ours to close.
        ::close(fd);
        target.server().release("game", address);
        target.lobby()->arrivalLost(*arrival);
        return;
      }
      auto c = std::make_shared<Connection>(target, std::move(socket), kGame, "game", address);
      target.adopt(c);
      c->arrive(std::move(*arrival), std::move(input), std::move(output));
      // Came in after the loop's stop had closed its connections: it would keep the loop
      // from ever being done.
      if (target.stopping()) c->stopNow();
    });
  }

  // The sender is in the middle of its work (the lobby in a loop over a room): the
  // connection ends, and the lobby hears of it, after the current event.
  void shutLater() {
    if (shutPosted_ || closed_) return;
    shutPosted_ = true;
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->shut(); });
  }

  void shut() {
    if (closed_) return;
    closed_ = true;
    // Before the socket closes: a client that sees it closed may connect again at once, and
    // the accepting loop is another thread.
    server_.release(listener_, address_);
    asio::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    timer_.cancel();
    pending_.clear();
    if (role_ == kGame) server_.metrics().connectionsClosed.add();
    // Gone before its hand-over (a write failed, or it stopped reading): its place goes back.
    if (moving_) {
      loop_.lobby()->arrivalLost(*moving_);
      moving_.reset();
    }
    if (inLobby_) {
      inLobby_ = false;
      loop_.lobby()->disconnect(session_, server_.now());
      loop_.rearm();
    }
    loop_.forget(this);
  }

  Loop& loop_;
  NetServer& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  Role role_;
  std::string listener_;  // the role of the listener that accepted it, for the count per address
  std::string address_;
  std::array<uint8_t, 4096> chunk_{};
  std::vector<uint8_t> in_;
  Bytes pending_;  // frames waiting for the next write
  Bytes writing_;  // the write in flight
  bool queued_ = false;       // waits in the loop's list of connections to write
  bool queuedLater_ = false;  // waits in its list of what timers sent
  double deadline_ = 0;
  double timerAt_ = 0;
  bool timerArmed_ = false;
  int session_ = 0;
  bool inLobby_ = false;
  bool closing_ = false;
  bool answering_ = false;  // an HTTP request read, its page on the way
  bool shutPosted_ = false;
  bool closed_ = false;
  std::unique_ptr<Arrival> moving_;  // handed to another loop after this event
  double windowStart_ = 0;
  int framesInWindow_ = 0;
};

// ---- a loop ----

Loop::Loop(NetServer& server, int index, asio::io_context& io)
    : server_(server), index_(index), io_(io), tick_(io), backgroundDelay_(io) {}

Loop::~Loop() = default;

void Loop::makeLobby(const LobbyConfig& config, AccountStore& store, RoomCounts& counts,
                     NewAccounts* newAccounts, LoginTickets& tickets,
                     PlayingRooms& playing) {
  LobbyPlace place;
  place.loop = index_;
  place.counts = &counts;
  place.newAccounts = newAccounts;
  place.tickets = &tickets;
  place.playing = &playing;
  place.links = this;
  place.results = this;
  lobby_ = std::make_unique<Lobby>(config, store, place);
  lobby_->setMetrics(&server_.metrics());
}

int Loop::loopOfRoom(int room) const { return (room - 1) % server_.gameLoops(); }

void Loop::countsChanged() {
  for (int i = 0; i < server_.gameLoops(); ++i) {
    Loop& other = server_.gameLoop(i);
    // One message a loop until it has run: a burst of logins costs each loop one.
    if (&other == this || other.countsPosted.exchange(true)) continue;
    other.post([&other] {
      other.countsPosted = false;
      other.lobby()->countsChangedElsewhere();
    });
  }
}

void Loop::takeOver(uint32_t user, uint64_t ticket) {
  for (int i = 0; i < server_.gameLoops(); ++i) {
    Loop& other = server_.gameLoop(i);
    if (&other == this) continue;
    other.post([&other, user, ticket] { other.lobby()->takenOver(user, ticket, other.server().now()); });
  }
}

void Loop::record(std::vector<GameResult> results, GameRecord game, ResultSink::Done done) {
  server_.writer().record(std::move(results), std::move(game), [this, done = std::move(done)](bool ok, std::vector<Account> fresh) {
    post([done, ok, fresh = std::move(fresh)]() mutable { done(ok, std::move(fresh)); });
  });
}

void Loop::forget(Connection* c) {
  // Deferred: the connection may be in the middle of its own handler.
  asio::post(io_, [this, c] {
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      if (it->get() == c) {
        connections_.erase(it);
        break;
      }
    }
    if (idle()) reportIdle();
  });
}

void Loop::reportIdle() {
  if (reportedIdle_) return;
  reportedIdle_ = true;
  if (lobby_) {
    server_.loopStopped();
  } else {
    server_.mainIdle();
  }
}

void Loop::queueLater(std::shared_ptr<Connection> c) {
  // Timers' output (a room's broadcasts reach every user in it) goes out a slice at a time,
  // so that the loop reads and relays moves between the slices.
  background_.push_back(std::move(c));
  if (background_.size() != 1) return;
  backgroundDelay_.expires_after(kBackgroundDelay);
  backgroundDelay_.async_wait([this](const asio::error_code& ec) {
    if (!ec && !backgroundPosted_) postBackground();
  });
}

void Loop::queueWrite(std::shared_ptr<Connection> c) {
  toWrite_.push_back(std::move(c));
  // Frames sent outside an event that writes at its end (timers, a closing peer) go out after
  // that handler.
  if (held_ > 0 || writePosted_) return;
  writePosted_ = true;
  asio::post(io_, [this] {
    writePosted_ = false;
    flushWrites();
  });
}

void Loop::flushWrites() {
  // A write may close a connection and send to others meanwhile: take the list first. The
  // two lists keep their room, so that an event's flush allocates nothing.
  while (!toWrite_.empty()) {
    std::vector<std::shared_ptr<Connection>> now = std::move(flushing_);
    now.clear();
    now.swap(toWrite_);
    for (auto& c : now) c->flush(false);
    now.clear();
    if (flushing_.capacity() < now.capacity()) flushing_ = std::move(now);
  }
}

void Loop::postBackground() {
  backgroundPosted_ = true;
  asio::post(io_, [this] {
    backgroundPosted_ = false;
    const auto until = std::chrono::steady_clock::now() + kBackgroundSlice;
    for (size_t n = 0; n < kBackgroundWritesPerTurn && !background_.empty(); ++n) {
      // Taken from the list first: a write may close a connection, which queues others.
      std::shared_ptr<Connection> c = std::move(background_.front());
      background_.pop_front();
      c->flush(true);
      if (std::chrono::steady_clock::now() >= until) break;
    }
    flushWrites();
    if (!background_.empty() && !backgroundPosted_) postBackground();
  });
}

void Loop::startTicks() { scheduleTick(); }

void Loop::scheduleTick() {
  if (!lobby_) return;
  lobby_->takeNewDeadline();  // nextDeadline sees those too
  const double now = server_.now();
  const double at = std::min(now + 0.1, lobby_->nextDeadline());
  tickAt_ = at;
  tick_.expires_after(std::chrono::microseconds(std::max<long>(0, static_cast<long>((at - now) * 1e6))));
  tick_.async_wait([this](const asio::error_code& ec) {
    if (ec == asio::error::operation_aborted || stopping_) return;
    inTick_ = true;
    lobby_->tick(server_.now());
    inTick_ = false;
    flushWrites();
    scheduleTick();
  });
}

void Loop::rearm() {
  if (!lobby_ || stopping_ || lobby_->takeNewDeadline() >= tickAt_) return;
  tick_.cancel();
  scheduleTick();
}

void Loop::stop() {
  // On this loop's own thread.
  if (stopping_) return;
  if (lobby_) lobby_->shutdown();
  flushWrites();
  stopping_ = true;
  tick_.cancel();
  auto all = connections_;
  for (auto& c : all) c->stopNow();
  flushWrites();
  if (idle()) reportIdle();
}

// ---- the server ----

NetServer::NetServer(asio::io_context& io, const ServerOptions& options, AccountStore& store,
                     const LobbyConfig& lobbyConfig, std::unique_ptr<AccountStore> gameReader)
    : io_(io),
      options_(options),
      measured_(store, metrics_),
      store_(measured_),
      writer_(std::make_unique<StoreWriter>(store_)),
      main_(std::make_unique<Loop>(*this, -1, io)),
      reader_(std::make_unique<GameReader>(std::move(gameReader), metrics_)),
      heartbeat_(io),
      storePoll_(io),
      signals_(io, SIGINT, SIGTERM),
      start_(std::chrono::steady_clock::now()) {
  if (options_.role == ServerRole::kGate) return;
  // A loop without a room would have nothing to do.
  int loops = options_.threads > 0 ? options_.threads : usableCores();
  loops = std::clamp(loops, 1, std::max(1, lobbyConfig.rooms));
  counts_ = std::make_unique<RoomCounts>(lobbyConfig.rooms);
  for (int i = 0; i < loops; ++i) {
    gameIos_.push_back(std::make_unique<asio::io_context>(1));
    games_.push_back(std::make_unique<Loop>(*this, i, *gameIos_.back()));
  }
  if (lobbyConfig.newAccountsPerMinute > 0)
    newAccounts_ = std::make_unique<NewAccounts>(lobbyConfig.newAccountsPerMinute, lobbyConfig.newAccountBurst);
  for (auto& l : games_) l->makeLobby(lobbyConfig, store_, *counts_, newAccounts_.get(), tickets_, playing_);
}

NetServer::~NetServer() {
  reader_->stop();
  for (auto& ctx : gameIos_) ctx->stop();
  for (auto& l : games_)
    if (l->thread.joinable()) l->thread.join();
  // Games that ended before the stop are written before the process goes.
  writer_->drain();
}

double NetServer::now() const { return secondsAt(std::chrono::steady_clock::now()); }

double NetServer::secondsAt(std::chrono::steady_clock::time_point t) const {
  return std::chrono::duration<double>(t - start_).count();
}

LobbyStats NetServer::stats() const {
  LobbyStats all;
  for (const auto& l : games_) {
    LobbyStats s = l->lobby()->stats();
    all.users += s.users;
    all.bots += s.bots;
    all.runningGames += s.runningGames;
    all.movesRelayed += s.movesRelayed;
    all.gamesFinished += s.gamesFinished;
  }
  return all;
}

bool NetServer::listen(const std::string& role, uint16_t port, bool required, std::string& error) {
  Listener l;
  l.role = role;
  asio::error_code ec;
  auto address = asio::ip::make_address(options_.listen, ec);
  if (ec) {
    error = "bad listen address " + options_.listen;
    return false;
  }
  tcp::endpoint ep(address, port);
  l.acceptor = std::make_unique<tcp::acceptor>(io_);
  l.retry = std::make_unique<asio::steady_timer>(io_);
  l.acceptor->open(ep.protocol(), ec);
  if (!ec) l.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) l.acceptor->bind(ep, ec);
  if (!ec) l.acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::string text = "cannot listen for " + role + " on " + options_.listen + ":" + std::to_string(port) + ": " +
                       ec.message();
    if (required) {
      error = text;
      return false;
    }
    logWarn(text + "; serving without it");
    return true;
  }
  l.port = l.acceptor->local_endpoint().port();
  listening_.push_back(role);
  listeners_[role] = std::move(l);
  return true;
}

bool NetServer::start(std::string& error) {
  // The game listener first: the server list and the list file name ports already taken.
  const bool game = options_.role != ServerRole::kGate;
  const bool front = options_.role != ServerRole::kGame;
  if (game && (!listen("game", options_.gamePort, true, error) || !idIsFree(error))) return false;
  if (front) {
    if (!listen("gate", options_.gatePort, true, error)) return false;
    if (!listen("hall", options_.hallPort, false, error)) return false;
    if (!listen("list", options_.httpPort, true, error)) return false;
  } else if (options_.httpPortGiven && !listen("http", options_.httpPort, false, error)) {
    // A game server alone answers only metrics and health, on the port it is given (the
    // default is the gate's, which it starts before); one that cannot bind it still serves.
    return false;
  }
  if (game) {
    heartbeat();
    pollStore();
  }
  signals_.async_wait([this](const asio::error_code& ec, int signal) {
    if (ec) return;
    logInfo("signal " + std::to_string(signal) + ": stopping");
    stop();
  });
  // Accepting only once every check has passed: an accept left waiting by a start that fails
  // would outlive the game loops' contexts its sockets belong to.
  for (auto& [role, l] : listeners_) accept(l);
  loopsRunning_ = gameLoops();
  keepMain_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(io_.get_executor());
  for (auto& l : games_) {
    Loop* loop = l.get();
    loop->thread = std::thread([loop] {
      auto work = asio::make_work_guard(loop->io());
      loop->startTicks();
      loop->io().run();
    });
  }
  // Only now that every check has passed: whoever waits for these lines may count on the server.
  for (const std::string& role : listening_) {
    const uint16_t at = port(role);
    std::printf("listening %s %s:%u\n", role.c_str(), options_.listen.c_str(), at);
    logInfo("listening", {{"role", role}, {"address", options_.listen + ":" + std::to_string(at)}});
  }
  std::fflush(stdout);
  if (game) logInfo("game server started", {{"loops", std::to_string(gameLoops())}});
  return true;
}

void NetServer::accept(Listener& l) {
  const bool gameRole = l.role == "game";
  // A game connection is accepted straight onto the next game loop.
  Loop& loop = gameRole ? gameLoop(static_cast<int>(nextLoop_++ % games_.size())) : *main_;
  l.acceptor->async_accept(loop.io(), [this, &l, &loop](const asio::error_code& ec, tcp::socket socket) {
    if (stopping_) return;
    if (ec && ec != asio::error::operation_aborted && l.acceptor->is_open()) {
      if (!l.failing) logWarn("cannot accept a connection", {{"role", l.role}, {"error", ec.message()}});
      l.failing = true;
      l.retry->expires_after(kAcceptRetry);
      l.retry->async_wait([this, &l](const asio::error_code& e) {
        if (!e && !stopping_ && l.acceptor->is_open()) accept(l);
      });
      return;
    }
    if (!ec) {
      l.failing = false;
      asio::error_code e2;
      auto remote = socket.remote_endpoint(e2);
      std::string address = e2 ? std::string("?") : remote.address().to_string();
      Connection::Role role = l.role == "list" || l.role == "http" ? Connection::kHttp
                              : l.role == "game" ? Connection::kGame
                                                 : Connection::kHall;
      // Counted per listener: a full game listener leaves the hall, gate and list open.
      if (!admit(l.role, address)) {
        logWarn("too many connections from one address", {{"reason", "per_address"}});
        metrics_.drop(DropReason::kPerAddress);
        if (role != Connection::kHttp) {
          Bytes barred = proto::Reply{kResultBanned}.encode();
          asio::write(socket, asio::buffer(barred), e2);
        }
        socket.close(e2);
      } else {
        socket.set_option(tcp::no_delay(true), e2);
        // Else the kernel grows it to megabytes for a client that never reads.
        if (role != Connection::kHttp) socket.set_option(asio::socket_base::send_buffer_size(kSocketSendBuffer), e2);
        auto c = std::make_shared<Connection>(loop, std::move(socket), role, l.role, address);
        if (&loop == main_.get()) {
          loop.adopt(c);
          c->start();
        } else {
          loop.post([&loop, c] {
            loop.adopt(c);
            c->start();
            if (loop.stopping()) c->stopNow();  // accepted just before the stop reached this loop
          });
        }
      }
    }
    if (l.acceptor->is_open()) accept(l);
  });
}

bool NetServer::admit(const std::string& listener, const std::string& address) {
  std::lock_guard<std::mutex> lock(addressMutex_);
  int& n = perAddress_[listener + " " + address];
  if (n >= options_.maxPerAddress) return false;
  ++n;
  return true;
}

void NetServer::release(const std::string& listener, const std::string& address) {
  std::lock_guard<std::mutex> lock(addressMutex_);
  auto it = perAddress_.find(listener + " " + address);
  if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

uint16_t NetServer::port(const std::string& role) const {
  auto it = listeners_.find(role);
  return it == listeners_.end() ? 0 : it->second.port;
}

std::string NetServer::gameAddress(const tcp::socket& via) const {
  // Listening on every address: name the one this client reached.
  if (options_.listen != "0.0.0.0") return options_.listen;
  asio::error_code ec;
  auto local = via.local_endpoint(ec);
  if (ec || !local.address().is_v4()) return "127.0.0.1";
  return local.address().to_string();
}

LiveServer NetServer::ownEntry() const {
  LiveServer sv;
  sv.id = options_.serverId;
  sv.address = options_.announce.empty() ? options_.listen : options_.announce;
  sv.port = port("game");
  sv.users = static_cast<uint32_t>(stats().users);
  sv.heartbeat = std::time(nullptr);
  return sv;
}

bool NetServer::idIsFree(std::string& error) {
  // A live row under this id at another address or port is another game server: two under one
  // id would overwrite and remove each other's entry. The same address and port is this server
  // restarted, as the port is ours now.
  const LiveServer self = ownEntry();
  std::vector<LiveServer> live;
  if (!store_.liveServers(self.heartbeat - kServerFreshSeconds, live)) return true;
  for (const LiveServer& sv : live) {
    if (sv.id != self.id || (sv.address == self.address && sv.port == self.port)) continue;
    error = "server id " + std::to_string(self.id) + " is taken by the game server at " + sv.address + ":" +
            std::to_string(sv.port) + "; give this one another --server-id (or wait " +
            std::to_string(kServerFreshSeconds) + " s if that one is gone)";
    return false;
  }
  return true;
}

void NetServer::heartbeat() {
  // A failed write (the file busy past its timeout) is only late: the next beat tries again.
  if (!store_.announceServer(ownEntry()))
    logWarn("cannot refresh this game server's entry in the store", {{"error", store_.lastError()}});
  heartbeat_.expires_after(std::chrono::seconds(kHeartbeatSeconds));
  heartbeat_.async_wait([this](const asio::error_code& ec) {
    if (ec || stopping_) return;
    heartbeat();
  });
}

void NetServer::pollStore() {
  // The store's own work (reconnecting, held results, logins taken over by another game
  // server) on the main loop; a login taken over goes to every game loop.
  std::vector<uint32_t> elsewhere;
  store_.poll(elsewhere);
  for (uint32_t id : elsewhere)
    for (auto& l : games_) {
      Loop* loop = l.get();
      loop->post([loop, id] { loop->lobby()->loggedInElsewhere(id, loop->server().now()); });
    }
  storePoll_.expires_after(std::chrono::milliseconds(100));
  storePoll_.async_wait([this](const asio::error_code& ec) {
    if (ec || stopping_) return;
    pollStore();
  });
}

std::vector<LiveServer> NetServer::listedServers(const tcp::socket& via) {
  std::vector<LiveServer> stored, out;
  // This process's own game server is listed from memory, so its count is current even
  // when the store cannot be read.
  if (options_.role == ServerRole::kAll) out.push_back(ownEntry());
  if (!store_.liveServers(std::time(nullptr) - kServerFreshSeconds, stored))
    logWarn("cannot read the live game servers from the store", {{"error", store_.lastError()}});
  for (LiveServer& sv : stored)
    if (out.empty() || sv.id != out.front().id) out.push_back(std::move(sv));
  // A server listening on every address is reached the way the client reached the gate.
  for (LiveServer& sv : out)
    if (sv.address == "0.0.0.0") sv.address = gameAddress(via);
  return out;
}

std::optional<HttpPage> NetServer::httpPage(const std::string& path, const tcp::socket& via) {
  const std::string bare = path.substr(0, path.find('?'));
  if (bare == "/metrics") {
    LobbyStats st = stats();
    MetricGauges gauges;
    gauges.loggedInUsers = st.users;
    gauges.tablesPlaying = st.runningGames;
    return HttpPage{200, kMetricsContentType, renderMetrics(metrics_, gauges, options_.serverId)};
  }
  if (bare == "/healthz") {
    if (stopping_) return HttpPage{503, "text/plain", "stopping\n"};
    if (!store_.reachable()) return HttpPage{503, "text/plain", "store unreachable\n"};
    return HttpPage{200, "text/plain", "ok\n"};
  }
  if (path == kListPath && options_.role != ServerRole::kGame) return HttpPage{200, "text/plain", gateLine(via) + "\r\n"};
  return std::nullopt;
}

bool NetServer::readGamesPage(const std::string& path, std::function<void(HttpPage)> answer) {
  if (stopping_) return false;
  Loop* loop = main_.get();
  return reader_->read(path, [loop, answer = std::move(answer)](HttpPage page) mutable {
    loop->post([answer = std::move(answer), page = std::move(page)]() mutable { answer(std::move(page)); });
  });
}

std::string NetServer::gateLine(const tcp::socket& via) const {
  return gameAddress(via) + ":" + std::to_string(port("gate"));
}

void NetServer::stop() {
  if (stopping_) return;
  stopping_ = true;
  asio::error_code ec;
  for (auto& [role, l] : listeners_) {
    if (l.acceptor) l.acceptor->close(ec);
    if (l.retry) l.retry->cancel();
  }
  heartbeat_.cancel();
  storePoll_.cancel();
  if (options_.role != ServerRole::kGate && !store_.removeServer(options_.serverId))
    logWarn("cannot remove this game server's entry from the store", {{"error", store_.lastError()}});
  signals_.cancel(ec);
  // Each game loop ends its games and closes its connections on its own thread.
  for (auto& l : games_) {
    Loop* loop = l.get();
    asio::post(loop->io(), [loop] { loop->stop(); });
  }
  main_->stop();
}

void NetServer::loopStopped() {
  // On the loop's thread: it is done; the main loop ends once every loop and its own
  // connections are.
  asio::post(io_, [this] {
    --loopsRunning_;
    mainIdle();
  });
}

void NetServer::mainIdle() {
  asio::post(io_, [this] {
    if (!stopping_ || loopsRunning_ > 0 || !main_->idle()) return;
    keepMain_.reset();
    io_.stop();
  });
}

}  // namespace srv
