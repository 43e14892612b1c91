#include "board/players.h"

#include <cmath>
#include <cstring>

#include "board/move_path.h"
#include "board/players_search.h"
#include "board/rules.h"
#include "board/search.h"

using players_detail::Eval;

namespace {

inline int rowOf(int hole) { return g_lookup[hole][0]; }
inline int colOf(int hole) { return g_lookup[hole][1]; }

template <size_t N>
constexpr bool among(const int (&holes)[N], int hole) {
  for (int h : holes)
    if (h == hole) return true;
  return false;
}

// Slides never end on the corner holes beside the four side tips.
constexpr int kSlideExcluded[] = {11, 21, 23, 34, 86, 97, 99, 109};
// "Dull" keeps out of the side tips of the upper half and the holes round the
// tips of the lower half.
constexpr int kDullExcluded[] = {75, 87, 100, 85, 96, 108, 86, 99, 97, 109, 10, 11, 23, 21, 22, 34};

// The scan of the row ahead, from the side away from the centre or from the
// centre side; for a marble left of the centre the away side is the lower
// columns.
enum Scan { kNoScan, kAwaySide, kCentreSide };

bool scanPasses(Scan scan, const int* board, int r, int c, int towards) {
  if (scan == kNoScan) return true;
  bool lowerSide = (scan == kAwaySide) == (towards > 0);
  return players_detail::scanRowAhead(board, r, c, lowerSide);
}

inline bool emptyHole(const int* board, int hole) { return hole >= 0 && board[hole] == 0; }

using EvalFn = float (*)(const int*);

void slider(const int* board, int* bestPath, const int* marbles, float* bestValue, EvalFn eval) {
  // Kinds 1..8 in pairs: row step, column step towards the centre (mirrored),
  // fixed column step, condition.
  struct Kind {
    int row, towards, fixed;
    Scan scan;
  };
  static constexpr Kind kKinds[8] = {
      {1, 1, 0, kNoScan},     {1, -1, 0, kNoScan},    // forward, towards then away
      {0, 2, 0, kCentreSide}, {0, -2, 0, kAwaySide},  // sideways if the row ahead has room
      {0, 2, 0, kNoScan},     {0, -2, 0, kNoScan},    // sideways
      {-1, 0, -1, kNoScan},   {-1, 0, 1, kNoScan},    // back
  };
  for (int pair = 0; pair < 4; ++pair) {
    for (int i = 0; i < kMarbleCount; ++i) {
      int m = marbles[i];
      if (!isHole(m)) continue;
      int r = rowOf(m), c = colOf(m);
      int t = c <= 12 ? 1 : -1;  // column step towards the centre
      for (int k = 2 * pair; k < 2 * pair + 2; ++k) {
        const Kind& kind = kKinds[k];
        int dest = fromrc(r + kind.row, c + kind.towards * t + kind.fixed);
        if (!emptyHole(board, dest) || among(kSlideExcluded, dest) || !scanPasses(kind.scan, board, r, c, t))
          continue;
        bestPath[0] = m;
        bestPath[1] = dest;
        bestPath[2] = -1;
        *bestValue = eval(bestPath);
        return;
      }
    }
  }
}

thread_local long g_searchCount = 0;

void findJump(int* path, const int* board, int depth, int* bestPath, float* bestValue, EvalFn eval,
              bool allowEmpty) {
  int h = path[depth - 1];
  if (!isHole(h)) return;
  ++g_searchCount;
  int origin = path[0];
  const int* order = players_detail::jumpOrder(h);
  for (int i = 0; i < 6; ++i) {
    int cur = path[depth - 1];  // -1 once a corner has been cut off
    int l = isHole(cur) ? board_detail::jumpLanding(board, cur, order[i], allowEmpty, origin) : -1;
    if (l >= 0 && depth + 1 < kPathSize && !pathContains(path, l)) {
      path[depth] = l;
      path[depth + 1] = -1;
      findJump(path, board, depth + 1, bestPath, bestValue, eval, allowEmpty);
      path[depth] = -1;
    } else if (depth >= 2) {
      path[depth] = -1;
      if (isHole(cur) && isCornerHole(cur)) path[depth - 1] = -1;
      if (path[1] >= 0) {
        float v = eval(path);
        if (v >= *bestValue) {
          *bestValue = v;
          copyPath(path, bestPath);
        }
      }
    }
  }
}

}  // namespace

