// Game records: written and read back, refused when damaged, replayed against the
// rules, and a local game resumed from one plays on as if it had never stopped.
#include "board/game_record.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/kinds.h"

namespace {

using Kinds = std::array<int, 6>;

// Seats 1 and 4 sit opposite each other and make one opening move each. Written out, the record
// takes eleven lines: header, date, long-jumps, two seats, the move count, two moves, two results
// and end. The refusal cases below name lines by this layout, so a change here shifts them.
GameRecord sample() {
  GameRecord r;
  r.date = "2026-12-26T08:15:00Z";
  r.longJumps = true;
  r.seats = {{1, "Human"}, {4, "Master"}};
  r.moves = {{1, 6, 15}, {4, 114, 105}};
  r.result = {{1, 12}, {4, -13}};
  return r;
}

TEST(GameRecord, WritesTheDocumentedTextAndReadsItBack) {
  const std::string text = sample().write();
  EXPECT_EQ(text,
            "sternhalma game 1\ndate 2026-12-26T08:15:00Z\nlong-jumps yes\nseat 1 Human\nseat 4 Master\n"
            "moves 2\n1 6 15\n4 114 105\nresult 1 12\nresult 4 -13\nend\n");
  std::string error;
  auto back = readGameRecord(text, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, sample());

  // A nick with spaces, control characters and too many bytes still reads back.
  GameRecord odd = sample();
  // Without result lines the record counts as unfinished, which finished() must report after the
  // round trip.
  odd.result.clear();
  // The newline and the byte 1 each come back as a question mark, so the first 8 bytes keep their
  // length and the x's fill the rest up to the limit.
  odd.seats[1].player = "Li Wei\n\x01" + std::string(100, 'x');
  back = readGameRecord(odd.write(), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->seats[1].player, "Li Wei??" + std::string(kGameRecordMaxPlayer - 8, 'x'));
  EXPECT_FALSE(back->finished());

  // A nick cut at the byte limit loses a character the cut would split, whole.
  const std::string euro = "\xE2\x82\xAC";
  // The limit works out as 48 bytes: 45 + 3 just fits, while 46 + 3 and 47 + 3 run over and lose
  // the whole three-byte character. The last nick does the same with a two-byte one, 47 + 2 = 49.
  const struct {
    std::string nick, kept;
  } cuts[] = {
      {std::string(45, 'x') + euro, std::string(45, 'x') + euro},
      {std::string(46, 'x') + euro, std::string(46, 'x')},
      {std::string(47, 'x') + euro, std::string(47, 'x')},
      {std::string(47, 'x') + "\xC3\xA9", std::string(47, 'x')},
  };
  for (const auto& c : cuts) {
    odd.seats[1].player = c.nick;
    back = readGameRecord(odd.write(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->seats[1].player, c.kept) << c.nick.size();
  }
}

TEST(GameRecord, RefusesDamagedAndForeignTextNamingTheLine) {
  const std::string good = sample().write();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    // Changes the first occurrence only. If the text is not found, find gives npos and replace
    // throws, so a mistyped case shows up at once.
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // Each error is a fragment the message must contain. With the count raised to 3, the first
  // result line, the ninth, is read as the third move. The oversized text also has extra lines
  // after the end, but must be refused for its size.
  const Case cases[] = {
      {"empty", "", "empty"},
      {"another file", "<?xml version=\"1.0\"?>\n", "line 1: not a game record"},
      {"a later version", replaced("game 1", "game 2"), "line 1: version 2"},
      {"a bad date", replaced("2026-12-26T08:15:00Z", "yesterday"), "line 2: expected \"date"},
      {"seats out of order", replaced("seat 4", "seat 1"), "line 5: seats out of order"},
      {"seat 7", replaced("seat 4", "seat 7"), "line 5"},
      {"a hole past 120", replaced("4 114 105", "4 114 121"), "line 8: expected a move"},
      {"a move of an empty seat", replaced("4 114 105", "2 114 102"), "line 8: a move of seat 2"},
      {"fewer moves than counted", replaced("moves 2", "moves 3"), "line 9: expected a move"},
      {"a leading zero", replaced("1 6 15", "1 06 15"), "line 7"},
      {"a result twice", replaced("result 4 -13", "result 1 -13"), "line 10: a result"},
      {"a carriage return", replaced("end", "end\r"), "line 11: control character"},
      {"more after the end", good + "1 2 3\n", "line 12: more after"},
      {"a line too long", replaced("Master", std::string(300, 'M')), "line 5: longer than"},
      {"too large", good + std::string(kGameRecordMaxBytes, '\n'), "larger than"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(readGameRecord(c.text, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
  // Cut anywhere, a record is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    std::string error;
    // The longest cut drops just the newline after end, so that newline is required too.
    EXPECT_FALSE(readGameRecord(std::string_view(good).substr(0, n), error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
}

// The callback gets the move number counted from 1 and the board with that move already made: hole
// 15 holds seat 1 when n is 1.
TEST(GameRecord, ReplayChecksEveryMoveAgainstTheRules) {
  GameRecord r = sample();
  r.longJumps = false;
  std::vector<size_t> seen;
  int after15 = -1;
  std::string error;
  ASSERT_TRUE(replayGameRecord(r, error, [&](size_t n, const int* board) {
    seen.push_back(n);
    if (n == 1) after15 = board[15];
  })) << error;
  EXPECT_EQ(seen, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(after15, 1);

  r.moves.push_back({1, 15, 60});  // no slide or jump reaches 60
  EXPECT_FALSE(replayGameRecord(r, error));
  EXPECT_NE(error.find("move 3 "), std::string::npos) << error;
  r.moves.back() = {1, 113, 103};  // another seat's marble
  EXPECT_FALSE(replayGameRecord(r, error));
  EXPECT_NE(error.find("move 3 "), std::string::npos) << error;
}

// Plays a computer game to its end (or the round limit), keeping its record.
struct Played {
  GameRecord record;
  std::array<int, kHoleCount> board{};
  std::array<FinishRecord, 6> order{};
  int finishers = 0;
  int rounds = 0;
};

// Appends to the record it is given, so a resumed game must pass in the moves made before the stop
// to end up with the full list. It adds no result lines, which would make resuming refuse the
// record as over. The guard ends the loop after 7 * 300 = 2100 calls even if stopped is never
// reported.
Played playOn(LocalTurns& game, GameRecord record) {
  for (int guard = 0; guard < 7 * 300; ++guard) {
    LocalTurns::Turn t = game.playComputerTurn(300);
    if (t.stopped) break;
    if (t.move.valid()) record.moves.push_back({t.seat, t.move.from, t.move.to});
  }
  Played p;
  p.record = record;
  std::copy(game.board(), game.board() + kHoleCount, p.board.begin());
  p.finishers = game.finishOrder(p.order);
  p.rounds = game.roundCount();
  return p;
}

// Seats are named after their player kinds, because resuming needs a local kind for each seat; a
// seat with -1 is left out.
GameRecord recordOf(const Kinds& kinds, bool longJumps) {
  loadplayers();
  GameRecord r;
  r.date = recordDate(0);
  r.longJumps = longJumps;
  for (int i = 0; i < 6; ++i)
    if (isValidPlayer(kinds[i])) r.seats.push_back({i + 1, players[kinds[i]].name});
  return r;
}

TEST(GameRecord, AStoppedGameResumesToTheSameEndForEveryPlayerKind) {
  std::vector<Kinds> lineUps;
  // Kind a sits opposite the next kind, the last wrapping round to kind 1: with seven kinds, 5
  // meets 6 and 6 meets 6 % 6 + 1 = 1. Kind 0, the human, is left out.
  for (int a = 1; a < kKindCount; ++a) lineUps.push_back({a, -1, -1, a % (kKindCount - 1) + 1, -1, -1});
  lineUps.push_back({1, 2, 3, 4, 5, 5});
  for (bool longJumps : {false, true}) {
    for (const Kinds& kinds : lineUps) {
      // The slowest player searches deep: its games once, without long jumps.
      const bool slow = std::count(kinds.begin(), kinds.end(), kKindCount - 1) > 0;
      if (slow && longJumps) continue;
      LocalTurns straight(kinds, longJumps);
      const Played whole = playOn(straight, recordOf(kinds, longJumps));
      const size_t total = whole.record.moves.size();
      ASSERT_GT(total, 20u);
      // One stop comes early and the other leaves a single recorded move to play.
      for (size_t stop : {size_t(7), total - 1}) {
        GameRecord part = whole.record;
        part.moves.resize(stop);
        std::string error;
        auto parsed = readGameRecord(part.write(), error);
        ASSERT_TRUE(parsed) << error;
        std::unique_ptr<LocalTurns> resumed = resumeLocalTurns(*parsed, error);
        ASSERT_TRUE(resumed) << error;
        const Played rest = playOn(*resumed, part);
        EXPECT_EQ(rest.record.moves, whole.record.moves) << "stopped after " << stop;
        EXPECT_EQ(rest.board, whole.board);
        EXPECT_EQ(rest.finishers, whole.finishers);
        // The resumed game must also count the rounds of the moves it took over, or its total
        // would fall short.
        EXPECT_EQ(rest.rounds, whole.rounds);
        for (int k = 0; k < whole.finishers; ++k) {
          EXPECT_EQ(rest.order[k].seat, whole.order[k].seat);
          EXPECT_EQ(rest.order[k].round, whole.order[k].round);
        }
      }
    }
  }
}

TEST(GameRecord, ResumeRefusesRecordsThatNoLocalGameWrote) {
  GameRecord r = recordOf({0, -1, -1, 5, -1, -1}, false);
  r.moves = {{1, 6, 15}};
  std::string error;
  EXPECT_TRUE(resumeLocalTurns(r, error)) << error;

  struct Case {
    const char* what;
    GameRecord record;
    const char* error;
  };
  // Each copy differs in one thing from the record accepted above, so that thing is what gets
  // refused. 114 to 105 is a legal move for seat 4, but seat 1 opens the game.
  GameRecord nick = r, outOfTurn = r, illegal = r, over = r;
  nick.seats[1].player = "Alice";
  outOfTurn.moves = {{4, 114, 105}};
  illegal.moves = {{1, 6, 60}};
  over.result = {{1, 3}};
  const Case cases[] = {{"a nick, not a kind", nick, "seat 4 has no local player kind"},
                        {"out of turn", outOfTurn, "move 1: seat 1 was to move"},
                        {"against the rules", illegal, "move 1: 6 to 60"},
                        {"a finished game", over, "over"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(resumeLocalTurns(c.record, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
