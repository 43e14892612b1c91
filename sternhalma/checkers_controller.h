#pragma once
// The Sternhalma module: its entry in the game-module registry, its game controller and the
// panel of one of its tables.
#include <string>
#include <vector>

#include "hall/game_module.h"
#include "protocol/frame.h"
#include "table/game_controller.h"
#include "table/game_panel.h"

class CNCheckersController : public TQGameController {
 public:
  static constexpr const char* kName = "CNCheckers";

  explicit CNCheckersController(const TQGameLink& link);

  TQGamePanel* createGamePanel(TQGameController* controller, TQGameRoom* room,
                               const std::vector<uint32_t>& tableUserIds, uint8_t tableId,
                               uint8_t selfSeatId) override;
  Points seatOffsets(unsigned seats) override;
  // Fast- or slow-paced, by the first byte of the room's private data (its empty-jump rule).
  std::string roomName(TQGameRoom* room) override;
  std::vector<std::string> seatPixmaps(unsigned seats) override;
  // The level's name and number, as the player information shows them.
  std::string levelName(int score) override;
};

class CNCheckersPanel : public TQGamePanel {
 public:
  static CNCheckersPanel* create(TQGameController* controller, TQGameRoom* room,
                                 const std::vector<uint32_t>& tableUserIds, uint8_t tableId,
                                 uint8_t selfSeatId);
  // The two values the desktop keeps.
  static constexpr uint32_t kDesktopA = 820, kDesktopB = 800;
  // A player in the middle of a game is asked whether he leaves it.
  bool closeEvent() override;
  // Leaves the game that runs: the server plays the seat to its end, the room shows again.
  void leaveGame();

 private:
  eng::RefPtr<eng::Ref> leaveOffer_;  // the receiver of the open question
};

class CNCheckersMain : public GameInterfaceDelegate {
 public:
  GameInfo GetGameInfo() override;
  std::string GetTranslatedGameName() override;
  void CreateGameController(const TQGameLink& link) override;
  void DeleteGameController() override;
  void loggedIn() override {}
  bool hasOwnUser() override;

  CNCheckersController* controller() const { return controller_; }

  // The module object of the registry's Sternhalma entry, made once and kept for the run.
  static CNCheckersMain& shared();
  // Puts the module into the registry.
  static void install();

 private:
  CNCheckersController* controller_ = nullptr;
};
