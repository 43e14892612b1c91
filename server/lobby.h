#pragma once
// The game server's model: users, rooms, tables, turns and computer players. It knows no
// sockets: connections come in as Peers, frames as bytes, time as seconds handed to each call,
// so that tests drive it step by step.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "board/rand48.h"
#include "protocol/bytes.h"
#include "protocol/game_records.h"
#include "server/account_store.h"
#include "server/metrics.h"

namespace srv {

inline constexpr double kNoDeadline = 1e300;

// A game connection as the lobby sees it.
class Peer {
 public:
  virtual ~Peer() = default;
  // The frame is copied before the call returns, so one encoded frame serves every receiver.
  virtual void send(ByteSpan frame) = 0;
  // Ends the connection once what was sent has gone out.
  virtual void close() = 0;
};

struct LobbyConfig {
  int rooms = 4;
  int tablesPerRoom = 60;
  int seats = 6;
  int userLimit = 255;        // per room; the room record carries one byte
  double botsAfter = 10;      // seconds; 0: no computer players
  uint32_t expertRooms = 0;   // bit r - 1 set: room r's computer players are all "Expert"
  double botDelay = 0.8;      // a computer player's thinking time
  double moveSeconds = 30;    // a human's time for one move
  double startSeconds = 60;   // shown on the clock while waiting for start
  int maxRounds = 400;        // a game still running then ends as it stands
  // Room broadcasts wait this long to go out together (0: at once); a busy room then sends
  // one frame a user per interval instead of one a change.
  double broadcastDelay = 0;
  double chatPerSecond = 2;   // sustained chat lines per user
  double chatBurst = 5;
  double actionsPerSecond = 5;  // sitting, standing, ready, start, rooms, looking on
  double actionBurst = 10;
  uint32_t seed = 1;
  uint16_t serverId = 1;  // computer players' accounts are this game server's own
};

struct LobbyStats {
  size_t users = 0;  // logged-in people
  size_t bots = 0;
  size_t runningGames = 0;
  uint64_t movesRelayed = 0;
  uint64_t gamesFinished = 0;
};

class Lobby {
 public:
  Lobby(const LobbyConfig& config, AccountStore& store);
  ~Lobby();
  Lobby(const Lobby&) = delete;
  Lobby& operator=(const Lobby&) = delete;

  // A new connection: the greeting goes out at once. Returns the session id.
  int connect(Peer* peer, double now);
  // One whole frame from that connection (its length byte already checked).
  void frame(int session, ByteSpan frame, double now);
  // The connection is gone; the peer is not used any more. Safe to call at any time, also
  // from inside the peer's send or close: during an event the user is logged out only once
  // the event is over, so nothing the lobby is working on is freed under it.
  void disconnect(int session, double now);
  // Time-outs and computer players; call often (every 0.1 s or so).
  void tick(double now);
  // When tick next has something to do (kNoDeadline when nothing waits). It looks at every
  // running table, so it is not for each frame: takeNewDeadline is.
  double nextDeadline() const;
  // The earliest deadline set since the last call (kNoDeadline if none), so that the caller
  // can bring its timer forward without looking at every table.
  double takeNewDeadline();
  // Another game server took over this account's login: its connection here closes.
  void loggedInElsewhere(uint32_t userId, double now);
  // Ends every running game without score changes and tells its table.
  void shutdown();

  LobbyStats stats() const;
  const LobbyConfig& config() const { return config_; }
  uint64_t movesRelayed() const { return movesRelayed_; }
  // Where the games, moves and refused logins are counted (by default the lobby's own).
  void setMetrics(ServerMetrics* metrics) { metrics_ = metrics ? metrics : &ownMetrics_; }

  struct User;
  struct Table;
  struct Room;
  struct Game;

 private:
  struct Session;
  // Every entry point runs as one event; drops asked for during it are carried out at its end.
  class Event;
  void dropSession(int session, double now);

  // Requests.
  void handleLogin(Session& s, ByteSpan frame, double now);
  void handleGameData(Session& s, ByteSpan frame, double now);
  void handleChat(Session& s, ByteSpan frame, double now);
  void handleQuit(Session& s, ByteSpan frame, double now);
  bool requestUserInfo(User& u, ByteSpan payload);
  bool requestTableMap(User& u, ByteSpan payload);
  bool requestSitDown(User& u, ByteSpan payload, double now);
  bool requestStandUp(User& u, double now);
  bool requestReady(User& u, double now);
  bool requestChangeRoom(User& u, ByteSpan payload, double now);
  bool requestStart(User& u, double now);
  bool requestLookOn(User& u, ByteSpan payload);
  bool requestLookOnEnd(User& u);
  bool requestTrace(User& u, ByteSpan payload, double now);
  // Takes one from the user's allowance of table actions; false when it is used up.
  bool allowAction(User& u, double now);

  // Model changes.
  bool joinRoom(User& u, Room& r);
  void leaveRoom(User& u, double now);
  void leaveTable(User& u, double now);
  void stopLooking(User& u);
  void logout(User& u, double now);
  // Closes a logged-in user's connection and logs him out, as a second login does.
  void takeOver(User& u, double now);
  void maybeStartGame(Table& t, double now);
  void startGame(Table& t, double now);
  void beginTurn(Table& t, double now);
  void playMove(Table& t, int seat, int from, int to, double now);
  void autoMove(Table& t, int seat, double now);
  void setTrust(Table& t, int seat, bool on, double now);
  void endGame(Table& t, bool counted, double now);
  void addBots(Table& t, double now);
  void removeBots(Table& t, double now);
  void sendStartWait(Table& t);

  // Output.
  void reply(Session& s, uint8_t code);
  void sendTo(const User& u, const Bytes& frame);
  void sendToTable(const Table& t, const Bytes& frame);
  void broadcast(Room& r, const std::vector<proto::BroadcastEntry>& entries);
  void flushBroadcasts(Room& r);
  // A room's number of users changed: every room hears all counts with its next broadcast.
  void roomCountsChanged();
  void sendUserInfo(const User& about, const User& to);
  void sendTableMap(const User& to, const Room& r, int first, int last);
  Bytes userDescription(const User& about, const User& to) const;
  bool tableSeen(const Table& t, const User& to) const;

  User* userById(uint32_t id);
  Room* roomOf(const User& u);
  Table* tableOf(const User& u);
  std::vector<User*> tableMembers(const Table& t);

  LobbyConfig config_;
  AccountStore& store_;
  Rand48 random_{1};  // the automatic traces of every table
  std::map<int, std::unique_ptr<Session>> sessions_;
  std::map<uint32_t, std::unique_ptr<User>> users_;  // logged in, people and computer players
  std::vector<std::unique_ptr<Room>> rooms_;
  int nextSession_ = 1;
  void noteDeadline(double at) { newDeadline_ = std::min(newDeadline_, at); }
  double newDeadline_ = kNoDeadline;
  ServerMetrics ownMetrics_;
  ServerMetrics* metrics_ = &ownMetrics_;
  uint64_t movesRelayed_ = 0;
  uint64_t gamesFinished_ = 0;
  std::set<Table*> running_;   // tables with a game
  std::set<Table*> lonely_;    // tables where a lone player waits for computer players
  std::set<Room*> unsent_;     // rooms with broadcast entries waiting
  double now_ = 0;             // the time of the call being handled
  int eventDepth_ = 0;
  std::vector<int> dropped_;   // sessions whose connection went away during the event
};

}  // namespace srv
