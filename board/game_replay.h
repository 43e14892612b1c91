#pragma once
// A game looked at again, move by move: a cursor over its moves that gives the
// board after any number of them, and the hops of each move (for its footprints).
// Every move is checked against the rules once, when the replay is made, so the
// cursor can step both ways by playing a move or taking it back.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/byte_rules.h"
#include "board/game_record.h"
#include "board/move_path.h"

// The route a marble takes for one move on `board`: a slide as (from, to), else the
// shortest chain of jumps; (from, to) when none is found.
MovePath shortestMovePath(const proto::CheckersBoard& board, int from, int to, bool longJumps);

class GameReplay {
 public:
  using Board = std::array<int, kHoleCount>;  // seat numbers by hole, 0 empty

  // The record's game from its seats at home. Nothing, with `error` naming the
  // move, when a move breaks the rules.
  static std::optional<GameReplay> fromRecord(const GameRecord& record, std::string& error);
  // Moves played on from `start` (a game seen from part way in).
  static std::optional<GameReplay> fromPosition(const Board& start, std::vector<GameRecord::Move> moves,
                                                bool longJumps, std::string& error);

  size_t moveCount() const { return moves_.size(); }
  // How many moves the board shown has had: 0..moveCount().
  size_t position() const { return at_; }
  bool atStart() const { return at_ == 0; }
  bool atEnd() const { return at_ == moves_.size(); }
  const Board& board() const { return board_; }
  const Board& start() const { return start_; }
  bool longJumps() const { return longJumps_; }
  // Move n, 1..moveCount().
  const GameRecord::Move& move(size_t n) const { return moves_.at(n - 1); }
  // The holes of move n's route, origin first, as found on the board before it.
  std::vector<int> path(size_t n) const;
  // The number of the latest move of `seat` on the board shown; 0 for none.
  size_t lastMoveOf(int seat) const;

  // The board after n moves (n beyond the end: the end).
  void seek(size_t n);
  bool next();
  bool previous();
  void first() { seek(0); }
  void last() { seek(moves_.size()); }

 private:
  GameReplay() = default;

  Board start_{};
  Board board_{};
  bool longJumps_ = false;
  std::vector<GameRecord::Move> moves_;
  // Routes of all moves, one after another; move n's starts at pathStart_[n - 1].
  std::vector<uint8_t> pathHoles_;
  std::vector<uint32_t> pathStart_;
  size_t at_ = 0;
};
