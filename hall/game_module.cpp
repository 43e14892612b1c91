#include "hall/game_module.h"


GameModuleEntry gameModules[kGameModuleCount] = {{kGameId, nullptr}, {0, nullptr}};

GameInterfaceDelegate* findGameModule(uint32_t gameId, GameInfo* gameInfo) {
  for (const auto& entry : gameModules) {
    if (entry.gameId == 0) break;
    if (!entry.module) continue;
    GameInfo info = entry.module->GetGameInfo();
    if (info.gameId == gameId) {
      if (gameInfo) *gameInfo = info;
      return entry.module;
    }
  }
  return nullptr;
}
