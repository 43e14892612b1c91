/*
 * Runs one game table, from people sitting down to the stored result. When everyone seated has
 * started, beginGame sets up the Game; from then on beginTurn names a seat, and a move from its
 * player or from autoMove goes through playMove to the next beginTurn, until endGame. The host
 * sends the messages, stores the results and answers with recorded(), which frees the Game for the
 * next round. The table keeps no clock: callers pass now, the table reports its deadlines through
 * deadlineSet, and tick() has to be called when they are due.
 */
#include "server/table_game.h"

#include <algorithm>
#include <string>

#include "board/byte_rules.h"
#include "board/kinds.h"
#include "protocol/frame.h"
#include "server/bot_moves.h"
#include "server/log.h"

namespace srv {

namespace {

constexpr int kScoreStep = 5;
// A two-player game at full speed runs to about 120 moves: room for them at the start, not
// eight growths of the list during the game.
constexpr size_t kMovesReserved = 256;

std::string str(uint32_t v) { return std::to_string(v); }

}  // namespace

// Exists from beginGame() until recorded(). The per-seat arrays are indexed by seat number from 1
// and leave index 0 unused, hence the extra element.
struct TableGame::Game {
  Game(const std::array<int, 6>& kinds, bool emptyJump) : turns(kinds, emptyJump) {}
  LocalTurns turns;
  proto::CheckersBoard board{};
  std::vector<uint8_t> seats;  // seats that play, in seat order
  std::array<uint32_t, kMaxSeats + 1> players{};  // user id per seat at the start
  std::array<bool, kMaxSeats + 1> bot{};
  std::array<bool, kMaxSeats + 1> trust{};
  std::array<bool, kMaxSeats + 1> left{};
  std::array<bool, kMaxSeats + 1> away{};  // left with the connection and may come back
  std::array<bool, kMaxSeats + 1> back{};  // came back: the server's hand leaves at his turn
  int seat = 0;  // whose turn
  double deadline = kNoDeadline;
  int roundSent = 0;
  std::vector<std::array<uint8_t, 3>> moves;  // seat, from, to, for lookers who come later
  proto::GameOver over;  // once it ended
};

TableGame::TableGame(TableHost& host, const TableRules& rules, uint8_t room, uint8_t id, Rand48& random)
    : host_(host), rules_(rules), room_(room), id_(id), random_(random) {
  // Loops over seats run up to this number, so it must not pass the end of the per-seat arrays.
  rules_.seats = std::clamp(rules_.seats, 2, kMaxSeats);
}

// Defined here, where Game is a complete type, because destroying the table deletes its Game.
TableGame::~TableGame() = default;

// Compares with the user id taken at the start, so being in the seat now is not enough. Whoever
// left is out until rejoin() clears the mark.
bool TableGame::plays(int seat, uint32_t user) const {
  return state_ == State::kPlaying && seat >= 1 && seat <= rules_.seats && user != 0 &&
         game_->players[static_cast<size_t>(seat)] == user && !game_->left[static_cast<size_t>(seat)];
}

int TableGame::peopleSeated() const {
  int n = 0;
  for (int s = 1; s <= rules_.seats; ++s) n += seats_[s].user != 0 && !seats_[s].bot;
  return n;
}

// While a finished game waits for recorded() there is no deadline, so no tick is due then.
double TableGame::deadline() const {
  if (state_ == State::kPlaying) return game_->deadline;
  if (state_ == State::kStarting) return botsAt_;
  return kNoDeadline;
}

// What someone who arrives in mid-game needs, in the order to be sent: the seats, every move so
// far, the round, the seats under trust, and last whose turn it is. Empty when no game is running.
std::vector<Bytes> TableGame::replay() const {
  std::vector<Bytes> out;
  if (state_ != State::kPlaying) return out;
  const Game& g = *game_;
  out.push_back(proto::gameMessage(kGameId, id_, kSubGameInfo, proto::CheckersGameInfo::withSeats(g.seats).encode()));
  auto past = [&](const proto::TraceHead& t) { out.push_back(proto::gameMessage(kGameId, kTracePast, kSubGameTrace, t.encode())); };
  for (const auto& m : g.moves) past(proto::moveTrace(id_, m[0], m[1], m[2]));
  // The round travels in one byte, so round 300 is sent as 255.
  past(proto::roundTrace(id_, 0, static_cast<uint8_t>(std::min(g.turns.roundCount(), 255))));
  for (uint8_t s : g.seats)
    if (g.trust[s]) past(proto::trustTrace(id_, s, true));
  if (g.seat != 0) {
    const bool byServer = g.bot[g.seat] || g.trust[g.seat];
    proto::GameWait wait{id_, static_cast<uint8_t>(byServer ? kWaitNoMove : kWaitMove),
                         static_cast<uint16_t>(rules_.moveSeconds), static_cast<uint16_t>(1u << (g.seat - 1))};
    out.push_back(proto::gameMessage(kGameId, 0, kSubGameWait, wait.encode()));
  }
  return out;
}

// Gives the seat this user may come back to, or 0. It must be his from the start of the game, left
// with the right to return, and still empty.
int TableGame::awaySeat(uint32_t user) const {
  if (state_ != State::kPlaying || user == 0) return 0;
  for (uint8_t s : game_->seats)
    if (game_->players[s] == user && game_->left[s] && game_->away[s] && seats_[s].user == 0) return s;
  return 0;
}

// Trust stays on here; the back mark makes beginTurn() lift it. Someone who returns during his own
// turn therefore has that move made by the server and plays from the next one.
bool TableGame::rejoin(int seat, uint32_t user) {
  if (seat < 1 || seat > rules_.seats || awaySeat(user) != seat) return false;
  seats_[seat] = Seat{user, false, 0, true, true};
  game_->left[seat] = false;
  game_->away[seat] = false;
  game_->back[seat] = true;
  return true;
}

// ---- seats ----

bool TableGame::sit(int seat, uint32_t user) {
  if (hasGame() || seat < 1 || seat > rules_.seats || seats_[seat].user != 0 || user == 0) return false;
  seats_[seat] = Seat{user, false, 0, false, false};
  return true;
}

// Computer players sit down in session and started, so they do not hold up maybeStart(). The seat
// is overwritten without a check, so the caller must choose a free one.
void TableGame::seatBot(int seat, uint32_t user, int kind) {
  seats_[seat] = Seat{user, true, kind, true, true};
}

bool TableGame::ready(int seat) {
  Seat& s = seats_[static_cast<size_t>(seat)];
  if (hasGame() || s.user == 0 || s.inSession) return false;
  // Entering the session always clears started, so start() has to follow ready().
  s.inSession = true;
  s.started = false;
  return true;
}

bool TableGame::start(int seat, double now) {
  Seat& s = seats_[static_cast<size_t>(seat)];
  if (hasGame() || s.user == 0 || !s.inSession || s.started) return false;
  s.started = true;
  // Stops a running countdown for computer players: a second person's start must not be overtaken
  // by it.
  state_ = State::kWaiting;
  botsAt_ = kNoDeadline;
  maybeStart(now);
  if (state_ == State::kPlaying) return true;
  askForStart();
  if (peopleSeated() == 1 && rules_.botsAfter > 0) {
    // Alone: computer players join if no one else comes meanwhile.
    state_ = State::kStarting;
    botsAt_ = now + rules_.botsAfter;
    host_.deadlineSet(*this, botsAt_);
  }
  return true;
}

void TableGame::leave(int seat, double now, bool mayReturn) {
  if (seat < 1 || seat > rules_.seats || seats_[seat].user == 0) return;
  if (plays(seat, seats_[seat].user)) {
    // Only the seat is emptied below; the game goes on with this seat under the server's hand, and
    // its result still goes to the user who began. A seat that has finished gets no more turns and
    // needs no trust.
    game_->left[seat] = true;
    game_->away[seat] = mayReturn;
    game_->back[seat] = false;
    if (!game_->turns.hasFinished(seat)) setTrust(seat, true, now);
  }
  vacate(seat);
}

void TableGame::vacate(int seat) { seats_[static_cast<size_t>(seat)] = Seat{}; }

// Brings the table into order after people came or went, and returns whether it is still in use.
// endGame() may lead to recorded() at once, so the state is read afresh after it.
bool TableGame::settle(double now) {
  if (state_ == State::kPlaying) {
    // Every person gone from a running game: it ends as it stands.
    bool person = false;
    // Someone away who may return counts as present, so a dropped connection alone does not end
    // the game.
    for (uint8_t s : game_->seats)
      if (!game_->bot[s] && (!game_->left[s] || game_->away[s])) person = true;
    if (!person) endGame(true);
  }
  const bool people = peopleSeated() > 0;
  if (people && !hasGame()) {
    askForStart();
    maybeStart(now);
  }
  return people || state_ == State::kPlaying;
}

// ---- play ----

bool TableGame::move(int seat, uint32_t user, uint8_t from, uint8_t to, double now) {
  // A player under trust has to switch it off before he can move himself.
  if (!plays(seat, user) || game_->seat != seat || game_->trust[seat]) return false;
  // The range is checked before the holes are used as board indexes. The rule function returns 0
  // for a legal move.
  if (from >= kHoleCount || to >= kHoleCount || game_->board[from] != seat ||
      CNCheckersRule_Move(game_->board, from, to, rules_.emptyJump ? 1 : 0) != 0) {
    logDebug("user " + str(user) + " move " + str(from) + "-" + str(to) + " refused");
    // Refused: the same wait again, with the time that is left.
    sendWait(seat, false, false);
    return false;
  }
  playMove(seat, from, to, now);
  return true;
}

bool TableGame::trust(int seat, uint32_t user, bool on, double now) {
  if (!plays(seat, user) || game_->turns.hasFinished(seat)) return false;
  // Without this, beginTurn() would take the return from a drop as a reason to switch off a trust
  // he has just asked for.
  game_->back[seat] = false;  // his own choice now
  setTrust(seat, on, now);
  return true;
}

// Early calls do nothing. A passed deadline means the server moves, whether for a bot, a seat
// under trust or a person who was too slow.
void TableGame::tick(double now) {
  if (state_ == State::kPlaying && now >= game_->deadline) {
    autoMove(now);
  } else if (state_ == State::kStarting && now >= botsAt_) {
    state_ = State::kWaiting;
    botsAt_ = kNoDeadline;
    // Counted again, because people may have come or gone since the countdown began. If a second
    // person has sat down, people is 2 and no computer players are called.
    int people = 0, started = 0;
    for (int s = 1; s <= rules_.seats; ++s) {
      if (seats_[s].user == 0 || seats_[s].bot) continue;
      ++people;
      started += seats_[s].inSession && seats_[s].started;
    }
    if (people == 1 && started == 1) {
      // The host may seat computer players during this call; if it seats none, maybeStart() finds
      // one ready seat and begins nothing.
      host_.wantsBots(*this, now);
      maybeStart(now);
    }
  }
}

void TableGame::abort() {
  // Not counted: recorded() then sends the quit message in place of the result and takes everyone
  // out of the session.
  if (state_ == State::kPlaying) endGame(false);
}

void TableGame::maybeStart(double now) {
  if (hasGame()) return;
  int ready = 0;
  for (int s = 1; s <= rules_.seats; ++s) {
    if (seats_[s].user == 0) continue;
    // Someone seated but not yet in the session, or not yet started, holds the start.
    if (!seats_[s].inSession || !seats_[s].started) return;
    ++ready;
  }
  if (ready >= 2) beginGame(now);
}

void TableGame::beginGame(double now) {
  std::array<int, 6> kinds;
  kinds.fill(kKindNone);
  std::vector<uint8_t> seats;
  for (int s = 1; s <= rules_.seats; ++s) {
    if (seats_[s].user == 0 || !seats_[s].inSession) continue;
    // Kinds count from 0 and seats from 1: with seats 1 and 4 taken, kinds[0] and kinds[3] are set
    // and seats is {1, 4}.
    kinds[s - 1] = seats_[s].bot ? seats_[s].kind : kKindHuman;
    seats.push_back(static_cast<uint8_t>(s));
  }
  game_ = std::make_unique<Game>(kinds, rules_.emptyJump);
  game_->seats = seats;
  game_->moves.reserve(kMovesReserved);
  // The board function gets the seats from index 1 on, with a count that leaves out the leading 0:
  // seats {1, 4} give the list {0, 1, 4} and the count 2.
  std::vector<uint8_t> list(1, 0);
  list.insert(list.end(), seats.begin(), seats.end());
  InitCNCheckersBoard(game_->board, list.data(), static_cast<uint8_t>(seats.size()));
  // The turns' board is this one from the start; each move then changes its two holes.
  std::array<int, kHoleCount> wide{};
  for (int h = 0; h < kHoleCount; ++h) wide[h] = game_->board[h];
  game_->turns.setBoard(wide);
  for (uint8_t s : seats) {
    // Copied, because seats may empty or refill during the game while the result must still reach
    // whoever began it.
    game_->players[s] = seats_[s].user;
    game_->bot[s] = seats_[s].bot;
  }
  state_ = State::kPlaying;
  botsAt_ = kNoDeadline;
  // Marks this game, so that a late recorded() for an earlier one is ignored.
  ++serial_;
  logInfo("game starts", {{"room", str(room_)}, {"table", str(id_)}, {"players", str(seats.size())}});
  host_.toTable(*this, proto::gameMessage(kGameId, id_, kSubGameInfo, proto::CheckersGameInfo::withSeats(seats).encode()));
  host_.gameStarted(*this);
  beginTurn(now);
}

void TableGame::beginTurn(double now) {
  Game& g = *game_;
  int seat = 0;
  // Passes over seats that have finished, with at most seven tries, so the loop ends even if no
  // seat is left to play.
  for (int i = 0; i < 7; ++i) {
    seat = g.turns.nextTurn();
    if (seat == 0 || !g.turns.hasFinished(seat)) break;
  }
  if (seat == 0 || g.turns.hasFinished(seat) || g.turns.roundCount() > rules_.maxRounds) {
    endGame(true);
    return;
  }
  // Sent once per round, before the wait for the round's first turn.
  if (g.turns.roundCount() != g.roundSent) {
    g.roundSent = g.turns.roundCount();
    const std::array<uint8_t, 1> round{static_cast<uint8_t>(std::min(g.roundSent, 255))};
    host_.toTable(*this, proto::gameMessage(kGameId, 0, kSubGameTrace,
                                            proto::TraceHead::encode(id_, kTraceRound, static_cast<uint8_t>(seat), round)));
  }
  g.seat = seat;
  if (g.back[seat]) {
    // Back from a drop: from this turn on he plays himself.
    g.back[seat] = false;
    if (g.trust[seat]) {
      g.trust[seat] = false;
      host_.toTable(*this, proto::gameMessage(kGameId, 0, kSubGameTrace, proto::trustTrace(id_, uint8_t(seat), false).encode()));
    }
  }
  if (logEnabled(LogLevel::kDebug)) logDebug("room " + str(room_) + " table " + str(id_) + " waits for seat " + str(seat));
  const bool person = !g.bot[seat] && !g.trust[seat];
  // Only a person playing for himself gets the full time to think; the server's moves come after
  // the short bot delay.
  g.deadline = now + (person ? rules_.moveSeconds : rules_.botDelay);
  host_.deadlineSet(*this, g.deadline);
  sendWait(seat, g.trust[seat], true);
}

void TableGame::sendWait(int seat, bool byServer, bool toAll) {
  // The last value is a mask with one bit per seat: seat 3 gives 1 << 2, which is 4.
  proto::GameWait wait{id_, static_cast<uint8_t>(byServer ? kWaitNoMove : kWaitMove),
                       static_cast<uint16_t>(rules_.moveSeconds), static_cast<uint16_t>(1u << (seat - 1))};
  const auto frame = proto::gameMessage(kGameId, 0, kSubGameWait, wait.payload());
  if (toAll) {
    host_.toTable(*this, frame);
  } else {
    host_.toSeat(*this, seat, frame);
  }
}

// Does not check the move: move() and autoMove() have done so. The board here and the one in turns
// must change together, because people's moves are checked on the first and bots choose theirs on
// the second.
void TableGame::playMove(int seat, int from, int to, double now) {
  Game& g = *game_;
  g.board[from] = 0;
  g.board[to] = static_cast<uint8_t>(seat);
  g.turns.setHole(from, 0);
  g.turns.setHole(to, seat);
  g.moves.push_back({static_cast<uint8_t>(seat), static_cast<uint8_t>(from), static_cast<uint8_t>(to)});
  if (logEnabled(LogLevel::kDebug))  // not even the text on the relay path otherwise
    logDebug("room " + str(room_) + " table " + str(id_) + " seat " + str(seat) + " moved " + str(from) + "-" +
             str(to));
  host_.toTable(*this, proto::moveTraceMessage(id_, static_cast<uint8_t>(seat), static_cast<uint8_t>(from),
                                               static_cast<uint8_t>(to)));
  ++moves_;
  // Must run before isGameOver() and beginTurn(), which depend on which seats have finished.
  g.turns.checkFinished(seat);
  if (g.turns.isGameOver()) {
    endGame(true);
  } else {
    beginTurn(now);
  }
}

void TableGame::autoMove(double now) {
  Game& g = *game_;
  const int seat = g.seat;
  // Both stay -1 if no move is found, and then the check below fails.
  int from = -1, to = -1;
  if (g.bot[seat]) {
    chooseBotMove(g.turns, from, to);
  } else {
    chooseAutoMove(g.board, seat, rules_.emptyJump, random_, from, to);
  }
  // A chosen move passes the same rule as a person's before it is played.
  if (from >= 0 && to >= 0 && g.board[from] == seat &&
      CNCheckersRule_Move(g.board, static_cast<uint8_t>(from), static_cast<uint8_t>(to), rules_.emptyJump ? 1 : 0) ==
          0) {
    playMove(seat, from, to, now);
  } else {
    beginTurn(now);  // no move: the turn passes
  }
}

void TableGame::setTrust(int seat, bool on, double now) {
  Game& g = *game_;
  g.trust[seat] = on;
  const proto::TraceHead trace = proto::trustTrace(id_, static_cast<uint8_t>(seat), on);
  host_.toTable(*this, proto::gameMessage(kGameId, 0, kSubGameTrace, trace.encode()));
  // When it is another seat's turn, only the flag and its message change. In the seat's own turn
  // the time starts again from now, short for the server and full for a person who takes over.
  if (g.seat == seat) {
    // The turn goes on under the new hand.
    g.deadline = now + (on || g.bot[seat] ? rules_.botDelay : rules_.moveSeconds);
    host_.deadlineSet(*this, g.deadline);
    sendWait(seat, on, true);
  }
}

void TableGame::endGame(bool counted) {
  Game& g = *game_;
  const int n = static_cast<int>(g.seats.size());
  std::array<int, kMaxSeats + 1> place{};
  // Seats that have not finished share the last place, n.
  for (uint8_t s : g.seats) place[s] = g.turns.hasFinished(s) ? g.turns.placeOf(s) : n;
  std::vector<GameResult> results;
  for (uint8_t s : g.seats) {
    int change = 0;
    // Each seat gains one for everyone placed behind it and loses one for everyone ahead; ties
    // give nothing. With three seats and only one finished, the places are 1, 3, 3 and the changes
    // 2, -1, -1, which the step of 5 turns into 10, -5, -5. The sum is zero.
    for (uint8_t q : g.seats) change += (place[q] > place[s]) - (place[q] < place[s]);
    change *= kScoreStep;
    g.over.entries.push_back({s, change});
    // The last value marks a player who is gone at the end, even if he was allowed to return; the
    // store counts it as a break.
    results.push_back({g.players[s], change, g.left[s]});
  }
  // A stable sort leaves tied seats in seat order.
  std::stable_sort(g.over.entries.begin(), g.over.entries.end(),
                   [&](const auto& a, const auto& b) { return place[a.seat] < place[b.seat]; });
  g.deadline = kNoDeadline;
  // Set before the host is called, because recorded() accepts only this state and may run inside
  // that call. It frees the Game, so g must not be used afterwards.
  state_ = State::kOver;
  // The host answers with recorded(), at once or when the store has it.
  host_.gameOver(*this, counted, std::move(results));
}

void TableGame::recorded(uint32_t serial, bool counted) {
  // An answer that comes twice, or for another game, is dropped here.
  if (state_ != State::kOver || serial != serial_) return;
  logInfo("game over", {{"room", str(room_)}, {"table", str(id_)}, {"counted", counted ? "yes" : "no"}});
  if (counted) {
    host_.toTable(*this, proto::gameMessage(kGameId, id_, kSubGameOver, game_->over.encode()));
  } else {
    host_.toTable(*this, proto::gameMessage(kGameId, 0, kSubPlayerQuit, proto::tablePayload(id_)));
  }
  // The over message above is built from the Game, so it is freed only now.
  game_.reset();
  state_ = State::kWaiting;
  for (int s = 1; s <= rules_.seats; ++s) {
    seats_[s].started = false;
    // An aborted game closes the table for the people at it; their seats stay.
    if (!counted) seats_[s].inSession = false;
  }
}

// Empty without a Game, and the result is there only once the game is over, so it has to be taken
// before recorded() runs.
GameRecord TableGame::record() const {
  GameRecord r;
  if (!game_) return r;
  r.longJumps = rules_.emptyJump;
  for (uint8_t s : game_->seats) r.seats.push_back({s, {}});
  r.moves.reserve(game_->moves.size());
  for (const auto& m : game_->moves) r.moves.push_back({m[0], m[1], m[2]});
  if (state_ == State::kOver)
    for (const auto& e : game_->over.entries) r.result.push_back({e.seat, e.change});
  return r;
}

// Tells everyone in the session whose start is still missing. Computer players are marked as
// started again here, since recorded() clears that for all seats. With seat 1 started and seats 2
// and 3 not, the mask is 2 + 4 = 6.
void TableGame::askForStart() {
  uint16_t mask = 0;
  for (int s = 1; s <= rules_.seats; ++s) {
    Seat& seat = seats_[s];
    if (seat.user == 0 || !seat.inSession) continue;
    if (seat.bot) seat.started = true;
    if (!seat.started) mask |= static_cast<uint16_t>(1u << (s - 1));
  }
  proto::GameWait wait{id_, kWaitStart, static_cast<uint16_t>(rules_.startSeconds), mask};
  const auto frame = proto::gameMessage(kGameId, 0, kSubGameWait, wait.payload());
  for (int s = 1; s <= rules_.seats; ++s)
    if (seats_[s].user != 0 && seats_[s].inSession) host_.toSeat(*this, s, frame);
}

}  // namespace srv
