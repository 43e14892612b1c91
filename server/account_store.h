#pragma once
// The accounts behind the game server, behind one small interface so that a shared
// database server can take the embedded store's place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace srv {

inline constexpr uint32_t kFirstUserId = 10000000;

struct Account {
  uint32_t userId = 0;
  std::string nickName;
  int32_t score = 0;
  int32_t wins = 0;
  int32_t losses = 0;
  int32_t draws = 0;
  int32_t chips = 0;
  int32_t breaks = 0;  // games left before their end
  int32_t games = 0;
  bool created = false;  // made by the login that returned it
};

// One player's result of a finished game: the score change (wins, losses and draws
// follow its sign, as the client counts them) and whether the player left early.
struct GameResult {
  uint32_t userId = 0;
  int32_t change = 0;
  bool broke = false;
};

// What one game's result does to an account, as the stores count it.
inline void applyResult(Account& a, const GameResult& r) {
  a.score += r.change;
  a.wins += r.change > 0;
  a.losses += r.change < 0;
  a.draws += r.change == 0;
  a.breaks += r.broke;
  ++a.games;
}

// What the store keeps of a counted game besides its results: the game's record (the text
// of board/game_record.h, its seats named by nick or kind, never by login name) and what the
// list of recent games shows of it.
struct KeptGame {
  std::string date;     // the record's
  std::string players;  // "NICK CHANGE" a player in the result's order, a tab between two
  std::string record;
};

// One kept game in the list of recent games.
struct GameListing {
  int64_t id = 0;
  std::string date;
  std::string players;
};

enum class Lookup { kFound, kMissing, kFailed };

// A game server as the gate lists it; the heartbeat is wall-clock seconds.
struct LiveServer {
  uint16_t id = 0;
  std::string address;  // IPv4; "0.0.0.0": the address the client reached the gate by
  uint16_t port = 0;
  uint32_t users = 0;
  int64_t heartbeat = 0;
};

// The store also holds the game servers that share it, so that one gate can list them all.
// A store is not thread-safe: one thread at a time calls it (each holds one connection or file).
class AccountStore {
 public:
  virtual ~AccountStore() = default;
  // The account of a login name, created on its first login; the nick name is
  // updated every time. The login name itself is never kept in the clear. Without
  // `mayCreate` a login name that has no account yet gets none: true, with out.userId 0.
  virtual bool login(const std::string& loginName, const std::string& nickName, bool mayCreate, Account& out) = 0;
  bool login(const std::string& loginName, const std::string& nickName, Account& out) {
    return login(loginName, nickName, true, out);
  }
  // A computer player's account, keyed apart from every login name.
  virtual bool botAccount(const std::string& key, const std::string& nickName, Account& out) = 0;
  virtual bool load(uint32_t userId, Account& out) = 0;
  // All results of one game, and its record when `kept` is given, in one transaction: all
  // stored or none. A store may write them in the background; true means they will be stored
  // (load then counts them already).
  virtual bool recordGame(const std::vector<GameResult>& results, const KeptGame* kept) = 0;
  bool recordGame(const std::vector<GameResult>& results) { return recordGame(results, nullptr); }
  // Several games at once, each stored whole or not at all as recordGame does; each game's
  // `stored` tells. A store may put them in one transaction (a commit a game was most of a
  // game's cost); by default they go one by one.
  struct GameWrite {
    const std::vector<GameResult>* results = nullptr;
    const KeptGame* kept = nullptr;
    bool stored = false;
  };
  virtual void recordGames(std::vector<GameWrite>& games) {
    for (GameWrite& g : games) g.stored = recordGame(*g.results, g.kept);
  }
  // The last `limit` kept games, newest first.
  virtual bool recentGames(size_t limit, std::vector<GameListing>& out) = 0;
  // The record of kept game `id`.
  virtual Lookup gameRecord(int64_t id, std::string& record) = 0;

  // Enters or refreshes a game server's row (keyed by its id).
  virtual bool announceServer(const LiveServer& server) = 0;
  virtual bool removeServer(uint16_t id) = 0;
  // The servers whose heartbeat is at `since` or later, by id. A store on a database server
  // compares by the database's clock (`since` taken as an age before this machine's time),
  // so the machines' clocks need not agree.
  virtual bool liveServers(int64_t since, std::vector<LiveServer>& out) = 0;

  // One login per account across the game servers sharing the store: this server now holds
  // the account's connection; the one that held it before hears so in its poll().
  virtual bool claimLogin(uint32_t userId) {
    (void)userId;
    return true;
  }
  virtual void releaseLogin(uint32_t userId) { (void)userId; }
  // The store's own work, called often from the server's loop: reconnecting, writing results
  // held while the database was out of reach, reading logins made on other servers. The
  // accounts whose connection another server took over are appended to `loggedInElsewhere`.
  virtual void poll(std::vector<uint32_t>& loggedInElsewhere) { (void)loggedInElsewhere; }
  // False while the store cannot be reached: logins are then refused as "server busy".
  virtual bool reachable() { return true; }
  // The database's own words for the last failure, for the log; empty when it has none.
  virtual std::string lastError() { return {}; }
};

// Opens (creating or migrating) the SQLite file; null with a message on failure.
std::unique_ptr<AccountStore> openSqliteStore(const std::string& path, std::string& error);

// A postgresql:// (or postgres://) URI as libpq reads it, or else the path of a SQLite file.
bool isPostgresUri(const std::string& db);
// What a connection to the store is for: the server's own work, or only reading kept games
// (a connection that hears no logins of other servers, so nothing piles up unread).
enum class StoreUse { kServer, kReader };

// Connects to PostgreSQL (creating or upgrading the schema) as the game server `serverId`;
// null with a message on failure. The password comes from PGPASSFILE, ~/.pgpass or the
// environment, never from the URI.
std::unique_ptr<AccountStore> openPostgresStore(const std::string& uri, uint16_t serverId, std::string& error,
                                                StoreUse use = StoreUse::kServer);
// Either of the two by the form of `db`.
std::unique_ptr<AccountStore> openStore(const std::string& db, uint16_t serverId, std::string& error,
                                        StoreUse use = StoreUse::kServer);
// Checks a URI for --db without showing it: false with a message that never holds its text.
bool checkPostgresUri(const std::string& uri, std::string& error);
// The URI without what may be secret (user, host, port and database only), for messages.
std::string shownPostgresUri(const std::string& uri);

}  // namespace srv
