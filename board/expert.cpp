#include "board/expert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "board/move_path.h"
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
// With two seats the opponent counts for half the seat's own progress: at
// full weight two Experts would both wait for the other to open the way and
// shuffle forever.
constexpr int kRivalShare = 2;  // of 4

// The race of more than two seats.
constexpr int kRacePlanDepth = 2;  // own moves searched after each root move and the replies
constexpr int kRaceBeam = 8;       // children searched further at the plan's first ply
constexpr int kRaceRivalWeight = 2;  // of the leading rival's cost, against 8 of the seat's own
constexpr int kSolverMarbles = 6;    // at most this many out of the target: try to finish outright
constexpr long kSolverNodes = 2000;
constexpr int kLateMarbles = 3;      // at most this many out: late in the game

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

// cost[j][h]: the race cost of a marble on hole h (frame-0 board) for the
// seat j places on. A marble far back can cross the board in one chain of
// long jumps, so distance counts less than linearly: 64 x (d / 16)^0.8 for d
// straight-line steps to the target's tip.
struct RaceTable {
  int16_t cost[kSeats][kHoleCount];
};

const RaceTable& raceTable() {
  static const RaceTable table = [] {
    RaceTable t{};
    for (int r = 1; r <= kRowCount; ++r) {
      for (int c = kRowFirstCol[r - 1]; c <= kRowLastCol[r - 1]; c += 2) {
        int i = kRowFirstHole[r - 1] + (c - kRowFirstCol[r - 1]) / 2;
        int dr = kRowCount - r, dc = 13 - c;
        // Rounded to quarter steps first, as the weights were tuned with.
        double d = static_cast<double>(std::lround(4 * std::sqrt(3.0 * dr * dr + dc * dc))) / 4.0;
        auto v = static_cast<int16_t>(std::lround(64.0 * std::pow(d / 16.0, 0.8)));
        for (int j = 0; j < kSeats; ++j) t.cost[j][board_detail::kRotation.rows[j][i]] = v;
      }
    }
    return t;
  }();
  return table;
}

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
  int frame = 0;  // seats on from the seat to move
  const int8_t* steps = nullptr;
  int holes[kMarbleCount] = {};
  int count = 0;
  int sum = 0;  // tip steps of all marbles
  const bool* others = nullptr;  // by hole: in the target of another seat in game
  bool done() const { return count == kMarbleCount && sum == kHomeSteps; }
};

int spoilOf(const Side& s) {
  int cost = 0;
  if (s.others)
    for (int i = 0; i < s.count; ++i)
      if (s.others[s.holes[i]]) cost += kSpoilWeight;
  return cost;
}

