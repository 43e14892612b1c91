/*
 * Turns command-line text into boards, holes and seats, and a move path back into text. A board is
 * first read into an int array, with 0 for an empty hole and 1 to 6 for a seat's marble;
 * toByteBoard then narrows it to bytes. Text that breaks the format ends in a UsageError.
 */
#include "board_arg.h"

#include "cli.h"

namespace cli {

BoardArray parseBoard(const std::string& text) {
  BoardArray board{};
  const std::string prefix = "start:";
  if (text.compare(0, prefix.size(), prefix) == 0) {
    std::string list = text.substr(prefix.size());
    if (list.empty()) throw UsageError("board 'start:' lists no seats");
    // Indexed directly by seat 1 to 6, so slot 0 stays false.
    bool seen[7] = {};
    size_t pos = 0;
    while (true) {
      // For "1,4" the first comma is at 1, giving "1" and pos 2; the next search finds none, so
      // "4" runs to the end and the loop stops.
      size_t comma = list.find(',', pos);
      std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      int seat = static_cast<int>(parseInt(item, 1, 6, "board seat"));
      if (seen[seat]) throw UsageError("board seat " + item + " given twice");
      seen[seat] = true;
      for (int h : kOrigins[seat]) board[h] = seat;
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    return board;
  }
  if (text.size() != kHoleCount)
    throw UsageError("board needs " + std::to_string(kHoleCount) + " digits 0..6, got " +
                     std::to_string(text.size()) + " characters");
  for (int i = 0; i < kHoleCount; ++i) {
    char c = text[i];
    if (c < '0' || c > '6') throw UsageError("board character " + std::to_string(i) + " is not a digit 0..6");
    board[i] = c - '0';
  }
  return board;
}

proto::CheckersBoard toByteBoard(const BoardArray& board) {
  proto::CheckersBoard bytes;
  for (int i = 0; i < kHoleCount; ++i) bytes[i] = static_cast<uint8_t>(board[i]);
  return bytes;
}

int parseHole(const std::string& text, const std::string& what) {
  return static_cast<int>(parseInt(text, 0, kHoleCount - 1, what));
}

int parseSeat(const std::string& text, const std::string& what) {
  return static_cast<int>(parseInt(text, 1, 6, what));
}

std::string formatPath(const MovePath& path) {
  std::string out;
  for (int i = 0, n = path.length(); i < n; ++i) {
    if (i) out += ' ';
    out += std::to_string(path[i]);
  }
  return out;
}

}  // namespace cli
