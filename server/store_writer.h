#pragma once
// The store seen from several event loops: every call one at a time, and finished games
// written by a thread of their own, so that a loop relaying moves never waits for the disk.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "board/game_record.h"
#include "server/account_store.h"
#include "server/job_thread.h"

namespace srv {

// One call at a time into a store that is not made for threads (a SQLite connection).
class SerializedStore : public AccountStore {
 public:
  explicit SerializedStore(AccountStore& inner) : inner_(inner) {}
  using AccountStore::login;
  using AccountStore::recordGame;
  bool login(const std::string& loginName, const std::string& nickName, bool mayCreate, Account& out) override;
  bool botAccount(const std::string& key, const std::string& nickName, Account& out) override;
  bool load(uint32_t userId, Account& out) override;
  bool recordGame(const std::vector<GameResult>& results, const KeptGame* kept) override;
  void recordGames(std::vector<GameWrite>& games) override;
  bool recentGames(size_t limit, std::vector<GameListing>& out) override;
  Lookup gameRecord(int64_t id, std::string& record) override;
  bool announceServer(const LiveServer& server) override;
  bool removeServer(uint16_t id) override;
  bool liveServers(int64_t since, std::vector<LiveServer>& out) override;
  bool claimLogin(uint32_t userId) override;
  void releaseLogin(uint32_t userId) override;
  void poll(std::vector<uint32_t>& loggedInElsewhere) override;
  bool reachable() override;
  std::string lastError() override;

 private:
  AccountStore& inner_;
  std::mutex mutex_;
};

// Writes finished games (results and record) in the order they come, on its own thread, where
// the record's text is made too. The games that end within a few milliseconds of each other go
// in one transaction: at full speed a commit of its own was most of what a game cost the store. done(ok, the players'
// accounts after the game, by result; user id 0 where one could not be read back) runs on
// that thread: the caller posts it back to its loop.
class StoreWriter {
 public:
  // How long the writer waits after a game for others to write with it, and how many at most.
  static constexpr std::chrono::milliseconds kGather{5};
  static constexpr size_t kMaxBatch = 64;
  using Done = std::function<void(bool ok, std::vector<Account> fresh)>;
  explicit StoreWriter(AccountStore& store);  // the destructor writes what is queued, then stops
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  void record(std::vector<GameResult> results, std::optional<GameRecord> game, Done done);
  // Writes everything queued and stops; later records are written at once on the caller's thread.
  void drain() { jobs_.stop(); }

 private:
  struct Job {
    std::vector<GameResult> results;
    std::optional<GameRecord> game;
    Done done;
  };
  void write(std::vector<Job>& jobs);

  AccountStore& store_;
  JobThread<Job> jobs_;  // unbounded, and stop writes what waits
};

}  // namespace srv
