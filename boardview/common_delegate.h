#pragma once
// What the board layer reports to its owner and asks of it. The local game
// scene and the online table each implement it; the board layer knows neither.
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace eng {
class Menu;
class MenuItem;
}  // namespace eng
namespace proto {
struct CheckersBoard;
}

class CommonDelegate {
 public:
  // Hints and footprints are always shown online.
  virtual bool isOnlineGame() = 0;
  // Footprints whatever the player's setting (a replay shows where each marble went).
  virtual bool alwaysShowsFootprints() { return false; }
  // The seat (1..6) whose marbles a touch may pick now.
  virtual int getCurTurnSeat() = 0;
  // The position the board shows. The owner keeps it and plays the moves on
  // it; the board view reads it whenever it checks a touch, finds a path or
  // puts the marbles on screen, and never writes it.
  virtual const proto::CheckersBoard& getBoard() = 0;
  // A seat played on this device (marked on the game-over panel).
  virtual bool isSelfSeat(int /*seat*/) { return false; }
  virtual void finishDropMarbleEvent() {}
  // A human picked a legal move: movePath[0] and [1] hold origin and target.
  virtual void selectedMoveEvent() {}
  virtual void finishMoveMarbleEvent() {}
  // A seat has just finished; true cheers, false sighs.
  virtual bool addWinEvent(int /*seat*/) { return false; }
  virtual void clickBackEvent() {}
  virtual void clickStartEvent() {}
  // The game-over panel offers "Replay" when the owner can show the game again.
  virtual bool canReplay() { return false; }
  virtual void clickReplayEvent() {}
  // The pause panel opened (true) or closed (false). A local game holds its
  // turns and moves meanwhile; online the server's clock runs on.
  virtual void gamePausedEvent(bool /*paused*/) {}
  virtual eng::MenuItem* getItemAddFriend() { return nullptr; }
  virtual bool getPlayerName(int /*seat*/, std::string& name) {
    name.clear();
    return false;
  }
  // Seven lines: user id, name, level, score, win rate, wins, losses.
  virtual bool getPlayerInfoData(int /*seat*/, std::vector<std::string>& /*lines*/) { return false; }
  virtual void addPlayerFriend(eng::Menu* /*menu*/, const eng::Point& /*point*/) {}

 protected:
  // Owners are never deleted through this interface.
  ~CommonDelegate() = default;
};
