// sternhalma-server: the list host, hall, gate and game server of the online hall, in one process or split by role.
#include <sys/resource.h>

#include <csignal>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "server/net_server.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  srv::ServerOptions options;
  std::string error;
  if (!srv::parseOptions(args, options, error)) {
    std::fprintf(stderr, "sternhalma-server: %s\n%s", error.c_str(), srv::usageText());
    return 2;
  }
  if (options.help) {
    std::fputs(srv::usageText(), stdout);
    return 0;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // Thousands of connections need more descriptors than the usual soft limit.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  srv::setLogLevel(options.logLevel);
  srv::setLogFormat(options.logFormat);
  std::string db = options.dbPath.empty() ? srv::defaultDatabasePath() : options.dbPath;
  auto store = srv::openStore(db, options.serverId, error);
  if (!store) {
    srv::logError(error);
    return 1;
  }
  // The kept games' pages read over a connection of their own.
  auto reader = srv::openStore(db, options.serverId, error, srv::StoreUse::kReader);
  if (!reader) {
    srv::logError(error);
    return 1;
  }
  srv::LobbyConfig config;
  config.rooms = options.rooms;
  config.tablesPerRoom = options.tablesPerRoom;
  config.seats = options.seatsPerTable;
  config.botsAfter = options.botsAfter;
  config.expertRooms = options.expertRooms;
  config.newAccountsPerMinute = options.newAccountsPerMinute;
  config.newAccountBurst = options.newAccountBurst;
  config.replyBytesPerSecond = options.replyKbPerSecond * 1024.0;
  config.replyByteBurst = options.replyKbBurst * 1024.0;
  config.botDelay = options.botDelayMs / 1000.0;
  config.moveSeconds = options.moveSeconds;
  config.broadcastDelay = options.broadcastMs / 1000.0;
  config.seed = static_cast<uint32_t>(std::time(nullptr));
  config.serverId = options.serverId;
  asio::io_context io;
  srv::NetServer server(io, options, *store, config, std::move(reader));
  if (!server.start(error)) {
    srv::logError(error);
    return 1;
  }
  io.run();
  srv::logInfo("stopped");
  return 0;
}
