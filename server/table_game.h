#pragma once
// One table of a room as a state machine: waiting for players, starting (a lone player waits
// for computer players), playing (turns, the clock, moves checked and relayed) and over (the
// result on its way to the store). It knows seats and user ids, not connections: what it says
// goes through its host, and time comes in with each event.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/game_record.h"
#include "board/rand48.h"
#include "board/turns.h"
#include "protocol/bytes.h"
#include "protocol/game_records.h"
#include "server/account_store.h"

namespace srv {

inline constexpr double kNoDeadline = 1e300;
inline constexpr int kMaxSeats = 6;

class TableGame;

// The room around a table: who its frames reach, and what the room hears of it.
class TableHost {
 public:
  virtual ~TableHost() = default;
  // Everyone at the table: its seats and its lookers.
  virtual void toTable(const TableGame& t, ByteSpan frame) = 0;
  virtual void toSeat(const TableGame& t, int seat, ByteSpan frame) = 0;
  virtual void gameStarted(TableGame& t) = 0;
  // The game is over. A counted one goes to the store first, and the host answers with
  // TableGame::recorded once it is stored (or could not be); an aborted one at once.
  virtual void gameOver(TableGame& t, bool counted, std::vector<GameResult> results) = 0;
  // A lone player waited long enough: fill the empty seats with seatBot.
  virtual void wantsBots(TableGame& t, double now) = 0;
  // The table set a deadline; tick it then.
  virtual void deadlineSet(TableGame& t, double at) = 0;
};

struct TableRules {
  int seats = 6;
  bool emptyJump = false;
  double botsAfter = 10;  // seconds a lone player who pressed start waits; 0: never
  double botDelay = 0.8;
  double moveSeconds = 30;
  double startSeconds = 60;
  int maxRounds = 400;
};

class TableGame {
 public:
  enum class State { kWaiting, kStarting, kPlaying, kOver };
  struct Seat {
    uint32_t user = 0;  // 0: empty
    bool bot = false;
    int kind = 0;            // a computer player's kind
    bool inSession = false;  // declared ready: part of the next game
    bool started = false;    // pressed start
  };

  TableGame(TableHost& host, const TableRules& rules, uint8_t room, uint8_t id, Rand48& random);
  ~TableGame();
  TableGame(const TableGame&) = delete;
  TableGame& operator=(const TableGame&) = delete;

  State state() const { return state_; }
  uint8_t room() const { return room_; }
  uint8_t id() const { return id_; }
  int seatCount() const { return rules_.seats; }
  const Seat& seat(int s) const { return seats_[static_cast<size_t>(s)]; }
  // A game runs or its result is on the way: no one sits down, the table shows as playing.
  bool hasGame() const { return state_ == State::kPlaying || state_ == State::kOver; }
  // `user` plays at `seat` in the running game and has not left it.
  bool plays(int seat, uint32_t user) const;
  int peopleSeated() const;
  double deadline() const;
  uint64_t movesPlayed() const { return moves_; }
  // For a looker or a player who comes mid-game: the game's start, every move since, the
  // round and the seats played by the server (all marked as past), then the turn as it stands.
  std::vector<Bytes> replay() const;
  // The seat `user` dropped out of in the running game and may come back to, or 0.
  int awaySeat(uint32_t user) const;
  // Puts him back at that seat; the server's hand leaves it when his next turn begins.
  bool rejoin(int seat, uint32_t user);

  // Seats.
  bool sit(int seat, uint32_t user);
  void seatBot(int seat, uint32_t user, int kind);
  // Into the session of the next game; askForStart then tells the session.
  bool ready(int seat);
  bool start(int seat, double now);
  // A player stands up or is gone: mid-game his seat is played for, then it empties. One whose
  // connection dropped (`mayReturn`) keeps the game going for him and may come back with
  // rejoin. settle afterwards.
  void leave(int seat, double now, bool mayReturn = false);
  // Empties a seat with nothing else.
  void vacate(int seat);
  // After seats emptied: a game no person plays any more (nor may come back to) ends; a table
  // without a game asks for start again, or starts. False when no person is seated and no game
  // runs.
  bool settle(double now);

  // Play.
  bool boardReady(int seat, uint32_t user) const { return plays(seat, user); }
  // A move from `user` at `seat`: false, and the wait again to him, when it is not his turn, not
  // his marble or not legal.
  bool move(int seat, uint32_t user, uint8_t from, uint8_t to, double now);
  bool trust(int seat, uint32_t user, bool on, double now);
  void tick(double now);
  // Ends a running game without score changes.
  void abort();
  // The host's answer to gameOver (serial names the game it was for): the result goes to the
  // table, which waits for players again; the host then tells the room and calls askForStart.
  void recorded(uint32_t serial, bool counted);
  // The start wait to everyone in the session: whose start is awaited.
  void askForStart();
  uint32_t serial() const { return serial_; }
  // The running or just-ended game as a record: its seats (players unnamed), long jumps, the
  // moves so far and, once over, the result by place with each seat's score change.
  GameRecord record() const;

 private:
  struct Game;
  void maybeStart(double now);
  void beginGame(double now);
  void beginTurn(double now);
  void playMove(int seat, int from, int to, double now);
  void autoMove(double now);
  void setTrust(int seat, bool on, double now);
  void endGame(bool counted);
  void sendWait(int seat, bool byServer, bool toAll);

  TableHost& host_;
  TableRules rules_;
  uint8_t room_;
  uint8_t id_;
  Rand48& random_;  // the automatic moves of the room's tables
  State state_ = State::kWaiting;
  std::array<Seat, kMaxSeats + 1> seats_{};  // 1..seats
  std::unique_ptr<Game> game_;
  double botsAt_ = kNoDeadline;  // starting: when computer players join
  uint32_t serial_ = 0;          // of the last game begun
  uint64_t moves_ = 0;
};

}  // namespace srv
