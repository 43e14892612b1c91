#pragma once
// Player-kind arguments of the command-line tool.
#include <array>
#include <string>

namespace cli {

// The computer kind named `name`; "Human" and unknown names are refused
// (UsageError naming `what`).
int computerKind(const std::string& name, const std::string& what);

// Six comma-separated entries, None or a computer kind, at least two in game.
std::array<int, 6> parseKinds(const std::string& text);

}  // namespace cli
