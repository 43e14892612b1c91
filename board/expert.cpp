#include "board/expert.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "board/players.h"
#include "board/rules.h"
#include "board/search.h"

namespace {

constexpr int kSeats = 6;
constexpr int kHomeSteps = 20;    // tip steps of ten marbles filling the target: 0 + 2x1 + 3x2 + 4x3
constexpr int kHomeSquares = 50;  // their squares: 0 + 2x1 + 3x4 + 4x9
constexpr int kWin = 1 << 24;
constexpr int kInfinity = 1 << 30;

// Weights of the evaluation, in quarter steps.
constexpr int kStepWeight = 4;       // per slide step still to go
constexpr int kStragglerSlack = 1;   // steps behind the average a marble may lag for free
constexpr int kStragglerWeight = 3;  // per step beyond that, for the rearmost marble
constexpr int kSpreadDivisor = 4;    // squared steps, for every marble: the rear ones weigh more
// Per marble standing in another seat's target: without it a seat keeps a
// marble there to hold the leader back, and with several seats all of them
// end up shuffling beside each other's targets for ever.
constexpr int kSpoilWeight = 24;
// The leading opponent counts for half the seat's own progress: at full
// weight two Experts would both wait for the other to open the way and
// shuffle forever, and with more seats the others hinder the leader too.
constexpr int kRivalShare = 2;  // of 4

constexpr int hexSteps(int row, int col, int tipRow, int tipCol) {
  int dr = row > tipRow ? row - tipRow : tipRow - row;
  int dc = col > tipCol ? col - tipCol : tipCol - col;
  return dr > (dr + dc) / 2 ? dr : (dr + dc) / 2;
}

// steps[j][h]: slide steps from hole h (of a board in seat frame 0) to the
// far tip of the target of the seat j places after it.
struct StepTable {
  int8_t steps[kSeats][kHoleCount];
};

constexpr StepTable makeStepTable() {
  int own[kHoleCount] = {};
  for (int r = 1; r <= kRowCount; ++r)
    for (int c = kRowFirstCol[r - 1]; c <= kRowLastCol[r - 1]; c += 2)
      own[kRowFirstHole[r - 1] + (c - kRowFirstCol[r - 1]) / 2] = hexSteps(r, c, kRowCount, 13);
  StepTable t{};
  // Seen from the seat j places on, hole i of its own frame is hole rMat[j][i].
  for (int j = 0; j < kSeats; ++j)
    for (int i = 0; i < kHoleCount; ++i) t.steps[j][board_detail::kRotation.rows[j][i]] = static_cast<int8_t>(own[i]);
  return t;
}
constexpr StepTable kSteps = makeStepTable();

uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

struct Side {
  int seat = 0;
  const int8_t* steps = nullptr;
  int holes[kMarbleCount] = {};
  int count = 0;
  int sum = 0;  // tip steps of all marbles
  const bool* others = nullptr;  // by hole: in the target of another seat in game
  bool done() const { return count == kMarbleCount && sum == kHomeSteps; }
};

int costOf(const Side& s) {
  if (s.count == 0) return 0;

  int worst = 0, squares = 0;
  for (int i = 0; i < s.count; ++i) {
    int d = s.steps[s.holes[i]];
    worst = std::max(worst, d);
    squares += d * d;
  }
  int lag = worst * s.count - s.sum - kStragglerSlack * s.count;
  int cost = kStepWeight * (s.sum - kHomeSteps);
  if (lag > 0) cost += kStragglerWeight * lag / s.count;
  cost += (squares - kHomeSquares) / kSpreadDivisor;
  if (s.others)
    for (int i = 0; i < s.count; ++i)
      if (s.others[s.holes[i]]) cost += kSpoilWeight;
  return cost;
}

struct Move {
  int8_t side;
  int8_t marble;
  int8_t from;
  int8_t to;
  int32_t key;  // higher first
};

class Search {
 public:
  Search(int seat, const int* board, bool allowEmpty, const ExpertBudget& budget)
      : allowEmpty_(allowEmpty), budget_(budget), start_(std::chrono::steady_clock::now()) {
    std::memcpy(board_, board, sizeof board_);
    // Side 0 is the seat to move; then the other seats in game, in turn order.
    for (int j = 0; j < kSeats; ++j) {
      int s = (seat - 1 + j) % kSeats + 1;
      Side side;
      side.seat = s;
      side.steps = kSteps.steps[j];
      for (int h = 0; h < kHoleCount && side.count < kMarbleCount; ++h) {
        if (board_[h] != s) continue;
        side.holes[side.count++] = h;
        side.sum += side.steps[h];
      }
      // A seat without marbles, or already home, neither moves nor counts
      // as a rival; side 0 is always the seat itself.
      if (j > 0 && (side.count == 0 || side.done())) continue;
      sides_[sideCount_++] = side;
    }
    // A target is the three steps round its tip. Only the seat's own
    // marbles count: charged to a rival, it would pay to keep that rival's
    // marbles penned in its home, which is this seat's target.
    for (int k = 1; k < sideCount_; ++k)
      for (int h = 0; h < kHoleCount; ++h)
        if (sides_[k].steps[h] <= 3) others_[h] = true;
    sides_[0].others = others_;
    moves_.reserve(4096);
  }

