// The jump search of "Rational", "Jumper" and "Radical", faster than the plain
// exhaustive search but returning the same move.
//
// The plain search values a chain each time a direction from its end gives no
// new landing, and keeps the last chain whose value is >= the best so far. So
// its move is the last valued chain (in search order, over all marbles) whose
// value is the highest of all. A chain's value depends only on its first and
// last hole. Most positions have few chains and are searched as the plain
// search does; when the chains become too many (long jumps on a crowded
// board can give millions), the candidate values are tried from the highest
// down and the search runs backwards through the same order, entering only
// branches from which a hole of that value can still be reached, so the first
// chain it meets is the plain search's last one.
#include "board/players_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "board/rules.h"
#include "board/search.h"

namespace players_detail {
namespace {

constexpr int kOpposite[6] = {3, 4, 5, 0, 1, 2};
long g_forwardBudget = kDefaultForwardBudget;

struct HoleSet {
  uint64_t w[2] = {0, 0};
  void set(int h) { w[h >> 6] |= uint64_t{1} << (h & 63); }
  void clear(int h) { w[h >> 6] &= ~(uint64_t{1} << (h & 63)); }
  bool has(int h) const { return (w[h >> 6] >> (h & 63)) & 1; }
};

int indexIn(const int* order, int dir) {
  for (int i = 0; i < 6; ++i)
    if (order[i] == dir) return i;
  return 6;
}

// One marble at a time, on a copy of the board with the marble's hole empty.
struct Search {
  Eval eval;
  bool allowEmpty;
  int board[kHoleCount];
  int8_t landing[kHoleCount][6];
  float value[kHoleCount];  // value of a chain from the origin ending there
  int origin;
  int path[kPathSize];
  HoleSet chain;
  long nodes = 0;

  // Forward: the running best.
  int bestPath[kPathSize];
  int bestLen = 0;
  float bestValue = 0.0f;
  bool overBudget = false;

  // Backward: the value sought and the chain found.
  float target = 0.0f;
  int foundPath[kPathSize];
  int foundLen = 0;

  void startMarble(int m, const int* realBoard) {
    if (origin >= 0) board[origin] = realBoard[origin];
    origin = m;
    board[m] = 0;
    std::memset(landing, -2, sizeof landing);
    std::memset(value, 0, sizeof value);
    path[0] = m;
    chain = HoleSet{};
    chain.set(m);
  }

  int land(int h, int d) {
    int8_t& l = landing[h][d];
    if (l == -2) l = static_cast<int8_t>(board_detail::jumpLanding(board, h, d, allowEmpty, -1));
    return l;
  }

  float valueAt(int h) { return evalMove(eval, origin, h); }

  void consider(int len) {
    if (len < 2) return;
    float v = valueAt(path[len - 1]);
    if (v >= bestValue) {
      bestValue = v;
      bestLen = len;
      std::memcpy(bestPath, path, sizeof(int) * len);
    }
  }