int raceCostOf(const Side& s) {
  const int16_t* cost = raceTable().cost[s.frame];
  int total = 0;
  for (int i = 0; i < s.count; ++i) total += cost[s.holes[i]];
  return total + spoilOf(s);
}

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
  return cost + spoilOf(s);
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
      side.frame = j;
      for (int h = 0; h < kHoleCount && side.count < kMarbleCount; ++h) {
        if (board_[h] != s) continue;
        side.holes[side.count++] = h;
        side.sum += side.steps[h];
      }
      if (side.count > 0) ++seatsInGame_;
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
    for (int h = 0; h < kHoleCount; ++h)
      if (sides_[0].steps[h] <= 3 && board_[h] != 0 && board_[h] != seat) targetBlocked_ = true;
    moves_.reserve(4096);
  }

  bool run(int& from, int& to, ExpertStats* stats) {
    std::vector<Move> root;
    generate(true, false, root);
    if (sideCount_ == 0 || root.empty()) return false;
    // Counting the seats already home: two seats left of six still race.
    if (seatsInGame_ > 2) return runRace(root, from, to, stats);
    std::vector<int> scores(root.size(), 0);
    Move best = root[0];
    int depthDone = 0;
    const int maxDepth = budget_.maxDepth;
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
  // More than two seats: each own move is valued by what the seat can do
  // after the others' replies, those played as a greedy distance player
  // ("Master") would, less what the leading rival then has. Searching the
  // others as adversaries (paranoid) or not at all lost more races.
  bool runRace(std::vector<Move>& root, int& from, int& to, ExpertStats* stats) {
    race_ = true;
    std::vector<Move> kept;
    generate(true, !targetBlocked_, kept);
    if (kept.empty())
      race_ = false;  // hemmed in: any move
    else
      root.swap(kept);
    // Late, with at most two or half the seats left, those can hold each
    // other up for ever by stepping to and fro; then every move gains ground
    // while it can.
    if (marblesOut() <= kLateMarbles && sideCount_ <= std::max(2, seatsInGame_ / 2)) {
      std::vector<Move> forward;
      for (const Move& m : root)
        if (sides_[0].steps[m.from] > sides_[0].steps[m.to]) forward.push_back(m);
      if (!forward.empty()) root.swap(forward);
    }

    Move best = root[0];
    if (finishOutright(&best)) {
      from = best.from;
      to = best.to;
      return true;
    }
    int bestValue = -kInfinity;
    for (const Move& m : root) {
      if (timeUp()) break;
      apply(m);
      int value;
      if (sides_[0].done()) {
        value = kInfinity;
      } else {
        int now = -raceCostOf(sides_[0]);
        Move replies[kSeats];
        int n = 0;
        for (int k = 1; k < sideCount_; ++k)
          if (greedyReply(k, &replies[n])) apply(replies[n++]);
        value = 4 * plan(kRacePlanDepth) + 4 * now + kRaceRivalWeight * leadingRivalCost();
        while (n > 0) undo(replies[--n]);
      }
      undo(m);
      if (value > bestValue) {
        bestValue = value;
        best = m;
      }
      if (value == kInfinity) break;
    }
    from = best.from;
    to = best.to;
    if (stats) {
      stats->nodes = nodes_;
      stats->depth = kRacePlanDepth + 1;
    }
    return true;
  }

  bool timeUp() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count() >
           budget_.maxMillis;
  }

  int leadingRivalCost() {
    int low = kInfinity;
    for (int k = 1; k < sideCount_; ++k) low = std::min(low, sides_[k].done() ? -kWin / 64 : raceCostOf(sides_[k]));
    return low == kInfinity ? 0 : low;
  }

  // Side k's move as "Master" would play it on this board.
  bool greedyReply(int k, Move* out) {
    const Side& s = sides_[k];
    int turned[kHoleCount];
    int path[kPathSize];
    rotateBoard(s.frame, board_, turned);
    move_smart(s.seat, 0, 0, turned, path, allowEmpty_);
    int length = pathLength(path);
    if (length < 2) return false;
    rotateMove(s.frame, path);
    int from = path[0], to = path[length - 1];
    if (!isHole(from) || !isHole(to) || board_[to] != 0) return false;
    for (int m = 0; m < s.count; ++m) {
      if (s.holes[m] != from) continue;
      *out = {static_cast<int8_t>(k), static_cast<int8_t>(m), static_cast<int8_t>(from), static_cast<int8_t>(to), 0};
      return true;
    }
    return false;
  }

  // The best the seat reaches in `depth` own moves, the others standing still;
  // a finish sooner is worth more.
  int plan(int depth) {
    if (sides_[0].done()) return kWin + depth;
    if (depth == 0) return -raceCostOf(sides_[0]);
    ++nodes_;
    size_t first = moves_.size();
    generate(true, true, moves_);
    size_t last = moves_.size();
    int best = -raceCostOf(sides_[0]);
    if (first < last) {
      std::vector<std::pair<int, size_t>> ranked;
      for (size_t i = first; i < last; ++i) {
        apply(moves_[i]);
        ranked.push_back({sides_[0].done() ? kWin + depth - 1 : -raceCostOf(sides_[0]), i});
        undo(moves_[i]);
      }
      if (depth == 1) {
        best = -kInfinity;
        for (const auto& r : ranked) best = std::max(best, r.first);
      } else {
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        best = -kInfinity;
        for (size_t i = 0; i < ranked.size() && i < static_cast<size_t>(kRaceBeam); ++i) {
          Move m = moves_[ranked[i].second];
          apply(m);
          best = std::max(best, plan(depth - 1));
          undo(m);
        }
      }
    }
    moves_.resize(first);
    return best;
  }

  int marblesOut() const {
    const Side& s = sides_[0];
    int n = kMarbleCount - s.count;
    for (int i = 0; i < s.count; ++i) n += s.steps[s.holes[i]] > 3;
    return n;
  }

  // With few marbles out, whether each can go in with one move in turn, the
  // others standing still; `first` gets the first such move.
  bool finishOutright(Move* first) {
    int out = marblesOut();
    if (out > kSolverMarbles) return false;
    long nodes = 0;
    return enterAll(out, nodes, first);
  }

  bool enterAll(int left, long& nodes, Move* first) {
    if (sides_[0].done()) return true;
    if (left == 0 || ++nodes > kSolverNodes) return false;
    size_t begin = moves_.size();
    generate(true, false, moves_);
    size_t end = moves_.size();
    bool found = false;
    const Side& s = sides_[0];
    for (size_t i = begin; i < end && !found; ++i) {
      Move m = moves_[i];
      if (s.steps[m.from] <= 3 || s.steps[m.to] > 3) continue;
      apply(m);
      found = enterAll(left - 1, nodes, nullptr);
      undo(m);
      if (found && first) *first = m;
    }
    moves_.resize(begin);
    return found;
  }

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
            if (race_ && si == 0 && !allowedInRace(s, from, t, gain)) continue;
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

  // In a race the seat's own moves neither enter another seat's target (a
  // marble parked there blocks that seat, which then blocks back) nor shift
  // marbles about inside its own target, unless a foreign marble there has to
  // be let out: with several Experts those moves went round in circles.
  bool allowedInRace(const Side& s, int from, int to, int gain) const {
    if (others_[to] && !others_[from]) return false;
    return targetBlocked_ || s.steps[from] > 3 || gain > 0;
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
  int seatsInGame_ = 0;
  bool race_ = false;           // own moves follow allowedInRace
  bool targetBlocked_ = false;  // a foreign marble in the seat's target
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
