#pragma once
// The game server's model: users, rooms and their tables. It knows no sockets: connections
// come in as Peers, frames as bytes, time as seconds handed to each call, so that tests drive
// it step by step. One Lobby serves the rooms of one event loop; with several loops, what
// crosses rooms goes through LobbyLinks as messages.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/game_record.h"
#include "board/rand48.h"
#include "protocol/bytes.h"
#include "protocol/game_records.h"
#include "server/account_store.h"
#include "server/metrics.h"
#include "server/requests.h"
#include "server/table_game.h"

namespace srv {

// A logged-in user on the way from one loop's lobby to another's (a login that found room
// only there, or a change of room).
struct Arrival {
  Account account;
  std::string nick;
  uint8_t room = 0;
  uint64_t ticket = 0;  // the login it belongs to; a later login of the account outdates it
  double chatTokens = 0;
  double actionTokens = 0;
};

// A game connection as the lobby sees it.
class Peer {
 public:
  virtual ~Peer() = default;
  // The frame is copied before the call returns, so one encoded frame serves every receiver.
  virtual void send(ByteSpan frame) = 0;
  // Ends the connection once what was sent has gone out.
  virtual void close() = 0;
  // Hands the connection, after what was sent, to the loop that owns the arrival's room;
  // the lobby has already let the session go. A connection that cannot go (it is closing, or
  // ends before it has gone) tells the lobby with arrivalLost, as the place is held for it.
  virtual void moveTo(Arrival arrival) {
    (void)arrival;
    close();
  }
  // The client's address, which bounds what one address may do; empty when unknown.
  virtual std::string address() const { return {}; }
};

// An allowance that refills at a steady rate up to a burst.
struct Budget {
  double tokens = 0;
  double at = 0;  // when it was last refilled
  void refill(double now, double perSecond, double burst) {
    tokens = std::min(burst, tokens + (now - at) * perSecond);
    at = now;
  }
};

// The new accounts each address may still make, shared by the loops (a login may come in on
// any of them). New accounts cost the store for good.
class NewAccounts {
 public:
  NewAccounts(double perMinute, double burst) : perSecond_(perMinute / 60), burst_(burst) {}
  bool allowed(const std::string& address, double now);
  void made(const std::string& address, double now);

 private:
  Budget& budget(const std::string& address, double now);
  std::mutex mutex_;
  double perSecond_;
  double burst_;
  std::map<std::string, Budget> budgets_;
};

// One value per account, shared by every loop behind a lock; for the few cross-loop facts of
// logins and games, never a move.
template <typename V>
class SharedUserValues {
 public:
  void set(uint32_t user, V v) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[user] = v;
  }
  // Forgets the user's value only while it is still `v`.
  void eraseIf(uint32_t user, V v) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(user);
    if (it != values_.end() && it->second == v) values_.erase(it);
  }
  std::optional<V> get(uint32_t user) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(user);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uint32_t, V> values_;
};

// The room of the running game each account has a seat in, for every loop: a new login of
// the account goes back to that room, whichever loop it comes in on. Touched at a game's start
// and end and a player's leaving only.
class PlayingRooms {
 public:
  void playing(uint32_t user, uint8_t room) { rooms_.set(user, room); }
  // Only the game of that room: a later one elsewhere stays.
  void notPlaying(uint32_t user, uint8_t room) { rooms_.eraseIf(user, room); }
  uint8_t roomOf(uint32_t user) const { return rooms_.get(user).value_or(0); }

 private:
  SharedUserValues<uint8_t> rooms_;
};

// Where finished games are stored, their results and record. record answers done(ok, accounts
// after the game) later, on the lobby's own loop, or at once.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  using Done = std::function<void(bool ok, std::vector<Account> fresh)>;
  virtual void record(std::vector<GameResult> results, GameRecord game, Done done) = 0;
};

// Every room's user count, shared by the loops: a count changes only by an atomic step, so a
// room is never filled past its limit by two loops at once.
class RoomCounts {
 public:
  explicit RoomCounts(int rooms) : counts_(static_cast<size_t>(rooms)) {}
  int rooms() const { return static_cast<int>(counts_.size()); }
  int users(int room) const { return counts_[static_cast<size_t>(room - 1)].load(std::memory_order_relaxed); }
  // One place in the room, unless it holds `limit` already.
  bool claimPlace(int room, int limit);
  void release(int room) { counts_[static_cast<size_t>(room - 1)].fetch_sub(1, std::memory_order_relaxed); }

 private:
  std::vector<std::atomic<int>> counts_;
};

// Each logged-in account's current login, for every loop: a user handed to another loop
// arrives there only while his login is still the current one, since the message of a newer
// login may reach that loop before he does. Logins and arrivals only, never a move.
class LoginTickets {
 public:
  void begin(uint32_t user, uint64_t ticket) { tickets_.set(user, ticket); }
  // Forgets the account's login, unless a newer one has begun.
  void end(uint32_t user, uint64_t ticket) { tickets_.eraseIf(user, ticket); }
  bool current(uint32_t user, uint64_t ticket) const { return tickets_.get(user) == ticket; }

