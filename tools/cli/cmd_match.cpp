// The match command: computer players against each other over many games,
// from seeded random openings, with the seats rotated between games.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "board/kinds.h"
#include "board/rand48.h"
#include "board/rules.h"
#include "board/turns.h"
#include "cli.h"
#include "kinds_arg.h"

namespace cli {
namespace {

// The outcome of one game. In runMatch a single worker fills it, and it is read after the threads
// have joined.
struct GameResult {
  int winnerKind = kKindNone;  // the first seat home; none at the round limit
  int rounds = 0;
  // Covers the computer players' valid moves alone; the random opening is not timed.
  std::vector<std::pair<int, double>> moveTimes;  // kind, milliseconds
};

// One random legal move of the current seat (none when it has no move).
bool randomMove(LocalTurns& game, Rand48& random) {
  int seat = game.currentSeat();
  const int* board = game.board();
  std::vector<LocalMove> moves;
  for (int from = 0; from < kHoleCount; ++from) {
    if (board[from] != seat) continue;
    // Slides and jumps mark the same array, so a hole reachable both ways becomes one move and is
    // not twice as likely to be drawn. It must start at zero for each piece.
    int marks[kHoleCount] = {};
    int parents[kHoleCount] = {};
    findAllSlides(from, marks, board, parents);
    findAllJumps(from, marks, board, parents, game.allowsEmptyJump());
    // The starting hole is left out even if marked, as a move has to end somewhere else.
    for (int to = 0; to < kHoleCount; ++to)
      if (marks[to] != 0 && to != from) moves.push_back({from, to});
  }
  if (moves.empty()) return false;
  // The list is built in rising order of from and to, so the same draw on the same board picks the
  // same move. With 14 moves, a draw of 30 takes index 2.
  return game.applyMove(moves[static_cast<size_t>(random.next()) % moves.size()]);
}

GameResult playGame(const std::array<int, 6>& kinds, int openingRounds, long seed, bool emptyJump,
                    int maxRounds) {
  GameResult result;
  LocalTurns game(kinds, emptyJump);
  // Three opening rounds with two players make 6 turns. nextTurn comes first because randomMove
  // plays for the current seat; a seat without a move simply loses its turn.
  Rand48 random(seed);
  // The opening: each seat in game makes its random moves, in turn order.
  for (int turn = 0; turn < openingRounds * game.playerCount(); ++turn) {
    game.nextTurn();
    randomMove(game, random);
  }
  using Clock = std::chrono::steady_clock;
  while (true) {
    // Read before the turn is played, because afterwards the upcoming seat may be another one and
    // the time and the win would go to the wrong kind.
    int seat = game.upcomingSeat();
    int kind = game.kindOf(seat);
    auto start = Clock::now();
    LocalTurns::Turn turn = game.playComputerTurn(maxRounds);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Leaves winnerKind at none, and the rounds are then taken from the game itself.
    if (turn.stopped) break;
    if (turn.move.valid()) result.moveTimes.push_back({kind, ms});
    // The first seat home decides the game; the places behind it are not played out.
    if (turn.finished) {
      result.winnerKind = kind;
      result.rounds = turn.round;
      return result;
    }
  }
  result.rounds = game.roundCount();
  return result;
}

// The check keeps kKindNone, the winner of an undecided game, from being used as an index.
const char* kindName(int kind) { return isValidPlayer(kind) ? players[kind].name : "none"; }

int runMatch(const Args& args) {
  // Done once here, before the workers start, so that they find the players loaded.
  loadplayers();
  const std::array<int, 6> kinds = parseKinds(args.get("kinds"));
  const int games = static_cast<int>(args.getInt("games", 1, 1000000));
  const int openingMoves = static_cast<int>(args.getInt("opening-moves", 0, 100));
  const long seed = args.getInt("seed", 0, 0x7fffffff);
  const int maxRounds = static_cast<int>(args.getIntOr("max-rounds", 1, 100000, 200));
  const int threads = static_cast<int>(args.getIntOr("threads", 1, 64, 1));
  const bool emptyJump = args.has("empty-jump");

  // Sized in advance, so that workers write to separate elements and need no lock; growing the
  // vector meanwhile would move them.
  std::vector<GameResult> results(static_cast<size_t>(games));
  // Each worker strides through the games: with 4 threads, worker 1 plays games 1, 5, 9 and so on.
  // If there are more threads than games, the surplus ones find nothing to do.
  auto worker = [&](int first) {
    for (int g = first; g < games; g += threads) {
      // Game g moves every kind g seats on.
      std::array<int, 6> seats;
      // In game 1 the kind listed last wraps round to the first seat. After six games each listed
      // kind has sat on all six seats.
      for (int s = 0; s < 6; ++s) seats[static_cast<size_t>((s + g) % 6)] = kinds[static_cast<size_t>(s)];
      // Depends on seed and game number but not on the thread, so the thread count does not change
      // the openings. Seed 2, game 3 gives 2000009; as games stay below 1000003, neighbouring
      // seeds share no number.
      results[static_cast<size_t>(g)] =
          playGame(seats, openingMoves, seed * 1000003L + g, emptyJump, maxRounds);
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread is worker 0; with --threads 1 no thread is created.
  for (int t = 1; t < threads; ++t) pool.emplace_back(worker, t);
  worker(0);
  for (auto& t : pool) t.join();

  std::vector<int> listed;  // kinds in order of first appearance
  for (int k : kinds)
    if (k != kKindNone && std::find(listed.begin(), listed.end(), k) == listed.end()) listed.push_back(k);
  std::vector<int> wins(kKindCount, 0);
  std::vector<std::vector<double>> times(kKindCount);
  for (int g = 0; g < games; ++g) {
    const GameResult& r = results[static_cast<size_t>(g)];
    std::printf("game %d winner %s rounds %d\n", g + 1, kindName(r.winnerKind), r.rounds);
    // Undecided games count for nobody, so the totals may add up to less than the number of games.
    if (isValidPlayer(r.winnerKind)) ++wins[static_cast<size_t>(r.winnerKind)];
    for (const auto& [kind, ms] : r.moveTimes) times[static_cast<size_t>(kind)].push_back(ms);
  }
  for (int k : listed) std::printf("total %s %d\n", kindName(k), wins[static_cast<size_t>(k)]);
  for (int k : listed) {
    std::vector<double>& t = times[static_cast<size_t>(k)];
    std::sort(t.begin(), t.end());
    // With an even count this is the upper of the two middle values: of 4 times, index 2, the
    // third smallest. A kind without any timed move shows 0.
    double median = t.empty() ? 0.0 : t[t.size() / 2];
    double slowest = t.empty() ? 0.0 : t.back();
    std::printf("time %s median_ms %.3f max_ms %.3f\n", kindName(k), median, slowest);
  }
  return 0;
}

Registrar matchCommand({"match",
                        "match --kinds K1,K2,K3,K4,K5,K6 --games N --opening-moves M --seed S [--empty-jump] "
                        "[--max-rounds R] [--threads T]",
                        {"kinds", "games", "opening-moves", "seed", "max-rounds", "threads"},
                        {"empty-jump"},
                        runMatch});

}  // namespace
}  // namespace cli
