#pragma once
// How the online framework knows a game: a module per game id, found through `gameModules`.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ref.h"
#include "protocol/bytes.h"
#include "protocol/frame.h"

class TQGameGameItem;
class TQHallController;

namespace online {
class GameSession;
}

// What a game module says of its game.
struct GameInfo {
  uint32_t gameId = 0;
  std::string iconName;
};

// Where a game's controller is: its game item, the session of its game connection (the
// controller observes it and makes its requests), the hall.
struct TQGameLink {
  TQGameGameItem* gameItem = nullptr;
  std::shared_ptr<online::GameSession> session;
  TQHallController* hall = nullptr;
};

// The hall owns this interface and calls it; a game's screens, on a floor above, override it.
// The bodies here are those of a module that names no game and makes no controller, as the
// session's observer does nothing by default.
class GameInterfaceDelegate {
 public:
  virtual ~GameInterfaceDelegate() = default;
  virtual GameInfo GetGameInfo();
  virtual std::string GetTranslatedGameName();
  virtual void CreateGameController(const TQGameLink& link);
  virtual void DeleteGameController();
  // The login was accepted; nothing happens while there is no controller.
  virtual void loggedIn() {}
  // Whether the controller has its own user (false without a controller).
  virtual bool hasOwnUser() { return false; }
};

struct GameModuleEntry {
  uint32_t gameId;
  GameInterfaceDelegate* module;
};

// Entry 0 is Sternhalma (263); its module is installed by the Sternhalma code at start-up. The
// entry with game id 0 ends the table.
constexpr int kGameModuleCount = 2;
extern GameModuleEntry gameModules[kGameModuleCount];

// The module whose game info names gameId, or null; its game info too when asked. Walks the
// table up to its end entry.
GameInterfaceDelegate* findGameModule(uint32_t gameId, GameInfo* gameInfo = nullptr);
