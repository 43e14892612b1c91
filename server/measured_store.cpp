/*
 * Passes calls on to the inner store and keeps the metrics on the way. Calls that change the store
 * mostly go through write, which times them and counts a failure; reads go through counted, which
 * counts a failure only. Results come back to the caller unchanged.
 */
#include "server/measured_store.h"

#include <chrono>

namespace srv {

template <typename Call>
bool MeasuredStore::write(Call call) {
  // The steady clock is not moved by changes of the system time, so a duration cannot come out
  // negative. Failed writes are timed as well.
  auto start = std::chrono::steady_clock::now();
  bool ok = call();
  metrics_.storeWriteLatency.observe(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return counted(ok);
}

bool MeasuredStore::counted(bool ok) {
  if (!ok) metrics_.storeErrors.add();
  return ok;
}

// A login writes: it makes the account or updates the nick name.
bool MeasuredStore::login(const std::string& loginName, const std::string& nickName, bool mayCreate,
                          Account& out) {
  return write([&] { return inner_.login(loginName, nickName, mayCreate, out); });
}
bool MeasuredStore::botAccount(const std::string& key, const std::string& nickName, Account& out) {
  return write([&] { return inner_.botAccount(key, nickName, out); });
}
bool MeasuredStore::load(uint32_t userId, Account& out) { return counted(inner_.load(userId, out)); }
bool MeasuredStore::recordGame(const std::vector<GameResult>& results, const KeptGame* kept) {
  return write([&] { return inner_.recordGame(results, kept); });
}
// One write, timed as one; each game that was not stored counts as a failure.
void MeasuredStore::recordGames(std::vector<GameWrite>& games) {
  // The call answers true so that write counts no failure for the batch; the loop below does it by
  // game. Three games with one not stored give one latency and one error.
  write([&] {
    inner_.recordGames(games);
    return true;
  });
  for (const GameWrite& g : games) counted(g.stored);
}
bool MeasuredStore::recentGames(size_t limit, std::vector<GameListing>& out) {
  return counted(inner_.recentGames(limit, out));
}
Lookup MeasuredStore::gameRecord(int64_t id, std::string& record) {
  const Lookup found = inner_.gameRecord(id, record);
  // Only kFailed is an error of the store; the other answers are passed on uncounted.
  counted(found != Lookup::kFailed);
  return found;
}
bool MeasuredStore::announceServer(const LiveServer& server) {
  return write([&] { return inner_.announceServer(server); });
}
bool MeasuredStore::removeServer(uint16_t id) {
  return write([&] { return inner_.removeServer(id); });
}
bool MeasuredStore::liveServers(int64_t since, std::vector<LiveServer>& out) {
  return counted(inner_.liveServers(since, out));
}
bool MeasuredStore::claimLogin(uint32_t userId) {
  return write([&] { return inner_.claimLogin(userId); });
}
void MeasuredStore::releaseLogin(uint32_t userId) {
  // The inner call returns nothing, so this is timed but can add no failure.
  write([&] {
    inner_.releaseLogin(userId);
    return true;
  });
}
void MeasuredStore::poll(std::vector<uint32_t>& loggedInElsewhere) { inner_.poll(loggedInElsewhere); }
// Asked after a failure and by the health check: not a failure of its own.
bool MeasuredStore::reachable() { return inner_.reachable(); }

}  // namespace srv
