// login: logs in to game 263 on one game server with the real game controller and module,
// prints the rooms and the users of the own room once its first table map has been handled,
// optionally sits down or looks on, stays a while and quits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "chat/chat_box.h"
#include "cli.h"
#include "engine/director.h"
#include "engine/preferences.h"
#include "hall/hall_controller.h"
#include "hall/line_settings.h"
#include "lobby/room_scene.h"
#include "hall/game_module.h"
#include "hall/shell_link.h"
#include "net/socket.h"
#include "shell/settings.h"
#include "sternhalma/checkers_controller.h"
#include "table/game_panel.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kGameId = 263;
constexpr uint32_t kServerId = 1;
constexpr float kFrame = 1.0f / 30;

std::string printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

void parseHostPort(const std::string& text, std::string& host, uint16_t& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw cli::UsageError("--server needs HOST:PORT, got '" + text + "'");
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']')
      throw cli::UsageError("--server needs HOST:PORT, got '" + text + "'");
    host = host.substr(1, host.size() - 2);
  }
  port = uint16_t(cli::parseInt(text.substr(colon + 1), 1, 65535, "--server port"));
}

// TABLE:SEAT, each 1..255.
void parseSeat(const std::string& text, uint8_t& table, uint8_t& seat) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) throw cli::UsageError("--sit needs TABLE:SEAT, got '" + text + "'");
  table = uint8_t(cli::parseInt(text.substr(0, colon), 1, 255, "--sit table"));
  seat = uint8_t(cli::parseInt(text.substr(colon + 1), 1, 255, "--sit seat"));
}

CNCheckersController* controller() { return CNCheckersMain::shared().controller(); }

void frame() { eng::Director::getInstance()->mainLoop(kFrame); }

// One frame of real time.
void step(Clock::time_point& next) {
  frame();
  next += std::chrono::microseconds(1000000 / 30);
  std::this_thread::sleep_until(next);
}

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int finish(int status) {
  if (TQHallController* hall = TQHallController::existingHallController())
    hall->removeGameController(kGameId);
  TQHallController::purgeHallController();
  frame();
  frame();
  std::fflush(stdout);
  return status;
}

void printRoomAndUsers(CNCheckersController* c) {
  for (const auto& [id, room] : c->getRooms())
    std::printf("room %u %u/%u %u %u\n", id, unsigned(room->userCount), unsigned(room->userLimit),
                unsigned(room->tableCount), unsigned(room->seatCount));
  for (const auto& [id, user] : c->getUsers())
    std::printf("user %u %s %u %u %u %d\n", id, printable(user->nickName).c_str(), unsigned(user->tableId),
                unsigned(user->seatId), unsigned(user->status), user->score);
  std::fflush(stdout);
}

// Prints every game panel that has opened since the last call.
void reportPanels(std::set<const TQGamePanel*>& seen) {
  CNCheckersController* c = controller();
  if (!c) return;
  for (TQGamePanel* panel : c->allPanels()) {
    if (!seen.insert(panel).second) continue;
    std::printf("panel %u %u\n", unsigned(panel->getTableId()), unsigned(panel->getSelfSeatId()));
    std::fflush(stdout);
  }
}

int login(const cli::Args& args) {
  std::string host;
  uint16_t port = 0;
  parseHostPort(args.get("server"), host, port);
  if (args.has("sit") && args.has("look-on")) throw cli::UsageError("--sit and --look-on exclude each other");
  uint8_t sitTable = 0, sitSeat = 0;
  if (args.has("sit")) parseSeat(args.get("sit"), sitTable, sitSeat);
  uint32_t lookOn = args.has("look-on") ? uint32_t(args.getInt("look-on", 1, 4294967295L)) : 0;
  double stay = double(args.getIntOr("stay", 0, 3600, 0));
  double timeout = double(args.getIntOr("timeout", 1, 3600, 15));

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
  game->setName("Tornavel");
  eng::Dictionary* info = nullptr;
  if (GameInterfaceDelegate* module = findGameModule(kGameId, &info)) {
    if (auto* icon = info->get<eng::String>("iconName")) game->setIconName(icon->getString());
    game->setModule(module);
  }
  hall->getGameItems().set(kGameId, game);
  TQGameServerItem* server = hall->addServerItem(kGameId, kServerId, host, port, "Server", 0);
  hall->requestLogin(game, server);

  Clock::time_point next = Clock::now();
  const Clock::time_point deadline = after(timeout);
  bool saidOk = false;
  std::set<const TQGamePanel*> panels;
  // Until the first table map of the own room.
  for (;;) {
    int code = TQHallController::lastLoginCode();
    if (code >= 0x80) {
      std::printf("login failed %d\n", code);
      return finish(1);
    }
    if (code >= 0 && !saidOk) {
      std::printf("login ok\n");
      std::fflush(stdout);
      saidOk = true;
    }
    CNCheckersController* c = controller();
    TQSocket* socket = c ? c->getSocket() : nullptr;
    if (!c || !socket || socket->getState() == TQSocketStateClosed) {
      std::fprintf(stderr, "login: connection failed\n");
      return finish(1);
    }
    if (c->getTableMapsHandled() > 0) {
      printRoomAndUsers(c);
      break;
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "login: timed out\n");
      return finish(1);
    }
    step(next);
  }
  // A sit-down (and the quit) is dropped while another request waits for its reply.
  auto drainQueue = [&] {
    const Clock::time_point limit = after(2.0);
    while (controller() && !controller()->getSocket()->getRequests().empty() && Clock::now() < limit)
      step(next);
  };
  drainQueue();
  if (sitTable && controller()) controller()->requestSitDown(sitTable, sitSeat);
  if (lookOn && controller()) controller()->requestLookOn(lookOn);
  reportPanels(panels);
  const Clock::time_point end = after(stay);
  while (Clock::now() < end && controller()) {
    step(next);
    reportPanels(panels);
  }
  CNCheckersController* c = controller();
  if (!c) {
    std::fprintf(stderr, "login: connection lost\n");
    return finish(1);
  }
  drainQueue();
  if (controller()) controller()->requestQuit();
  const Clock::time_point quit = after(2.0);
  while (controller() && Clock::now() < quit) step(next);
  return finish(0);
}

cli::Registrar loginCommand(
    {"login",
     "login --server HOST:PORT [--user NAME] [--nick NICK] [--sit TABLE:SEAT | --look-on USERID] [--stay S] "
     "[--timeout S]",
     {"server", "user", "nick", "sit", "look-on", "stay", "timeout"},
     {},
     login});

}  // namespace