 private:
  SharedUserValues<uint64_t> tickets_;
};

// What one loop's lobby asks of the others.
class LobbyLinks {
 public:
  virtual ~LobbyLinks() = default;
  virtual int loopOfRoom(int room) const = 0;
  // A room's count changed: every other loop's rooms tell their users with their next broadcast.
  virtual void countsChanged() = 0;
  // A new login of `user` (ticket `ticket`): the loop holding an older one ends it, one
  // holding a newer one keeps it.
  virtual void takeOver(uint32_t user, uint64_t ticket) = 0;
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
  // New accounts one address may make (0: any number).
  double newAccountsPerMinute = 0;
  double newAccountBurst = 10;
  // What a user's requests for lists (users, tables, a game's moves) may produce.
  double replyBytesPerSecond = 32 * 1024;
  double replyByteBurst = 128 * 1024;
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

// Where a lobby sits among the loops. Alone (the default) it owns every room.
struct LobbyPlace {
  int loop = 0;
  RoomCounts* counts = nullptr;  // null: a count of its own
  LobbyLinks* links = nullptr;
  ResultSink* results = nullptr;  // null: the store, at once
  NewAccounts* newAccounts = nullptr;  // null: its own, when the config limits them
  LoginTickets* tickets = nullptr;     // null: one lobby alone, whose own users tell
  PlayingRooms* playing = nullptr;     // null: its own
};

class Lobby : private TableHost {
 public:
  Lobby(const LobbyConfig& config, AccountStore& store, LobbyPlace place = {});
  ~Lobby() override;
  Lobby(const Lobby&) = delete;
  Lobby& operator=(const Lobby&) = delete;

  // A new connection: the greeting goes out at once. Returns the session id.
  int connect(Peer* peer, double now);
  // A connection handed over from another loop with its logged-in user: it joins its room.
  int arrive(Peer* peer, Arrival arrival, double now);
  // A connection given an arrival by Peer::moveTo ended before it could be handed over: the
  // place kept for it in its room, and its login, go back.
  void arrivalLost(const Arrival& arrival);
  // One whole frame from that connection (its length byte already checked).
  void frame(int session, ByteSpan frame, double now);
  // The connection is gone; the peer is not used any more. Safe to call at any time, also
  // from inside the peer's send or close: during an event the user is logged out only once
  // the event is over, so nothing the lobby is working on is freed under it.
  void disconnect(int session, double now);
  // Another loop's lobby took a new login of this user over (see LobbyLinks::takeOver); his
  // login here ends unless it began later than that one.
  void takenOver(uint32_t user, uint64_t ticket, double now);
  // Another game server took over this account's login: its connection here closes.
  void loggedInElsewhere(uint32_t userId, double now) { takenOver(userId, 0, now); }
  // Another loop's room counts changed.
  void countsChangedElsewhere();
  // Time-outs and computer players; call often (every 0.1 s or so).
  void tick(double now);
  // When tick next has something to do (kNoDeadline when nothing waits). It looks at every
  // table with a deadline, so it is not for each frame: takeNewDeadline is.
  double nextDeadline() const;
  // The earliest deadline set since the last call (kNoDeadline if none), so that the caller
  // can bring its timer forward without looking at every table.
  double takeNewDeadline();
  // Tells every connection that the server stops, then ends every running game without
  // score changes and tells its table.
  void shutdown();

  // Safe from any thread.
  LobbyStats stats() const;
  const LobbyConfig& config() const { return config_; }
  bool ownsRoom(int room) const;
  uint64_t movesRelayed() const { return movesRelayed_.load(std::memory_order_relaxed); }
  // Where the games, moves and refused logins are counted (by default the lobby's own).
  void setMetrics(ServerMetrics* metrics) { metrics_ = metrics ? metrics : &ownMetrics_; }

  struct User;
  struct Table;
  struct Room;

 private:
  struct Session;
  // Every entry point runs as one event; drops asked for during it are carried out at its end.
  class Event;
  void dropSession(int session, double now);

  // Requests, decoded.
  void handle(Session& s, User& u, const Request& r, double now);
  void handleLogin(Session& s, const proto::Login& login, double now);
  void handleChat(Session& s, User& u, const proto::ChatContent& chat, double now);
  void handleQuit(Session& s, double now);
  bool requestUserInfo(User& u, uint32_t id);
  bool requestTableMap(User& u, const proto::TableMapRequest& range);
  bool requestSitDown(User& u, const proto::TableSeat& at);
  bool requestStandUp(User& u, double now);
  bool requestReady(User& u);
  bool requestChangeRoom(Session& s, User& u, uint8_t room, double now);
  bool requestStart(User& u, double now);
  bool requestLookOn(User& u, const proto::TableSeat& at);
  bool requestLookOnEnd(User& u);
  bool requestTrace(User& u, const proto::TraceView& trace, double now);
  // Takes one from the user's allowance of table actions; false when it is used up.
  bool allowAction(User& u, double now);

