/*
 * Applies the board rules to the 121-byte record and picks the automatic move. A proposed move is
 * checked in steps: both holes, then whether the marble can move at all, then a slide, and last a
 * search for a jump chain. The automatic choice turns the board into the seat's frame, scores the
 * destinations of each of its marbles, keeps the best path and turns that back. The functions keep
 * no state between calls, but the caller's random generator advances with every destination
 * scored.
 */
#include "board/byte_rules.h"

#include <cstdlib>
#include <cstring>

#include "board/move_path.h"
#include "board/search.h"

namespace {
// Lies far below any score calcWeight can give, so the first real destination replaces it.
constexpr float kNoMove = -100000.0f;
}

void InitCNCheckersBoard(proto::CheckersBoard& board, const uint8_t* seats, uint8_t count) {
  std::memset(board.cells, 0, sizeof board.cells);
  // The array needs count + 1 entries: {0, 1, 2} with count 2 fills the homes of seats 1 and 2.
  for (int i = 1; i <= count; ++i) {
    int seat = seats[i];
    if (!isValidSeat(seat)) continue;  // seat lists come from the server
    for (int h : marbleIndexs[seat]) board[h] = static_cast<uint8_t>(seat);
  }
}

void rotateBoard(int k, const proto::CheckersBoard& board, proto::CheckersBoard& rotated) {
  if (k < 0 || k >= 6) return;
  // The two boards must be different objects, since writing in place would overwrite holes still
  // to be read.
  for (int i = 0; i < kHoleCount; ++i) rotated[i] = board[rMat[k][i]];
}

int findJumpMarble(const proto::CheckersBoard& board, int from, int dir, bool allowEmpty) {
  if (!isHole(from) || dir < 0 || dir > 5) return -1;
  return board_detail::jumpLanding(board.cells, from, dir, allowEmpty, -1);
}

bool canMove(int from, const proto::CheckersBoard& board) {
  return board_detail::canMoveFrom(from, board.cells);
}

void findAllSlides(int from, int* marks, const proto::CheckersBoard& board, int* parents) {
  board_detail::markSlides(from, marks, board.cells, parents);
}

void findAllJumps(int from, int* marks, const proto::CheckersBoard& board, int* parents, int emptyJump) {
  board_detail::markJumps(from, marks, board.cells, parents, emptyJump == 1);
}

void findjump(const proto::CheckersBoard& board, int* path, int dest, bool allowEmpty) {
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  if (board_detail::markJumps(path[0], marks, board.cells, parents, allowEmpty, dest))
    generateMoves(dest, parents, path);
}

uint8_t CNCheckersRule_Move(const proto::CheckersBoard& board, uint8_t from, uint8_t to, uint8_t emptyJump) {
  int path[kHoleCount] = {};
  path[0] = from;
  // findjump leaves the path alone when it fails, so a -1 still here at the end means no chain was
  // found.
  path[1] = -1;
  path[2] = -1;
  int rowFrom, colFrom, rowTo, colTo;
  // Must precede the board reads: a uint8_t reaches 255, but the board has only 121 cells.
  if (torc(from, &rowFrom, &colFrom) != 0 || torc(to, &rowTo, &colTo) != 0) return kMoveIllegal;
  if (board[from] == 0 || board[to] != 0) return kMoveIllegal;
  if (!canMove(from, board)) return kMoveIllegal;
  if (isSlide(rowFrom, colFrom, rowTo, colTo)) return 0;
  findjump(board, path, to, emptyJump == 1);
  return path[1] != -1 ? 0 : kMoveIllegal;
}

// Without noise, row 1 to row 3 in column 13 gives 20 - 1 + 6 + 28 = 53, while row 3 to row 5
// gives 20 - 3 + 10 + 0 = 27, so marbles at the back tend to leave first.
float calcWeight(int rowTo, int colTo, int rowFrom, int colFrom, Rand48& random) {
  float advance = 10.0f * static_cast<float>(rowTo - rowFrom);
  float leaveSide = static_cast<float>(std::abs(colFrom - 13) - rowFrom);
  float depth = static_cast<float>(2 * rowTo - std::abs(colTo - 13));
  float start = (rowFrom == 1 || rowFrom == 2) ? static_cast<float>(35 - 7 * rowFrom) : 0.0f;
  float noise = static_cast<float>(random.next() % 11 - 5);
  return advance + leaveSide + depth + start + noise;
}

float autoTraceBestForMarble(const proto::CheckersBoard& board, int from, int* path, int emptyJump,
                             Rand48& random) {
  path[0] = from;
  path[1] = -1;
  path[2] = -1;
  int rowFrom, colFrom;
  if (torc(from, &rowFrom, &colFrom) != 0) return kNoMove;
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  // Both searches fill the same arrays, so one loop ranks slides and jumps together.
  findAllSlides(from, marks, board, parents);
  findAllJumps(from, marks, board, parents, emptyJump);
  float best = kNoMove;
  int kept = -1;
  for (int t = 0; t < kHoleCount; ++t) {
    if (marks[t] == 0 || t == from || isCornerHole(t)) continue;
    int rowT, colT;
    if (torc(t, &rowT, &colT) != 0) continue;
    float w = calcWeight(rowT, colT, rowFrom, colFrom, random);
    if (w > best) {
      best = w;
      kept = t;
    }
  }
  if (kept >= 0) generateMoves(kept, parents, path);
  return best;
}

void autoTraceMove(int seat, const proto::CheckersBoard& board, int* path, int emptyJump, Rand48& random) {
  // Only the seat's own marbles are searched: a board with fewer than ten of
  // them must not make the unfilled entries stand for hole 0.
  int marbles[10];
  int count = 0;
  for (int h = 0; h < kHoleCount && count < 10; ++h)
    if (board[h] == seat) marbles[count++] = h;
  path[0] = -1;
  int scratch[kPathSize] = {};
  float best = kNoMove;
  for (int i = 0; i < count; ++i) {
    float s = autoTraceBestForMarble(board, marbles[i], scratch, emptyJump, random);
    // A marble without a destination returns kNoMove, which fails this strict test, so its scratch
    // path is never copied.
    if (s > best) {
      // Copies all kPathSize entries however short the move, so the caller's array must hold that
      // many.
      std::memcpy(path, scratch, sizeof scratch);
      best = s;
    }
  }
}

void CNCheckersRule_GetAutoTrace(const proto::CheckersBoard& board, uint8_t seat, uint8_t* fromOut,
                                 uint8_t* toOut, int emptyJump, Rand48& random) {
  *fromOut = 0xFF;
  *toOut = 0xFF;
  if (!isValidSeat(seat)) return;
  int path[kHoleCount] = {};
  path[0] = -1;
  proto::CheckersBoard rotated;
  // Cells keep their seat numbers when turned, so the search below still looks for the same seat.
  rotateBoard(seat - 1, board, rotated);
  autoTraceMove(seat, rotated, path, emptyJump, random);
  rotateMove(seat - 1, path);
  if (path[0] < 0) return;  // no move: 255 to both, nothing past the path read
  *fromOut = static_cast<uint8_t>(path[0] & 0xFF);
  *toOut = static_cast<uint8_t>(pathLast(path) & 0xFF);
}
