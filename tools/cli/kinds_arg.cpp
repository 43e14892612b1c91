/*
 * Turns player-kind text into kind numbers: parseKinds cuts a list into seats and leaves each
 * entry other than None to computerKind, so a bad name ends in a UsageError.
 */
#include "kinds_arg.h"

#include "board/kinds.h"
#include "cli.h"

namespace cli {

int computerKind(const std::string& name, const std::string& what) {
  loadplayers();
  int kind = kindByName(name.c_str());
  if (!isComputerKind(kind))
    throw UsageError(what + " '" + name + "' is not one of Dull, Jumper, Radical, Rational, Master, Expert");
  return kind;
}

std::array<int, 6> parseKinds(const std::string& text) {
  std::array<int, 6> kinds{};
  size_t pos = 0;
  int count = 0, inGame = 0;
  while (true) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // Tested before the store, so a seventh entry throws instead of writing past the array. A
    // comma after the sixth entry counts as a seventh, empty one.
    if (count == 6) throw UsageError("--kinds lists more than six seats");
    kinds[count] = item == "None" ? kKindNone : computerKind(item, "--kinds entry");
    if (kinds[count] != kKindNone) ++inGame;
    ++count;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  if (count != 6)
    throw UsageError("--kinds needs six entries (None or a player), got " + std::to_string(count));
  if (inGame < 2) throw UsageError("--kinds needs at least two seats in game");
  return kinds;
}

}  // namespace cli
