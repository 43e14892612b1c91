// The shared account store on a PostgreSQL server, for game servers on several machines.
// Every request is a prepared statement on one connection. Finished games' results are queued
// and written in the background, in order and in batches, without the loop waiting for the
// database's disk; when the connection is lost the store reconnects with back-off, keeps the
// queue meanwhile and writes each game exactly once (its key is stored with its results).
#include <libpq-fe.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "server/account_store.h"
#include "server/log.h"

namespace srv {
namespace {

constexpr int kPgSchemaVersion = 2;
// Arbitrary: the advisory lock that lets one game server at a time create or upgrade the schema.
constexpr long long kMigrationLock = 0x5374'6572'6e68LL;
constexpr const char* kLoginChannel = "sternhalma_logins";
// Results of finished games kept while the database is out of reach; past this a game ends
// as not counted, so a long outage cannot eat the server's memory.
constexpr size_t kMaxHeldGames = 20000;
// And of their records, this many bytes; past it a game is held (and counted) without its record.
constexpr size_t kMaxHeldRecordBytes = 64 << 20;
constexpr double kFirstRetrySeconds = 0.25;
constexpr double kMaxRetrySeconds = 8;
constexpr double kConnectSeconds = 10;  // a reconnect that takes longer is given up and tried again
constexpr size_t kBatchGames = 200;      // games written in one statement
constexpr int kMaxRefusals = 3;          // a batch the database refuses this often is dropped
constexpr double kExitWaitSeconds = 10;  // for the database, to write the queue at exit

double clockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string sha256(const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

// libpq's messages end with a newline; one line in the log.
std::string oneLine(const char* message) {
  std::string s;
  for (const char* p = message ? message : ""; *p; ++p) {
    const bool space = *p == '\n' || *p == '\t' || *p == ' ';
    if (!space) {
      s += *p;
    } else if (!s.empty() && s.back() != ' ') {
      s += ' ';
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The server's notices (an object that exists already, and the like) are no news.
void quietNotice(void*, const char* message) { logDebug("database: " + oneLine(message)); }

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct ConninfoDeleter {
  void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};

// One statement parameter: text, or binary bytes (the login digest).
struct Param {
  std::string value;
  bool binary = false;
  Param(std::string v) : value(std::move(v)) {}
  Param(const char* v) : value(v) {}
  Param(int64_t v) : value(std::to_string(v)) {}
  static Param bytes(std::string v) {
    Param p(std::move(v));
    p.binary = true;
    return p;
  }
};

// One element of a text array literal, quoted: any text goes in as it stands.
void appendElement(std::string& array, const std::string& text) {
  array += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') array += '\\';
    array += c;
  }
  array += "\",";
}

int64_t number(const PGresult* r, int row, int col) {
  return std::strtoll(PQgetvalue(r, row, col), nullptr, 10);
}

struct Statement {
  const char* name;
  const char* sql;
};

constexpr const char* kAccountColumns = "id, nick, score, wins, losses, draws, chips, breaks, games";

const Statement kStatements[] = {
    {"find", "UPDATE accounts SET nick = $2 WHERE login_key = $1"
             " RETURNING id, nick, score, wins, losses, draws, chips, breaks, games"},
    // Another game server may make the same account at the same moment.
    {"create", "INSERT INTO accounts (login_key, is_bot, nick) VALUES ($1, $2, $3)"
               " ON CONFLICT (login_key) DO UPDATE SET nick = excluded.nick"
               " RETURNING id, nick, score, wins, losses, draws, chips, breaks, games"},
    {"load", "SELECT id, nick, score, wins, losses, draws, chips, breaks, games FROM accounts WHERE id = $1"},
    // One statement is one transaction: a batch of games' keys and all their results, or
    // nothing. A key already there is a game written before (its reply lost with the
    // connection): its results are not counted again. Unlike the rest, results are on disk
    // when the reply comes (and with them everything written before, such as new accounts).
    {"record", "WITH g AS (INSERT INTO stored_games (key, server_id)"
               " SELECT k, $2 FROM unnest($1::text[]) AS k"
               " WHERE set_config('synchronous_commit', 'on', true) IS NOT NULL"
               " ON CONFLICT DO NOTHING RETURNING key),"
               // The records of the batch's games that are new, in the batch's order.
               " k AS (INSERT INTO games (server_id, played, players, record)"
               " SELECT $2::integer, x.played, x.players, x.record"
               " FROM unnest($7::text[], $8::text[], $9::text[], $10::text[]) WITH ORDINALITY"
               " AS x(key, played, players, record, n) JOIN g ON g.key = x.key ORDER BY x.n),"
               " s AS (SELECT r.id, sum(r.change) AS score, count(*) FILTER (WHERE r.change > 0) AS wins,"
               " count(*) FILTER (WHERE r.change < 0) AS losses, count(*) FILTER (WHERE r.change = 0) AS draws,"
               " count(*) FILTER (WHERE r.broke) AS breaks, count(*) AS games"
               " FROM unnest($3::text[], $4::bigint[], $5::integer[], $6::boolean[]) AS r(key, id, change, broke)"
               " JOIN g ON g.key = r.key GROUP BY r.id)"
               " UPDATE accounts a SET score = a.score + s.score, wins = a.wins + s.wins,"
               " losses = a.losses + s.losses, draws = a.draws + s.draws, breaks = a.breaks + s.breaks,"
               " games = a.games + s.games FROM s WHERE a.id = s.id"},
    {"recent", "SELECT id, played, players FROM games ORDER BY id DESC LIMIT $1"},
    {"kept", "SELECT record FROM games WHERE id = $1"},
    {"announce", "INSERT INTO servers (id, address, port, users, heartbeat) VALUES ($1, $2, $3, $4, now())"
                 " ON CONFLICT (id) DO UPDATE SET address = excluded.address, port = excluded.port,"
                 " users = excluded.users, heartbeat = excluded.heartbeat"},
    {"remove", "DELETE FROM servers WHERE id = $1"},
    {"live", "SELECT id, address, port, users, extract(epoch FROM heartbeat)::bigint FROM servers"
             " WHERE heartbeat >= now() - make_interval(secs => $1) ORDER BY id"},
    {"claim", "WITH c AS (INSERT INTO sessions (user_id, server_id, claim) VALUES ($1, $2, nextval('login_claims'))"
              " ON CONFLICT (user_id) DO UPDATE SET server_id = excluded.server_id, claim = excluded.claim,"
              " since = now() RETURNING user_id, server_id, claim)"
              " SELECT claim, pg_notify('sternhalma_logins', user_id || ' ' || server_id || ' ' || claim) FROM c"},
    {"release", "DELETE FROM sessions WHERE user_id = $1 AND server_id = $2 AND claim = $3"},
    {"holders", "SELECT user_id, server_id, claim FROM sessions WHERE user_id = ANY($1::bigint[])"},
};

// The schema, one step a version; each runs in the migration's transaction.
const char* const kMigrations[] = {
    // 1
    "CREATE TABLE meta (key text PRIMARY KEY, value bytea NOT NULL);"
    "CREATE SEQUENCE account_ids START 10000000 MINVALUE 10000000;"
    "CREATE TABLE accounts ("
    " id bigint PRIMARY KEY DEFAULT nextval('account_ids'),"
    " login_key bytea NOT NULL UNIQUE,"
    " is_bot boolean NOT NULL DEFAULT false,"
    " nick text NOT NULL DEFAULT '',"
    " score integer NOT NULL DEFAULT 0,"
    " wins integer NOT NULL DEFAULT 0,"
    " losses integer NOT NULL DEFAULT 0,"
    " draws integer NOT NULL DEFAULT 0,"
    " chips integer NOT NULL DEFAULT 0,"
    " breaks integer NOT NULL DEFAULT 0,"
    " games integer NOT NULL DEFAULT 0,"
    " created timestamptz NOT NULL DEFAULT now());"
    "ALTER SEQUENCE account_ids OWNED BY accounts.id;"
    "CREATE TABLE servers ("
    " id integer PRIMARY KEY,"
    " address text NOT NULL,"
    " port integer NOT NULL,"
    " users integer NOT NULL DEFAULT 0,"
    " heartbeat timestamptz NOT NULL);"
    "CREATE SEQUENCE login_claims;"
    "CREATE TABLE sessions ("
    " user_id bigint PRIMARY KEY,"
    " server_id integer NOT NULL,"
    " claim bigint NOT NULL,"
    " since timestamptz NOT NULL DEFAULT now());"
    "CREATE TABLE stored_games ("
    " key text PRIMARY KEY,"
    " server_id integer NOT NULL,"
    " stored timestamptz NOT NULL DEFAULT now());",
    // 2: the kept games; the id is the one /games/ID names.
    "CREATE TABLE games ("
    " id bigserial PRIMARY KEY,"
    " server_id integer NOT NULL,"
    " played text NOT NULL,"
    " players text NOT NULL,"
    " record text NOT NULL,"
    " stored timestamptz NOT NULL DEFAULT now());",
};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kPgSchemaVersion);

bool readAccount(const PGresult* r, Account& out) {
  if (PQntuples(r) != 1) return false;
  out.userId = static_cast<uint32_t>(number(r, 0, 0));
  out.nickName = PQgetvalue(r, 0, 1);
  int32_t* fields[] = {&out.score, &out.wins, &out.losses, &out.draws, &out.chips, &out.breaks, &out.games};
  for (int i = 0; i < 7; ++i) *fields[i] = static_cast<int32_t>(number(r, 0, i + 2));
  return true;
}

class PgStore final : public AccountStore {
 public:
  PgStore(std::string uri, uint16_t serverId, StoreUse use)
      : uri_(std::move(uri)), serverId_(serverId), listens_(use == StoreUse::kServer) {}
  ~PgStore() override {
    writeBeforeExit();
    if (connecting_) PQfinish(connecting_);
    if (conn_) PQfinish(conn_);
  }

  bool open(std::string& error) {
    conn_ = connectStart();
    if (conn_ && PQstatus(conn_) != CONNECTION_BAD) {
      // At start the wait is plain: nothing is being served yet.
      PostgresPollingStatusType st = PGRES_POLLING_WRITING;
      const double end = clockSeconds() + kConnectSeconds;
      while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
        if (clockSeconds() > end) {
          error = "cannot reach the database " + shownPostgresUri(uri_) + ": no answer in " +
                  std::to_string(static_cast<int>(kConnectSeconds)) + " s";
          return false;
        }
        pollfd p{PQsocket(conn_), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        ::poll(&p, 1, 1000);
        st = PQconnectPoll(conn_);
      }
    }
    if (conn_) PQsetNoticeProcessor(conn_, quietNotice, nullptr);
    const std::string where = shownPostgresUri(uri_);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      error = "cannot reach the database " + where + ": " + (conn_ ? oneLine(PQerrorMessage(conn_)) : "out of memory");
      return false;
    }
    std::string why;
    if (!migrate(why) || !readSalt(why) || !prepare(why)) {
      error = "cannot set up the database " + where + ": " + why;
      return false;
    }
    up_ = true;
    return true;
  }

  using AccountStore::login;
  bool login(const std::string& loginName, const std::string& nickName, bool mayCreate, Account& out) override {
    return findOrCreate("u:" + loginName, nickName, false, mayCreate, out);
  }
  bool botAccount(const std::string& key, const std::string& nickName, Account& out) override {
    return findOrCreate("b:" + key, nickName, true, true, out);
  }

  bool load(uint32_t userId, Account& out) override {
    Result r = run("load", {int64_t{userId}});
    return r && readAccount(r.get(), out) && addQueued(out);
  }

  // Queued and written in the background: true once the game is sure to be written.
  using AccountStore::recordGame;
  bool recordGame(const std::vector<GameResult>& results, const KeptGame* kept) override {
    if (held_.size() >= kMaxHeldGames) {
      logError("the database is out of reach and " + std::to_string(held_.size()) +
               " games' results are held already: this game is not counted");
      return false;
    }
    std::string key = newGameKey();
    if (key.empty()) return false;
    HeldGame game{std::move(key), results, std::nullopt};
    if (kept && heldRecordBytes_ + kept->record.size() > kMaxHeldRecordBytes) {
      logError("the database is out of reach and the held games' records fill " +
               std::to_string(heldRecordBytes_ >> 20) + " MB: this game is counted without its record");
    } else if (kept) {
      game.kept = *kept;
      heldRecordBytes_ += kept->record.size();
    }
    held_.push_back(std::move(game));
    if (!up_) {
      logWarn("the database is out of reach: holding a game's results (" + std::to_string(held_.size()) + " held)");
    } else if (inFlight_ == 0) {
      sendBatch();
    }
    return true;
  }

  // What this server has queued is written first, so that it reads its own games.
  bool recentGames(size_t limit, std::vector<GameListing>& out) override {
    out.clear();
    if (!writeHeld()) return false;
    Result r = run("recent", {static_cast<int64_t>(limit)});
    if (!r) return false;
    for (int i = 0; i < PQntuples(r.get()); ++i)
      out.push_back({number(r.get(), i, 0), PQgetvalue(r.get(), i, 1), PQgetvalue(r.get(), i, 2)});
    return true;
  }

  Lookup gameRecord(int64_t id, std::string& record) override {
    if (!writeHeld()) return Lookup::kFailed;
    Result r = run("kept", {id});
    if (!r) return Lookup::kFailed;
    if (PQntuples(r.get()) != 1) return Lookup::kMissing;
    record.assign(PQgetvalue(r.get(), 0, 0), static_cast<size_t>(PQgetlength(r.get(), 0, 0)));
    return Lookup::kFound;
  }

  bool announceServer(const LiveServer& sv) override {
    return run("announce", {int64_t{sv.id}, sv.address, int64_t{sv.port}, int64_t{sv.users}}) != nullptr;
  }

  bool removeServer(uint16_t id) override { return run("remove", {int64_t{id}}) != nullptr; }

  bool liveServers(int64_t since, std::vector<LiveServer>& out) override {
    out.clear();
    // Only the age is taken from this machine's clock; the rows hold the database's.
    int64_t age = static_cast<int64_t>(std::time(nullptr)) - since;
    Result r = run("live", {age});
    if (!r) return false;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      LiveServer sv;
      sv.id = static_cast<uint16_t>(number(r.get(), i, 0));
      sv.address = PQgetvalue(r.get(), i, 1);
      sv.port = static_cast<uint16_t>(number(r.get(), i, 2));
      sv.users = static_cast<uint32_t>(number(r.get(), i, 3));
      sv.heartbeat = number(r.get(), i, 4);
      out.push_back(std::move(sv));
    }
    return true;
  }

  bool claimLogin(uint32_t userId) override {
    Result r = run("claim", {int64_t{userId}, int64_t{serverId_}});
    if (!r || PQntuples(r.get()) != 1) return false;
    claims_[userId] = number(r.get(), 0, 0);
    return true;
  }

  void releaseLogin(uint32_t userId) override {
    auto it = claims_.find(userId);
    if (it == claims_.end()) return;
    int64_t claim = it->second;
    claims_.erase(it);
    run("release", {int64_t{userId}, int64_t{serverId_}, claim});
  }

  void poll(std::vector<uint32_t>& loggedInElsewhere) override {
    if (!up_) reconnect();
    if (up_ && PQconsumeInput(conn_) != 1) connectionTrouble();
    if (up_ && inFlight_ > 0 && !PQisBusy(conn_)) batchDone();
    if (up_) readNotifications();
    if (up_ && inFlight_ == 0 && !held_.empty()) sendBatch();
    for (const Notice& n : notices_) {
      auto it = claims_.find(n.userId);
      // A claim older than ours is a login we already took over from.
      if (n.serverId == serverId_ || it == claims_.end() || n.claim <= it->second) continue;
      claims_.erase(it);
      loggedInElsewhere.push_back(n.userId);
    }
    notices_.clear();
  }

  bool reachable() override { return up_; }

 private:
  struct HeldGame {
    std::string key;
    std::vector<GameResult> results;
    std::optional<KeptGame> kept;
  };
  struct Notice {
    uint32_t userId;
    uint16_t serverId;
    int64_t claim;
  };

  PGconn* connectStart() {
    // Ours come first so that what the URI says wins; a lost link is noticed within seconds
    // instead of the system's TCP time-outs, and a stuck statement does not hold the loop.
    // Logins, heartbeats and sessions do not wait for the disk (a crash of the database loses
    // at most their last fraction of a second, which the next ones write again); results do.
    const char* keys[] = {"connect_timeout", "tcp_user_timeout", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "application_name", "options", "dbname", nullptr};
    const char* values[] = {"5", "5000", "5", "2", "2", "sternhalma-server",
                            "-c statement_timeout=5000 -c synchronous_commit=off", uri_.c_str(), nullptr};
    return PQconnectStartParams(keys, values, 1);
  }

  // One statement; null on failure (the connection then checked, and lost if it is gone).
  Result run(const char* name, const std::vector<Param>& params) {
    if (up_ && inFlight_ > 0) batchDone();  // the connection answers one statement at a time
    if (!up_) return nullptr;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
      values.push_back(p.value.c_str());
      lengths.push_back(static_cast<int>(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    Result r(PQexecPrepared(conn_, name, static_cast<int>(params.size()), values.data(), lengths.data(),
                            formats.data(), 0));
    ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
      readNotifications();
      return r;
    }
    if (PQstatus(conn_) == CONNECTION_BAD) {
      connectionTrouble();
    } else {
      logError(std::string("a database statement (") + name + ") failed: " +
               oneLine(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_)));
    }
    return nullptr;
  }

  bool exec(const char* sql, std::string& why) {
    Result r(PQexec(conn_, sql));
    ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return true;
    why = oneLine(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_));
    return false;
  }

