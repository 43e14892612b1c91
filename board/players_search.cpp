#include "board/players_search.h"

#include <cstdint>
#include <cstring>

#include "board/rules.h"
#include "board/search.h"

namespace players_detail {
namespace {

constexpr int kLeftOrder[6] = {1, 0, 5, 2, 3, 4};
constexpr int kRightOrder[6] = {0, 1, 2, 5, 4, 3};

struct HoleSet {
  uint64_t w[2] = {0, 0};
  void set(int h) { w[h >> 6] |= uint64_t{1} << (h & 63); }
  void clear(int h) { w[h >> 6] &= ~(uint64_t{1} << (h & 63)); }
  bool has(int h) const { return (w[h >> 6] >> (h & 63)) & 1; }
};

// One marble's jump search on a board whose copy has the marble's hole
// emptied, with each landing computed once.
struct Search {
  Eval eval;
  bool allowEmpty;
  int board[kHoleCount];
  int8_t landing[kHoleCount][6];
  int origin;
  int path[kPathSize];
  HoleSet chain;
  int bestPath[kPathSize];
  int bestLen;
  float bestValue;
  long nodes;

  int land(int h, int d) {
    int8_t& l = landing[h][d];
    if (l == -2) l = static_cast<int8_t>(board_detail::jumpLanding(board, h, d, allowEmpty, -1));
    return l;
  }

  void consider(int len) {
    if (len < 2) return;
    float v = evalMove(eval, path[0], path[len - 1]);
    if (v >= bestValue) {
      bestValue = v;
      bestLen = len;
      std::memcpy(bestPath, path, sizeof(int) * len);
    }
  }

  // Mirrors the plain search step for step: a chain is valued whenever a
  // direction from its end gives no new landing, and a chain ending on a
  // corner hole is cut back to the hole before it.
  void forward(int depth) {
    ++nodes;
    int h = path[depth - 1];
    const int* order = g_lookup[h][1] <= 12 ? kLeftOrder : kRightOrder;
    bool cut = false;
    for (int i = 0; i < 6; ++i) {
      int l = cut ? -1 : land(h, order[i]);
      if (l >= 0 && depth + 1 < kPathSize && !chain.has(l)) {
        path[depth] = l;
        chain.set(l);
        forward(depth + 1);
        chain.clear(l);
      } else if (depth >= 2) {
        if (!cut && isCornerHole(h)) cut = true;
        consider(cut ? depth - 1 : depth);
      }
    }
  }
};

}  // namespace

int fastSearchMove(Eval eval, int seat, const int* board, int* path) {
  int marbles[kMarbleCount];
  listMarbles(seat, board, marbles);
  Search s;
  s.eval = eval;
  s.allowEmpty = emptyJumpAllowed();
  std::memcpy(s.board, board, sizeof s.board);
  s.bestPath[0] = -1;
  s.bestValue = 0.0f;
  runSlider(eval, board, s.bestPath, marbles, &s.bestValue);
  s.bestLen = s.bestPath[0] >= 0 ? 2 : 0;
  s.nodes = 0;
  for (int k = 0; k < kMarbleCount; ++k) {
    int m = marbles[k];
    if (!isHole(m)) continue;
    s.board[m] = 0;
    std::memset(s.landing, -2, sizeof s.landing);
    s.origin = m;
    s.path[0] = m;
    s.chain = HoleSet{};
    s.chain.set(m);
    s.forward(1);
    s.board[m] = board[m];
  }
  for (int i = 0; i < s.bestLen; ++i) path[i] = s.bestPath[i];
  path[s.bestLen] = -1;
  setSearchCount(s.nodes);
  return 0;
}

}  // namespace players_detail
