// The embedded account store: one SQLite file, schema created and migrated here.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "server/account_store.h"
#include "server/log.h"

namespace srv {
namespace {

// Raise this together with a new step in migrate(). open() refuses a file with a higher number,
// and reachable() wants exactly this one.
constexpr int kSchemaVersion = 3;
// Marks the file as this server's (PRAGMA application_id), so another program's is told apart.
constexpr int64_t kApplicationId = 0x53544E48;  // "STNH"

// Statements prepared once and kept, for what runs at every game's end (parsing them again
// cost more than running them).
using PreparedStatements = std::unordered_map<const char*, sqlite3_stmt*>;

// A prepared statement, finalized when it goes; or one of the kept ones, reset when it goes
// (so that a read it began ends).
class Stmt {
 public:
  // A failed prepare leaves the statement null, which sqlite3_finalize accepts, so the destructor
  // needs no special case. Callers ask ok() before binding or stepping.
  Stmt(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
  // The map's key is the address of the SQL text, not its characters, so pass string literals
  // here, never text built at run time. Two live Stmt objects on the same literal would share one
  // statement and disturb each other's bindings and position.
  Stmt(sqlite3* db, const char* sql, PreparedStatements& kept) : kept_(true) {
    sqlite3_stmt*& slot = kept[sql];
    // Only an empty slot is prepared. One that fails is emptied again, so the next use tries
    // afresh.
    if (!slot && sqlite3_prepare_v2(db, sql, -1, &slot, nullptr) != SQLITE_OK) {
      sqlite3_finalize(slot);
      slot = nullptr;
    }
    s_ = slot;
    ok_ = s_ != nullptr;
  }
  ~Stmt() {
    if (!kept_) {
      sqlite3_finalize(s_);
    } else if (s_) {
      sqlite3_reset(s_);
      // sqlite3_reset keeps the bound values, so they are cleared separately and the next user
      // starts with every parameter NULL.
      sqlite3_clear_bindings(s_);
    }
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return ok_; }
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the string may be gone by
    // the time step() runs.
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bindBlob(int i, const std::string& v) {
    sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int step() { return sqlite3_step(s_); }
  int64_t col(int i) { return sqlite3_column_int64(s_, i); }
  // For text columns: NULL reads as empty, and the string ends at the first zero byte. Use blob()
  // for binary values.
  std::string text(int i) {
    const unsigned char* t = sqlite3_column_text(s_, i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  }
  // The length comes from SQLite, so zero bytes inside the value survive, as the random salt
  // needs.
  std::string blob(int i) {
    const void* b = sqlite3_column_blob(s_, i);
    return b ? std::string(static_cast<const char*>(b), sqlite3_column_bytes(s_, i)) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  bool ok_ = false;
  bool kept_ = false;
};

// Creates each folder above the file: for "/a/b/c.db" that is "/a", then "/a/b", and the last part
// is left to SQLite. Starting at 1 skips the leading slash, which would give an empty name. A
// folder that exists already is no failure, and errno still holds the reason when false is
// returned.
bool makeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Gives the 32 raw bytes, not hex text, which is why login keys are bound as blobs.
std::string sha256(const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

// One SQLite connection with its salt and its kept statements. open() must succeed before the
// other methods are used, because it creates the tables they name and loads the salt that account
// lookups need. Game results and load() go through the kept statements; the rarer queries prepare
// their own each time.
class SqliteStore final : public AccountStore {
 public:
  ~SqliteStore() override {
    // sqlite3_close refuses to close a connection that still has statements, so the kept ones go
    // first.
    for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  bool open(const std::string& path, std::string& error) {
    if (!makeParents(path)) {
      error = "cannot create the folder of " + path + ": " + std::strerror(errno);
      return false;
    }
    // SQLite usually hands out a connection even when opening fails. The message is read from it,
    // and the destructor closes it.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
      return false;
    }
    // Another process may hold the file's lock: calls wait up to 2000 ms for it before they fail
    // as busy.
    sqlite3_busy_timeout(db_, 2000);
    // A damaged or foreign file is refused here, with SQLite's reason, not at some later login.
    if (!checkFile(path, error)) return false;
    // Checked before anything is written, so a newer server's file keeps its schema. A version
    // that cannot be read is -1, passes here and is turned down by migrate().
    if (int version = userVersion(); version > kSchemaVersion) {
      error = "cannot use " + path + ": its schema is version " + std::to_string(version) +
              ", newer than this server's " + std::to_string(kSchemaVersion) + "; run a newer sternhalma-server";
      return false;
    }
    // With WAL, readers go on while another connection writes. With synchronous=NORMAL, a power
    // cut may lose the latest commits but does not damage the file.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !migrate()) {
      error = std::string("cannot set up ") + path + ": " + sqlite3_errmsg(db_);
      return false;
    }
    // Has to come after migrate(), whose first step creates the salt in a new file.
    Stmt s(db_, "SELECT value FROM meta WHERE key = 'salt'");
    if (!s.ok() || s.step() != SQLITE_ROW) {
      error = "no salt in " + path;
      return false;
    }
    salt_ = s.blob(0);
    return true;
  }

  using AccountStore::login;
  bool login(const std::string& loginName, const std::string& nickName, bool mayCreate, Account& out) override {
    // The prefixes keep people and computer players apart: the name "x" is looked up as "u:x" and
    // the bot key "x" as "b:x", so neither can reach the other's account.
    return findOrCreate("u:" + loginName, nickName, 0, mayCreate, out);
  }
  bool botAccount(const std::string& key, const std::string& nickName, Account& out) override {
    return findOrCreate("b:" + key, nickName, 1, true, out);
  }

  // False means a failed read as well as an id without a row. The column numbers below follow the
  // order of the SELECT, so change both together.
  bool load(uint32_t userId, Account& out) override {
    Stmt s(db_, "SELECT id, nick, score, wins, losses, draws, chips, breaks, games FROM accounts WHERE id = ?1",
           prepared_);
    if (!s.ok()) return false;
    s.bind(1, userId);
    if (s.step() != SQLITE_ROW) return false;
    out.userId = static_cast<uint32_t>(s.col(0));
    out.nickName = s.text(1);
    out.score = static_cast<int32_t>(s.col(2));
    out.wins = static_cast<int32_t>(s.col(3));
    out.losses = static_cast<int32_t>(s.col(4));
    out.draws = static_cast<int32_t>(s.col(5));
    out.chips = static_cast<int32_t>(s.col(6));
    out.breaks = static_cast<int32_t>(s.col(7));
    out.games = static_cast<int32_t>(s.col(8));
    return true;
  }

  using AccountStore::recordGame;
  bool recordGame(const std::vector<GameResult>& results, const KeptGame* kept) override {
    // IMMEDIATE takes the write lock now, so a wait for another writer happens here and not
    // halfway through the rows. If it fails, no transaction is open and there is nothing to roll
    // back.
    if (!run("BEGIN IMMEDIATE")) return false;
    // A COMMIT that fails can leave the transaction open, so it goes to rollBack() just as a
    // failed write does.
    if (writeGame(results, kept) && run("COMMIT")) return true;
    rollBack();
    return false;
  }

  // One transaction for all, each game inside a savepoint of its own, so that one that fails
  // leaves the others stored; a commit that fails stores them one by one.
  void recordGames(std::vector<GameWrite>& games) override {
    // A single game gains nothing from savepoints, and without a transaction there is nothing to
    // put them in, so the base class handles both cases.
    if (games.size() <= 1 || !run("BEGIN IMMEDIATE")) {
      AccountStore::recordGames(games);
      return;
    }
    for (GameWrite& g : games) {
      if (!run("SAVEPOINT game")) {
        g.stored = false;
        continue;
      }
      g.stored = writeGame(*g.results, g.kept);
      if (!g.stored) {
        logError("storing a game's results failed", {{"error", sqlite3_errmsg(db_)}});
        // ROLLBACK TO undoes the game's rows but leaves the savepoint open; the RELEASE below
        // closes it in either case. If the second of three games fails, the first and third still
        // wait for the COMMIT.
        run("ROLLBACK TO game");
      }
      run("RELEASE game");
    }
    if (run("COMMIT")) return;
    rollBack();
    // After the rollback none of the batch is in the file, so games already marked as stored are
    // written again too.
    AccountStore::recordGames(games);
  }

  bool recentGames(size_t limit, std::vector<GameListing>& out) override {
    out.clear();
    // Ids grow with each kept game, so descending ids put the newest first.
    Stmt s(db_, "SELECT id, played, players FROM games ORDER BY id DESC LIMIT ?1");
    if (!s.ok()) return false;
    s.bind(1, static_cast<int64_t>(limit));
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) out.push_back({s.col(0), s.text(1), s.text(2)});
    // The loop also ends on an error. Then the result is false, and out may hold the rows read
    // before it.
    return rc == SQLITE_DONE;
  }

  Lookup gameRecord(int64_t id, std::string& record) override {
    Stmt s(db_, "SELECT record FROM games WHERE id = ?1");
    if (!s.ok()) return Lookup::kFailed;
    s.bind(1, id);
    // No row means the id is unknown; any other code but a row is a failed read. Callers can tell
    // the two apart.
    const int rc = s.step();
    if (rc == SQLITE_DONE) return Lookup::kMissing;
    if (rc != SQLITE_ROW) return Lookup::kFailed;
    record = s.text(0);
    return Lookup::kFound;
  }

  // The first announcement inserts the server's row and later ones overwrite it, so an id has one
  // row at most and repeating the call is harmless.
  bool announceServer(const LiveServer& sv) override {
    Stmt s(db_,
           "INSERT INTO servers (id, address, port, users, heartbeat) VALUES (?1, ?2, ?3, ?4, ?5)"
           " ON CONFLICT(id) DO UPDATE SET address = ?2, port = ?3, users = ?4, heartbeat = ?5");
    if (!s.ok()) return false;
    s.bind(1, sv.id).bind(2, sv.address).bind(3, sv.port).bind(4, sv.users).bind(5, sv.heartbeat);
    return s.step() == SQLITE_DONE;
  }

  bool removeServer(uint16_t id) override {
    Stmt s(db_, "DELETE FROM servers WHERE id = ?1");
    if (!s.ok()) return false;
    s.bind(1, id);
    return s.step() == SQLITE_DONE;
  }

  bool liveServers(int64_t since, std::vector<LiveServer>& out) override {
    out.clear();
    // The bound is inclusive: a heartbeat equal to since still counts as live.
    Stmt s(db_, "SELECT id, address, port, users, heartbeat FROM servers WHERE heartbeat >= ?1 ORDER BY id");
    if (!s.ok()) return false;
    s.bind(1, since);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
      LiveServer sv;
      sv.id = static_cast<uint16_t>(s.col(0));
      sv.address = s.text(1);
      sv.port = static_cast<uint16_t>(s.col(2));
      sv.users = static_cast<uint32_t>(s.col(3));
      sv.heartbeat = s.col(4);
      out.push_back(std::move(sv));
    }
    return rc == SQLITE_DONE;
  }

  // Reads the file's schema version: a file that went away under a lock, or another program's, fails.
  bool reachable() override { return userVersion() == kSchemaVersion; }

  std::string lastError() override { return sqlite3_errmsg(db_); }

 private:
  // A game's rows, inside a transaction the caller holds.
  bool writeGame(const std::vector<GameResult>& results, const KeptGame* kept) {
    // Without a kept game only the accounts are updated.
    if (kept) {
      Stmt s(db_, "INSERT INTO games (played, players, record) VALUES (?1, ?2, ?3)", prepared_);
      if (!s.ok() || s.bind(1, kept->date).bind(2, kept->players).bind(3, kept->record).step() != SQLITE_DONE)
        return false;
    }
    // The sums are made in SQL, so no total is read first and two servers on one file cannot
    // overwrite each other's additions. The comparisons bind as 0 or 1: a change of 5 adds 5 to
    // score, 1 to wins, 0 to losses and draws, and 1 to games.
    for (const GameResult& r : results) {
      Stmt s(db_,
             "UPDATE accounts SET score = score + ?2, wins = wins + ?3, losses = losses + ?4,"
             " draws = draws + ?5, breaks = breaks + ?6, games = games + 1 WHERE id = ?1",
             prepared_);
      if (!s.ok()) return false;
      s.bind(1, r.userId).bind(2, r.change).bind(3, r.change > 0).bind(4, r.change < 0);
      s.bind(5, r.change == 0).bind(6, r.broke);
      if (s.step() != SQLITE_DONE) return false;
    }
    return true;
  }
  void rollBack() {
    // Read before the rollback, which leaves SQLite's message at "not an error".
    const std::string why = sqlite3_errmsg(db_);
    exec("ROLLBACK");
    logError("storing a game's results failed", {{"error", why}});
  }

  // Runs several statements separated by semicolons, as the first step of migrate() needs; run()
  // takes a single one.
  bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  // The same for a kept statement.
  bool run(const char* sql) {
    Stmt s(db_, sql, prepared_);
    return s.ok() && s.step() == SQLITE_DONE;
  }

  // What is wrong with the file, in words: SQLite's code says which kind of wrong.
  std::string failure(const std::string& path) {
    // The low byte is the primary result code, so extended codes match as well:
    // SQLITE_CORRUPT_VTAB is 267, and 267 & 0xFF is 11, SQLITE_CORRUPT.
    const int code = sqlite3_errcode(db_) & 0xFF;
    const std::string why = sqlite3_errmsg(db_);
    if (code == SQLITE_NOTADB) return path + " is not an account file of this server (" + why + ")";
    if (code == SQLITE_CORRUPT) return path + " is damaged (" + why + ")";
    return "cannot read " + path + ": " + why;
  }

  bool checkFile(const std::string& path, std::string& error) {
    {
      // The check gives one row, "ok", for a sound file, or else rows that describe problems, of
      // which the first is reported. The block finalizes the statement before the next queries
      // run.
      Stmt s(db_, "PRAGMA quick_check");
      if (!s.ok()) {
        error = failure(path);
        return false;
      }
      int rc = s.step();
      if (rc != SQLITE_ROW) {
        error = failure(path);
        return false;
      }
      if (std::string first = s.text(0); first != "ok") {
        error = path + " is damaged (SQLite's check: " + first + ")";
        return false;
      }
    }
    // A new file has application id 0, so 0 alone does not mark a file as foreign.
    Stmt id(db_, "PRAGMA application_id");
    const int64_t app = id.ok() && id.step() == SQLITE_ROW ? id.col(0) : 0;
    Stmt tables(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT IN ('meta', 'accounts', 'servers')");
    const int64_t others = tables.ok() && tables.step() == SQLITE_ROW ? tables.col(0) : 0;
    // Foreign means another program's id, or version 0 with tables not named above. A new file has
    // id 0, version 0 and no tables, and passes. The table count matters only at version 0, so the
    // games table of a current file does no harm.
    if ((app != 0 && app != kApplicationId) || (userVersion() == 0 && others > 0)) {
      error = path + " is another program's SQLite database, not an account file of this server; give --db another file";
      return false;
    }
    return true;
  }

  // Returns -1 when the version cannot be read, to keep that apart from the 0 of a new file.
  int userVersion() {
    Stmt s(db_, "PRAGMA user_version");
    return s.ok() && s.step() == SQLITE_ROW ? static_cast<int>(s.col(0)) : -1;
  }

  // Each step takes the file from one version to the next inside one transaction.
  // The version is read inside the write transaction: another process may be migrating the same file.
  bool migrate() {
    int version = userVersion();
    if (version < 0 || version > kSchemaVersion) return false;
    // A file that is up to date needs no write lock, so an ordinary start does not wait for other
    // servers here.
    if (version == kSchemaVersion) return true;
    if (!exec("BEGIN IMMEDIATE")) return false;
    version = userVersion();
    bool ok = version >= 0 && version <= kSchemaVersion;
    // The steps are separate ifs, so they add up: a file at version 0 runs all three, one at
    // version 1 the last two.
    if (ok && version < 1) {
      ok = exec(
               "CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);"
               "CREATE TABLE accounts ("
               " id INTEGER PRIMARY KEY,"
               " login_key BLOB NOT NULL UNIQUE,"
               " is_bot INTEGER NOT NULL DEFAULT 0,"
               " nick TEXT NOT NULL DEFAULT '',"
               " score INTEGER NOT NULL DEFAULT 0,"
               " wins INTEGER NOT NULL DEFAULT 0,"
               " losses INTEGER NOT NULL DEFAULT 0,"
               " draws INTEGER NOT NULL DEFAULT 0,"
               " chips INTEGER NOT NULL DEFAULT 0,"
               " breaks INTEGER NOT NULL DEFAULT 0,"
               " games INTEGER NOT NULL DEFAULT 0,"
               " created INTEGER NOT NULL DEFAULT (strftime('%s','now')))") &&
           insertSalt();
    }
    if (ok && version < 2) {
      ok = exec(
          "CREATE TABLE servers ("
          " id INTEGER PRIMARY KEY,"
          " address TEXT NOT NULL,"
          " port INTEGER NOT NULL,"
          " users INTEGER NOT NULL DEFAULT 0,"
          " heartbeat INTEGER NOT NULL)");
    }
    if (ok && version < 3) {
      // The kept games; the id is the one /games/ID names, never reused.
      ok = exec(
          "CREATE TABLE games ("
          " id INTEGER PRIMARY KEY AUTOINCREMENT,"
          " played TEXT NOT NULL,"
          " players TEXT NOT NULL,"
          " record TEXT NOT NULL,"
          " stored INTEGER NOT NULL DEFAULT (strftime('%s','now')))");
    }
    ok = ok && exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str()) &&
         exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    if (!ok) {
      exec("ROLLBACK");
      return false;
    }
    return exec("COMMIT");
  }

  // Runs once per file, in the transaction that creates the meta table. The salt must stay as it
  // is from then on: with another one, no stored login_key would match and every player would look
  // new.
  bool insertSalt() {
    unsigned char salt[32];
    if (RAND_bytes(salt, sizeof salt) != 1) return false;
    Stmt s(db_, "INSERT INTO meta (key, value) VALUES ('salt', ?1)");
    if (!s.ok()) return false;
    s.bindBlob(1, std::string(reinterpret_cast<char*>(salt), sizeof salt));
    return s.step() == SQLITE_DONE;
  }

  // Looks an account up by the hash of salt and credential; the credential itself is not stored. A
  // known account takes the new nickname, an unknown one is inserted if mayCreate allows it. The
  // return value tells whether the store worked, not whether an account was found.
  bool findOrCreate(const std::string& credential, const std::string& nickName, int isBot, bool mayCreate,
                    Account& out) {
    const std::string key = sha256(salt_ + credential);
    {
      Stmt s(db_, "SELECT id FROM accounts WHERE login_key = ?1");
      if (!s.ok()) return false;
      s.bindBlob(1, key);
      if (s.step() == SQLITE_ROW) {
        uint32_t id = static_cast<uint32_t>(s.col(0));
        Stmt u(db_, "UPDATE accounts SET nick = ?2 WHERE id = ?1");
        if (!u.ok()) return false;
        u.bind(1, id).bind(2, nickName);
        if (u.step() != SQLITE_DONE) return false;
        return load(id, out);
      }
    }
    if (!mayCreate) {
      // Unknown and not to be created: the answer is true with a blank account, which the caller
      // must tell apart from a found one.
      out = Account{};
      return true;
    }
    // Another game server on the same file may make this account at the same moment.
    Stmt s(db_,
           "INSERT INTO accounts (id, login_key, is_bot, nick)"
           " SELECT COALESCE(MAX(id) + 1, ?4), ?1, ?2, ?3 FROM accounts WHERE true"
           " ON CONFLICT(login_key) DO UPDATE SET nick = excluded.nick");
    if (!s.ok()) return false;
    // The new id is one above the highest, bots included: after 1041 comes 1042. In an empty table
    // MAX gives NULL and kFirstUserId is used. The WHERE true is there for SQLite's parser, which
    // would otherwise read ON CONFLICT as part of a join.
    s.bindBlob(1, key).bind(2, isBot).bind(3, nickName).bind(4, kFirstUserId);
    if (s.step() != SQLITE_DONE) return false;
    // Read back by key, because after a conflict the row keeps the id the other server gave it,
    // not the one computed here.
    Stmt id(db_, "SELECT id FROM accounts WHERE login_key = ?1");
    if (!id.ok()) return false;
    id.bindBlob(1, key);
    if (id.step() != SQLITE_ROW) return false;
    if (!load(static_cast<uint32_t>(id.col(0)), out)) return false;
    out.created = true;
    return true;
  }

  sqlite3* db_ = nullptr;
  // Raw bytes put in front of each credential before hashing; set by open() and unchanged after
  // that.
  std::string salt_;
  PreparedStatements prepared_;  // finalized before the database closes
};

}  // namespace

// On failure the half-opened store is destroyed on return, which closes its connection, and error
// says why.
std::unique_ptr<AccountStore> openSqliteStore(const std::string& path, std::string& error) {
  auto store = std::make_unique<SqliteStore>();
  if (!store->open(path, error)) return nullptr;
  return store;
}

}  // namespace srv
