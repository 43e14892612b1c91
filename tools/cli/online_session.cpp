/*
 * Runs an online session on the real hall and game controller by stepping the director by hand.
 * startLogin sets up the hall and requests the login, awaitRoom steps frames until the room has
 * come, and reportPanels, drainQueue and quit work on the controller after that; finish takes the
 * hall down. The waiting functions share the caller's `next` time point, which step moves on, so
 * the frame rhythm carries over from one wait to the next. They fetch the controller anew on each
 * round, because it may be gone after a step.
 */
#include "online_session.h"

#include <cstdio>
#include <thread>

#include "chat/chat_box.h"
#include "engine/director.h"
#include "engine/preferences.h"
#include "hall/game_module.h"
#include "hall/hall_controller.h"
#include "hall/line_settings.h"
#include "hall/shell_link.h"
#include "lobby/room_scene.h"
#include "net/socket.h"
#include "protocol/frame.h"
#include "shell/settings.h"
#include "sternhalma/checkers_controller.h"
#include "table/game_panel.h"

namespace cli::online {
namespace {

constexpr uint32_t kServerId = 1;
constexpr float kFrame = 1.0f / 30;

// The engine is told that a thirtieth of a second passed, however long the real interval was.
void frame() { eng::Director::getInstance()->mainLoop(kFrame); }

void printRoomAndUsers(CNCheckersController* c) {
  for (const auto& [id, room] : c->getRooms())
    std::printf("room %u %u/%u %u %u\n", id, unsigned(room->userCount), unsigned(room->userLimit),
                unsigned(room->tableCount), unsigned(room->seatCount));
  for (const auto& [id, user] : c->getUsers())
    std::printf("user %u %s %u %u %u %d\n", id, printable(user->nickName).c_str(), unsigned(user->tableId),
                unsigned(user->seatId), unsigned(user->status), user->score);
  std::fflush(stdout);
}

}  // namespace

void parseHostPort(const std::string& text, std::string& host, uint16_t& port) {
  // The last colon splits the text, so [::1]:5000 gives the host [::1] and the port 5000. The
  // brackets come off below.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw UsageError("--server needs HOST:PORT, got '" + text + "'");
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') throw UsageError("--server needs HOST:PORT, got '" + text + "'");
    host = host.substr(1, host.size() - 2);
  }
  port = uint16_t(parseInt(text.substr(colon + 1), 1, 65535, "--server port"));
}

void parseTableSeat(const std::string& text, uint8_t& table, uint8_t& seat) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) throw cli::UsageError("--sit needs TABLE:SEAT, got '" + text + "'");
  // The range check comes before the cast, so narrowing to one byte loses nothing.
  table = uint8_t(cli::parseInt(text.substr(0, colon), 1, 255, "--sit table"));
  seat = uint8_t(cli::parseInt(text.substr(colon + 1), 1, 255, "--sit seat"));
}

CNCheckersController* controller() { return CNCheckersMain::shared().controller(); }

void step(Clock::time_point& next) {
  frame();
  // The due time moves by a fixed 33333 microseconds rather than being set from now. After a slow
  // frame sleep_until returns at once or waits less, until the schedule is caught up.
  next += std::chrono::microseconds(1000000 / 30);
  std::this_thread::sleep_until(next);
}

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int finish(int status) {
  // Without an existing hall controller this step is skipped, and the purge, the two frames and
  // the flush still run.
  if (TQHallController* hall = TQHallController::existingHallController()) hall->removeGameController(kGameId);
  TQHallController::purgeHallController();
  frame();
  frame();
  std::fflush(stdout);
  return status;
}

void startLogin(const std::string& host, uint16_t port, const Args& args) {
  eng::Preferences::shared().openInMemory();
  shell_link::setHooks({[](const std::string& key) {
                          std::string text = Settings::getUTF8LocaleString(key);
                          return text.empty() ? key : text;
                        },
                        [] {}, [] {}});
  if (args.has("user")) LineSettings::saveUserName(args.get("user"));
  if (args.has("nick")) LineSettings::saveNickName(args.get("nick"));
  CNCheckersMain::install();
  RoomScene::install();
  ChatBox::install();

  TQHallController* hall = TQHallController::sharedHallController();
  // The game item is made here rather than through addGameItem, which would ask a gate for servers.
  TQGameGameItem* game = TQGameGameItem::create();
  game->setItemId(kGameId);
  game->setName(kGameName);
  eng::Dictionary* info = nullptr;
  // If no module is found, the item goes into the hall without a module or icon name and the login
  // is still requested.
  if (GameInterfaceDelegate* module = findGameModule(kGameId, &info)) {
    if (auto* icon = info->get<eng::String>("iconName")) game->setIconName(icon->getString());
    game->setModule(module);
  }
  hall->getGameItems().set(kGameId, game);
  TQGameServerItem* server = hall->addServerItem(kGameId, kServerId, host, port, "Server", 0);
  hall->requestLogin(game, server);
}

bool awaitRoom(const char* command, Clock::time_point deadline, Clock::time_point& next) {
  bool saidOk = false;
  for (;;) {
    // The code is tested before the socket, so a refusal followed by a closed connection is
    // reported as a refusal. A negative code means no answer yet.
    int code = TQHallController::lastLoginCode();
    if (code >= kReplyFailure) {
      std::printf("login failed %d\n", code);
      return false;
    }
    if (code >= 0 && !saidOk) {
      std::printf("login ok\n");
      std::fflush(stdout);
      saidOk = true;
    }
    CNCheckersController* c = controller();
    TQSocket* socket = c ? c->getSocket() : nullptr;
    if (!c || !socket || socket->getState() == TQSocketStateClosed) {
      std::fprintf(stderr, "%s: connection failed\n", command);
      return false;
    }
    // Tested before the deadline, so a table map that arrived during the last step still counts as
    // success.
    if (c->getTableMapsHandled() > 0) {
      printRoomAndUsers(c);
      return true;
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "%s: timed out\n", command);
      return false;
    }
    step(next);
  }
}

void drainQueue(Clock::time_point& next) {
  const Clock::time_point limit = after(2.0);
  while (controller() && !controller()->getSocket()->getRequests().empty() && Clock::now() < limit) step(next);
}

void reportPanels(std::set<const TQGamePanel*>& seen) {
  CNCheckersController* c = controller();
  if (!c) return;
  for (TQGamePanel* panel : c->allPanels()) {
    // The caller keeps `seen` between calls; insert tells whether the panel is new, and one
    // already listed is skipped.
    if (!seen.insert(panel).second) continue;
    std::printf("panel %u %u\n", unsigned(panel->getTableId()), unsigned(panel->getSelfSeatId()));
    std::fflush(stdout);
  }
}

void quit(Clock::time_point& next) {
  drainQueue(next);
  if (controller()) controller()->requestQuit();
  // The wait ends early once the controller is gone; otherwise it lasts the full two seconds.
  const Clock::time_point end = after(2.0);
  while (controller() && Clock::now() < end) step(next);
}

}  // namespace cli::online
