#pragma once
// The turn logic of a local game, without a screen: who moves, the computer
// seats' moves, finishing places and the game-over order. The local game
// scene drives it step by step; the command-line self-play runs it in a loop.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/geometry.h"

struct LocalMove {
  int from = -1;
  int to = -1;
  bool valid() const { return from >= 0 && to >= 0; }
};

struct FinishRecord {
  int seat = 0;   // 1..6
  int place = 0;  // seats finishing in one round share a place
  int round = 0;  // the round in which it finished
};

// One line of a game's result list, in the order the list shows them: a seat
// and its score (the round it finished in, in a local game; its change of
// score online). Equal scores share a place.
struct ResultLine {
  int seat = 0;  // 1..6
  int32_t score = 0;
  bool operator==(const ResultLine&) const = default;
};

// Orders finishing records by round as the game-over panel does: an exchange
// sort, so seats of one round need not stay in seat order.
void sortFinishRecords(FinishRecord* records, int count);

// The finishing rule: a seat has finished once all ten of its marbles stand
// in its target; seats finishing in the same round share a place (1, 1, 3 ...).
class FinishOrder {
 public:
  // Records `seat` as finished in `round` when it has arrived on `board`, has
  // not finished before and fewer than `playerCount` seats have. True when it
  // has just finished.
  bool check(int seat, const int* board, int round, int playerCount);
  bool hasFinished(int seat) const { return placeOf(seat) != 0; }
  int placeOf(int seat) const { return isValidSeat(seat) ? placeOfSeat_[seat] : 0; }
  int roundOf(int seat) const { return isValidSeat(seat) ? finishRoundOfSeat_[seat] : 0; }
  int count() const { return finisherCount_; }
  // Finished seats ordered by round, as the game-over panel lists them.
  // Returns the number of records written (at most 6).
  int gameOverOrder(std::array<FinishRecord, 6>& out) const;
  // Finished seats in the order in which they finished.
  int finishOrder(std::array<FinishRecord, 6>& out) const;
  // The game-over order as a result list, each seat's round as its score.
  std::vector<ResultLine> resultLines() const;

 private:
  std::array<int, 7> placeOfSeat_{};
  std::array<int, 7> finishRoundOfSeat_{};
  std::array<int, 6> finishedSeats_{};  // in finishing order, finisherCount_ of them
  int finisherCount_ = 0;
  int finishPlace_ = 0;
  int lastFinishRound_ = 0;
};

class LocalTurns {
 public:
  // Kinds per seat index 0..5: -1 (or 7 and above) empty, 0 human, 1..6 a
  // computer player. Every seat in game starts with its marbles at home.
  // With allowEmptyJump, moves and computer players take long empty jumps.
  LocalTurns(const std::array<int, 6>& seatKinds, bool allowEmptyJump);

  // Start of a turn: the next seat in game after the current one; passing
  // seat index 5 starts a new round. Returns the new seat, or 0 when no seat
  // is in game.
  int nextTurn();

  // The seat nextTurn would give, without taking the turn (0 when none).
  int upcomingSeat() const;
  int currentSeat() const { return currentSeatIndex_ + 1; }  // 0 before the first turn
  int currentSeatIndex() const { return currentSeatIndex_; }
  int roundCount() const { return roundCount_; }
  int playerCount() const { return playerCount_; }
  int finisherCount() const { return finishes_.count(); }
  bool allowsEmptyJump() const { return allowEmptyJump_; }
  bool inGame(int seat) const { return isValidSeat(seat) && inGame_[seat]; }
  int kindOf(int seat) const { return isValidSeat(seat) ? kinds_[seat - 1] : -1; }
  bool isComputer(int seat) const;
  bool isHuman(int seat) const { return inGame(seat) && kinds_[seat - 1] == 0; }
  bool hasFinished(int seat) const { return inGame(seat) && finishes_.hasFinished(seat); }
  int placeOf(int seat) const { return finishes_.placeOf(seat); }
  int finishRoundOf(int seat) const { return finishes_.roundOf(seat); }
  const FinishOrder& finishes() const { return finishes_; }
  const int* board() const { return board_.data(); }
  // Replaces the board, for a position set up from outside (a test, a
  // restored game); finishing records are kept.
  void setBoard(const std::array<int, kHoleCount>& board) { board_ = board; }
  // One hole of it (a move changes two), without copying the rest.
  void setHole(int hole, int value) { board_[static_cast<std::size_t>(hole)] = value; }

  // The current seat's computer player on the board seen from that seat,
  // turned back into real holes: its path's first and last hole. Not valid
  // for a human or finished seat, or when the player finds no move.
  LocalMove computeMove() const;

  // Plays a move of the current seat when it is one legal move (a slide or a
  // chain of jumps, long ones when allowed); false leaves everything as it
  // was.
  bool applyMove(LocalMove move);

  // After a move: records the seat's place and round when all its marbles
  // have reached the target. True when it has just finished.
  bool checkFinished(int seat);

  bool isGameOver() const { return playerCount_ > 0 && finishes_.count() >= playerCount_; }

  int gameOverOrder(std::array<FinishRecord, 6>& out) const { return finishes_.gameOverOrder(out); }
  int finishOrder(std::array<FinishRecord, 6>& out) const { return finishes_.finishOrder(out); }

  // One whole turn of a game without humans: the next seat; a finished seat
  // or a computer without a move passes; otherwise its move is played. A turn
  // that would start a round after lastRound is not taken (stopped).
  struct Turn {
    int seat = 0;
    int round = 0;
    LocalMove move;         // not valid when the seat passed
    bool finished = false;  // the seat finished with this move
    bool stopped = false;
    bool rejected = false;  // the player's move was not legal (and not played)
  };
  static constexpr int kNoRoundLimit = 1 << 30;
  Turn playComputerTurn(int lastRound = kNoRoundLimit);

 private:
  void peekNextTurn(int& index, int& round) const;  // where nextTurn would go
  std::array<int, 6> kinds_{};
  std::array<bool, 7> inGame_{};
  std::array<int, kHoleCount> board_{};
  FinishOrder finishes_;
  bool allowEmptyJump_ = false;
  int playerCount_ = 0;
  int currentSeatIndex_ = -1;
  int roundCount_ = 1;
};
