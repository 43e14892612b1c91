#pragma once
// The server's listeners and connections: the list host (HTTP), the hall and gate (game list
// and server list) on the main asio event loop, and the game server on N loops of its own,
// each a thread with a Lobby that owns some of the rooms. A game connection lives on the loop
// of its room and is handed to another loop at login or on a change of room; what crosses
// rooms (room counts, a login that takes over, stored results) goes between loops as posted
// messages, so that nothing on the path of a move takes a lock.
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/account_store.h"
#include "server/game_reader.h"
#include "server/http_list.h"
#include "server/lobby.h"
#include "server/measured_store.h"
#include "server/metrics.h"
#include "server/options.h"
#include "server/store_writer.h"

namespace srv {

// The kernel's share of what a client that stops reading costs; the rest waits in the
// connection, up to the --max-output-kb setting.
inline constexpr int kSocketSendBuffer = 64 * 1024;
// What timers send goes out in slices between the reads: at most this many connections, and
// a slice ends once it has taken this long, so that a move read meanwhile waits about one slice.
// A loopback write that wakes its reader costs 10 to 20 µs, so 32 of them were 0.3 to 0.6 ms.
inline constexpr size_t kBackgroundWritesPerTurn = 32;
inline constexpr std::chrono::microseconds kBackgroundSlice{100};
// What timers send waits this long before its slices start: a connection written meanwhile
// (a player at a running table gets every move) takes it along in that write, one send fewer.
inline constexpr auto kBackgroundDelay = std::chrono::milliseconds(20);
// A game server refreshes its row in the store this often; the gate lists rows younger
// than kServerFreshSeconds, so a server that died without removing its row drops out.
inline constexpr int kHeartbeatSeconds = 3;
inline constexpr int kServerFreshSeconds = 10;
// An accept that failed (out of descriptors) is tried again after this: at once it would
// fail again and again and take a whole core, while the connections wait in the backlog.
inline constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

class Connection;
class NetServer;

// One event loop: the main one (listeners, hall, gate, list host) or a game loop with its
// lobby. Everything in it is touched by its own thread only, but for what is posted to it.
class Loop : public LobbyLinks, public ResultSink {
 public:
  Loop(NetServer& server, int index, asio::io_context& io);
  ~Loop() override;

  NetServer& server() { return server_; }
  asio::io_context& io() { return io_; }
  Lobby* lobby() { return lobby_.get(); }
  const Lobby* lobby() const { return lobby_.get(); }
  // Stopped, with no connection left.
  bool idle() const { return stopping_ && connections_.empty(); }
  int index() const { return index_; }
  void makeLobby(const LobbyConfig& config, AccountStore& store, RoomCounts& counts, NewAccounts* newAccounts,
                 LoginTickets& tickets,
                 PlayingRooms& playing);

  void adopt(std::shared_ptr<Connection> c) { connections_.insert(std::move(c)); }
  void forget(Connection* c);
  // A connection with something to send; it writes when flushWrites runs, at the end of the
  // event that sent it, so that one event's frames to a connection go out in one write.
  void queueWrite(std::shared_ptr<Connection> c);
  // What timers send (broadcasts, time-outs) instead goes out a slice a loop turn.
  void queueLater(std::shared_ptr<Connection> c);
  bool inTick() const { return inTick_; }
  void flushWrites();
  // After the lobby took a frame: a deadline it set may come before the next tick.
  void rearm();
  // Held while an event is handled: what it queues goes out when the last hold ends, not in
  // a posted handler of its own (which would cost each event a turn of the loop and a poll).
  class WriteHold {
   public:
    explicit WriteHold(Loop& loop) : loop_(loop) { ++loop_.held_; }
    ~WriteHold() {
      if (--loop_.held_ == 0) loop_.flushWrites();
    }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

   private:
    Loop& loop_;
  };
  // Runs `f` on this loop as one event: its writes go out and its deadlines count.
  template <typename F>
  void post(F f) {
    asio::post(io_, [this, f = std::move(f)]() mutable {
      {
        WriteHold hold(*this);
        f();
      }
      rearm();
    });
  }
  void startTicks();
  void stop();
  bool stopping() const { return stopping_; }

  // LobbyLinks
  int loopOfRoom(int room) const override;
  void countsChanged() override;
  void takeOver(uint32_t user, uint64_t ticket) override;
  // ResultSink
  void record(std::vector<GameResult> results, GameRecord game, ResultSink::Done done) override;

  std::atomic<bool> countsPosted{false};
  std::thread thread;

 private:
  void scheduleTick();
  void postBackground();

