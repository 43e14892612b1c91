#pragma once
// One game server connection of the online client, without screens: it logs in, keeps a typed
// model of what the server has said (rooms, the users of the own room, its tables, the own user
// and the game at the own table), sends typed requests and tells an observer what changed.
// Nothing runs by itself: the owner calls poll(now) often (and whenever the descriptor is
// readable); frames are read, handled and answered inside that call.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/frame_stream.h"
#include "protocol/bytes.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"
#include "board/byte_rules.h"
#include "board/game_record.h"

namespace online {

// The client's user states (the server's codes are mapped onto these).
enum class UserStatus : uint8_t { kIdle = 0, kSeated = 1, kReady = 3, kPlaying = 7 };

struct Room {
  uint8_t id = 0;
  uint8_t tableCount = 0;
  uint8_t seatCount = 0;
  uint8_t flags = 0;
  uint8_t userLimit = 0;
  uint16_t userCount = 0;  // the server's figure, then the users of the own room
  uint8_t chipsMultiplier = 0;
  Bytes privateData;
  proto::NormalRoomDes des;  // the last description, whole
  bool emptyJump() const { return !privateData.empty() && privateData[0] != 0; }
};

struct User {
  uint32_t id = 0;
  bool described = false;  // false while only the id is known (names empty)
  std::string userName, nickName;
  uint8_t roomId = 0, tableId = 0, seatId = 0;
  UserStatus status = UserStatus::kIdle;
  uint8_t presence = 0;
  int score = 0, wins = 0, loses = 0, draws = 0, chips = 0, counterA = 0, counterB = 0;
  proto::NormalUserDes des;  // the last description, whole
};

// The game at a table the user plays at or looks on.
struct Game {
  uint8_t table = 0;
  uint8_t ownSeat = 0;        // the seat the user plays, or the seat looked at
  bool looking = false;       // looking on rather than playing
  std::vector<uint32_t> seatUsers;  // by seat, entry 0 the own user id
  bool started = false;
  std::vector<int> seats;     // the seats in the game, from its information
  proto::CheckersGameInfo info;  // the game's information as the server sent it
  proto::CheckersBoard board{};
  // The board the game started from and the moves played on it since, in order: the game as
  // this client saw it, for a replay. A game joined without its start holds none.
  proto::CheckersBoard startBoard{};
  std::vector<GameRecord::Move> moves;
  uint16_t waitMask = 0;
  uint8_t waitStatus = 0;
  uint16_t waitSeconds = 0;
  int round = 0;
  std::array<bool, 7> trust{};
  bool over = false;           // the result is shown; start() begins the next game
  bool startOffered = false;   // the user may press start now
  bool canMove = false;        // the user's move is awaited and none is on its way
  std::array<bool, 7> inGame{};  // by seat
  bool waitsFor(int seat) const { return seat >= 1 && seat <= 16 && (waitMask & (1u << (seat - 1))); }
  bool waitsForMe() const { return !looking && waitsFor(ownSeat); }
};

// Why a connection ended. kServerStopped: the server said it stops (it closes every
// connection next).
enum class Drop { kRefused, kClosed, kError, kLoginRefused, kLeft, kServerStopped };

// What changed, as it happened. Every call comes from inside poll() or a request.
class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  virtual void loggedIn() {}
  virtual void loginRefused(uint8_t /*code*/) {}
  virtual void roomChanged(const Room&) {}
  // The own user entered a room (after the login or a change of room).
  virtual void roomEntered(const Room&) {}
  virtual void userChanged(const User&) {}
  // A description of the user came (after the userChanged it makes and what follows from it).
  virtual void userDescribed(const User&) {}
  virtual void userLeft(uint32_t /*id*/) {}
  // The seats and the play state of a table were told anew (a table map, a player's quit).
  virtual void tableChanged(uint8_t /*table*/) {}
  virtual void tableMapReceived(uint8_t /*room*/) {}
  virtual void sitDownRefused(uint8_t /*code*/) {}
  // A game at a table opened for the user (playing or looking on) or closed.
  virtual void gameOpened(const Game&) {}
  virtual void gameClosed(uint8_t /*table*/, bool /*aborted*/) {}
  virtual void gameStarted(const Game&) {}
  virtual void waitFor(const Game&) {}
  // Someone began or stopped looking on at the game.
  virtual void lookerChanged(const Game&, uint32_t /*userId*/, bool /*in*/) {}
  virtual void moved(const Game&, int /*seat*/, int /*from*/, int /*to*/) {}
  // The game's board took the moves played before the user came (looking on mid-game, back
  // after a lost connection) at once: show it as it stands, without animation. Comes before
  // the next live message of the game.
  virtual void caughtUp(const Game&) {}
  virtual void moveRefused() {}
  virtual void roundChanged(const Game&, int /*round*/) {}
  virtual void trustChanged(const Game&, int /*seat*/, bool /*on*/) {}
  // After the users' new scores (userChanged).
  virtual void gameOver(const Game&, const proto::GameOver&) {}
  // The user does not want to play with the own user.
  virtual void playRefused(uint32_t /*userId*/) {}
  // `code` is the frame's fourth byte (the server marks its tips with it).
  virtual void chatReceived(const proto::ChatContent&, uint8_t /*code*/) {}
  virtual void disconnected(Drop) {}
};

