// The computer players: fixed positions for their rules, and their moves over
// many positions checked against the move rules and the plain search.
#include "board/players.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "board/kinds.h"
#include "board/move_path.h"
#include "board/players_positions.h"
#include "board/players_search.h"
#include "board/rules.h"

namespace {

using Board = std::array<int, kHoleCount>;
using Path = std::vector<int>;

class PlayersTest : public ::testing::Test {
 protected:
  void SetUp() override { loadplayers(); }
};

Board boardOf(std::initializer_list<std::pair<int, int>> holeSeat) {
  Board b{};
  for (auto [hole, seat] : holeSeat) b[hole] = seat;
  return b;
}

Board startBoard(std::initializer_list<int> seats) {
  Board b{};
  for (int s : seats)
    for (int h : kOrigins[s]) b[h] = s;
  return b;
}

Path toVector(const int* path) { return Path(path, path + pathLength(path)); }

Path play(int kind, int seat, const Board& board, bool emptyJump = false) {
  int path[kPathSize];
  for (int& e : path) e = -7;  // players must write the terminator themselves
  players[kind].move(seat, 0, 0, board.data(), path, emptyJump);
  return toVector(path);
}

// Empty, or the marble's slide, or a chain of jumps under the move rules.
::testing::AssertionResult isLegal(const Path& path, int seat, const Board& board, bool emptyJump) {
  if (path.empty()) return ::testing::AssertionSuccess();
  if (path.size() < 2 || board[path[0]] != seat) return ::testing::AssertionFailure() << "bad origin";
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  findAllSlides(path[0], marks, board.data(), parents);
  bool slide = path.size() == 2 && marks[path[1]] == 1;
  if (!slide) {
    Board vacated = board;
    vacated[path[0]] = 0;
    for (size_t i = 1; i < path.size(); ++i) {
      bool found = false;
      for (int d = 0; d < 6; ++d)
        found = found || findJumpMarble(vacated.data(), path[i - 1], d, emptyJump) == path[i];
      if (!found) return ::testing::AssertionFailure() << "no jump " << path[i - 1] << " -> " << path[i];
      for (size_t j = 0; j < i; ++j)
        if (path[j] == path[i]) return ::testing::AssertionFailure() << "hole " << path[i] << " twice";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PlayersTest, TableOfKinds) {
  const char* names[] = {"Human", "Dull", "Jumper", "Radical", "Rational", "Master", "Expert"};
  for (int k = 0; k < 7; ++k) {
    EXPECT_STREQ(players[k].name, names[k]);
    EXPECT_NE(players[k].move, nullptr);
    EXPECT_EQ(kindByName(names[k]), k);
  }
  EXPECT_STREQ(players[7].name, "");
  EXPECT_EQ(players[7].move, nullptr);
  EXPECT_EQ(players[0].move, kHumanPlayer.move);
  EXPECT_EQ(kindByName("master"), -1);
  EXPECT_FALSE(isValidPlayer(-1));
  EXPECT_FALSE(isValidPlayer(7));
}

TEST_F(PlayersTest, OpeningMovesAreRepeatableAndLegal) {
  for (bool emptyJump : {false, true}) {
    for (const Board& b : {startBoard({1, 4}), startBoard({1, 2, 3, 4, 5, 6})}) {
      for (int kind = 1; kind <= 5; ++kind) {
        Path first = play(kind, 1, b, emptyJump);
        EXPECT_EQ(play(kind, 1, b, emptyJump), first) << players[kind].name;
        EXPECT_FALSE(first.empty()) << players[kind].name;
        EXPECT_TRUE(isLegal(first, 1, b, emptyJump)) << players[kind].name;
      }
    }
  }
}

// Positions from self-play, and dense pseudo-random boards that give long
// chains, corner holes and boxed-in marbles.
std::vector<std::pair<int, Board>> manyPositions() {
  std::vector<std::pair<int, Board>> out;
  for (const PlayerPosition& p : midgamePositions(false)) out.push_back({p.seat, p.board});
  uint32_t x = 12345;
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7fff; };
  for (int n = 0; n < 300; ++n) {
    Board b{};
    int density = 20 + static_cast<int>(next() % 45);  // percent of holes filled
    int own = 0;
    for (int h = 0; h < kHoleCount; ++h) {
      if (static_cast<int>(next() % 100) >= density) continue;
      int seat = static_cast<int>(next() % 6) + 1;
      if (seat == 1 && ++own > kMarbleCount) seat = 2;
      b[h] = seat;
    }
    out.push_back({1, b});
  }
  return out;
}

// Every hole of one jump lattice empty and all others taken: the chains of
// one marble run into the billions, too many for the plain search.
std::vector<std::pair<int, Board>> latticeBoards() {
  std::vector<std::pair<int, Board>> out;
  for (int start : {10, 60, 30, 100}) {
    Board b{};
    int r0 = g_lookup[start][0], c0 = g_lookup[start][1];
    for (int h = 0; h < kHoleCount; ++h) {
      int r = g_lookup[h][0], c = g_lookup[h][1];
      bool lattice = (r - r0) % 2 == 0 && ((c - r) - (c0 - r0)) % 4 == 0;
      b[h] = lattice ? 0 : 2;
    }
    b[start] = 1;
    out.push_back({1, b});
  }
  return out;
}

TEST_F(PlayersTest, EveryMoveIsLegalAndJumperIsRadical) {
  std::vector<std::pair<int, Board>> positions = manyPositions();
  for (const auto& p : latticeBoards()) positions.push_back(p);
  for (bool emptyJump : {false, true}) {
    for (const auto& [seat, b] : positions) {
      for (int kind = 1; kind <= 5; ++kind)
        EXPECT_TRUE(isLegal(play(kind, seat, b, emptyJump), seat, b, emptyJump)) << kind;
      EXPECT_EQ(play(2, seat, b, emptyJump), play(3, seat, b, emptyJump));
    }
  }
}

// The move functions use a faster search; it must give the plain search's
// move in every position.
TEST_F(PlayersTest, FastSearchGivesThePlainSearchMove) {
  using players_detail::Eval;
  int differences = 0;
  for (auto [budget, emptyJump] :
       {std::pair{players_detail::kDefaultForwardBudget, false},
        std::pair{players_detail::kDefaultForwardBudget, true}, std::pair{0L, false}, std::pair{0L, true}}) {
    players_detail::setForwardBudget(budget);
    for (const auto& [seat, b] : manyPositions()) {
      for (auto [eval, kind] : {std::pair{Eval::kMm, 4}, std::pair{Eval::kRobo, 2}}) {
        int path[kPathSize];
        players_detail::referenceSearchMove(eval, seat, b.data(), path, emptyJump);
        Path fast = play(kind, seat, b, emptyJump);
        if (fast != toVector(path) && ++differences < 5)
          ADD_FAILURE() << "kind " << kind << " jumps " << emptyJump;
      }
    }
  }
  players_detail::setForwardBudget(players_detail::kDefaultForwardBudget);
  EXPECT_EQ(differences, 0);
}

// Every move of the bench positions and games, as the plain search chose
// them before the search was made faster. A change means changed behaviour.
TEST_F(PlayersTest, BenchMovesArePinned) { EXPECT_EQ(benchAllPlayers(nullptr), 0xb5827c11651f11e9ull); }

TEST_F(PlayersTest, JumpChainsAvoidCornerHoles) {
  // Seat 1 on 35 can jump over 24 to 12, and from there over 11 onto the
  // corner hole 10; the chain is cut back to 12. From 12 alone, the one jump
  // ends on the corner and is no candidate.
  Board b = boardOf({{35, 1}, {24, 2}, {11, 2}});
  struct Case {
    int start;
    Path expected;
  } cases[] = {{35, {35, 12}}, {12, {}}};
  for (const Case& c : cases) {
    for (auto search : {mmfindjump, robofindjump}) {
      int path[kPathSize] = {c.start, -1};
      int best[kPathSize] = {-1};
      float value = -1000.0f;
      search(path, b.data(), 1, best, &value, false);
      EXPECT_EQ(toVector(best), c.expected) << c.start;
    }
  }
}

TEST_F(PlayersTest, SlideChooserOrder) {
  // A lone marble on 60 (right of the centre column) slides forward towards
  // the centre (69), else forward away (70), else sideways towards (59).
  struct Case {
    Board board;
    Path expected;
  } cases[] = {
      {boardOf({{60, 1}}), {60, 69}},
      {boardOf({{60, 1}, {69, 2}}), {60, 70}},
      {boardOf({{60, 1}, {69, 2}, {70, 2}}), {60, 59}},
      // Row 10 full from the lower columns up to 70: the sideways move
      // towards the centre waits, the one away from it (scanned from the
      // higher columns, 73 free) goes.
      {boardOf({{60, 1}, {66, 2}, {67, 2}, {68, 2}, {69, 2}, {70, 2}}), {60, 61}},
      // From 24 with 35, 36 and 25 taken, the slides to 23 (sideways away)
      // and 11 (back) end beside a side tip and are refused: back to 12.
      {boardOf({{24, 1}, {35, 2}, {36, 2}, {25, 2}}), {24, 12}},
  };
  for (const Case& c : cases) {
    int marbles[kMarbleCount];
    listMarbles(1, c.board.data(), marbles);
    for (auto slider : {mmslider, roboslider}) {
      int best[kPathSize] = {-1};
      float value = 0.0f;
      slider(c.board.data(), best, marbles, &value);
      EXPECT_EQ(toVector(best), c.expected);
    }
  }
}

TEST_F(PlayersTest, DullChoices) {
  struct Case {
    const char* what;
    Board board;
    Path expected;
  };
  std::vector<Case> cases = {
      // 60 jumps over 69 first; the marble left on hole 0 steps out instead,
      // to the higher-column front hole 2.
      {"rear marble to 2", boardOf({{0, 1}, {3, 1}, {5, 1}, {60, 1}, {69, 2}}), {0, 2}},
      {"rear marble to 1", boardOf({{0, 1}, {2, 1}, {3, 1}, {60, 1}, {69, 2}}), {0, 1}},
      // The chosen move is the rear marble's own: no override.
      {"own choice kept", boardOf({{0, 1}, {3, 1}, {5, 1}, {60, 1}}), {0, 1}},
      {"nothing in front",
       boardOf({{0, 1}, {7, 1}, {8, 1}, {60, 1}, {1, 2}, {2, 2}, {3, 2}, {5, 2}, {69, 2}}),
       {60, 79}},
  };
  // Row 10 full and row 11 blocked ahead of 61: no forward or sideways kind
  // applies until kind 9, which always jumps to the lower columns (over 60 to
  // 59), not away from the centre (over 62 to 63).
  Board sideways = boardOf({{61, 1}, {60, 2}, {62, 2}, {80, 2}, {82, 2}});
  for (int h = 65; h <= 74; ++h) sideways[h] = 2;
  cases.push_back({"kind 9 is not mirrored", sideways, {61, 59}});
  for (const Case& c : cases) EXPECT_EQ(play(1, 1, c.board), c.expected) << c.what;
}

// "Master" as written: every destination valued with calcPotential on the
// list with the marble moved there.
float plainBestForMarble(const int* marbles, int k, const Board& board, Path& path, bool emptyJump) {
  int o = marbles[k];
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  findAllSlides(o, marks, board.data(), parents);
  findAllJumps(o, marks, board.data(), parents, emptyJump);
  float best = -100000.0f;
  int kept = -1;
  for (int t = 0; t < kHoleCount; ++t) {
    if (marks[t] == 0 || t == o || isCornerHole(t)) continue;
    int list[kMarbleCount];
    std::copy(marbles, marbles + kMarbleCount, list);
    list[k] = t;
    float score = calcPotential(list) + tipDistance(o);
    if (o <= 2 && g_lookup[t][0] > g_lookup[o][0]) score += 200000.0f;
    if (score > best) {
      best = score;
      kept = t;
    }
  }
  path = {o};
  if (kept >= 0) {
    int p[kPathSize];
    generateMoves(kept, parents, p);
    path = toVector(p);
  }
  return best;
}

TEST_F(PlayersTest, MasterScoresAsCalcPotentialDoes) {
  for (bool emptyJump : {false, true}) {
    for (const auto& [seat, b] : manyPositions()) {
      int marbles[kMarbleCount];
      int n = listMarbles(seat, b.data(), marbles);
      for (int k = 0; k < n; ++k) {
        Path expected;
        float score = plainBestForMarble(marbles, k, b, expected, emptyJump);
        int path[kPathSize];
        ASSERT_EQ(findBestMovesForMarble(marbles, k, b.data(), path, emptyJump), score);
        ASSERT_EQ(toVector(path), expected);
      }
    }
  }
}

TEST_F(PlayersTest, MasterNeverEndsOnACorner) {
  // A marble on the side tip 10 can only slide to the corner holes 11 and 23.
  Board b = boardOf({{10, 1}});
  int marbles[kMarbleCount];
  listMarbles(1, b.data(), marbles);
  int path[kPathSize];
  EXPECT_EQ(findBestMovesForMarble(marbles, 0, b.data(), path, false), -100000.0f);
  EXPECT_EQ(marbles[0], 10);
  EXPECT_EQ(play(5, 1, b), Path{});
  // With another marble it moves that one.
  Board two = boardOf({{10, 1}, {60, 1}});
  Path p = play(5, 1, two);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p[0], 60);
}

TEST_F(PlayersTest, CalcPotential) {
  int onTarget[kMarbleCount] = {111, 112, 113, 114, 115, 116, 117, 118, 119, 120};
  EXPECT_EQ(calcPotential(onTarget), 0.0f);
  int home[kMarbleCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_LT(calcPotential(home), calcPotential(onTarget));
  // Targets are filled from 120 down, each by the nearest marble left, the
  // earlier marble on a tie: 118 takes 120 (sqrt 5: rows count double) and 119
  // stays; the other way round would cost 2 more.
  int pair[kMarbleCount] = {118, 119, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_FLOAT_EQ(calcPotential(pair), -std::sqrt(5.0f));
}

TEST_F(PlayersTest, LongJumpsOnlyWithTheSettingAndNeverForDull) {
  // From 0 over 5 (two steps away) to 18, four steps away.
  Board b = boardOf({{0, 1}, {5, 2}});
  for (bool emptyJump : {false, true}) {
    for (int kind = 1; kind <= 5; ++kind) {
      Path p = play(kind, 1, b, emptyJump);
      ASSERT_FALSE(p.empty());
      bool long_jump = p.back() == 18;
      EXPECT_EQ(long_jump, emptyJump && kind != 1) << players[kind].name << " " << emptyJump;
    }
  }
}

}  // namespace
