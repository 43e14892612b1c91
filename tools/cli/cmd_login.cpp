// login: logs in to game 263 on one game server with the real game controller and module,
// prints the rooms and the users of the own room once its first table map has been handled,
// optionally sits down or looks on, stays a while and quits.
#include <cstdio>
#include <set>
#include <string>

#include "cli.h"
#include "online_session.h"
#include "sternhalma/checkers_controller.h"
#include "table/game_panel.h"

namespace {

using namespace cli::online;

int login(const cli::Args& args) {
  std::string host;
  uint16_t port = 0;
  parseHostPort(args.get("server"), host, port);
  if (args.has("sit") && args.has("look-on")) throw cli::UsageError("--sit and --look-on exclude each other");
  uint8_t sitTable = 0, sitSeat = 0;
  if (args.has("sit")) parseTableSeat(args.get("sit"), sitTable, sitSeat);
  uint32_t lookOn = args.has("look-on") ? uint32_t(args.getInt("look-on", 1, 4294967295L)) : 0;
  double stay = double(args.getIntOr("stay", 0, 3600, 0));
  double timeout = double(args.getIntOr("timeout", 1, 3600, 15));

  startLogin(host, port, args);
  Clock::time_point next = Clock::now();
  std::set<const TQGamePanel*> panels;
  if (!awaitRoom("login", after(timeout), next)) return finish(1);
  drainQueue(next);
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
  quit(next);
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