class GameSession {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kKeepAliveSeconds = 60;  // keep-alive, and how long a request may wait
  static constexpr double kPollSeconds = 0.01;     // how often a screen owner polls
  static constexpr std::chrono::seconds kConnectWait{5};

  struct Login {
    std::string userName, nickName;
    uint8_t deviceKind = kDeviceOther;
  };

  explicit GameSession(SessionObserver* observer = nullptr) : observer_(observer) {}
  void setObserver(SessionObserver* observer) { observer_ = observer; }
  SessionObserver* observer() const { return observer_; }
  // Seconds after taking a seat when the user declares itself ready by itself (0: never).
  void setAutoReady(double seconds) { autoReady_ = seconds; }
  // How often the keep-alive goes out, for a server that drops quiet connections sooner (at most
  // kKeepAliveSeconds; 0 brings that back). An unanswered request is given up after
  // kKeepAliveSeconds all the same.
  void setKeepAlive(double seconds) {
    keepAlive_ = seconds > 0 && seconds < kKeepAliveSeconds ? seconds : kKeepAliveSeconds;
  }

  // Connects and asks for the login; false (and disconnected(kRefused)) when nobody answers.
  bool open(const std::string& host, uint16_t port, const Login& login, double now);
  // Reads and handles what arrived, sends the keep-alive and drops a request nobody answers.
  void poll(double now);
  // Ends the connection without telling the server.
  void close();
  // Handles one frame as if it had come over the connection (a recorded game, a fuzzer);
  // requests made meanwhile go nowhere without a connection.
  void receive(ByteSpan frame) {
    handle(frame);
    flushCatchUp();
  }

  bool isOpen() const { return stream_.isOpen(); }
  int descriptor() const { return stream_.descriptor(); }
  // The login's answer: -1 before it came.
  int loginCode() const { return loginCode_; }
  // The server's greeting said this address is barred.
  bool greetingBanned() const { return greetingBanned_; }
  // Why the last open() failed (kNoAddress: the name does not resolve).
  net::FrameStream::Drop connectFailure() const { return stream_.why(); }
  // The system's words for the error that ended the connection.
  const std::string& errorText() const { return stream_.errorText(); }
  bool inRoom() const { return inRoom_; }
  // Requests sent or queued and not answered yet.
  size_t pendingRequests() const { return queue_.size(); }
  unsigned tableMapsHandled() const { return tableMapsHandled_; }

  // ---- model ----
  const std::map<uint32_t, Room>& rooms() const { return rooms_; }
  const std::map<uint32_t, User>& users() const { return users_; }
  const User* user(uint32_t id) const;
  const User* self() const { return user(selfId_); }
  uint32_t selfId() const { return selfId_; }
  const Room* selfRoom() const;
  // The users at a table's seats (entry 0 the own id), as the table's cell shows them.
  std::vector<uint32_t> tableUsers(uint8_t table) const;
  bool tablePlaying(uint8_t table) const;
  const std::map<uint8_t, Game>& games() const { return games_; }
  // The game the user holds a seat in, or null.
  const Game* ownGame() const;

