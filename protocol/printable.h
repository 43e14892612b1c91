#pragma once
// Text from outside (names from the wire, the command line) shown on a terminal or in a log:
// control characters, a terminal's escapes among them, become '?' so they never act.
#include <string>

namespace proto {

inline std::string printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

}  // namespace proto
