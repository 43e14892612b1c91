#pragma once
// The server's listeners and connections on one asio event loop: the list host (HTTP), the
// hall and gate (game list and server list), and the game server in front of the Lobby.
#include <asio.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/account_store.h"
#include "server/http_list.h"
#include "server/measured_store.h"
#include "server/metrics.h"
#include "server/lobby.h"
#include "server/options.h"

namespace srv {

// The kernel's share of what a client that stops reading costs; the rest waits in the
// connection, up to the --max-output-kb setting.
inline constexpr int kSocketSendBuffer = 64 * 1024;
inline constexpr size_t kBackgroundWritesPerTurn = 32;
// A game server refreshes its row in the store this often; the gate lists rows younger
// than kServerFreshSeconds, so a server that died without removing its row drops out.
inline constexpr int kHeartbeatSeconds = 3;
inline constexpr int kServerFreshSeconds = 10;

class Connection;

class NetServer {
 public:
  NetServer(asio::io_context& io, const ServerOptions& options, AccountStore& store,
            const LobbyConfig& lobbyConfig);
  ~NetServer();

  // Binds every listener and prints its "listening" line; false when one that must work fails.
  bool start(std::string& error);
  // Ends the games, closes every connection and stops the loop once they are gone.
  void stop();

  uint16_t port(const std::string& role) const;
  Lobby& lobby() { return lobby_; }
  double now() const;

  // Used by the connections.
  bool admit(const std::string& address);
  void release(const std::string& address);
  void forget(Connection* c);
  // A connection with something to send; it writes when flushWrites runs, at the end of the
  // event that sent it, so that one event's frames to a connection go out in one write.
  void queueWrite(std::shared_ptr<Connection> c);
  // What timers send (broadcasts, time-outs) instead goes out a slice a loop turn.
  void queueLater(std::shared_ptr<Connection> c);
  bool inTick() const { return inTick_; }
  void flushWrites();
  std::string gateLine(const asio::ip::tcp::socket& via) const;
  // The HTTP port's pages: the list file (not on a game server alone), /metrics and /healthz.
  std::optional<HttpPage> httpPage(const std::string& path, const asio::ip::tcp::socket& via);
  ServerMetrics& metrics() { return metrics_; }
  std::string gameAddress(const asio::ip::tcp::socket& via) const;
  // The game servers the gate lists: this process's own (when it is one) and the live ones in the store.
  std::vector<LiveServer> listedServers(const asio::ip::tcp::socket& via);
  bool stopping() const { return stopping_; }
  int maxFramesPerSecond() const { return options_.maxFramesPerSecond; }
  size_t maxOutput() const { return static_cast<size_t>(options_.maxOutputKb) * 1024; }
  // No frame, not even a keep-alive, for this long closes a connection.
  double idleSeconds() const { return options_.idleSeconds; }

 private:
  struct Listener {
    std::string role;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
    uint16_t port = 0;
  };
  bool listen(const std::string& role, uint16_t port, bool required, std::string& error);
  void accept(Listener& l);
  void scheduleTick();
  void heartbeat();
  bool idIsFree(std::string& error);
  LiveServer ownEntry() const;
 public:
  // After the lobby took a frame: a deadline it set may come before the next tick.
  void rearm();

 private:

  asio::io_context& io_;
  ServerOptions options_;
  ServerMetrics metrics_;
  MeasuredStore measured_;  // the store as every caller reaches it, timed and counted
  AccountStore& store_;
  Lobby lobby_;
  std::map<std::string, Listener> listeners_;
  std::map<std::string, int> perAddress_;
  std::set<std::shared_ptr<Connection>> connections_;
  asio::steady_timer tick_;
  asio::steady_timer heartbeat_;
  asio::signal_set signals_;
  std::chrono::steady_clock::time_point start_;
  void postBackground();
  std::vector<std::shared_ptr<Connection>> toWrite_;
  std::deque<std::shared_ptr<Connection>> background_;  // written kBackgroundWritesPerTurn a turn
  bool inTick_ = false;
  bool writePosted_ = false;
  double tickAt_ = 0;
  bool stopping_ = false;
};

}  // namespace srv