  // Creates or upgrades the schema; several game servers starting at once take turns.
  bool migrate(std::string& why) {
    if (!exec("BEGIN", why)) return false;
    bool ok = exec(("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")").c_str(), why) &&
              exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)", why);
    int version = 0;
    if (ok) {
      Result r(PQexec(conn_, "SELECT max(version) FROM schema_version"));
      ok = r && PQresultStatus(r.get()) == PGRES_TUPLES_OK;
      if (!ok) why = oneLine(PQerrorMessage(conn_));
      if (ok && !PQgetisnull(r.get(), 0, 0)) version = static_cast<int>(number(r.get(), 0, 0));
    }
    if (ok && version > kPgSchemaVersion) {
      why = "its schema is version " + std::to_string(version) + ", newer than this server's " +
            std::to_string(kPgSchemaVersion) + "; run a newer sternhalma-server";
      ok = false;
    }
    for (int v = version; ok && v < kPgSchemaVersion; ++v) ok = exec(kMigrations[v], why);
    if (ok && version == 0) ok = insertSalt(why);
    if (ok && version < kPgSchemaVersion) {
      ok = exec("DELETE FROM schema_version", why) &&
           exec(("INSERT INTO schema_version VALUES (" + std::to_string(kPgSchemaVersion) + ")").c_str(), why);
    }
    std::string ignored;
    if (!ok) {
      exec("ROLLBACK", ignored);
      return false;
    }
    return exec("COMMIT", why);
  }

