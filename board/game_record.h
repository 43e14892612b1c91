#pragma once
// The text record of a game, finished or still going: who sat where, the
// options, the moves in order and, once over, the result list. One format for
// the local game's saves and history, the server's store and the replay tool:
//
//   sternhalma game 1
//   date 2026-12-26T08:15:00Z
//   long-jumps no
//   seat 1 Human
//   seat 4 Master
//   moves 2
//   1 6 15
//   4 114 105
//   result 1 12
//   result 4 13
//   end
//
// A move line is "SEAT FROM TO" (holes 0..120). The result lines, in the order
// the results list shows them, are there only once the game is over. The
// reader is bounded and refuses anything else with the line and the reason.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/turns.h"

inline constexpr int kGameRecordVersion = 1;
inline constexpr size_t kGameRecordMaxBytes = 1 << 20;
inline constexpr size_t kGameRecordMaxMoves = 20000;
inline constexpr size_t kGameRecordMaxPlayer = 48;  // bytes of a seat's kind or nick

struct GameRecord {
  struct Seat {
    int seat = 0;        // 1..6, increasing
    std::string player;  // a kind name ("Human", "Master") or a nick
    bool operator==(const Seat&) const = default;
  };
  struct Move {
    int seat = 0;
    int from = -1;
    int to = -1;
    bool operator==(const Move&) const = default;
  };
  std::string date;  // YYYY-MM-DDTHH:MM:SSZ
  bool longJumps = false;
  std::vector<Seat> seats;
  std::vector<Move> moves;
  std::vector<ResultLine> result;  // empty while the game goes on

  bool finished() const { return !result.empty(); }
  // The text above. A player's text is cut to kGameRecordMaxPlayer bytes and
  // its control characters become '?', so that any record written reads back.
  std::string write() const;
  bool operator==(const GameRecord&) const = default;
};

// The record in `text`, or nothing with `error` naming the line and what is wrong.
std::optional<GameRecord> readGameRecord(std::string_view text, std::string& error);

// The date of a record for a time in seconds since 1970 (UTC).
std::string recordDate(int64_t secondsSinceEpoch);

// Plays the moves of `record` on a board of its seats at home, checking each against
// the rules (the seat's marble on the origin, the target reachable, long jumps as the
// record says). `after` (may be empty) sees each move's number (from 1) and the board
// after it. False at the first move that breaks a rule, with `error` naming its number.
bool replayGameRecord(const GameRecord& record, std::string& error,
                      const std::function<void(size_t number, const int* board)>& after = {});

// The turns of a local game at the point its record has reached: the seats' kinds from
// their names, the moves played in turn order with the passes of finished seats and of
// computers without a move between them. Nothing, with `error`, when a seat is not a
// kind, a move is out of turn or breaks a rule, or the record is finished.
std::unique_ptr<LocalTurns> resumeLocalTurns(const GameRecord& record, std::string& error);
