/*
 * Wraps another AccountStore behind the same interface, so that callers need not know their calls
 * are measured. The figures go into the ServerMetrics it is given, from which renderMetrics prints
 * them.
 */
#pragma once
// An account store that times its writes and counts its failures for the metrics, in front of
// the real one.
#include "server/account_store.h"
#include "server/metrics.h"

namespace srv {

class MeasuredStore final : public AccountStore {
 public:
  // Both are kept by reference and not owned: they have to outlive this object.
  MeasuredStore(AccountStore& inner, ServerMetrics& metrics) : inner_(inner), metrics_(metrics) {}

  using AccountStore::login;
  using AccountStore::recordGame;
  // Overriding one overload would hide the base's others of that name; the using lines above keep
  // them callable on this type.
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
  std::string lastError() override { return inner_.lastError(); }

 private:
  // Defined in the .cpp file, which is enough while only the members there call it.
  template <typename Call>
  bool write(Call call);
  bool counted(bool ok);

  AccountStore& inner_;
  ServerMetrics& metrics_;
};

}  // namespace srv
