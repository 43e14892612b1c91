#pragma once
// How the online framework knows a game: a module per game id, found through `gameModules`.
#include <cstdint>
#include <string>

#include "engine/ref.h"
#include "protocol/frame.h"

class TQHallInterface;

namespace eng {
template <class K>
class RefMap;
using Dictionary = RefMap<std::string>;
}  // namespace eng

class GameInterfaceDelegate {
 public:
  virtual ~GameInterfaceDelegate() = default;
  // A new autoreleased dictionary: "gameId" (eng::Integer) and "iconName" (eng::String).
  virtual eng::Dictionary* GetGameInfo() = 0;
  virtual std::string GetTranslatedGameName() = 0;
  virtual void CreateGameController(TQHallInterface* hallInterface) = 0;
  // The controller's answer, or a new empty eng::String when there is no controller.
  virtual eng::Ref* GameControllerCommand(int command, eng::Ref* object) = 0;
  virtual void DeleteGameController() = 0;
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
GameInterfaceDelegate* findGameModule(uint32_t gameId, eng::Dictionary** gameInfo = nullptr);
