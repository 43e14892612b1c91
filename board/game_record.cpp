/*
 * Turns a game into line-based text and back, and plays a record's moves again. Reading goes line
 * by line through a small splitter, and the first bad line ends it with a reason in `error`. The
 * reader checks form, ranges and seats but not the rules of play. Those come in with the two
 * functions that take a parsed record: one plays the moves on a bare board and ignores whose turn
 * it is, the other drives a turn engine and also insists on turn order.
 */
#include "board/game_record.h"

#include <ctime>

#include "board/kinds.h"
#include "board/rules.h"

namespace {

// The version number follows directly, so the trailing space matters. The reader compares these
// words one by one, so a change here needs the same change there.
constexpr std::string_view kMagic = "sternhalma game ";
// The longest line `write` makes for a player is "seat N " plus 48 bytes, 55 in all, so this
// leaves ample room.
constexpr size_t kMaxLine = 256;
constexpr int32_t kMaxScore = 1000000000;

// Splits the text into lines; false when a line is too long, holds a control
// character other than the tab, or the text does not end with a newline.
class Lines {
 public:
  // Holds a view, not a copy: the text must outlive this object and all words cut from its lines.
  explicit Lines(std::string_view text) : text_(text) {}
  // The next line, or nothing at the end; `error` is set when the line is bad.
  std::optional<std::string_view> next(std::string& error) {
    // The end of the text leaves `error` untouched, which is how a caller tells it from a bad
    // line. The line number stays at the last line read.
    if (at_ >= text_.size()) return std::nullopt;
    ++number_;
    size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) {
      error = where() + "no newline at the end (cut short?)";
      return std::nullopt;
    }
    std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    if (line.size() > kMaxLine) {
      error = where() + "longer than " + std::to_string(kMaxLine) + " bytes";
      return std::nullopt;
    }
    for (char c : line) {
      // The cast matters where char is signed: bytes of a UTF-8 nick from 0x80 up would be
      // negative there and count as control characters.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        error = where() + "control character";
        return std::nullopt;
      }
    }
    return line;
  }
  std::string where() const { return "line " + std::to_string(number_) + ": "; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  int number_ = 0;
};

// Words split at single spaces; the last may keep its spaces when `rest` is set. Into `out`,
// which keeps its room from line to line.
void words(std::string_view line, size_t count, bool rest, std::vector<std::string_view>& out) {
  // Without `rest`, `count` has no effect and the whole line is split, so callers must compare the
  // size of `out` themselves to catch extra words. With `rest` and a count of 3, "seat 4 Ann Lee"
  // gives "seat", "4" and "Ann Lee".
  out.clear();
  size_t at = 0;
  // The `<=` makes an empty line give one empty word, so `w[0]` exists after each successful read.
  // Likewise a trailing or doubled space gives an empty word, which the later checks refuse.
  while (at <= line.size()) {
    if (rest && out.size() + 1 == count) {
      out.push_back(line.substr(at));
      break;
    }
    size_t space = line.find(' ', at);
    if (space == std::string_view::npos) space = line.size();
    out.push_back(line.substr(at, space - at));
    at = space + 1;
  }
}

// A decimal number in [lo, hi], without sign unless negative, without leading zeros.
std::optional<int64_t> number(std::string_view s, int64_t lo, int64_t hi) {
  bool negative = !s.empty() && s[0] == '-';
  std::string_view digits = negative ? s.substr(1) : s;
  // Ten digits at most keep the value below 10^10, so the sum below can't overflow 64 bits and
  // needs no check of its own.
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

bool isDate(std::string_view s) {
  // Only the shape is compared, with 'd' standing for a digit; a month of 13 would pass. The date
  // is kept as text and not calculated with here.
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (s.size() != kShape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (kShape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != kShape[i]) return false;
  }
  return true;
}

std::string cleanPlayer(const std::string& player) {
  // The cut comes first and control characters are replaced byte for byte, so later steps can only
  // shorten the text, apart from the final "?" for an empty one.
  std::string out = player.substr(0, kGameRecordMaxPlayer);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  // A cut in the middle of a UTF-8 sequence leaves a part of it: drop that part.
  size_t lead = out.size();
  while (lead > 0 && out.size() - lead < 3 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    // The lead byte tells how long its sequence should be. If a cut at 48 bytes leaves E2 82 at
    // the end, `lead` stops at 47, the length is 3 but only 2 bytes are there, and the text
    // shrinks to 46.
    const auto c = static_cast<unsigned char>(out[lead - 1]);
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (out.size() - (lead - 1) < length) out.resize(lead - 1);
  }
  if (out.empty()) out = "?";
  return out;
}

bool legalMove(const int* board, int seat, int from, int to, bool longJumps) {
  // The hole checks must come first, as they guard the board lookups after them.
  if (!isHole(from) || !isHole(to) || board[from] != seat || board[to] != 0) return false;
  int marks[kHoleCount] = {};
  int parents[kHoleCount] = {};
  // Slides and jumps mark the same array, so one look at `marks[to]` covers both kinds of move.
  findAllSlides(from, marks, board, parents);
  findAllJumps(from, marks, board, parents, longJumps);
  return marks[to] != 0 && to != from;
}

}  // namespace

