// play: a computer player that plays online through the real controller, panel and desktop. It
// logs in, takes a seat, presses start, and at each wait for its seat has the computer player of
// --kind choose a move on the desktop's board and sends it the way a user's tap does.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "board/kinds.h"
#include "board/move_path.h"
#include "board/players.h"
#include "board/rules.h"
#include "cli.h"
#include "net/socket.h"
#include "online_session.h"
#include "sternhalma/checkers_controller.h"
#include "sternhalma/checkers_desktop.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"

namespace {

using namespace cli::online;

// Prints the game as the desktop takes it in, and counts the games that ended.
class Printer : public CNCheckersWatcher {
 public:
  void gameStarted(const std::vector<int>& seats) override {
    std::printf("game start");
    for (int s : seats) std::printf(" %d", s);
    std::printf("\n");
    std::fflush(stdout);
  }
  void moved(int seat, int from, int to) override { line("move %d %d %d\n", seat, from, to); }
  void roundChanged(int round) override { line("round %d\n", round); }
  void trustChanged(int seat, bool on) override { line("trust %d %s\n", seat, on ? "on" : "off"); }
  void gameEnded(const proto::GameOver& record) override {
    for (const auto& e : record.entries) std::printf("result %u %d\n", unsigned(e.seat), int(e.change));
    std::fflush(stdout);
    ++ended;
  }
  int ended = 0;

 private:
  template <class... A>
  void line(const char* format, A... values) {
    std::printf(format, values...);
    std::fflush(stdout);
  }
};

// The own table's panel (the user holds a seat there), or null.
TQGamePanel* ownPanel() {
  CNCheckersController* c = controller();
  if (!c) return nullptr;
  for (TQGamePanel* panel : c->allPanels())
    if (panel->getSelfSeatId() != 0) return panel;
  return nullptr;
}

// The first free seat of a table that is not playing, or 0.
uint8_t freeSeat(uint8_t table) {
  TQCell* cell = controller() ? controller()->cell(table) : nullptr;
  if (!cell || cell->isPlaying()) return 0;
  std::vector<uint32_t> ids = cell->panelUserIds();
  const unsigned seats = controller()->selfRoom() ? controller()->selfRoom()->seatCount : 0;
  for (unsigned s = 1; s <= seats && s < ids.size(); ++s)
    if (ids[s] == 0) return uint8_t(s);
  return 0;
}

// The move of the computer player `kind` for the seat on the desktop's board.
bool chooseMove(int kind, int seat, CommonLayer* board, int& from, int& to) {
  int wide[kHoleCount], rotated[kHoleCount];
  board->formatBoard2Uint8(wide);
  rotateBoard(seat - 1, wide, rotated);
  MovePath path;
  players[kind].move(seat, 0, 0, rotated, path.data(), board->emptyJump != 0);
  rotateMove(seat - 1, path.data());
  from = path[0];
  to = path.length() > 1 ? path[path.length() - 1] : -1;
  return isHole(from) && isHole(to) && board->board()[from] == seat;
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

  startLogin(host, port, args);
  Clock::time_point next = Clock::now();
  const Clock::time_point deadline = after(timeout);
  if (!awaitRoom("play", deadline, next)) return finish(1);
  drainQueue(next);

  Printer printer;
  std::set<const TQGamePanel*> panels;
  CNCheckersDesktop* watched = nullptr;
  bool askedSeat = false;
  double askedAt = 0;
  while (printer.ended < games) {
    CNCheckersController* c = controller();
    TQSocket* socket = c ? c->getSocket() : nullptr;
    if (!c || !socket || socket->getState() == TQSocketStateClosed) {
      std::fprintf(stderr, "play: connection lost\n");
      return finish(1);
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "play: timed out\n");
      return finish(1);
    }
    reportPanels(panels);
    TQGamePanel* panel = ownPanel();
    auto* desktop = panel ? dynamic_cast<CNCheckersDesktop*>(panel->getGameDesktop()) : nullptr;
    const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    if (!panel) {
      // Ask for a seat again when a request went unanswered or the table was playing.
      if (!askedSeat || now - askedAt > 5) {
        if (table) {
          if (uint8_t seat = freeSeat(table)) c->requestSitDown(table, seat);
        } else if (TQCanvasView* view = c->getUserCanvasView()) {
          view->autoMatchClicked(nullptr);
        }
        askedSeat = true;
        askedAt = now;
      }
    } else if (desktop) {
      if (desktop != watched) {
        desktop->setWatcher(&printer);
        watched = desktop;
      }
      CommonLayer* board = desktop->getBoardLayer();
      eng::MenuItem* start = desktop->getStartItem();
      if (desktop->isWaittingForMe() && desktop->GetTableStatus() == TQGameDesktop::kStatusWaitStart) {
        // After a game the game-over panel's start button stands in for the hidden one.
        if (board->getChildByTag(kTagOverPanel))
          board->clickStart(nullptr);
        else if (start && start->isVisible() && start->isEnabled())
          desktop->ClickStart(nullptr);
      }
      // canTouch comes back with a refusal; the same wait is then answered again.
      if (board->canTouch && desktop->isWaittingForMe() &&
          desktop->GetTableStatus() == CNCheckersDesktop::kStatusMove) {
        int from = -1, to = -1;
        if (chooseMove(kind, panel->getSelfSeatId(), board, from, to)) {
          board->movePath.clear();
          board->movePath[0] = from;
          board->movePath[1] = to;
          board->canTouch = 0;
          desktop->selectedMoveEvent();
        }
      }
    }
    step(next);
  }
  quit(next);
  return finish(0);
}

cli::Registrar playCommand(
    {"play",
     "play --server HOST:PORT --kind KIND [--user NAME] [--nick NICK] [--table T] [--games N] [--timeout S]",
     {"server", "kind", "user", "nick", "table", "games", "timeout"},
     {},
     play});

}  // namespace
