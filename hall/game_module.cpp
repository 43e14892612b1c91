#include "hall/game_module.h"

#include "engine/containers.h"

GameModuleEntry gameModules[kGameModuleCount] = {{kGameId, nullptr}, {0, nullptr}};

GameInterfaceDelegate* findGameModule(uint32_t gameId, eng::Dictionary** gameInfo) {
  for (const auto& entry : gameModules) {
    if (entry.gameId == 0) break;
    if (!entry.module) continue;
    eng::Dictionary* info = entry.module->GetGameInfo();
    auto* id = info ? info->get<eng::Integer>("gameId") : nullptr;
    if (id && uint32_t(id->getValue()) == gameId) {
      if (gameInfo) *gameInfo = info;
      return entry.module;
    }
  }
  return nullptr;
}