std::string GameRecord::write() const {
  std::string out;
  out.reserve(256 + 10 * moves.size());  // a move's line is at most "6 120 120\n"
  // The order of the lines from here on is fixed: the reader expects each part in just this place.
  out += std::string(kMagic) + std::to_string(kGameRecordVersion) + "\n";
  out += "date " + date + "\n";
  out += std::string("long-jumps ") + (longJumps ? "yes" : "no") + "\n";
  for (const Seat& s : seats) out += "seat " + std::to_string(s.seat) + " " + cleanPlayer(s.player) + "\n";
  out += "moves " + std::to_string(moves.size()) + "\n";
  for (const Move& m : moves)
    out += std::to_string(m.seat) + " " + std::to_string(m.from) + " " + std::to_string(m.to) + "\n";
  // An unfinished game has no results and writes no such line, so it reads back as unfinished too.
  for (const ResultLine& r : result)
    out += "result " + std::to_string(r.seat) + " " + std::to_string(r.score) + "\n";
  out += "end\n";
  return out;
}

std::optional<GameRecord> readGameRecord(std::string_view text, std::string& error) {
  // An empty `error` means "nothing wrong yet" to `fail`, so text left over from the caller would
  // hide the real reason.
  error.clear();
  if (text.size() > kGameRecordMaxBytes) {
    error = "larger than " + std::to_string(kGameRecordMaxBytes) + " bytes";
    return std::nullopt;
  }
  Lines lines(text);
  GameRecord record;
  auto fail = [&](const std::string& what) {
    // A reason already set by the line splitter is more exact than the caller's general one, so it
    // is kept.
    if (error.empty()) error = lines.where() + what;
    return std::nullopt;
  };
  // The next line, split into `count` words (the last one the rest when `rest`).
  std::vector<std::string_view> w;
  // Each call overwrites `w`, so anything needed later must be copied out of it before the next
  // line is taken.
  auto take = [&](size_t count, bool rest = false) {
    auto line = lines.next(error);
    if (!line) return false;
    words(*line, count, rest, w);
    return true;
  };

  if (!take(3)) return fail("empty, not a game record");
  if (w.size() != 3 || w[0] != "sternhalma" || w[1] != "game") return fail("not a game record");
  if (w[2] != std::to_string(kGameRecordVersion))
    return fail("version " + std::string(w[2]) + " is not known");

  if (!take(2) || w.size() != 2 || w[0] != "date" || !isDate(w[1]))
    return fail("expected \"date YYYY-MM-DDTHH:MM:SSZ\"");
  record.date = std::string(w[1]);

  if (!take(2) || w.size() != 2 || w[0] != "long-jumps" || (w[1] != "yes" && w[1] != "no"))
    return fail("expected \"long-jumps yes\" or \"long-jumps no\"");
  record.longJumps = w[1] == "yes";

  // Indexed by seat number 1..6; slot 0 stays unused.
  std::vector<bool> inGame(7, false);
  for (;;) {
    // The loop has to read one line too many to find the end of the seats. That line stays split
    // in `w` and is checked as the "moves" line below.
    if (!take(3, true)) return fail("cut short before the moves");
    if (w[0] != "seat") break;
    auto seat = w.size() == 3 ? number(w[1], 1, 6) : std::nullopt;
    if (!seat) return fail("expected \"seat N PLAYER\" with N 1..6");
    // Strictly increasing order also rules out a seat listed twice.
    if (!record.seats.empty() && *seat <= record.seats.back().seat) return fail("seats out of order");
    if (w[2].empty() || w[2].size() > kGameRecordMaxPlayer) return fail("a player of 1 to 48 bytes");
    record.seats.push_back({int(*seat), std::string(w[2])});
    inGame[*seat] = true;
  }
  if (record.seats.empty()) return fail("no seats");
  if (w.size() != 2 || w[0] != "moves") return fail("expected \"moves COUNT\"");
  auto count = number(w[1], 0, kGameRecordMaxMoves);
  if (!count) return fail("a move count of 0 to " + std::to_string(kGameRecordMaxMoves));
  // The count has passed its upper limit by now, so a forged number can't ask for a huge
  // reservation.
  record.moves.reserve(size_t(*count));
  for (int64_t k = 0; k < *count; ++k) {
    if (!take(3)) return fail("cut short in the moves");
    auto seat = w.size() == 3 ? number(w[0], 1, 6) : std::nullopt;
    auto from = w.size() == 3 ? number(w[1], 0, kHoleCount - 1) : std::nullopt;
    auto to = w.size() == 3 ? number(w[2], 0, kHoleCount - 1) : std::nullopt;
    if (!seat || !from || !to) return fail("expected a move \"SEAT FROM TO\" with holes 0..120");
    if (!inGame[*seat]) return fail("a move of seat " + std::to_string(*seat) + ", which has no player");
    record.moves.push_back({int(*seat), int(*from), int(*to)});
  }
  std::vector<bool> listed(7, false);
  for (;;) {
    if (!take(3)) return fail("cut short before \"end\"");
    if (w.size() == 1 && w[0] == "end") break;
    // A line of three words that doesn't start with "result" leaves `seat` empty and is refused
    // together with bad numbers.
    auto seat = w.size() == 3 && w[0] == "result" ? number(w[1], 1, 6) : std::nullopt;
    auto score = w.size() == 3 ? number(w[2], -kMaxScore, kMaxScore) : std::nullopt;
    if (!seat || !score) return fail("expected \"result SEAT SCORE\" or \"end\"");
    if (!inGame[*seat] || listed[*seat]) return fail("a result of a seat not in the game, or twice");
    listed[*seat] = true;
    record.result.push_back({int(*seat), int32_t(*score)});
  }
  // A separate string is used so that both cases show: a further whole line is returned, while a
  // last piece without a newline only sets `after`.
  std::string after;
  if (lines.next(after) || !after.empty()) return fail("more after \"end\"");
  return record;
}

