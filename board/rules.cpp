/*
 * Adapts the shared board searches to the int-array boards and turns boards and paths between real
 * holes and one seat's view. A path found on a board from rotateBoard needs rotateMove with the
 * same k to name real holes again.
 */
#include "board/rules.h"

#include "board/move_path.h"
#include "board/search.h"

using board_detail::jumpLanding;

static bool isSeatIndex(int k) { return k >= 0 && k < 6; }

void rotateBoard(int k, const int* board, int* rotated) {
  if (!isSeatIndex(k)) return;
  // The two arrays must not overlap, since later entries still read board holes that earlier
  // writes would have replaced.
  for (int i = 0; i < kHoleCount; ++i) rotated[i] = board[rMat[k][i]];
}

void rotateMove(int k, int* path) {
  if (!isSeatIndex(k)) return;
  for (int i = 0, n = pathLength(path); i < n; ++i) path[i] = rMat[k][path[i]];
}

bool isSlide(int row1, int col1, int row2, int col2) {
  int dr = row1 > row2 ? row1 - row2 : row2 - row1;
  int dc = col1 > col2 ? col1 - col2 : col2 - col1;
  // Neighbours within a row are two columns apart.
  return (dr == 1 && dc == 1) || (dr == 0 && dc == 2);
}

int findJumpMarble(const int* board, int from, int dir, bool allowEmpty) {
  // jumpLanding indexes its table unchecked, so bad holes and directions stop here.
  if (!isHole(from) || dir < 0 || dir > 5) return -1;
  return jumpLanding(board, from, dir, allowEmpty, -1);
}

void findAllSlides(int from, int* marks, const int* board, int* parents) {
  board_detail::markSlides(from, marks, board, parents);
}

void findAllJumps(int from, int* marks, const int* board, int* parents, bool allowEmpty) {
  board_detail::markJumps(from, marks, board, parents, allowEmpty);
}

int generateMoves(int dest, const int* parents, int* path) {
  // Parents come from a search, but bound the walk so that a damaged array
  // can neither loop nor overrun the 100-entry path.
  int n = 0;
  for (int h = dest; isHole(h) && n < kPathSize - 1; h = parents[h]) path[n++] = h;
  path[n] = -1;
  // The walk runs backwards from dest: 5, 3, 1 becomes 1, 3, 5.
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    int t = path[i];
    path[i] = path[j];
    path[j] = t;
  }
  return dest;
}

bool canMove(int from, const int* board) { return board_detail::canMoveFrom(from, board); }

int checkEnd(int seat, const int* board) {
  if (!isValidSeat(seat)) return 0;
  int count = 0;
  for (int h : kOrigins[targetSeat(seat)])
    if (board[h] == seat) ++count;
  return count == 10 ? seat : 0;
}
