// login: logs in to game 263 on one game server through the online session, prints the rooms
// and the users of the own room once its first table map has come, optionally sits down or
// looks on, stays a while and quits.
#include <cstdio>
#include <string>

#include "cli.h"
#include "session_driver.h"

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

  Driver d;
  if (!d.login("login", host, port, args, after(timeout))) return finish(1);
  d.drainQueue();
  if (sitTable) d.session.sitDown(sitTable, sitSeat);
  if (lookOn) d.session.lookOn(lookOn);
  d.pollFor(after(stay));
  if (!d.connected()) {
    std::fprintf(stderr, "login: connection lost\n");
    return finish(1);
  }
  d.quit();
  return finish(0);
}

cli::Registrar loginCommand(
    {"login",
     "login --server HOST:PORT [--user NAME] [--nick NICK] [--sit TABLE:SEAT | --look-on USERID] [--stay S] "
     "[--keep-alive S] [--timeout S]",
     {"server", "user", "nick", "sit", "look-on", "stay", "keep-alive", "timeout"},
     {},
     login});

}  // namespace