std::string recordDate(int64_t secondsSinceEpoch) {
  std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm{};
  // The fallback for a time that can't be converted still has the shape the reader asks for.
  if (!gmtime_r(&t, &tm)) return "1970-01-01T00:00:00Z";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

bool replayGameRecord(const GameRecord& record, std::string& error,
                      const std::function<void(size_t number, const int* board)>& after) {
  int board[kHoleCount] = {};
  for (const GameRecord::Seat& s : record.seats) {
    if (!isValidSeat(s.seat)) {
      error = "seat " + std::to_string(s.seat) + " is not a seat";
      return false;
    }
    // Each home hole holds its seat's number and 0 means empty, which is what the move check
    // compares with.
    for (int h : kOrigins[s.seat]) board[h] = s.seat;
  }
  for (size_t k = 0; k < record.moves.size(); ++k) {
    const GameRecord::Move& m = record.moves[k];
    if (!legalMove(board, m.seat, m.from, m.to, record.longJumps)) {
      error = "move " + std::to_string(k + 1) + " (seat " + std::to_string(m.seat) + ", " +
              std::to_string(m.from) + " to " + std::to_string(m.to) + ") breaks the rules";
      return false;
    }
    board[m.from] = 0;
    board[m.to] = m.seat;
    // Called once the marble has been moved, with numbers from 1, so move 1 comes with the board
    // after it.
    if (after) after(k + 1, board);
  }
  return true;
}

std::unique_ptr<LocalTurns> resumeLocalTurns(const GameRecord& record, std::string& error) {
  if (record.finished()) {
    error = "the game is over";
    return nullptr;
  }
  loadplayers();
  std::array<int, 6> kinds;
  kinds.fill(kKindNone);
  for (const GameRecord::Seat& s : record.seats) {
    const int kind = kindByName(s.player.c_str());
    if (!isValidSeat(s.seat) || !isValidPlayer(kind)) {
      error = "seat " + std::to_string(s.seat) + " has no local player kind (\"" + s.player + "\")";
      return nullptr;
    }
    // Seats count from 1 and this array from 0: seat 4 goes to `kinds[3]`. The seat check above
    // keeps the index in range.
    kinds[s.seat - 1] = kind;
  }
  auto turns = std::make_unique<LocalTurns>(kinds, record.longJumps);
  if (turns->playerCount() < 2) {
    error = "fewer than two seats";
    return nullptr;
  }
  for (size_t k = 0; k < record.moves.size(); ++k) {
    const GameRecord::Move& m = record.moves[k];
    const std::string which = "move " + std::to_string(k + 1) + ": ";
    bool found = false;
    // Seats that pass come between two moves, at most once each.
    for (int tries = 0; tries < 6 && !found; ++tries) {
      const int seat = turns->nextTurn();
      if (seat == m.seat) {
        found = true;
        break;
      }
      if (turns->hasFinished(seat)) continue;
      // A computer seat is asked for its own move to tell a pass from a missing one. No valid or
      // accepted move means it passed, and the loop goes on; if it could move, the record skipped
      // its turn and falls through to the error.
      if (turns->isComputer(seat)) {
        LocalMove own = turns->computeMove();
        if (!own.valid() || !turns->applyMove(own)) continue;
      }
      error = which + "seat " + std::to_string(seat) + " was to move, not seat " + std::to_string(m.seat);
      return nullptr;
    }
    if (!found) {
      error = which + "seat " + std::to_string(m.seat) + " never comes to move";
      return nullptr;
    }
    // The move carries no seat, so this relies on the loop having stopped with `m.seat` to move.
    if (!turns->applyMove({m.from, m.to})) {
      error = which + std::to_string(m.from) + " to " + std::to_string(m.to) + " breaks the rules";
      return nullptr;
    }
    // Must follow each move, before the next round asks which seats have finished.
    turns->checkFinished(m.seat);
  }
  return turns;
}
