/*
 * Runs a local game on one board of real holes. nextTurn must come first, because computeMove and
 * applyMove act on the current seat; computeMove only proposes a move, applyMove checks it and
 * changes the board, and checkFinished then lets FinishOrder record an arrival. playComputerTurn
 * chains these steps for one seat.
 */
#include "board/turns.h"

#include <utility>

#include "board/kinds.h"
#include "board/move_path.h"
#include "board/rules.h"

LocalTurns::LocalTurns(const std::array<int, 6>& seatKinds, bool allowEmptyJump)
    : kinds_(seatKinds), allowEmptyJump_(allowEmptyJump) {
  // Idempotent; a game may start before any menu has been built.
  loadplayers();
  for (int i = 0; i < 6; ++i) {
    if (!isValidPlayer(kinds_[i])) {
      kinds_[i] = -1;
      continue;
    }
    ++playerCount_;
    inGame_[i + 1] = true;
    for (int h : kOrigins[i + 1]) board_[h] = i + 1;
  }
}

void sortFinishRecords(FinishRecord* records, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    // Equal rounds can change order: seats 1, 2, 3 with rounds 5, 5, 3 come out as 3, 2, 1.
    for (int j = i + 1; j < count; ++j) {
      if (records[j].round < records[i].round) std::swap(records[i], records[j]);
    }
  }
}

bool LocalTurns::isComputer(int seat) const { return inGame(seat) && isComputerKind(kinds_[seat - 1]); }

int LocalTurns::nextTurn() {
  if (playerCount_ == 0) return 0;
  // Passing the members themselves as outputs is what commits the step.
  peekNextTurn(currentSeatIndex_, roundCount_);
  return currentSeatIndex_ + 1;
}

void LocalTurns::peekNextTurn(int& index, int& round) const {
  index = currentSeatIndex_;
  round = roundCount_;
  if (playerCount_ == 0) return;
  // Ends because some seat is in game. Finished seats are not skipped, so they still get a turn.
  // From index -1 the first turn stays in round 1.
  do {
    if (++index > 5) {
      index = 0;
      ++round;
    }
  } while (!inGame_[index + 1]);
}

int LocalTurns::upcomingSeat() const {
  int index, round;
  peekNextTurn(index, round);
  return playerCount_ == 0 ? 0 : index + 1;
}

LocalMove LocalTurns::computeMove() const {
  int seat = currentSeat();
  if (!isComputer(seat) || hasFinished(seat)) return {};
  MoveFunc move = players[kinds_[seat - 1]].move;
  if (move == nullptr) return {};
  int rotated[kHoleCount];
  // The player searches from its own seat's view, so its path must be turned back with the same
  // index.
  rotateBoard(currentSeatIndex_, board_.data(), rotated);
  MovePath path;
  move(seat, 0, 0, rotated, path.data(), allowEmptyJump_);
  rotateMove(currentSeatIndex_, path.data());
  if (path.length() < 2) return {};
  return {path[0], path.last()};
}

bool LocalTurns::applyMove(LocalMove move) {
  int seat = currentSeat();
  if (!inGame(seat) || !isHole(move.from) || !isHole(move.to)) return false;
  if (board_[move.from] != seat || board_[move.to] != 0) return false;
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  findAllSlides(move.from, marks, board_.data(), parents);
  // Sharing marks with the slides hides no jump: a jump covers an even number of steps in one
  // direction, so no chain lands next to its start.
  findAllJumps(move.from, marks, board_.data(), parents, allowEmptyJump_);
  if (marks[move.to] == 0) return false;
  board_[move.from] = 0;
  board_[move.to] = seat;
  return true;
}

bool FinishOrder::check(int seat, const int* board, int round, int playerCount) {
  if (!isValidSeat(seat) || placeOfSeat_[seat] != 0) return false;
  if (checkEnd(seat, board) != seat) return false;
  if (finisherCount_ >= playerCount) return false;
  finishedSeats_[finisherCount_++] = seat;
  // The count already includes this seat, and the place moves on only in a later round: finishes
  // in rounds 8, 8, 9 give places 1, 1, 3. Rounds must therefore start above 0 and not go down
  // between calls.
  if (lastFinishRound_ < round) finishPlace_ = finisherCount_;
  placeOfSeat_[seat] = finishPlace_;
  lastFinishRound_ = round;
  finishRoundOfSeat_[seat] = round;
  return true;
}

int FinishOrder::gameOverOrder(std::array<FinishRecord, 6>& out) const {
  int n = 0;
  for (int seat = 1; seat <= 6; ++seat) {
    if (finishRoundOfSeat_[seat] > 0) out[n++] = {seat, placeOfSeat_[seat], finishRoundOfSeat_[seat]};
  }
  sortFinishRecords(out.data(), n);
  return n;
}

int FinishOrder::finishOrder(std::array<FinishRecord, 6>& out) const {
  for (int i = 0; i < finisherCount_; ++i) {
    int seat = finishedSeats_[i];
    out[i] = {seat, placeOfSeat_[seat], finishRoundOfSeat_[seat]};
  }
  return finisherCount_;
}

std::vector<ResultLine> FinishOrder::resultLines() const {
  std::array<FinishRecord, 6> order{};
  const int n = gameOverOrder(order);
  std::vector<ResultLine> lines;
  for (int k = 0; k < n; ++k) lines.push_back({order[k].seat, order[k].round});
  return lines;
}

bool LocalTurns::checkFinished(int seat) {
  return inGame(seat) && finishes_.check(seat, board_.data(), roundCount_, playerCount_);
}

LocalTurns::Turn LocalTurns::playComputerTurn(int lastRound) {
  Turn turn;
  int nextIndex, nextRound;
  peekNextTurn(nextIndex, nextRound);
  // Tested before nextTurn, so a stopped turn leaves seat and round unchanged.
  if (isGameOver() || playerCount_ == 0 || nextRound > lastRound) {
    turn.stopped = true;
    return turn;
  }
  turn.seat = nextTurn();
  turn.round = roundCount_;
  if (turn.seat == 0 || hasFinished(turn.seat)) return turn;
  LocalMove move = computeMove();
  if (!move.valid()) return turn;
  if (!applyMove(move)) {
    // The turn is used up, though the board is unchanged and turn.move stays invalid.
    turn.rejected = true;
    return turn;
  }
  turn.move = move;
  turn.finished = checkFinished(turn.seat);
  return turn;
}
