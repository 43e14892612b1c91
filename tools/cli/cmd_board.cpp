// Board commands: destinations, rotate, hole, check, autotrace.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/byte_rules.h"
#include "board/move_path.h"
#include "board/rules.h"
#include "board_arg.h"
#include "boardview/picture.h"
#include "cli.h"

namespace {

// Merges the slide and jump searches into one ascending list of holes. An empty list still prints
// a newline and returns 0, so having no move is an answer, not an error.
int destinations(const cli::Args& args) {
  cli::BoardArray board = cli::parseBoard(args.get("board"));
  int from = cli::parseHole(args.get("from"), "--from");
  if (board[from] == 0) throw cli::UsageError("no marble on hole " + std::to_string(from));
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  // Both searches mark the same array, so a hole found by either is printed once.
  findAllSlides(from, marks, board.data(), parents);
  findAllJumps(from, marks, board.data(), parents, args.has("empty-jump"));
  std::string out;
  for (int h = 0; h < kHoleCount; ++h) {
    if (h == from || marks[h] == 0) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(h);
  }
  std::printf("%s\n", out.c_str());
  return 0;
}

int rotate(const cli::Args& args) {
  int seat = cli::parseSeat(args.get("seat"), "--seat");
  int hole = cli::parseHole(args.get("hole"), "--hole");
  // Seats count from 1 but the table's first index counts from 0, so seat 6 reads row 5.
  std::printf("%d\n", rMat[seat - 1][hole]);
  return 0;
}

float parseCoordinate(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  float v = std::strtof(begin, &end);
  // strtof alone is too lenient: it leaves end at begin for empty text, skips leading spaces,
  // stops early in "1.5x", and yields a non-finite value for "inf", "nan" or "1e99".
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || end != begin + text.size() ||
      !std::isfinite(v))
    throw cli::UsageError("bad --point coordinate '" + text + "'");
  return v;
}

int hole(const cli::Args& args) {
  bool byPoint = args.has("point");
  // Equality rejects both bad cases: neither form given, or the two mixed. A lone --row passes
  // here and fails below, when getInt finds no col.
  if (byPoint == (args.has("row") || args.has("col")))
    throw cli::UsageError("give either --row and --col or --point");
  if (byPoint) {
    const std::string& text = args.get("point");
    size_t comma = text.find(',');
    if (comma == std::string::npos) throw cli::UsageError("bad --point '" + text + "', expected X,Y");
    // The split is at the first comma, so "1,2,3" leaves "2,3" for Y, which parseCoordinate
    // rejects.
    BoardPoint p{parseCoordinate(text.substr(0, comma)), parseCoordinate(text.substr(comma + 1))};
    std::printf("%d\n", fromPoint(p));
    return 0;
  }
  // The int limits make the narrowing from long lossless.
  int row = static_cast<int>(args.getInt("row", INT_MIN, INT_MAX));
  int col = static_cast<int>(args.getInt("col", INT_MIN, INT_MAX));
  std::printf("%d\n", fromrc(row, col));
  return 0;
}

int check(const cli::Args& args) {
  proto::CheckersBoard board = cli::toByteBoard(cli::parseBoard(args.get("board")));
  int from = cli::parseHole(args.get("from"), "--from");
  int to = cli::parseHole(args.get("to"), "--to");
  int flag = static_cast<int>(args.getIntOr("empty-jump-flag", 0, 255, 0));
  // An illegal move is a normal result, printed with return value 0; only malformed arguments
  // raise UsageError.
  if (CNCheckersRule_Move(board, static_cast<uint8_t>(from), static_cast<uint8_t>(to),
                          static_cast<uint8_t>(flag)) &
      kMoveIllegal) {
    std::printf("illegal\n");
    return 0;
  }
  // The path the board layer animates: a slide's two holes, or the shortest
  // jump chain (long jumps whenever the flag is non-zero), else one hop.
  MovePath path;
  path[0] = from;
  path[1] = to;
  int rowFrom, colFrom, rowTo, colTo;
  torc(from, &rowFrom, &colFrom);
  torc(to, &rowTo, &colTo);
  // The slide test works on rows and columns, so torc must convert both ends first. A slide keeps
  // the two holes stored above and skips the search.
  if (!isSlide(rowFrom, colFrom, rowTo, colTo)) findjump(board, path.data(), to, flag != 0);
  std::printf("legal %s\n", cli::formatPath(path).c_str());
  return 0;
}

int autotrace(const cli::Args& args) {
  int seat = cli::parseSeat(args.get("seat"), "--seat");
  proto::CheckersBoard board = cli::toByteBoard(cli::parseBoard(args.get("board")));
  int flag = static_cast<int>(args.getIntOr("empty-jump-flag", 0, 255, 0));
  // Leaving out --seed gives the same generator start as --seed 0.
  long seed = args.getIntOr("seed", LONG_MIN, LONG_MAX, 0);
  Rand48 random(seed);
  uint8_t from = 0, to = 0;
  CNCheckersRule_GetAutoTrace(board, static_cast<uint8_t>(seat), &from, &to, flag, random);
  std::printf("%d %d\n", from, to);
  return 0;
}

// The list a name stands in decides whether it takes a value: empty-jump stands alone here, while
// check and autotrace give empty-jump-flag a number.
cli::Registrar destinationsCommand({"destinations",
                                    "destinations --board B --from H [--empty-jump]",
                                    {"board", "from"},
                                    {"empty-jump"},
                                    destinations});
cli::Registrar rotateCommand({"rotate", "rotate --seat S --hole H", {"seat", "hole"}, {}, rotate});
cli::Registrar holeCommand(
    {"hole", "hole --row R --col C | hole --point X,Y", {"row", "col", "point"}, {}, hole});
cli::Registrar checkCommand({"check",
                             "check --board B --from H --to T [--empty-jump-flag N]",
                             {"board", "from", "to", "empty-jump-flag"},
                             {},
                             check});
cli::Registrar autotraceCommand({"autotrace",
                                 "autotrace --seat S --board B [--empty-jump-flag N] [--seed X]",
                                 {"seat", "board", "empty-jump-flag", "seed"},
                                 {},
                                 autotrace});

}  // namespace