  // ---- requests ----
  void requestUserInfo(uint32_t userId);
  void requestTableMap(uint8_t first, uint8_t last, uint8_t room = 0);
  void sitDown(uint8_t table, uint8_t seat);
  // The first free seat of the first table not playing, in the order the room lists them.
  bool autoMatch();
  void standUp();
  void ready();
  void start();
  void lookOn(uint32_t userId);
  void stopLooking(uint8_t table);
  void changeRoom(uint8_t room);
  void move(int from, int to);
  void trust(bool on);
  // Any other trace of the desktop at a table, answered by nobody.
  void trace(uint8_t table, uint8_t seat, uint8_t type, ByteSpan data);
  // A player leaves the game at his table (the server plays his seat to the end).
  void leaveTable();
  void chat(uint32_t group, const std::string& text, uint16_t game = kChatGroupGame);
  void chat(const proto::ChatContent& line);
  // Leaves the table (a player), then the game server; the connection ends once it answered.
  void leave();

 private:
  enum class Answer { kNone, kGreeting, kLogin, kSitDown, kQuit, kMove };
  struct Request {
    Bytes frame;  // empty: the server's greeting is awaited
    Answer answer = Answer::kNone;
  };

  void queue(Bytes frame, Answer answer, bool dropIfBusy = false);
  void sendHead();
  void drop(Drop why);
  Bytes gameFrame(uint8_t subtype, ByteSpan payload) const;

  void handle(ByteSpan frame);
  void reply(ByteSpan frame);
  void gameData(ByteSpan frame);
  void userInfo(ByteSpan des);
  void asUser(const proto::NormalUserDes& des, bool own);
  // A player at a table marks the whole table as playing; the own user's game opens.
  void playingAt(User& u);
  void tableMap(ByteSpan payload);
  void broadcast(ByteSpan frame);
  void gameInfo(uint8_t table, ByteSpan payload);
  void gameWait(const proto::GameWait& wait);
  void gameTrace(const proto::TraceHead& trace, bool past);
  // Tells of the games whose board took past moves since the last time.
  void flushCatchUp();
  void gameOverRecord(uint8_t table, ByteSpan payload);
  void openGame(uint8_t table, uint8_t seat, bool looking);
  void closeGame(uint8_t table, bool aborted);
  void setPlace(User& u, uint8_t table, uint8_t seat, UserStatus status);
  void changed(const User& u);
  bool hasTable(uint8_t table) const;
  void removeUser(uint32_t id);
  void countUsers();
  User& known(uint32_t id);
  Game* gameAt(uint8_t table);

  SessionObserver* observer_;
  net::FrameStream stream_;
  Login login_;
  std::deque<Request> queue_;
  double lastActivity_ = 0;  // the last keep-alive
  double lastCheck_ = 0;     // the last look at an unanswered request
  double keepAlive_ = kKeepAliveSeconds;
  double now_ = 0;
  uint64_t served_ = 0, servedAtLastCheck_ = 0;
  int loginCode_ = -1;
  bool inRoom_ = false;
  bool leaving_ = false;
  bool dropped_ = false;
  double autoReady_ = 0;
  bool greetingBanned_ = false;
  double readyAt_ = 0;  // when the own seat's ready goes out; 0: none due
  uint32_t selfId_ = 0;
  uint8_t lookOnSeat_ = 0;
  unsigned tableMapsHandled_ = 0;
  std::map<uint32_t, Room> rooms_;
  std::map<uint32_t, User> users_;
  // table -> users by seat (index 0 unused) and whether it plays.
  struct Table {
    std::vector<uint32_t> seats;
    bool playing = false;
  };
  std::map<uint8_t, Table> tables_;
  std::map<uint8_t, Game> games_;
  std::set<uint8_t> caughtUp_;  // tables whose board took past moves not yet told of
};

}  // namespace online
