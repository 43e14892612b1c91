#pragma once
// A fixed set of midgame positions, taken from self-play games between the
// computer players, for benchmarks and the bench command.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/geometry.h"

struct PlayerPosition {
  int seat = 0;                         // the seat to move
  std::array<int, kHoleCount> board{};  // rotated for that seat
};

// At least 100 positions; the same ones on every run. The games are played
// with or without long empty jumps.
std::vector<PlayerPosition> midgamePositions(bool allowEmpty);

// One player over the positions and then a six-seat game against itself (up
// to 1000 rounds), with or without long empty jumps.
struct PlayerBenchResult {
  long moves = 0;
  long searched = 0;  // positions examined by the player's searches
  double seconds = 0;
  uint64_t checksum = 0;  // of every move chosen; the same on every run
};
PlayerBenchResult benchPlayer(int kind, const std::vector<PlayerPosition>& positions, bool allowEmpty);

// Every player, without and then with empty jumps; `report` (may be null)
// sees each result. Returns the checksum of all of them.
using BenchReport = void (*)(bool emptyJump, int kind, size_t positions, const PlayerBenchResult& result);
uint64_t benchAllPlayers(BenchReport report);