namespace players_detail {

bool scanRowAhead(const int* board, int r, int c, bool lowerSide) {
  int col;
  if (lowerSide) {
    for (col = r - 3; col < c; col += 2)
      if (emptyHole(board, fromrc(r + 1, col))) break;
  } else {
    for (col = 29 - r; col > c; col -= 2)
      if (emptyHole(board, fromrc(r + 1, col))) break;
  }
  return emptyHole(board, fromrc(r + 1, col));
}

float sqrtOfInt(int n) {
  // Every distance the players take is the root of a small whole number.
  static const auto table = [] {
    struct T {
      float v[kSqrtTableSize];
    } t{};
    for (int i = 0; i < kSqrtTableSize; ++i) t.v[i] = std::sqrt(static_cast<float>(i));
    return t;
  }();
  return n >= 0 && n < kSqrtTableSize ? table.v[n] : std::sqrt(static_cast<float>(n));
}

float evalMove(Eval eval, int start, int end) {
  float d0 = tipDistance(start);
  float d1 = tipDistance(end);
  int r0 = rowOf(start), r1 = rowOf(end);
  float bonus = (start <= 2 && r1 > r0) ? 5.0f : 0.0f;
  float gain = eval == Eval::kMm ? (static_cast<float>(r1 - r0) / 17.0f - 1.0f) * 3.0f
                                 : static_cast<float>(r1 - r0) * 0.0625f * 3.0f;
  return (16.0f - d1) * 0.0625f + d0 * 0.0625f + gain + bonus;
}

void runSlider(Eval eval, const int* board, int* bestPath, const int* marbles, float* bestValue) {
  slider(board, bestPath, marbles, bestValue, eval == Eval::kMm ? mmevalmove : roboEvalMove);
}

void setSearchCount(long n) { g_searchCount = n; }

long lastSearchCount() { return g_searchCount; }

void fillTargetDistances(int marble, float* out) {
  if (!isHole(marble)) return;
  int r = rowOf(marble), c = colOf(marble);
  for (int t = 0; t < kMarbleCount; ++t) {
    int target = 120 - t;
    int dr = rowOf(target) - r, dc = colOf(target) - c;
    out[t] = sqrtOfInt(4 * dr * dr + dc * dc);
  }
}

void fillAllDistances(const int* marbles, TargetDistances& dist) {
  for (int i = 0; i < kMarbleCount; ++i) {
    dist.present[i] = isHole(marbles[i]);
    fillTargetDistances(marbles[i], dist.d[i]);
  }
}

float greedyPotential(const TargetDistances& dist) {
  // The marbles not yet given a target, in list order so that a tie goes to
  // the earlier one.
  int left[kMarbleCount];
  int n = 0;
  for (int i = 0; i < kMarbleCount; ++i)
    if (dist.present[i]) left[n++] = i;
  float total = 0.0f;
  for (int t = 0; t < kMarbleCount && n > 0; ++t) {
    float best = 100000.0f;
    int at = -1;
    for (int j = 0; j < n; ++j) {
      float v = dist.d[left[j]][t];
      if (v < best) {
        best = v;
        at = j;
      }
    }
    if (at < 0) break;
    total += best;
    for (int j = at + 1; j < n; ++j) left[j - 1] = left[j];
    --n;
  }
  return -total;
}

namespace {

// The greedy filling of the targets by the other marbles alone. With one more
// marble, the filling is the same up to the first target that marble takes
// (its distance is smaller, or equal and it comes earlier in the list), so a
// destination only needs the rest of the filling from there.
struct GreedyWithout {
  float best[kMarbleCount];              // distance of the marble given target t
  int who[kMarbleCount];                 // its index in the list
  float total[kMarbleCount];             // running total after target t
  int left[kMarbleCount][kMarbleCount];  // marbles still free before target t
  int leftCount[kMarbleCount + 1];
  int steps = 0;

