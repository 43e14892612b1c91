// play: a computer player that plays online through the game session. It logs in, takes a
// seat, presses start, and at each wait for its seat has the computer player of --kind choose
// a move on the session's board and sends it, --think-ms after the wait began (a game people can
// follow). A seat that has finished while the others play on sends nothing but its keep-alive.
#include <cstdio>
#include <string>

#include "board/kinds.h"
#include "board/move_path.h"
#include "board/players.h"
#include "board/rules.h"
#include "cli.h"
#include "session_driver.h"

namespace {

using namespace cli::online;

constexpr uint8_t kWaitStart = 1;
constexpr uint8_t kWaitMove = 4;
// A seat asked for and not taken is asked for again after this long (unanswered, or the table
// started playing meanwhile).
constexpr double kAskAgainSeconds = 5;

// The first free seat of a table that is not playing, or 0.
uint8_t freeSeat(const ::online::GameSession& s, uint8_t table) {
  const ::online::Room* room = s.selfRoom();
  if (!room || table < 1 || table > room->tableCount || s.tablePlaying(table)) return 0;
  const std::vector<uint32_t> ids = s.tableUsers(table);
  for (unsigned seat = 1; seat <= room->seatCount && seat < ids.size(); ++seat)
    if (ids[seat] == 0) return uint8_t(seat);
  return 0;
}

// The move of the computer player `kind` for the seat on the game's board.
bool chooseMove(int kind, const ::online::Game& g, bool emptyJump, int& from, int& to) {
  const int seat = g.ownSeat;
  int wide[kHoleCount], rotated[kHoleCount];
  for (int i = 0; i < kHoleCount; ++i) wide[i] = g.board[i];
  rotateBoard(seat - 1, wide, rotated);
  MovePath path;
  players[kind].move(seat, 0, 0, rotated, path.data(), emptyJump);
  rotateMove(seat - 1, path.data());
  from = path[0];
  to = path.length() > 1 ? path[path.length() - 1] : -1;
  return isHole(from) && isHole(to) && g.board[from] == seat;
}

int play(const cli::Args& args) {
  std::string host;
  uint16_t port = 0;
  parseHostPort(args.get("server"), host, port);
  loadplayers();
  const std::string kindName = args.get("kind");
  const int kind = kindByName(kindName.c_str());
  if (!isComputerKind(kind))
    throw cli::UsageError("--kind '" + kindName + "' is not one of Dull, Jumper, Radical, Rational, Master");
  const uint8_t table = uint8_t(args.getIntOr("table", 1, 255, 0));
  const int games = int(args.getIntOr("games", 1, 100000, 1));
  const double timeout = double(args.getIntOr("timeout", 1, 86400, 600));
  const auto think = std::chrono::milliseconds(args.getIntOr("think-ms", 0, 600000, 0));

  Driver d;
  d.printGame = true;
  const Clock::time_point deadline = after(timeout);
  if (!d.login("play", host, port, args, deadline)) return finish(1);
  d.drainQueue();

  ::online::GameSession& s = d.session;
  bool askedSeat = false;
  Clock::time_point askedAt{};
  // The own move being thought over (the count of moves before it, plus one; 0: none), and
  // since when.
  size_t thinkingAt = 0;
  Clock::time_point thinkingSince{};
  while (d.ended < games) {
    if (!d.connected()) {
      std::fprintf(stderr, "play: connection lost\n");
      return finish(1);
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "play: timed out\n");
      return finish(1);
    }
    const ::online::Game* g = s.ownGame();
    if (!g) {
      if (!askedSeat || Clock::now() - askedAt > std::chrono::duration<double>(kAskAgainSeconds)) {
        if (table) {
          if (uint8_t seat = freeSeat(s, table)) s.sitDown(table, seat);
        } else {
          s.autoMatch();
        }
        askedSeat = true;
        askedAt = Clock::now();
      }
    } else {
      // After a game the result's own start button stands in for the hidden one.
      if (g->waitsForMe() && g->waitStatus == kWaitStart && (g->over || g->startOffered)) s.start();
      // Each move played starts a new wait (a seat moves on and on once the others have
      // finished); a refused move is chosen again for the same wait, without thinking again.
      const bool myMove = g->waitsForMe() && g->waitStatus == kWaitMove;
      if (!myMove) {
        thinkingAt = 0;
      } else if (thinkingAt != g->moves.size() + 1) {
        thinkingAt = g->moves.size() + 1;
        thinkingSince = Clock::now();
      }
      if (myMove && g->canMove) {
        int from = -1, to = -1;
        const ::online::Room* room = s.selfRoom();
        if (Clock::now() - thinkingSince >= think && chooseMove(kind, *g, room && room->emptyJump(), from, to))
          s.move(from, to);
      }
    }
    d.pollOnce(20);
  }
  d.quit();
  return finish(0);
}

cli::Registrar playCommand(
    {"play",
     "play --server HOST:PORT --kind KIND [--user NAME] [--nick NICK] [--table T] [--games N] [--think-ms MS] "
     "[--keep-alive S] [--timeout S]",
     {"server", "kind", "user", "nick", "table", "games", "think-ms", "keep-alive", "timeout"},
     {},
     play});

}  // namespace