  bool insertSalt(std::string& why) {
    unsigned char salt[32];
    if (RAND_bytes(salt, sizeof salt) != 1) {
      why = "no random bytes for the salt";
      return false;
    }
    const char* values[] = {reinterpret_cast<const char*>(salt)};
    int lengths[] = {static_cast<int>(sizeof salt)};
    int formats[] = {1};
    Result r(PQexecParams(conn_, "INSERT INTO meta (key, value) VALUES ('salt', $1)", 1, nullptr, values, lengths,
                          formats, 0));
    if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) return true;
    why = oneLine(PQerrorMessage(conn_));
    return false;
  }

  bool readSalt(std::string& why) {
    Result r(PQexecParams(conn_, "SELECT value FROM meta WHERE key = 'salt'", 0, nullptr, nullptr, nullptr, nullptr,
                          1));
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) {
      why = "no salt in the meta table";
      return false;
    }
    salt_.assign(PQgetvalue(r.get(), 0, 0), static_cast<size_t>(PQgetlength(r.get(), 0, 0)));
    return true;
  }

  // The statements and the login channel, on each new connection.
  bool prepare(std::string& why) {
    for (const Statement& s : kStatements) {
      Result r(PQprepare(conn_, s.name, s.sql, 0, nullptr));
      if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        why = std::string("preparing ") + s.name + ": " + oneLine(PQerrorMessage(conn_));
        return false;
      }
    }
    return !listens_ || exec((std::string("LISTEN ") + kLoginChannel).c_str(), why);
  }

  void connectionTrouble() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    logError("lost the database " + shownPostgresUri(uri_) + ": " + oneLine(PQerrorMessage(conn_)) +
             "; new logins are refused until it is back");
    PQfinish(conn_);
    conn_ = nullptr;
    up_ = false;
    inFlight_ = 0;  // sent but not known to be written: sent again, and counted once
    wasLost_ = true;
    lostAt_ = clockSeconds();
    retryDelay_ = kFirstRetrySeconds;
    retryAt_ = lostAt_ + retryDelay_;
  }

  // One step of getting the connection back, never waiting: called from poll().
  void reconnect() {
    double now = clockSeconds();
    if (!connecting_) {
      if (now < retryAt_) return;
      connecting_ = connectStart();
      connectingSince_ = now;
      pollingFor_ = PGRES_POLLING_WRITING;
      if (!connecting_ || PQstatus(connecting_) == CONNECTION_BAD) return retryLater();
    }
    if (pollingFor_ == PGRES_POLLING_READING || pollingFor_ == PGRES_POLLING_WRITING) {
      pollfd p{PQsocket(connecting_), static_cast<short>(pollingFor_ == PGRES_POLLING_READING ? POLLIN : POLLOUT),
               0};
      if (::poll(&p, 1, 0) <= 0) {
        if (now - connectingSince_ > kConnectSeconds) retryLater();
        return;
      }
    }
    pollingFor_ = PQconnectPoll(connecting_);
    if (pollingFor_ == PGRES_POLLING_FAILED) return retryLater();
    if (pollingFor_ != PGRES_POLLING_OK) return;
    conn_ = connecting_;
    connecting_ = nullptr;
    PQsetNoticeProcessor(conn_, quietNotice, nullptr);
    std::string why;
    if (!prepare(why)) {
      logWarn("the database answers again but cannot be used yet: " + why);
      PQfinish(conn_);
      conn_ = nullptr;
      return retryLater();
    }
    up_ = true;
    logInfo("the database " + shownPostgresUri(uri_) + " is back after " +
            std::to_string(static_cast<int>(now - lostAt_ + 0.5)) + " s; " + std::to_string(held_.size()) +
            " held games' results to write");
    recheckClaims();
  }

  void retryLater() {
    if (connecting_) {
      logDebug("the database is still out of reach: " + oneLine(PQerrorMessage(connecting_)));
      PQfinish(connecting_);
      connecting_ = nullptr;
    }
    retryDelay_ = std::min(retryDelay_ * 2, kMaxRetrySeconds);
    retryAt_ = clockSeconds() + retryDelay_;
  }

  // Notices sent while the connection was down are gone: ask who holds our accounts now.
  void recheckClaims() {
    if (claims_.empty()) return;
    std::string ids = "{";
    for (const auto& [id, claim] : claims_) ids += std::to_string(id) + ",";
    ids.back() = '}';
    Result r = run("holders", {ids});
    if (!r) return;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      notices_.push_back({static_cast<uint32_t>(number(r.get(), i, 0)), static_cast<uint16_t>(number(r.get(), i, 1)),
                          number(r.get(), i, 2)});
    }
  }

  void readNotifications() {
    while (PGnotify* n = PQnotifies(conn_)) {
      unsigned long user = 0, server = 0;
      long long claim = 0;
      if (std::strcmp(n->relname, kLoginChannel) == 0 &&
          std::sscanf(n->extra, "%lu %lu %lld", &user, &server, &claim) == 3)
        notices_.push_back({static_cast<uint32_t>(user), static_cast<uint16_t>(server), claim});
      PQfreemem(n);
    }
  }

  std::string newGameKey() {
    unsigned char key[16];
    if (RAND_bytes(key, sizeof key) != 1) {
      logError("no random bytes for a game's key: the game is not counted");
      return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : key) {
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
    return text;
  }

  // The queue is written before the process ends, the database given a while to come back.
  void writeBeforeExit() {
    const double end = clockSeconds() + kExitWaitSeconds;
    std::vector<uint32_t> ignored;
    while (!held_.empty() && clockSeconds() < end) {
      if (up_ && inFlight_ > 0) batchDone();
      if (up_ && !held_.empty()) sendBatch();
      if (!up_) {
        reconnect();
        usleep(20000);
      }
    }
    if (!held_.empty())
      logError(std::to_string(held_.size()) + " games' results could not be written: the database is out of reach");
  }

  // Waits until the queue is written, while the database answers.
  bool writeHeld() {
    while (up_ && (inFlight_ > 0 || !held_.empty())) {
      if (inFlight_ > 0) {
        batchDone();
      } else {
        sendBatch();
      }
    }
    return up_;
  }

  // Sends the oldest queued games as one statement, without waiting for its answer.
  void sendBatch() {
    inFlight_ = std::min(held_.size(), kBatchGames);
    std::string keys = "{", gameKeys = "{", ids = "{", changes = "{", broke = "{";
    std::string keptKeys = "{", played = "{", players = "{", records = "{";
    for (size_t i = 0; i < inFlight_; ++i) {
      const HeldGame& g = held_[i];
      keys += g.key + ",";
      for (const GameResult& r : g.results) {
        gameKeys += g.key + ",";
        ids += std::to_string(r.userId) + ",";
        changes += std::to_string(r.change) + ",";
        broke += r.broke ? "t," : "f,";
      }
      if (g.kept) {
        keptKeys += g.key + ",";
        appendElement(played, g.kept->date);
        appendElement(players, g.kept->players);
        appendElement(records, g.kept->record);
      }
    }
    for (std::string* a : {&keys, &gameKeys, &ids, &changes, &broke, &keptKeys, &played, &players, &records}) {
      if (a->back() == ',') a->pop_back();
      *a += "}";
    }
    const std::string server = std::to_string(serverId_);
    const char* values[] = {keys.c_str(),     server.c_str(),   gameKeys.c_str(), ids.c_str(),     changes.c_str(),
                            broke.c_str(),    keptKeys.c_str(), played.c_str(),   players.c_str(), records.c_str()};
    if (PQsendQueryPrepared(conn_, "record", 10, values, nullptr, nullptr, 0) != 1) {
      inFlight_ = 0;
      connectionTrouble();
    }
  }

  // Takes the answer of the batch in flight (waiting for it when called outside poll()).
  void batchDone() {
    bool ok = false;
    std::string why;
    while (PGresult* raw = PQgetResult(conn_)) {
      Result r(raw);
      ok = PQresultStatus(r.get()) == PGRES_COMMAND_OK;
      if (!ok) why = oneLine(PQresultErrorMessage(r.get()));
    }
    const size_t n = inFlight_;
    inFlight_ = 0;
    if (PQstatus(conn_) == CONNECTION_BAD) {
      connectionTrouble();
      return;
    }
    if (ok) {
      forget(n);
      if (wasLost_) {
        logInfo("wrote the games' results held while the database was out of reach; " +
                std::to_string(held_.size()) + " still queued");
        wasLost_ = !held_.empty();
      }
      refusals_ = 0;
      return;
    }
    // Refused with the connection up (a time-out, say): tried again, then given up on.
    if (++refusals_ < kMaxRefusals) {
      logWarn("writing " + std::to_string(n) + " games' results failed (" + why + "); trying again");
      return;
    }
    logError("the database refused " + std::to_string(n) + " games' results: " + why);
    forget(n);
    refusals_ = 0;
  }

  // The oldest `n` held games, written or given up on.
  void forget(size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (held_[i].kept) heldRecordBytes_ -= held_[i].kept->record.size();
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(n));
  }

  // What this server has queued and not yet written is part of the account already.
  bool addQueued(Account& a) const {
    for (const HeldGame& g : held_)
      for (const GameResult& r : g.results)
        if (r.userId == a.userId) applyResult(a, r);
    return true;
  }

  bool findOrCreate(const std::string& credential, const std::string& nickName, bool isBot, bool mayCreate,
                    Account& out) {
    const std::string key = sha256(salt_ + credential);
    Result r = run("find", {Param::bytes(key), nickName});
    if (r && readAccount(r.get(), out)) return addQueued(out);
    if (!r) return false;
    if (!mayCreate) {
      out = Account{};
      return true;
    }
    r = run("create", {Param::bytes(key), isBot ? "t" : "f", nickName});
    if (!r || !readAccount(r.get(), out)) return false;
    out.created = true;
    return true;
  }

  std::string uri_;
  uint16_t serverId_;
  PGconn* conn_ = nullptr;
  bool up_ = false;
  PGconn* connecting_ = nullptr;
  PostgresPollingStatusType pollingFor_ = PGRES_POLLING_WRITING;
  double connectingSince_ = 0;
  double lostAt_ = 0;
  double retryDelay_ = kFirstRetrySeconds;
  double retryAt_ = 0;
  std::string salt_;
  bool listens_;  // hears the logins of other game servers
  std::deque<HeldGame> held_;  // finished games not yet written, oldest first
  size_t heldRecordBytes_ = 0;
  size_t inFlight_ = 0;        // of them, the ones sent and not yet answered
  int refusals_ = 0;
  bool wasLost_ = false;
  std::map<uint32_t, int64_t> claims_;  // this server's logins: account -> claim number
  std::vector<Notice> notices_;
};

}  // namespace

