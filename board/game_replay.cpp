/*
 * Builds a replay by checking all moves in order on a byte board and storing each route in one
 * shared array, then steps a cursor over them. After that the shown board changes only by single
 * moves forward or back, so it always matches the cursor's position.
 */
#include "board/game_replay.h"

#include "board/rules.h"

MovePath shortestMovePath(const proto::CheckersBoard& board, int from, int to, bool longJumps) {
  MovePath path;
  path[0] = from;
  path[1] = to;
  if (!isHole(from) || !isHole(to)) return path;
  int r1, c1, r2, c2;
  torc(from, &r1, &c1);
  torc(to, &r2, &c2);
  // The path already holds (from, to), which is the answer for a slide and the starting content
  // handed to the jump search.
  if (!isSlide(r1, c1, r2, c2)) findjump(board, path.data(), to, longJumps);
  return path;
}

std::optional<GameReplay> GameReplay::fromRecord(const GameRecord& record, std::string& error) {
  Board start{};
  for (const GameRecord::Seat& s : record.seats) {
    if (!isValidSeat(s.seat)) {
      error = "seat " + std::to_string(s.seat) + " is not a seat";
      return std::nullopt;
    }
    for (int h : kOrigins[s.seat]) start[h] = s.seat;
  }
  return fromPosition(start, record.moves, record.longJumps, error);
}

std::optional<GameReplay> GameReplay::fromPosition(const Board& start, std::vector<GameRecord::Move> moves,
                                                   bool longJumps, std::string& error) {
  GameReplay replay;
  for (int h = 0; h < kHoleCount; ++h) {
    if (start[h] != 0 && !isValidSeat(start[h])) {
      error = "hole " + std::to_string(h) + " holds no seat's marble";
      return std::nullopt;
    }
  }
  // The shown board stays at the start; the checks below play on `bytes` instead, so it agrees
  // with a cursor at 0.
  replay.start_ = replay.board_ = start;
  replay.longJumps_ = longJumps;
  replay.pathStart_.reserve(moves.size());
  proto::CheckersBoard bytes{};
  for (int h = 0; h < kHoleCount; ++h) bytes[h] = static_cast<uint8_t>(start[h]);
  for (size_t k = 0; k < moves.size(); ++k) {
    const GameRecord::Move& m = moves[k];
    // The range checks must come before the lookups and the casts to a byte, where hole 300 would
    // turn into 44.
    const bool legal = isValidSeat(m.seat) && isHole(m.from) && isHole(m.to) && m.from != m.to &&
                       bytes[m.from] == m.seat && bytes[m.to] == 0 &&
                       !(CNCheckersRule_Move(bytes, uint8_t(m.from), uint8_t(m.to), longJumps ? 1 : 0) &
                         kMoveIllegal);
    if (!legal) {
      error = "move " + std::to_string(k + 1) + " (seat " + std::to_string(m.seat) + ", " +
              std::to_string(m.from) + " to " + std::to_string(m.to) + ") breaks the rules";
      return std::nullopt;
    }
    // The route has to be found before the marble is moved, as it depends on the board the move
    // was made from.
    const MovePath route = shortestMovePath(bytes, m.from, m.to, longJumps);
    replay.pathStart_.push_back(uint32_t(replay.pathHoles_.size()));
    for (int i = 0, n = route.length(); i < n; ++i) replay.pathHoles_.push_back(uint8_t(route[i]));
    bytes[m.from] = 0;
    bytes[m.to] = uint8_t(m.seat);
  }
  replay.moves_ = std::move(moves);
  return replay;
}

std::vector<int> GameReplay::path(size_t n) const {
  if (n == 0 || n > moves_.size()) return {};
  const size_t begin = pathStart_[n - 1];
  // The last route has no successor and ends with the array. With routes of 2 and 3 holes the
  // starts are 0 and 2, so move 2 covers entries 2 to 4.
  const size_t end = n < pathStart_.size() ? pathStart_[n] : pathHoles_.size();
  return std::vector<int>(pathHoles_.begin() + begin, pathHoles_.begin() + end);
}

size_t GameReplay::lastMoveOf(int seat) const {
  for (size_t n = at_; n > 0; --n)
    if (moves_[n - 1].seat == seat) return n;
  return 0;
}

bool GameReplay::next() {
  if (atEnd()) return false;
  const GameRecord::Move& m = moves_[at_++];
  board_[m.from] = 0;
  board_[m.to] = m.seat;
  return true;
}

bool GameReplay::previous() {
  if (atStart()) return false;
  const GameRecord::Move& m = moves_[--at_];
  // Emptying the target is a true undo because a legal move ends on an empty hole, so nothing was
  // captured or covered.
  board_[m.to] = 0;
  board_[m.from] = m.seat;
  return true;
}

void GameReplay::seek(size_t n) {
  if (n > moves_.size()) n = moves_.size();
  while (at_ < n) next();
  while (at_ > n) previous();
}