  // Step for step the plain search: a chain ending on a corner hole is cut
  // back to the hole before it, and the rest of that level gives nothing.
  void forward(int depth) {
    if (++nodes > g_forwardBudget) {
      overBudget = true;
      return;
    }
    int h = path[depth - 1];
    const int* order = jumpOrder(h);
    bool cut = false;
    for (int i = 0; i < 6 && !overBudget; ++i) {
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

  // Holes reachable from the origin by jumps, ignoring which chains the
  // search would really take; fills value[] for them.
  int reachable(int* holes) {
    int n = 0;
    HoleSet seen;
    seen.set(origin);
    int queue[kHoleCount];
    int head = 0, tail = 0;
    queue[tail++] = origin;
    while (head < tail) {
      int z = queue[head++];
      for (int d = 0; d < 6; ++d) {
        int w = land(z, d);
        if (w < 0 || seen.has(w)) continue;
        seen.set(w);
        queue[tail++] = w;
        value[w] = valueAt(w);
        holes[n++] = w;
      }
    }
    return n;
  }

  // Can a chain through `y` (reached from the chain's end in direction
  // `dir`) still end on a hole of the target value? A superset of what the
  // search does: every jump off the chain is allowed, except that from a
  // corner hole the search never goes on past the direction back to where
  // it came from, nor past a direction without a landing.
  bool mayReach(int y, int dir) {
    struct Entry {
      int hole, dir;
    };
    Entry queue[kHoleCount * 6];
    int head = 0, tail = 0;
    HoleSet seen = chain;
    uint8_t cornerSeen[kHoleCount] = {};  // corner holes: directions arrived by
    auto push = [&](int w, int d) {
      if (isCornerHole(w)) {
        if (chain.has(w) || (cornerSeen[w] >> d) & 1) return;
        cornerSeen[w] |= uint8_t(1u << d);
      } else {
        if (seen.has(w)) return;
        seen.set(w);
      }
      queue[tail++] = {w, d};
    };
    push(y, dir);
    while (head < tail) {
      Entry e = queue[head++];
      if (value[e.hole] == target) return true;
      const int* order = jumpOrder(e.hole);
      int limit = isCornerHole(e.hole) ? indexIn(order, kOpposite[e.dir]) : 6;
      for (int i = 0; i < limit; ++i) {
        int w = land(e.hole, order[i]);
        if (w < 0) {
          if (isCornerHole(e.hole)) break;
          continue;
        }
        push(w, order[i]);
      }
    }
    return false;
  }

  // The plain search's order reversed: directions from last to first, a
  // branch's chains before the valuation that preceded it. Returns true at
  // the first chain valued `target`, which is the plain search's last one.
  bool backward(int depth) {
    ++nodes;
    int h = path[depth - 1];
    const int* order = jumpOrder(h);
    int l[6];
    bool ok[6];
    int cutAt = 6;
    for (int i = 0; i < 6; ++i) {
      l[i] = cutAt < 6 ? -1 : land(h, order[i]);
      ok[i] = l[i] >= 0 && depth + 1 < kPathSize && !chain.has(l[i]);
      if (!ok[i] && depth >= 2 && cutAt == 6 && isCornerHole(h)) cutAt = i;
    }
    for (int i = 5; i >= 0; --i) {
      if (ok[i]) {
        int y = l[i];
        // A corner hole's own cut values the chain ending here.
        bool here = isCornerHole(y) && depth >= 2 && value[h] == target;
        if (!here && !mayReach(y, order[i])) continue;
        path[depth] = y;
        chain.set(y);
        bool found = backward(depth + 1);
        chain.clear(y);
        if (found) return true;
      } else if (depth >= 2) {
        int len = i >= cutAt ? depth - 1 : depth;
        if (len >= 2 && value[path[len - 1]] == target) {
          foundLen = len;
          std::memcpy(foundPath, path, sizeof(int) * len);
          return true;
        }
      }
    }
    return false;
  }
};

struct Candidate {
  float value;
  int marble;  // index in the marble list
};

}  // namespace

void setForwardBudget(long nodes) { g_forwardBudget = nodes; }

int fastSearchMove(Eval eval, int seat, const int* board, int* path, bool allowEmpty) {
  int marbles[kMarbleCount];
  listMarbles(seat, board, marbles);
  Search s;
  s.eval = eval;
  s.allowEmpty = allowEmpty;
  s.origin = -1;
  std::memcpy(s.board, board, sizeof s.board);
  s.bestPath[0] = -1;
  s.bestValue = 0.0f;
  runSlider(eval, board, s.bestPath, marbles, &s.bestValue);
  s.bestLen = s.bestPath[0] >= 0 ? 2 : 0;
  const float slideValue = s.bestValue;
  const int slideLen = s.bestLen;
  int slidePath[2] = {s.bestPath[0], s.bestPath[1]};

  for (int k = 0; k < kMarbleCount && !s.overBudget; ++k) {
    if (!isHole(marbles[k])) continue;
    s.startMarble(marbles[k], board);
    s.forward(1);
  }
  const int* chosen = s.bestPath;
  int chosenLen = s.bestLen;
  if (s.overBudget) {
    // Every value a chain of each marble could end with, highest first and,
    // among equal values, the later marble first (its chains come later).
    Candidate candidates[kMarbleCount * kHoleCount];
    int n = 0;
    for (int k = 0; k < kMarbleCount; ++k) {
      if (!isHole(marbles[k])) continue;
      s.startMarble(marbles[k], board);
      int holes[kHoleCount];
      int count = s.reachable(holes);
      for (int i = 0; i < count; ++i)
        if (s.value[holes[i]] >= slideValue) candidates[n++] = {s.value[holes[i]], k};
    }
    std::sort(candidates, candidates + n, [](const Candidate& a, const Candidate& b) {
      return a.value != b.value ? a.value > b.value : a.marble > b.marble;
    });
    chosen = slidePath;
    chosenLen = slideLen;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && candidates[i].value == candidates[i - 1].value &&
          candidates[i].marble == candidates[i - 1].marble)
        continue;
      const Candidate& c = candidates[i];
      s.startMarble(marbles[c.marble], board);
      int holes[kHoleCount];
      s.reachable(holes);  // fills value[] for this marble
      s.target = c.value;
      if (s.backward(1)) {
        chosen = s.foundPath;
        chosenLen = s.foundLen;
        break;
      }
    }
  }
  for (int i = 0; i < chosenLen; ++i) path[i] = chosen[i];
  path[chosenLen] = -1;
  setSearchCount(s.nodes);
  return 0;
}

}  // namespace players_detail