  void run(const TargetDistances& dist, int k) {
    int n = 0, free[kMarbleCount];
    for (int i = 0; i < kMarbleCount; ++i)
      if (i != k && dist.present[i]) free[n++] = i;
    float sum = 0.0f;
    steps = 0;
    for (int t = 0; t < kMarbleCount && n > 0; ++t) {
      std::memcpy(left[t], free, sizeof(int) * n);
      leftCount[t] = n;
      int at = 0;
      for (int j = 1; j < n; ++j)
        if (dist.d[free[j]][t] < dist.d[free[at]][t]) at = j;
      best[t] = dist.d[free[at]][t];
      who[t] = free[at];
      sum += best[t];
      total[t] = sum;
      for (int j = at + 1; j < n; ++j) free[j - 1] = free[j];
      --n;
      ++steps;
    }
    leftCount[steps] = 0;
  }

  // Minus the total with marble k at distances `mine` from the targets.
  float potentialWith(const TargetDistances& dist, int k, const float* mine) const {
    int taken = 0;
    while (taken < steps && !(mine[taken] < best[taken] || (mine[taken] == best[taken] && k < who[taken])))
      ++taken;
    if (taken >= kMarbleCount) return -total[kMarbleCount - 1];
    float sum = (taken > 0 ? total[taken - 1] : 0.0f) + mine[taken];
    int n = leftCount[taken], free[kMarbleCount];
    if (n > 0) std::memcpy(free, left[taken], sizeof(int) * n);
    for (int t = taken + 1; t < kMarbleCount && n > 0; ++t) {
      int at = 0;
      for (int j = 1; j < n; ++j)
        if (dist.d[free[j]][t] < dist.d[free[at]][t]) at = j;
      sum += dist.d[free[at]][t];
      for (int j = at + 1; j < n; ++j) free[j - 1] = free[j];
      --n;
    }
    return -sum;
  }
};

}  // namespace

float bestForMarble(const int* marbles, int k, const int* board, int* path, TargetDistances& dist,
                    bool allowEmpty) {
  int o = marbles[k];
  path[0] = o;
  path[1] = -1;
  if (!isHole(o)) return kNoScore;
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  findAllSlides(o, marks, board, parents);
  findAllJumps(o, marks, board, parents, allowEmpty);
  float d0 = tipDistance(o);
  GreedyWithout others;
  others.run(dist, k);
  float best = kNoScore;
  int kept = -1;
  for (int t = 0; t < kHoleCount; ++t) {
    if (marks[t] == 0 || t == o || isCornerHole(t)) continue;
    ++g_searchCount;
    float mine[kMarbleCount];
    fillTargetDistances(t, mine);
    float s = others.potentialWith(dist, k, mine) + d0;
    if (o <= 2 && rowOf(t) > rowOf(o)) s += 200000.0f;
    if (s > best) {
      best = s;
      kept = t;
    }
  }
  if (kept >= 0) generateMoves(kept, parents, path);
  return best;
}

int referenceSearchMove(Eval eval, int seat, const int* board, int* path, bool allowEmpty) {
  int marbles[kMarbleCount];
  listMarbles(seat, board, marbles);
  int bestPath[kPathSize];
  bestPath[0] = -1;
  float bestValue = 0.0f;
  EvalFn fn = eval == Eval::kMm ? mmevalmove : roboEvalMove;
  g_searchCount = 0;
  slider(board, bestPath, marbles, &bestValue, fn);
  for (int i = 0; i < kMarbleCount; ++i) {
    if (!isHole(marbles[i])) continue;
    int chain[kPathSize];
    chain[0] = marbles[i];
    chain[1] = -1;
    findJump(chain, board, 1, bestPath, &bestValue, fn, allowEmpty);
  }
  copyPath(bestPath, path);
  return 0;
}

}  // namespace players_detail

