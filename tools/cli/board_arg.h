#pragma once
// Board and hole arguments of the command-line tool, shared by its commands.
#include <array>
#include <string>

#include "board/byte_rules.h"
#include "board/move_path.h"

namespace cli {

using BoardArray = std::array<int, kHoleCount>;

// "121 digits 0..6 in hole order" or "start:S1,S2,..." (seats 1..6, no
// repeats) for those seats' marbles in their homes. Throws UsageError.
BoardArray parseBoard(const std::string& text);
proto::CheckersBoard toByteBoard(const BoardArray& board);

// A hole 0..120 / a seat 1..6 from a decimal option value; `what` names the
// option in the error. Throw UsageError.
int parseHole(const std::string& text, const std::string& what);
int parseSeat(const std::string& text, const std::string& what);

// The path's holes, separated by single spaces.
std::string formatPath(const MovePath& path);

}  // namespace cli