  // Model changes.
  User& addUser(Session& s, const Account& account, const std::string& nick, uint64_t ticket, double now);
  void sendRoomList(const User& u, int joining);
  void joinRoom(User& u, Room& r);
  void leaveRoom(User& u);
  // `dropped`: the connection went (or a new login took over), not the player's choice; he may
  // come back to a running game.
  void leaveTable(User& u, double now, bool dropped = false);
  void stopLooking(User& u);
  void logout(User& u, double now, bool dropped);
  // A login of a player with a seat in a running game of his room: back to it.
  void rejoinGame(User& u);
  // Lets the user's connection go to the loop of `room`, where the place is reserved.
  void handOver(Session& s, User& u, uint8_t room);
  void closeSession(Session& s);
  void addBots(Table& t);
  void removeBots(Table& t);
  // `fresh`: the players' accounts after the game, by result (user id 0: not read back).
  void gameRecorded(Table& t, uint32_t serial, bool counted, const std::vector<GameResult>& results,
                    const std::vector<Account>& fresh);

  // TableHost
  void toTable(const TableGame& t, ByteSpan frame) override;
  void toSeat(const TableGame& t, int seat, ByteSpan frame) override;
  void gameStarted(TableGame& t) override;
  void gameOver(TableGame& t, bool counted, std::vector<GameResult> results) override;
  void wantsBots(TableGame& t, double now) override;
  void deadlineSet(TableGame& t, double at) override;
  void markTimed(Table& t);

  // Output.
  void reply(Session& s, uint8_t code);
  void sendTo(const User& u, ByteSpan frame);
  void broadcast(Room& r, const std::vector<proto::BroadcastEntry>& entries);
  void flushBroadcasts(Room& r);
  // A room's number of users changed: every room hears all counts with its next broadcast.
  void roomCountsChanged();
  void markCountsDue();
  void sendUserInfo(const User& about, const User& to);
  void sendTableMap(const User& to, const Room& r, int first, int last);
  Bytes userDescription(const User& about, const User& to) const;
  bool tableSeen(const Table& t, const User& to) const;

  User* userById(uint32_t id);
  Room* roomOf(const User& u);
  Table* tableOf(const User& u);
  Table& tableOf(const TableGame& t);
  User* seatUser(Table& t, int seat);
  std::vector<User*> tableMembers(const Table& t);

  LobbyConfig config_;
  AccountStore& store_;
  LobbyPlace place_;
  std::unique_ptr<RoomCounts> ownCounts_;
  std::unique_ptr<NewAccounts> ownNewAccounts_;
  std::unique_ptr<PlayingRooms> ownPlaying_;
  PlayingRooms* playing_;
  RoomCounts* counts_;
  Rand48 random_{1};  // the automatic traces of every table
  // Sessions by id, looked up for every frame: a slot each, taken again once free. An id is its
  // slot and the slot's use, so that the id of a session gone finds nothing in its slot.
  static constexpr int kSlotBits = 20;
  static constexpr uint32_t kSlotUseMask = (1u << (31 - kSlotBits)) - 1;
  Session& addSession(Peer* peer);
  static uint32_t slotOf(int id);
  Session* sessionById(int id);
  void eraseSession(int id);
  std::vector<std::unique_ptr<Session>> sessionSlots_;
  std::vector<uint32_t> slotUses_;
  std::vector<uint32_t> freeSlots_;
  // Looked up for every receiver of a move: hashed.
  std::unordered_map<uint32_t, std::unique_ptr<User>> users_;  // logged in, people and computer players
  uint64_t usersChanged_ = 1;  // counts every user added to or taken from users_
  std::vector<std::unique_ptr<Room>> rooms_;  // by id - 1; null where another loop owns it
  uint64_t nextTicket_ = 1;
  void noteDeadline(double at) { newDeadline_ = std::min(newDeadline_, at); }
  double newDeadline_ = kNoDeadline;
  std::set<Table*> timed_;   // tables that have a deadline
  std::set<Room*> unsent_;   // rooms with broadcast entries waiting
  std::vector<Room*> dueRooms_;    // tick's lists, kept for their room
  std::vector<Table*> dueTables_;
  double now_ = 0;           // the time of the call being handled
  int eventDepth_ = 0;
  std::vector<int> dropped_;  // sessions whose connection went away during the event
  ServerMetrics ownMetrics_;
  ServerMetrics* metrics_ = &ownMetrics_;
  // Read by other threads for the server's counts.
  std::atomic<size_t> people_{0};
  std::atomic<size_t> botsIn_{0};
  std::atomic<size_t> running_{0};
  std::atomic<uint64_t> movesRelayed_{0};
  std::atomic<uint64_t> gamesFinished_{0};
};

}  // namespace srv
