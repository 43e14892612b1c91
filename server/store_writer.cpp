/*
 * Puts one mutex in front of an account store and writes finished games to a store in batches.
 * Each SerializedStore method holds the mutex for one inner call, so two calls in a row are not
 * one unit. StoreWriter queues games as jobs; its thread stores a batch with one recordGames call,
 * reads the players' accounts back and then calls each job's done. As this happens on that thread,
 * the store given to StoreWriter must bear calls from it.
 */
#include "server/store_writer.h"

#include "server/kept_games.h"

namespace srv {

// The mutex is not recursive, here and in the methods below: the inner store must not call back
// into this wrapper.
bool SerializedStore::login(const std::string& loginName, const std::string& nickName, bool mayCreate,
                            Account& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.login(loginName, nickName, mayCreate, out);
}
bool SerializedStore::botAccount(const std::string& key, const std::string& nickName, Account& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.botAccount(key, nickName, out);
}
bool SerializedStore::load(uint32_t userId, Account& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.load(userId, out);
}
bool SerializedStore::recordGame(const std::vector<GameResult>& results, const KeptGame* kept) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.recordGame(results, kept);
}
// The lock is held for the whole batch, so other callers wait until all its games are written.
void SerializedStore::recordGames(std::vector<GameWrite>& games) {
  std::lock_guard<std::mutex> lock(mutex_);
  inner_.recordGames(games);
}
bool SerializedStore::recentGames(size_t limit, std::vector<GameListing>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.recentGames(limit, out);
}
Lookup SerializedStore::gameRecord(int64_t id, std::string& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.gameRecord(id, record);
}
bool SerializedStore::announceServer(const LiveServer& server) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.announceServer(server);
}
bool SerializedStore::removeServer(uint16_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.removeServer(id);
}
bool SerializedStore::liveServers(int64_t since, std::vector<LiveServer>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.liveServers(since, out);
}

bool SerializedStore::claimLogin(uint32_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.claimLogin(userId);
}
void SerializedStore::releaseLogin(uint32_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  inner_.releaseLogin(userId);
}
void SerializedStore::poll(std::vector<uint32_t>& loggedInElsewhere) {
  std::lock_guard<std::mutex> lock(mutex_);
  inner_.poll(loggedInElsewhere);
}
bool SerializedStore::reachable() {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.reachable();
}
std::string SerializedStore::lastError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return inner_.lastError();
}

StoreWriter::StoreWriter(AccountStore& store)
    : store_(store), jobs_([this](std::vector<Job>& jobs) { write(jobs); }, [] {
        // The lambda is called on the spot: it fills the rules while jobs_ is being constructed.
        JobThread<Job>::Rules rules;
        rules.gather = kGather;
        rules.maxBatch = kMaxBatch;
        return rules;
      }()) {}

void StoreWriter::record(std::vector<GameResult> results, std::optional<GameRecord> game, Done done) {
  // A stopped thread hands the job back. It is then written right here, and done runs before
  // record() returns.
  if (std::optional<Job> refused = jobs_.post({std::move(results), std::move(game), std::move(done)})) {
    std::vector<Job> one;
    one.push_back(std::move(*refused));
    write(one);
  }
}

void StoreWriter::write(std::vector<Job>& jobs) {
  std::vector<std::optional<KeptGame>> kept;
  // This reserve is needed for more than speed: games keeps pointers into kept, and a growing
  // vector would move its elements away from under them.
  kept.reserve(jobs.size());
  std::vector<AccountStore::GameWrite> games;
  games.reserve(jobs.size());
  for (Job& job : jobs) {
    kept.push_back(job.game ? keptGame(*job.game) : std::nullopt);
    games.push_back({&job.results, kept.back() ? &*kept.back() : nullptr, false});
  }
  store_.recordGames(games);
  for (size_t j = 0; j < jobs.size(); ++j) {
    Job& job = jobs[j];
    const bool ok = games[j].stored;
    // One account per result, at the same index. They are read after the whole batch, so a player
    // with two games in it gets the totals after both in each done call.
    std::vector<Account> fresh(job.results.size());
    for (size_t i = 0; i < job.results.size(); ++i)
      if (!ok || !store_.load(job.results[i].userId, fresh[i])) fresh[i] = Account{};
    if (job.done) job.done(ok, std::move(fresh));
  }
}

}  // namespace srv
