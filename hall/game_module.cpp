/*
 * Holds the table of game modules, finds a module by game id, and supplies the do-nothing defaults
 * of the module interface.
 */
#include "hall/game_module.h"


GameModuleEntry gameModules[kGameModuleCount] = {{kGameId, nullptr}, {0, nullptr}};

GameInfo GameInterfaceDelegate::GetGameInfo() { return {}; }

std::string GameInterfaceDelegate::GetTranslatedGameName() { return {}; }

void GameInterfaceDelegate::CreateGameController(const TQGameLink&) {}

void GameInterfaceDelegate::DeleteGameController() {}

GameInterfaceDelegate* findGameModule(uint32_t gameId, GameInfo* gameInfo) {
  for (const auto& entry : gameModules) {
    if (entry.gameId == 0) break;
    // A null module is an entry not yet installed: skipped, without ending the walk.
    if (!entry.module) continue;
    GameInfo info = entry.module->GetGameInfo();
    // The id the module reports decides, not the entry's.
    if (info.gameId == gameId) {
      if (gameInfo) *gameInfo = info;
      return entry.module;
    }
  }
  return nullptr;
}
