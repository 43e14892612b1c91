#pragma once
#include <string>

#include "tests/server/pg/pg_cluster.h"

namespace srvtest {

PgCluster& pgCluster();
// The URI of a new, empty database on the shared cluster.
std::string freshPgDatabase();

}  // namespace srvtest
