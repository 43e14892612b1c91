#pragma once
// The server's command line.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "server/log.h"

namespace srv {

// What one process serves: everything, only a game server, or only the list host, hall and gate.
enum class ServerRole { kAll, kGame, kGate };

struct ServerOptions {
  ServerRole role = ServerRole::kAll;
  uint16_t serverId = 1;  // the game server's id in the server list, unique among those sharing a store
  std::string announce;   // the address the game server is listed under; empty: the listen address
  std::string listen = "127.0.0.1";  // IPv4 address every listener binds
  uint16_t httpPort = 8880;
  bool httpPortGiven = false;  // a game server alone listens for metrics only when asked
  uint16_t hallPort = kHallPort;
  uint16_t gatePort = 8881;
  uint16_t gamePort = 8882;
  std::string dbPath;   // empty: the default file in the XDG data folder
  int botsAfter = 10;   // seconds; 0 turns computer players off
  uint32_t expertRooms = 0;  // bit r - 1: room r fills free seats with "Expert" only (rooms 1..32)
  LogLevel logLevel = LogLevel::kInfo;
  LogFormat logFormat = LogFormat::kText;
  int maxPerAddress = 64;  // connections from one address
  int maxFramesPerSecond = 400;  // from one connection; more closes it
  int maxOutputKb = 1024;  // waiting unsent for one connection; more drops it
  int threads = 0;  // the game server's event loops; 0: one a core, at most one a room
  int newAccountsPerMinute = 5;  // from one address, after a burst of
  int newAccountBurst = 10;
  int replyKbPerSecond = 32;  // what one user's list requests may produce, after a burst of
  int replyKbBurst = 128;
  int rooms = 4;
  int tablesPerRoom = 60;
  int seatsPerTable = 6;
  int botDelayMs = 800;  // a computer player's thinking time
  int moveSeconds = 30;  // a person's time for one move
  int idleSeconds = 180;  // a connection silent this long is closed
  int broadcastMs = 250;  // room changes gathered this long into one frame a user
  bool help = false;
};

// Parses argv[1..]; on failure returns false with a one-line message in `error`.
bool parseOptions(const std::vector<std::string>& args, ServerOptions& out, std::string& error);
const char* usageText();

// $STATE_DIRECTORY/server.db under systemd, else $XDG_DATA_HOME/sternhalma/server.db, else
// ~/.local/share/sternhalma/server.db.
std::string defaultDatabasePath();

}  // namespace srv
