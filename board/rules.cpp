#include "board/rules.h"

#include "board/search.h"

using board_detail::jumpLanding;

int32_t rMat[6][kHoleCount] = {
    {},
    {
        22,  21,  34,  20,  33,  45,  19, 32, 44, 55,  0,   2,   5,   9,   18, 31, 43, 54, 64, 74, 85,
        97,  110, 1,   4,   8,   17,  30, 42, 53, 63,  73,  84,  96,  109, 3,  7,  16, 29, 41, 52, 62,
        72,  83,  95,  108, 6,   15,  28, 40, 51, 61,  71,  82,  94,  107, 14, 27, 39, 50, 60, 70, 81,
        93,  106, 13,  26,  38,  49,  59, 69, 80, 92,  105, 114, 12,  25,  37, 48, 58, 68, 79, 91, 104,
        113, 117, 11,  24,  36,  47,  57, 67, 78, 90,  103, 112, 116, 119, 10, 23, 35, 46, 56, 66, 77,
        89,  102, 111, 115, 118, 120, 65, 76, 88, 101, 75,  87,  100, 86,  99, 98,
    },
};

void Init_rMat() {
  for (int i = 0; i < kHoleCount; ++i) rMat[0][i] = i;
  for (int k = 2; k < 6; ++k)
    for (int i = 0; i < kHoleCount; ++i) rMat[k][i] = rMat[1][rMat[k - 1][i]];
}

namespace {
bool g_allowEmptyJump = false;
EmptyJumpSource g_emptyJumpSource = nullptr;
}  // namespace

void setEmptyJumpSource(EmptyJumpSource source) { g_emptyJumpSource = source; }
void setAllowEmptyJump(bool on) { g_allowEmptyJump = on; }
bool emptyJumpAllowed() { return g_emptyJumpSource ? g_emptyJumpSource() : g_allowEmptyJump; }

static bool isSeatIndex(int k) { return k >= 0 && k < 6; }

void rotateBoard(int k, const int* board, int* rotated) {
  if (!isSeatIndex(k)) return;
  for (int i = 0; i < kHoleCount; ++i) rotated[i] = board[rMat[k][i]];
}

void rotateMove(int k, int* path) {
  if (!isSeatIndex(k)) return;
  for (int i = 0; i < kPathSize && path[i] >= 0; ++i)
    if (isHole(path[i])) path[i] = rMat[k][path[i]];
}

bool isSlide(int row1, int col1, int row2, int col2) {
  int dr = row1 > row2 ? row1 - row2 : row2 - row1;
  int dc = col1 > col2 ? col1 - col2 : col2 - col1;
  return (dr == 1 && dc == 1) || (dr == 0 && dc == 2);
}

int findJumpMarble(const int* board, int from, int dir, bool allowEmpty) {
  if (!isHole(from) || dir < 0 || dir > 5) return -1;
  return jumpLanding(board, from, dir, allowEmpty, -1);
}

void findAllSlides(int from, int* marks, const int* board, int* parents) {
  board_detail::markSlides(from, marks, board, parents);
}

void findAllJumps(int from, int* marks, const int* board, int* parents) {
  board_detail::markJumps(from, marks, board, parents, emptyJumpAllowed());
}

int generateMoves(int dest, const int* parents, int* path) {
  // Parents come from a search, but bound the walk so that a damaged array
  // can neither loop nor overrun the 100-entry path.
  int n = 0;
  for (int h = dest; isHole(h) && n < kPathSize - 1; h = parents[h]) path[n++] = h;
  path[n] = -1;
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