int listMarbles(int seat, const int* board, int* marbles) {
  int n = 0;
  for (int h = 0; h < kHoleCount && n < kMarbleCount; ++h)
    if (board[h] == seat) marbles[n++] = h;
  for (int i = n; i < kMarbleCount; ++i) marbles[i] = -1;
  return n;
}

float tipDistance(int hole) {
  int dc = 13 - colOf(hole), dr = 17 - rowOf(hole);
  return players_detail::sqrtOfInt(dc * dc + dr * dr);
}

float mmevalmove(const int* path) {
  if (path[0] < 0) return 0.0f;
  return players_detail::evalMove(Eval::kMm, path[0], pathLast(path));
}

float roboEvalMove(const int* path) {
  if (path[0] < 0) return 0.0f;
  return players_detail::evalMove(Eval::kRobo, path[0], pathLast(path));
}

bool mmInMove(int hole, const int* path) { return pathContains(path, hole); }
bool roboInMove(int hole, const int* path) { return pathContains(path, hole); }

void mmslider(const int* board, int* bestPath, const int* marbles, float* bestValue) {
  slider(board, bestPath, marbles, bestValue, mmevalmove);
}

void roboslider(const int* board, int* bestPath, const int* marbles, float* bestValue) {
  slider(board, bestPath, marbles, bestValue, roboEvalMove);
}

void mmfindjump(int* path, const int* board, int depth, int* bestPath, float* bestValue, bool allowEmpty) {
  if (depth < 1 || depth >= kPathSize) return;
  findJump(path, board, depth, bestPath, bestValue, mmevalmove, allowEmpty);
}

void robofindjump(int* path, const int* board, int depth, int* bestPath, float* bestValue, bool allowEmpty) {
  if (depth < 1 || depth >= kPathSize) return;
  findJump(path, board, depth, bestPath, bestValue, roboEvalMove, allowEmpty);
}

float calcPotential(const int* marbles) {
  players_detail::TargetDistances dist;
  players_detail::fillAllDistances(marbles, dist);
  return players_detail::greedyPotential(dist);
}

float findBestMovesForMarble(const int* marbles, int k, const int* board, int* path, bool allowEmpty) {
  if (k < 0 || k >= kMarbleCount) return players_detail::kNoScore;
  players_detail::TargetDistances dist;
  players_detail::fillAllDistances(marbles, dist);
  return players_detail::bestForMarble(marbles, k, board, path, dist, allowEmpty);
}

int move_smart(int seat, int, int, const int* board, int* path, bool allowEmpty) {
  int marbles[kMarbleCount];
  listMarbles(seat, board, marbles);
  players_detail::TargetDistances dist;
  players_detail::fillAllDistances(marbles, dist);
  g_searchCount = 0;
  path[0] = -1;
  float best = players_detail::kNoScore;
  for (int k = 0; k < kMarbleCount; ++k) {
    if (!isHole(marbles[k])) continue;
    int scratch[kPathSize];
    float s = players_detail::bestForMarble(marbles, k, board, scratch, dist, allowEmpty);
    if (s > best) {
      best = s;
      copyPath(scratch, path);
    }
  }
  return 0;
}