  NetServer& server_;
  int index_;
  asio::io_context& io_;
  std::unique_ptr<Lobby> lobby_;
  std::set<std::shared_ptr<Connection>> connections_;
  std::vector<std::shared_ptr<Connection>> toWrite_;
  std::vector<std::shared_ptr<Connection>> flushing_;  // the list being written, kept for its room
  std::deque<std::shared_ptr<Connection>> background_;  // written a slice a turn
  bool backgroundPosted_ = false;
  asio::steady_timer tick_;
  asio::steady_timer backgroundDelay_;
  bool inTick_ = false;
  bool writePosted_ = false;
  int held_ = 0;  // WriteHolds alive
  double tickAt_ = 0;
  bool stopping_ = false;
  bool reportedIdle_ = false;
  void reportIdle();
};

class NetServer {
 public:
  // `gameReader`: a second connection to the store, for the kept games' pages (null: they
  // answer 503).
  NetServer(asio::io_context& io, const ServerOptions& options, AccountStore& store,
            const LobbyConfig& lobbyConfig, std::unique_ptr<AccountStore> gameReader = nullptr);
  ~NetServer();

  // Binds every listener, prints its "listening" line and starts the game loops; false when
  // one that must work fails.
  bool start(std::string& error);
  // Ends the games, closes every connection and stops the loops once they are gone.
  void stop();

  uint16_t port(const std::string& role) const;
  double now() const;
  // The same for a time read before.
  double secondsAt(std::chrono::steady_clock::time_point t) const;
  LobbyStats stats() const;
  int gameLoops() const { return static_cast<int>(games_.size()); }
  Loop& gameLoop(int index) { return *games_[static_cast<size_t>(index)]; }
  Loop& loopOfRoom(int room) { return gameLoop((room - 1) % gameLoops()); }

  // Used by the connections, from any loop.
  // Connections are counted per listener and address.
  bool admit(const std::string& listener, const std::string& address);
  void release(const std::string& listener, const std::string& address);
  std::string gateLine(const asio::ip::tcp::socket& via) const;
  // The HTTP port's pages: the list file (not on a game server alone), /metrics and /healthz.
  std::optional<HttpPage> httpPage(const std::string& path, const asio::ip::tcp::socket& via);
  // A kept game's page (isGamesPath), read off every loop; `answer` runs on the main loop.
  // False when the reader has too much waiting.
  bool readGamesPage(const std::string& path, std::function<void(HttpPage)> answer);
  ServerMetrics& metrics() { return metrics_; }
  std::string gameAddress(const asio::ip::tcp::socket& via) const;
  // The game servers the gate lists: this process's own (when it is one) and the live ones in the store.
  std::vector<LiveServer> listedServers(const asio::ip::tcp::socket& via);
  bool stopping() const { return stopping_; }
  int maxFramesPerSecond() const { return options_.maxFramesPerSecond; }
  size_t maxOutput() const { return static_cast<size_t>(options_.maxOutputKb) * 1024; }
  // No frame, not even a keep-alive, for this long closes a connection.
  double idleSeconds() const { return options_.idleSeconds; }
  AccountStore& store() { return store_; }
  StoreWriter& writer() { return *writer_; }
  // A game loop has closed its last connection after stop().
  void loopStopped();
  void mainIdle();

 private:
  struct Listener {
    std::string role;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> retry;  // after a failed accept
    bool failing = false;  // said so in the log; said again once an accept has worked
    uint16_t port = 0;
  };
  bool listen(const std::string& role, uint16_t port, bool required, std::string& error);
  void accept(Listener& l);
  void heartbeat();
  void pollStore();
  bool idIsFree(std::string& error);
  LiveServer ownEntry() const;

  asio::io_context& io_;
  ServerOptions options_;
  ServerMetrics metrics_;  // relaxed atomics, added to by every loop
  MeasuredStore measured_;  // the store as every caller reaches it, timed and counted
  SerializedStore store_;   // and one call at a time
  std::unique_ptr<StoreWriter> writer_;
  std::unique_ptr<Loop> main_;
  std::unique_ptr<GameReader> reader_;  // answers on main_, so it goes first
  std::vector<std::unique_ptr<asio::io_context>> gameIos_;
  std::vector<std::unique_ptr<Loop>> games_;
  std::unique_ptr<RoomCounts> counts_;
  std::unique_ptr<NewAccounts> newAccounts_;  // shared by the game loops
  LoginTickets tickets_;
  PlayingRooms playing_;  // and so is this
  std::vector<std::string> listening_;  // the roles bound, announced once start-up has passed
  std::map<std::string, Listener> listeners_;
  std::mutex addressMutex_;  // connections come and go on every loop
  std::map<std::string, int> perAddress_;
  asio::steady_timer heartbeat_;
  asio::steady_timer storePoll_;
  asio::signal_set signals_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<int> loopsRunning_{0};
  // The main loop runs until every game loop is done, though its own work may end first.
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> keepMain_;
  size_t nextLoop_ = 0;  // game connections are dealt to the loops in turn
  std::atomic<bool> stopping_{false};
};

}  // namespace srv