  bool run(int& from, int& to, ExpertStats* stats) {
    std::vector<Move> root;
    generate(true, false, root);
    if (sideCount_ == 0 || root.empty()) return false;
    std::vector<int> scores(root.size(), 0);
    Move best = root[0];
    int depthDone = 0;
    const int maxDepth = sideCount_ > 2 ? std::min(budget_.maxDepth, budget_.maxDepthManySeats) : budget_.maxDepth;
    for (int depth = 1; depth <= maxDepth; ++depth) {
      int alpha = -kInfinity;
      Move iterBest = root[0];
      bool complete = true;
      for (size_t i = 0; i < root.size(); ++i) {
        apply(root[i]);
        int v = search(depth - 1, alpha, kInfinity, false);
        undo(root[i]);
        if (aborted_) {
          complete = false;
          break;
        }
        scores[i] = v;
        if (v > alpha) {
          alpha = v;
          iterBest = root[i];
        }
      }
      // A move that beat the previous best at this depth is better even when
      // the depth was not finished, since the previous best was tried first.
      if (complete || alpha > -kInfinity) best = iterBest;
      if (!complete) break;
      depthDone = depth;
      // Next depth: best first; equal scores keep their order.
      std::vector<size_t> order(root.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
      std::vector<Move> sorted;
      std::vector<int> sortedScores;
      for (size_t i : order) {
        sorted.push_back(root[i]);
        sortedScores.push_back(scores[i]);
      }
      root.swap(sorted);
      scores.swap(sortedScores);
      if (alpha >= kWin - 1000 || root.size() == 1) break;
    }
    from = best.from;
    to = best.to;
    if (stats) {
      stats->nodes = nodes_;
      stats->depth = depthDone;
    }
    return true;
  }

 private:
  bool over() {
    if (aborted_) return true;
    if (nodes_ >= budget_.nodes) return aborted_ = true;
    if ((nodes_ & 255) == 0) {
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
      if (ms > budget_.maxMillis) return aborted_ = true;
    }
    return false;
  }

  int evaluate() const {
    int mine = costOf(sides_[0]);
    int rival = kInfinity;
    for (int i = 1; i < sideCount_; ++i) rival = std::min(rival, costOf(sides_[i]));
    if (sideCount_ == 1) return -mine;
    return rival * kRivalShare / 4 - mine;
  }

  // Moves of side 0 (mine) or of every other side; `prune` keeps only the
  // moves that do not lose ground, unless there are none.
  void generate(bool mine, bool prune, std::vector<Move>& out) {
    size_t first = out.size();
    for (int pass = 0; pass < 2; ++pass) {
      for (int si = mine ? 0 : 1; si < (mine ? 1 : sideCount_); ++si) {
        const Side& s = sides_[si];
        for (int m = 0; m < s.count; ++m) {
          int from = s.holes[m];
          int marks[kHoleCount] = {};
          int parents[kHoleCount];
          board_detail::markSlides(from, marks, board_, parents);
          board_detail::markJumps(from, marks, board_, parents, allowEmpty_);
          for (int t = 0; t < kHoleCount; ++t) {
            if (marks[t] == 0 || t == from) continue;
            int gain = s.steps[from] - s.steps[t];
            if (prune && gain < 0) continue;
            uint32_t noise = mix(budget_.seed * 0x9E3779B1u ^ static_cast<uint32_t>(from * 131 + t)) & 1023;
            out.push_back({static_cast<int8_t>(si), static_cast<int8_t>(m), static_cast<int8_t>(from),
                           static_cast<int8_t>(t), gain * 1024 + static_cast<int32_t>(noise)});
          }
        }
      }
      if (out.size() > first || !prune) break;
      prune = false;
    }
    std::sort(out.begin() + static_cast<long>(first), out.end(),
              [](const Move& a, const Move& b) { return a.key > b.key; });
  }

  void apply(const Move& m) {
    Side& s = sides_[m.side];
    board_[m.from] = 0;
    board_[m.to] = s.seat;
    s.holes[m.marble] = m.to;
    s.sum += s.steps[m.to] - s.steps[m.from];
  }

  void undo(const Move& m) {
    Side& s = sides_[m.side];
    board_[m.to] = 0;
    board_[m.from] = s.seat;
    s.holes[m.marble] = m.from;
    s.sum += s.steps[m.from] - s.steps[m.to];
  }

  // Value for side 0; `mine` when side 0 moves, else the most harmful move of
  // any other side.
  int search(int depth, int alpha, int beta, bool mine) {
    if (sides_[0].done()) return kWin + depth;
    for (int i = 1; i < sideCount_; ++i)
      if (sides_[i].done()) return -kWin - depth;
    if (depth == 0) return evaluate();
    if (over()) return 0;
    ++nodes_;
    size_t first = moves_.size();
    generate(mine, true, moves_);
    size_t last = moves_.size();
    int best = mine ? -kInfinity : kInfinity;
    if (first == last) {
      best = search(depth - 1, alpha, beta, !mine);
    } else {
      for (size_t i = first; i < last; ++i) {
        Move m = moves_[i];
        apply(m);
        int v = search(depth - 1, alpha, beta, !mine);
        undo(m);
        if (aborted_) break;
        if (mine) {
          best = std::max(best, v);
          alpha = std::max(alpha, v);
        } else {
          best = std::min(best, v);
          beta = std::min(beta, v);
        }
        if (alpha >= beta) break;
      }
    }
    moves_.resize(first);
    return best;
  }

  int board_[kHoleCount];
  Side sides_[kSeats];
  bool others_[kHoleCount] = {};
  int sideCount_ = 0;
  bool allowEmpty_;
  ExpertBudget budget_;
  std::chrono::steady_clock::time_point start_;
  long nodes_ = 0;
  bool aborted_ = false;
  std::vector<Move> moves_;
};

}  // namespace

namespace expert_detail {
int tipSteps(int hole) { return stepsFor(0, hole); }
int stepsFor(int seatsOn, int hole) {
  return isHole(hole) && seatsOn >= 0 && seatsOn < kSeats ? kSteps.steps[seatsOn][hole] : -1;
}

int sideCost(const int* holes, int count) {
  Side s;
  s.steps = kSteps.steps[0];
  for (int i = 0; i < count && i < kMarbleCount; ++i) {
    s.holes[s.count++] = holes[i];
    s.sum += s.steps[holes[i]];
  }
  return costOf(s);
}
}  // namespace expert_detail

void expertMove(int seat, const int* board, int* path, bool allowEmpty, const ExpertBudget& budget,
                ExpertStats* stats) {
  path[0] = -1;
  if (!isValidSeat(seat)) return;
  Search search(seat, board, allowEmpty, budget);
  int from = -1, to = -1;
  if (!search.run(from, to, stats)) return;
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  findAllSlides(from, marks, board, parents);
  findAllJumps(from, marks, board, parents, allowEmpty);
  generateMoves(to, parents, path);
}

int move_expert(int seat, int, int, const int* board, int* path, bool allowEmpty) {
  expertMove(seat, board, path, allowEmpty, ExpertBudget{});
  return 0;
}
