/*
 * Connects the Sternhalma game to the hall: the module creates and drops the controller, the
 * controller describes rooms and seats and makes a panel for a table, and the panel owns the
 * desktop with the board. Closing a panel during a game goes through a question whose answer
 * returns to leaveGame, which only sends a request. The module object is shared and holds at most
 * one controller at a time.
 */
#include "sternhalma/checkers_controller.h"

#include <cstdio>

#include "engine/containers.h"
#include "hall/hall_text.h"
#include "boardview/data_handler.h"
#include "net/message_box.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "sternhalma/checkers_desktop.h"

// ---- controller --------------------------------------------------------------------------------

CNCheckersController::CNCheckersController(const TQGameLink& link) : TQGameController(kGameId, kName, link) {}

std::string CNCheckersController::levelName(int score) {
  const int rank = DataHandler::findLevelRank(score);
  // Ranks count from 0 but are shown from 1, so rank 4 appears as the level name followed by "/5".
  return formatString("%s/%d", DataHandler::findLevelName(rank).c_str(), rank + 1);
}

TQGamePanel* CNCheckersController::createGamePanel(TQGameController* controller, TQGameRoom* room,
                                                   const std::vector<uint32_t>& ids, uint8_t tableId,
                                                   uint8_t selfSeatId) {
  return CNCheckersPanel::create(controller, room, ids, tableId, selfSeatId);
}

// One offset per seat, in seat order, for a table with that many seats.
TQGameController::Points CNCheckersController::seatOffsets(unsigned seats) {
  switch (seats) {
    // Zero needs its own case: the default branch writes points[0], which an empty vector does not
    // have.
    case 0:
      return {};
    case 2:
      return {{0, -80}, {0, 80}};
    case 3:
      return {{-70, -40}, {70, -40}, {0, 80}};
    case 4:
      return {{-70, -40}, {-70, 40}, {70, 40}, {70, -40}};
    case 6:
      return {{0, -80}, {70, -40}, {70, 40}, {0, 80}, {-70, 40}, {-70, -40}};
    default: {
      // With 5 seats the first gets (0, -80) and the other four stay at (0, 0).
      Points points(seats, eng::Point(0, 0));
      points[0] = eng::Point(0, -80);
      return points;
    }
  }
}

std::string CNCheckersController::roomName(TQGameRoom* room) {
  // A missing room counts as slow-paced.
  bool fast = room && room->privateByte() != 0;
  return hallText(fast ? "msg, Fast Paced" : "msg, Slow Paced");
}

std::vector<std::string> CNCheckersController::seatPixmaps(unsigned seats) {
  std::vector<std::string> names;
  // Seat numbers start at 1 and are padded to two digits: 3 seats give seat01.png, seat02.png and
  // seat03.png.
  for (unsigned s = 1; s <= seats; ++s) {
    char name[32];
    std::snprintf(name, sizeof name, "seat%02u.png", s);
    names.push_back(name);
  }
  return names;
}

// ---- panel -------------------------------------------------------------------------------------

CNCheckersPanel* CNCheckersPanel::create(TQGameController* controller, TQGameRoom* room,
                                         const std::vector<uint32_t>& ids, uint8_t tableId,
                                         uint8_t selfSeatId) {
  auto* panel = new CNCheckersPanel();
  if (!panel->initPanel(controller, room, ids, tableId, selfSeatId)) return eng::autoreleasedIf(panel, false);
  // The desktop needs the initialised panel, for it reads the room through it. If no desktop can
  // be made, the panel is still returned, just without one.
  if (CNCheckersDesktop* desktop = CNCheckersDesktop::create(panel, kDesktopA, kDesktopB)) {
    panel->setGameDesktop(desktop);
    panel->addChild(desktop, 0);
  }
  return eng::autoreleasedIf(panel, true);
}

namespace {

// The answer to "Leave the game?": yes (0) leaves.
class LeaveOffer : public eng::Ref, public DialogCallBack {
 public:
  explicit LeaveOffer(CNCheckersPanel* panel) : panel_(panel) {}
  // Only while the panel still holds this receiver (the dialog checks), so it is there.
  void dialogCallBackWithReturnValue(int result) override {
    if (result == 0) panel_->leaveGame();
  }

 private:
  CNCheckersPanel* panel_;
};

}  // namespace

bool CNCheckersPanel::closeEvent() {
  // True from the base class means the panel may close at once. Otherwise the result is false and
  // the panel stays open while the question is shown.
  if (TQGamePanel::closeEvent()) return true;
  auto* offer = new LeaveOffer(this);
  // The panel's reference must be taken before the release below, or the receiver would be
  // destroyed before the dialog is shown. A later close attempt replaces the receiver of the
  // earlier question.
  leaveOffer_.reset(offer);
  offer->release();  // held by the panel alone
  OSNative::showOptionDialog(offer, offer, hallText("msgLeaveGameTitle"), hallText("msgLeaveGame"), hallText("msgYes"),
                             hallText("msgNo"));
  return false;
}

void CNCheckersPanel::leaveGame() {
  // The server stands him up: its answer closes this panel and the room shows.
  requestLeave();
}

// ---- module ------------------------------------------------------------------------------------

GameInfo CNCheckersMain::GetGameInfo() { return {kGameId, "CNCheckers.png"}; }

std::string CNCheckersMain::GetTranslatedGameName() { return hallText("msgCNCheckers"); }

void CNCheckersMain::CreateGameController(const TQGameLink& link) {
  // A second call keeps the existing controller and ignores the new link.
  if (controller_) return;
  controller_ = new CNCheckersController(link);
}

bool CNCheckersMain::hasOwnUser() { return controller_ && controller_->isInRoom(); }

void CNCheckersMain::DeleteGameController() {
  if (!controller_) return;
  CNCheckersController* gone = controller_;
  // Cleared before the controller goes, so hasOwnUser and controller() no longer see it.
  // Autorelease delays the end of the object, so code of the controller still on the call stack
  // can finish.
  controller_ = nullptr;
  gone->autorelease();
}

CNCheckersMain& CNCheckersMain::shared() {
  static CNCheckersMain* module = new CNCheckersMain();
  return *module;
}

void CNCheckersMain::install() {
  // Fills in entries that already exist in the registry; it adds none.
  for (GameModuleEntry& entry : gameModules) {
    if (entry.gameId == kGameId) entry.module = &shared();
  }
}