int move_dull(int seat, int, int, const int* board, int* path, bool) {
  // The fifteen kinds in priority order: destination and, for a jump, the
  // jumped hole, each as a row step, a column step towards the centre
  // (mirrored) and a fixed column step.
  struct Kind {
    int row, towards, fixed;
    bool jump;
    int overRow, overTowards, overFixed;
    Scan scan;
  };
  static constexpr Kind kKinds[15] = {
      {2, 2, 0, true, 1, 1, 0, kNoScan},       // 1 jump forward towards
      {2, -2, 0, true, 1, -1, 0, kNoScan},     // 2 jump forward away
      {1, 1, 0, false, 0, 0, 0, kNoScan},      // 3 slide forward towards
      {1, -1, 0, false, 0, 0, 0, kNoScan},     // 4 slide forward away
      {0, -4, 0, true, 0, -2, 0, kAwaySide},   // 5 jump sideways away
      {0, -2, 0, false, 0, 0, 0, kAwaySide},   // 6 slide sideways away
      {0, 4, 0, true, 0, 2, 0, kCentreSide},   // 7 jump sideways towards
      {0, 2, 0, false, 0, 0, 0, kCentreSide},  // 8 slide sideways towards
      {0, 0, -4, true, 0, 0, -2, kNoScan},     // 9 jump to the lower columns
      {0, 2, 0, false, 0, 0, 0, kNoScan},      // 10 slide sideways towards
      {0, 0, 4, true, 0, 0, 2, kNoScan},       // 11 jump to the higher columns
      {0, -2, 0, false, 0, 0, 0, kNoScan},     // 12 slide sideways away
      {-1, 1, 0, false, 0, 0, 0, kNoScan},     // 13 slide back towards
      {-1, -1, 0, false, 0, 0, 0, kNoScan},    // 14 slide back away
      {-2, 2, 0, true, -1, 1, 0, kNoScan},     // 15 jump back towards
  };
  int marbles[kMarbleCount];
  listMarbles(seat, board, marbles);
  g_searchCount = 0;
  path[0] = -1;
  int chosen = -1;
  for (const Kind& kind : kKinds) {
    for (int i = 0; i < kMarbleCount && chosen < 0; ++i) {
      int m = marbles[i];
      if (!isHole(m)) continue;
      ++g_searchCount;
      int r = rowOf(m), c = colOf(m);
      int t = c <= 12 ? 1 : -1;
      int dest = fromrc(r + kind.row, c + kind.towards * t + kind.fixed);
      if (!emptyHole(board, dest) || among(kDullExcluded, dest)) continue;
      if (kind.jump) {
        int over = fromrc(r + kind.overRow, c + kind.overTowards * t + kind.overFixed);
        if (over < 0 || board[over] == 0) continue;
      }
      if (!scanPasses(kind.scan, board, r, c, t)) continue;
      chosen = i;
      path[0] = m;
      path[1] = dest;
      path[2] = -1;
    }
    if (chosen >= 0) break;
  }
  if (chosen < 0 || chosen >= 3) {
    // A marble left on the tip of the home, or the row behind it, steps out.
    static constexpr int kFront[3][2] = {{1, 2}, {3, 4}, {4, 5}};
    for (int i = 0; i < 3; ++i) {
      int m = marbles[i];
      if (m < 0 || m > 2) continue;
      int dest = board[kFront[m][1]] == 0 ? kFront[m][1] : board[kFront[m][0]] == 0 ? kFront[m][0] : -1;
      if (dest < 0) continue;
      path[0] = m;
      path[1] = dest;
      path[2] = -1;
      break;
    }
  }
  return 0;
}

int move_rational(int seat, int, int, const int* board, int* path, bool allowEmpty) {
  return players_detail::fastSearchMove(Eval::kMm, seat, board, path, allowEmpty);
}

int move_jumper(int seat, int, int, const int* board, int* path, bool allowEmpty) {
  return players_detail::fastSearchMove(Eval::kRobo, seat, board, path, allowEmpty);
}

// The same player as "Jumper" under another name.
int move_radical(int seat, int reserved1, int reserved2, const int* board, int* path, bool allowEmpty) {
  return move_jumper(seat, reserved1, reserved2, board, path, allowEmpty);
}
