// The one PostgreSQL cluster of this test binary, started before the first case.
#include "tests/server/pg/pg_env.h"

#include <gtest/gtest.h>

namespace srvtest {
namespace {

PgCluster* cluster = nullptr;

class PgEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    cluster = new PgCluster;
    std::string error;
    ASSERT_TRUE(cluster->start(error)) << error;
  }
  void TearDown() override {
    delete cluster;
    cluster = nullptr;
  }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PgEnvironment);

}  // namespace

PgCluster& pgCluster() { return *cluster; }

std::string freshPgDatabase() {
  static int serial = 0;
  std::string name = "case_" + std::to_string(++serial);
  std::string error;
  EXPECT_TRUE(cluster->createDatabase(name, error)) << error;
  return cluster->uri(name);
}

}  // namespace srvtest