bool isPostgresUri(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

bool checkPostgresUri(const std::string& uri, std::string& error) {
  char* parseError = nullptr;
  std::unique_ptr<PQconninfoOption, ConninfoDeleter> opts(PQconninfoParse(uri.c_str(), &parseError));
  // libpq's message may quote the URI; it is not shown.
  if (parseError) PQfreemem(parseError);
  if (!opts) {
    error = "the --db URI cannot be read (postgresql://USER@HOST:PORT/DBNAME)";
    return false;
  }
  for (PQconninfoOption* o = opts.get(); o->keyword; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) {
      error = "the --db URI holds a password; give it in PGPASSFILE, ~/.pgpass or PGPASSWORD instead";
      return false;
    }
  }
  return true;
}

std::string shownPostgresUri(const std::string& uri) {
  std::unique_ptr<PQconninfoOption, ConninfoDeleter> opts(PQconninfoParse(uri.c_str(), nullptr));
  if (!opts) return "postgresql://?";
  std::map<std::string, std::string> v;
  for (PQconninfoOption* o = opts.get(); o->keyword; ++o)
    if (o->val) v[o->keyword] = o->val;
  std::string s = "postgresql://";
  if (!v["user"].empty()) s += v["user"] + "@";
  s += v["host"];
  if (!v["port"].empty()) s += ":" + v["port"];
  if (!v["dbname"].empty()) s += "/" + v["dbname"];
  return s;
}

std::unique_ptr<AccountStore> openPostgresStore(const std::string& uri, uint16_t serverId, std::string& error,
                                                StoreUse use) {
  if (!checkPostgresUri(uri, error)) return nullptr;
  auto store = std::make_unique<PgStore>(uri, serverId, use);
  if (!store->open(error)) return nullptr;
  return store;
}

std::unique_ptr<AccountStore> openStore(const std::string& db, uint16_t serverId, std::string& error,
                                        StoreUse use) {
  if (isPostgresUri(db)) return openPostgresStore(db, serverId, error, use);
  return openSqliteStore(db, error);
}

}  // namespace srv
