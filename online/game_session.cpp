/*
 * Drives one online session over a frame stream and keeps the client's picture of rooms, users,
 * tables and games. Everything runs from poll, which sets now_, takes the received frames and
 * passes each to handle; that sends answers to reply, game frames to gameData and the rest to
 * broadcast or chat. Requests wait in queue_ with only the head on the wire, and each reply pops
 * the head and sends the next, so replies are matched by position alone. The handlers update the
 * maps and report to the observer, if one is set. Call open first: queue discards requests while
 * the stream is closed.
 */
#include "online/game_session.h"

#include <algorithm>
#include <set>

#include "board/byte_rules.h"
#include "board/geometry.h"
#include "protocol/hall_records.h"

namespace online {
namespace {

// Any code other than the three listed counts as idle.
UserStatus statusFromServer(uint8_t code) {
  switch (code) {
    case proto::NormalUserDes::kStatusSeated:
      return UserStatus::kSeated;
    case proto::NormalUserDes::kStatusReady:
      return UserStatus::kReady;
    case proto::NormalUserDes::kStatusPlaying:
      return UserStatus::kPlaying;
    default:
      return UserStatus::kIdle;
  }
}

Room roomOf(const proto::NormalRoomDes& d) {
  Room r;
  r.id = d.roomId;
  r.tableCount = d.tableCount;
  r.seatCount = d.seatCount;
  r.flags = d.roomFlags;
  r.userLimit = d.userLimit;
  r.userCount = d.userCount;
  r.chipsMultiplier = d.chipsMultiplier;
  r.privateData = d.privateData;
  r.des = d;
  return r;
}

// Overwrites place and status as well as the names and totals, so a description replaces what
// table maps and broadcasts had set before. The raw record is kept in des.
void describe(User& u, const proto::NormalUserDes& d) {
  u.id = d.userId;
  u.described = true;
  u.userName = d.userName;
  u.nickName = d.nickName;
  u.roomId = d.roomId;
  u.tableId = d.tableId;
  u.seatId = d.seatId;
  u.status = statusFromServer(d.serverStatus);
  u.presence = d.presence;
  u.score = d.score;
  u.wins = d.wins;
  u.loses = d.loses;
  u.draws = d.draws;
  u.chips = d.chips;
  u.counterA = d.counterA;
  u.counterB = d.counterB;
  u.des = d;
}

// Wait statuses of a Sternhalma table.
constexpr uint8_t kWaitStart = 1;
constexpr uint8_t kWaitIgnored = 3;
constexpr uint8_t kWaitMove = 4;
// Shares the fixed turn time with kWaitMove in gameWait, but does not give the right to move.
constexpr uint8_t kWaitSeat = 5;
constexpr uint16_t kTurnSeconds = 30;

// Check a seat from the server with this before using it as an index into inGame or trust.
bool validSeat(int seat) { return seat >= 1 && seat <= 6; }

}  // namespace

// ---- connection ----------------------------------------------------------------------------------

bool GameSession::open(const std::string& host, uint16_t port, const Login& login, double now) {
  // Empties the old queue, so that the first reply of the new connection cannot be matched to an
  // old request.
  close();
  now_ = lastActivity_ = lastCheck_ = now;
  login_ = login;
  loginCode_ = -1;
  leaving_ = false;
  dropped_ = false;
  greetingBanned_ = false;
  if (!stream_.connect(host, port, kConnectWait)) {
    if (observer_) observer_->disconnected(Drop::kRefused);
    return false;
  }
  // The server greets a new connection with a reply; the login follows it.
  queue_.push_back({{}, Answer::kGreeting});
  // These entries are pushed directly, not through queue(). The greeting entry has an empty frame,
  // which sendHead skips, so nothing is written until the server's greeting pops it; the login
  // then goes out, and the after-login frame follows the login's reply.
  proto::Login record;
  record.userName = login.userName;
  record.nickName = login.nickName;
  record.gameId = kGameId;
  record.deviceKind = login.deviceKind;
  queue_.push_back({record.frame(), Answer::kLogin});
  queue_.push_back({proto::afterLoginFrame(), Answer::kNone});
  return true;
}

// Users, rooms and games stay readable after a close. Clearing inRoom_ makes the next user
// description for a known room rebuild users, tables and games.
void GameSession::close() {
  stream_.close();
  queue_.clear();
  inRoom_ = false;
}

void GameSession::drop(Drop why) {
  // Read before close(), so that a second drop, on a stream already closed, reports nothing to the
  // observer.
  const bool wasOpen = stream_.isOpen();
  dropped_ = true;
  close();
  if (wasOpen && observer_) observer_->disconnected(why);
}

void GameSession::poll(double now) {
  now_ = now;
  if (!stream_.isOpen()) return;
  dropped_ = false;
  std::vector<Bytes> frames;
  const bool open = stream_.receive(frames);
  // What came before an end is handled still.
  for (const Bytes& f : frames) {
    // Handling a frame can drop the session; the rest of the batch is then discarded.
    if (dropped_) return;
    handle(f);
  }
  if (dropped_) return;
  // Reports past moves that ended this batch; handle does it when another kind of frame follows
  // them.
  flushCatchUp();
  // Reported here and not through drop, which stays silent once the stream counts as closed. The
  // reason is read before close().
  if (!open) {
    if (observer_) observer_->disconnected(stream_.why() == net::FrameStream::Drop::kError ? Drop::kError : Drop::kClosed);
    close();
    return;
  }
  // readyAt_ is the time set by changed, with 0 for none. It is cleared first so that one deadline
  // sends one request, and the status is tested again because the user may no longer be just
  // seated.
  if (readyAt_ > 0 && now >= readyAt_) {
    readyAt_ = 0;
    if (self() && self()->status == UserStatus::kSeated) ready();
  }
  if (now - lastCheck_ >= kKeepAliveSeconds) {
    lastCheck_ = now;
    // A head that has waited a whole period gets no answer any more: the queue starts afresh.
    if (!queue_.empty() && served_ == servedAtLastCheck_) queue_.clear();
    // The next check compares served_ with this: equal counts mean that no reply has popped a
    // request in between.
    servedAtLastCheck_ = served_;
  }
  if (now - lastActivity_ >= keepAlive_) {
    lastActivity_ = now;
    // Goes straight to the stream, not through queue_, because a queued entry would wait for a
    // reply and hold up the requests behind it.
    if (!stream_.send(proto::kKeepAliveFrame)) drop(Drop::kError);
  }
}

// ---- requests ------------------------------------------------------------------------------------

Bytes GameSession::gameFrame(uint8_t subtype, ByteSpan payload) const {
  return MakeGameData(kGameId, 0, subtype, payload, kFrameGameData);
}

// Appends a request and sends it at once only if nothing is outstanding. For example, the first
// call on an empty queue makes the size 1 and is sent; a second makes it 2 and waits until reply
// pops the first. With dropIfBusy the second would be discarded instead.
void GameSession::queue(Bytes frame, Answer answer, bool dropIfBusy) {
  if (!stream_.isOpen()) return;
  if (dropIfBusy && !queue_.empty()) return;
  if (frame.size() > kMaxWrittenFrame) frame.resize(kMaxWrittenFrame);
  queue_.push_back({std::move(frame), answer});
  if (queue_.size() == 1) sendHead();
}

void GameSession::sendHead() {
  // The head stays in the queue after sending; reply removes it. An empty frame is the greeting
  // entry, which waits for the server without sending anything.
  if (queue_.empty() || queue_.front().frame.empty()) return;
  if (!stream_.send(queue_.front().frame)) drop(Drop::kError);
}

void GameSession::requestUserInfo(uint32_t userId) { queue(gameFrame(kSubUserInfo, proto::userIdPayload(userId)), Answer::kNone); }

void GameSession::requestTableMap(uint8_t first, uint8_t last, uint8_t room) {
  // Room 0 stands for the user's own room; if that is unknown too, no request is made.
  if (room == 0) room = self() ? self()->roomId : 0;
  if (room == 0) return;
  queue(gameFrame(kSubTableMap, proto::TableMapRequest{room, first, last}.encode()), Answer::kNone);
}

void GameSession::sitDown(uint8_t table, uint8_t seat) {
  const User* me = self();
  if (!me || me->status == UserStatus::kPlaying) return;
  // The last argument drops the request while another is unanswered, so repeated calls do not pile
  // up in the queue.
  queue(gameFrame(kSubSitDown, proto::TableSeat{table, seat}.encode()), Answer::kSitDown, true);
}

// Takes the first free seat at the lowest-numbered table that is not playing. True means that a
// seat was found, not that the request went out, since sitDown drops it while the queue is busy.
bool GameSession::autoMatch() {
  const User* me = self();
  const Room* room = selfRoom();
  if (!me || !room || me->status == UserStatus::kPlaying) return false;
  // The counter is wider than a table id: with 255 tables a uint8_t would wrap to 0 and the loop
  // would not end.
  for (unsigned t = 1; t <= room->tableCount; ++t) {
    if (tablePlaying(uint8_t(t))) continue;
    const std::vector<uint32_t> ids = tableUsers(uint8_t(t));
    // Starts at 1 because slot 0 holds the own user id, not a seat.
    for (size_t seat = 1; seat < ids.size(); ++seat) {
      if (ids[seat] != 0) continue;
      sitDown(uint8_t(t), uint8_t(seat));
      return true;
    }
  }
  return false;
}

void GameSession::standUp() { queue(gameFrame(kSubStandUp, {}), Answer::kNone); }

void GameSession::ready() { queue(gameFrame(kSubReady, {}), Answer::kNone); }

void GameSession::start() {
  for (auto& [table, g] : games_) {
    // Games merely looked at keep their state, since the start request concerns the own seat.
    if (g.looking) continue;
    g.startOffered = false;
    g.over = false;
  }
  queue(gameFrame(kSubStart, {}), Answer::kNone);
}

void GameSession::lookOn(uint32_t userId) {
  const User* u = user(userId);
  if (!u) return;
  // Remembered because the server's answer is read for the table alone; gameData opens the
  // looked-on game with this seat.
  lookOnSeat_ = u->seatId;
  queue(gameFrame(kSubLookOn, proto::TableSeat{u->tableId, u->seatId}.encode()), Answer::kNone);
}

void GameSession::stopLooking(uint8_t table) { queue(gameFrame(kSubLookOnEnd, proto::tablePayload(table)), Answer::kNone); }

void GameSession::changeRoom(uint8_t room) {
  const User* me = self();
  // A room change empties users, tables and games in userInfo, so it is requested only when idle
  // with no game open.
  if ((me && me->status != UserStatus::kIdle) || !games_.empty()) return;
  queue(gameFrame(kSubChangeRoom, proto::tablePayload(room)), Answer::kNone);
}

// Only asks for the move: the board changes when the server's trace reaches gameTrace. canMove is
// cleared at once to stop a second move meanwhile, and reply sets it again if the move is refused.
void GameSession::move(int from, int to) {
  Game* g = const_cast<Game*>(ownGame());
  if (!g || !isHole(from) || !isHole(to)) return;
  g->canMove = false;
  queue(gameFrame(kSubGameTrace, proto::moveTrace(g->table, g->ownSeat, uint8_t(from), uint8_t(to)).encode()),
        Answer::kMove);
}

void GameSession::trust(bool on) {
  const Game* g = ownGame();
  if (!g) return;
  // The game's trust flag is not changed here but when the server's trace comes back.
  queue(gameFrame(kSubGameTrace, proto::trustTrace(g->table, g->ownSeat, on).encode()), Answer::kNone);
}

void GameSession::trace(uint8_t table, uint8_t seat, uint8_t type, ByteSpan data) {
  queue(gameFrame(kSubGameTrace, proto::trace(table, type, seat, data).encode()), Answer::kNone);
}

void GameSession::leaveTable() { queue(gameFrame(kSubLeave, {}), Answer::kNone); }

void GameSession::chat(uint32_t group, const std::string& text, uint16_t game) {
  chat(proto::ChatContent{selfId_, group, game, text});
}

void GameSession::chat(const proto::ChatContent& line) { queue(line.frame(), Answer::kNone); }

void GameSession::leave() {
  leaving_ = true;
  // Dropped while another request is unanswered. If it is sent and accepted, reply ends the
  // session with Drop::kLeft.
  queue(proto::quitRequest(kGameId), Answer::kQuit, true);
}

// ---- model ---------------------------------------------------------------------------------------

const User* GameSession::user(uint32_t id) const {
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : &it->second;
}

const Room* GameSession::selfRoom() const {
  const User* me = self();
  if (!me || me->roomId == 0) return nullptr;
  auto it = rooms_.find(me->roomId);
  return it == rooms_.end() ? nullptr : &it->second;
}

// The index is the seat number and slot 0 holds the own id. With 6 seats the list has 7 entries,
// and user 17 in seat 2 gives ids[2] = 17; free seats hold 0. Without a known room only slot 0
// remains.
std::vector<uint32_t> GameSession::tableUsers(uint8_t table) const {
  const Room* room = selfRoom();
  std::vector<uint32_t> ids(size_t(room ? room->seatCount : 0) + 1, 0);
  ids[0] = selfId_;
  for (const auto& [id, u] : users_)
    if (u.tableId == table && u.seatId != 0 && u.seatId < ids.size()) ids[u.seatId] = id;
  return ids;
}

bool GameSession::tablePlaying(uint8_t table) const {
  auto it = tables_.find(table);
  return it != tables_.end() && it->second.playing;
}

// Skips looked-on games, which may carry a seat number too: that of the player being watched.
const Game* GameSession::ownGame() const {
  for (const auto& [table, g] : games_)
    if (!g.looking && g.ownSeat != 0) return &g;
  return nullptr;
}

Game* GameSession::gameAt(uint8_t table) {
  auto it = games_.find(table);
  return it == games_.end() ? nullptr : &it->second;
}

// Table numbers come from the server; checking them here keeps table 0 and numbers beyond the
// room's count from creating entries in tables_.
bool GameSession::hasTable(uint8_t table) const {
  const Room* room = selfRoom();
  return room && table >= 1 && table <= room->tableCount;
}

// Creates the record if the id is new, with nothing but the id filled in. Test for a new user
// before calling this, as tableMap does.
User& GameSession::known(uint32_t id) {
  User& u = users_[id];
  u.id = id;
  return u;
}

// users_ holds the users of the own room, so its size replaces the count the server gave for that
// room.
void GameSession::countUsers() {
  auto it = rooms_.find(self() ? self()->roomId : 0);
  if (it != rooms_.end()) it->second.userCount = uint16_t(users_.size());
}

// The observer gets the id, since the record is already gone.
void GameSession::removeUser(uint32_t id) {
  if (!users_.erase(id)) return;
  countUsers();
  if (observer_) observer_->userLeft(id);
}

// Call after each change to a user. For the own user it also runs the automatic ready: with
// autoReady_ 5 and now_ 100, sitting down sets readyAt_ to 105, later changes while still seated
// leave it at 105, and any other status resets it to 0.
void GameSession::changed(const User& u) {
  if (u.id == selfId_ && autoReady_ > 0) {
    if (u.status != UserStatus::kSeated)
      readyAt_ = 0;
    else if (readyAt_ == 0)
      readyAt_ = now_ + autoReady_;
  }
  if (observer_) observer_->userChanged(u);
}

// Replaces any game already at the table. The seat list is built from the users' recorded places,
// so set those before calling.
void GameSession::openGame(uint8_t table, uint8_t seat, bool looking) {
  Game& g = games_[table];
  g = Game{};
  g.table = table;
  g.ownSeat = seat;
  g.looking = looking;
  g.seatUsers = tableUsers(table);
  if (observer_) observer_->gameOpened(g);
}

void GameSession::closeGame(uint8_t table, bool aborted) {
  // Erased before the report, so the observer no longer finds the game; closing a table without a
  // game does nothing.
  if (!games_.erase(table)) return;
  if (observer_) observer_->gameClosed(table, aborted);
}

// ---- frames --------------------------------------------------------------------------------------

void GameSession::handle(ByteSpan f) {
  if (f.size() < kMinFrame) return;
  const uint8_t type = proto::frameType(f);
  // Past moves come as a run of traces. They are applied one by one, but the observer hears of
  // them once, when the first frame of another kind arrives or the batch ends.
  const bool pastTrace = type == kFrameGameData && proto::frameSubtype(f) == kSubGameTrace &&
                         proto::frameParam(f) == kTracePast;
  if (!pastTrace) flushCatchUp();
  if (type == kFrameReply) {
    reply(f);
    return;
  }
  if (type == kFramePing) {
    // Answered outside the queue, since the server's ping has nothing to do with the pending
    // request.
    if (!stream_.send(proto::kPongFrame)) drop(Drop::kError);
    return;
  }
  // Until a room and a user are known only those descriptions count.
  if (rooms_.empty() || users_.empty()) {
    // Replies and pings are handled above this test because the greeting and the login take place
    // before any room or user is known.
    const uint8_t sub = proto::frameSubtype(f);
    if (!(type == kFrameGameData && (sub == kSubUserInfo || sub == kSubRoom))) return;
  }
  switch (type) {
    case kFrameGameData:
      if (f.size() >= kGameHeaderSize && proto::frameGameId(f) == kGameId) gameData(f);
      break;
    case kFrameBroadcast:
      broadcast(f);
      break;
    case kFrameChat:
      if (auto chat = proto::ChatContent::decodeFrame(f)) {
        auto game = chat->routeGame();
        if (game && *game == kGameId && observer_) observer_->chatReceived(*chat, proto::frameParam(f));
      }
      break;
    default:
      break;
  }
}

void GameSession::reply(ByteSpan f) {
  // A reply with nothing waiting is ignored.
  if (queue_.empty()) return;
  const Request head = std::move(queue_.front());
  queue_.pop_front();
  ++served_;
  const uint8_t code = proto::replyCode(f);
  switch (head.answer) {
    // Only the banned code stops here; with any other the login is sent next.
    case Answer::kGreeting:
      if (code == kResultBanned) {
        greetingBanned_ = true;
        drop(Drop::kLoginRefused);
        return;
      }
      break;
    case Answer::kLogin:
      loginCode_ = code;
      if (isFailure(code)) {
        if (observer_) observer_->loginRefused(code);
        drop(Drop::kLoginRefused);
        return;
      }
      if (observer_) observer_->loggedIn();
      // The after-login frame queued by open is now at the head and is sent below; the feature and
      // setup frames follow it, one per reply.
      queue_.push_back({Bytes(proto::kFeatureFrame.begin(), proto::kFeatureFrame.end()), Answer::kNone});
      {
        proto::GameNormalSetup setup;
        GetSettingGameSetup(kGameName, setup.byteA, setup.flagB, setup.byteC, setup.intD, setup.intE,
                            setup.shortF);
        queue_.push_back({gameFrame(kSubSetup, setup.encode()), Answer::kNone});
      }
      break;
    case Answer::kSitDown:
      if (isFailure(code) && observer_) observer_->sitDownRefused(code);
      break;
    case Answer::kMove:
      if (isFailure(code)) {
        // Gives back the turn that move took away; the board needs no undoing because move did not
        // touch it.
        if (Game* g = const_cast<Game*>(ownGame())) g->canMove = true;
        if (observer_) observer_->moveRefused();
      }
      break;
    case Answer::kQuit:
      if (!isFailure(code)) {
        drop(Drop::kLeft);
        return;
      }
      break;
    case Answer::kNone:
      break;
  }
  sendHead();
}

void GameSession::gameData(ByteSpan f) {
  const ByteSpan payload = proto::gamePayload(f);
  const uint8_t subtype = proto::frameSubtype(f);
  // The meaning depends on the subtype: a table number for game info, lookers and game over, and
  // the mark of a past move for traces.
  const uint8_t h3 = proto::frameParam(f);
  switch (subtype) {
    case kSubUserInfo:
      userInfo(payload);
      break;
    case kSubRoom: {
      proto::NormalRoomDes des = proto::NormalRoomDes::decode(payload);
      // Room id 0 means no room elsewhere in the session, so it must not become a key in rooms_.
      if (des.roomId == 0) break;
      rooms_[des.roomId] = roomOf(des);
      if (observer_) observer_->roomChanged(rooms_[des.roomId]);
      break;
    }
    case kSubTableMap:
      tableMap(payload);
      break;
    case kSubStandUp:
      if (auto table = proto::decodeTable(payload); table && hasTable(*table)) {
        closeGame(*table, false);
        // This frame concerns the own user; other users standing up are handled in broadcast.
        if (auto it = users_.find(selfId_); it != users_.end()) {
          setPlace(it->second, 0, 0, UserStatus::kIdle);
          changed(it->second);
        }
      }
      break;
    case kSubReady:
      if (auto ts = proto::TableSeat::decode(payload)) {
        if (auto it = users_.find(selfId_); it != users_.end()) {
          setPlace(it->second, ts->table, ts->seat, UserStatus::kReady);
          changed(it->second);
        }
      }
      break;
    case kSubLookOn:
      // A game already open at the table is kept, since openGame would wipe it.
      if (auto table = proto::decodeTable(payload); table && hasTable(*table) && !gameAt(*table))
        openGame(*table, lookOnSeat_, true);
      break;
    case kSubLookOnEnd:
      if (auto table = proto::decodeTable(payload)) closeGame(*table, false);
      break;
    case kSubGameInfo:
      gameInfo(h3, payload);
      break;
    case kSubLookerOut:
    case kSubLookerIn:
      if (auto id = proto::decodeUserId(payload)) {
        if (Game* g = gameAt(h3); g && *id != 0) {
          auto& ids = g->seatUsers;
          if (subtype == kSubLookerIn) {
            // Lookers are added behind the seats: with 6 seats the list has slots 0 to 6, and the
            // first looker gets slot 7. The search keeps an id from being added twice.
            if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
          } else {
            ids.erase(std::remove(ids.begin(), ids.end(), *id), ids.end());
          }
          if (observer_) observer_->lookerChanged(*g, *id, subtype == kSubLookerIn);
        }
      }
      break;
    case kSubPlayerQuit:
      if (auto table = proto::decodeTable(payload); table && hasTable(*table)) {
        tables_[*table].playing = false;
        // One player quitting ends the game for the whole table, so everyone recorded there loses
        // the place and becomes idle.
        for (auto& [id, u] : users_) {
          if (u.tableId != *table) continue;
          setPlace(u, 0, 0, UserStatus::kIdle);
          changed(u);
        }
        if (observer_) observer_->tableChanged(*table);
        closeGame(*table, true);
      }
      break;
    case kSubGameOver:
      gameOverRecord(h3, payload);
      break;
    case kSubGameWait:
      if (auto wait = proto::GameWait::decode(payload)) gameWait(*wait);
      break;
    case kSubGameTrace:
      if (auto trace = proto::TraceHead::decode(payload)) gameTrace(*trace, h3 == kTracePast);
      break;
    case kSubRefusal:
      if (auto id = proto::decodeUserId(payload); id && observer_) observer_->playRefused(*id);
      break;
    case kSubServerStop:
      drop(Drop::kServerStopped);
      break;
    default:
      break;
  }
}

void GameSession::setPlace(User& u, uint8_t table, uint8_t seat, UserStatus status) {
  u.tableId = table;
  u.seatId = seat;
  u.status = status;
}

void GameSession::userInfo(ByteSpan des) {
  if (rooms_.empty() || des.empty()) return;
  const proto::NormalUserDes parsed = proto::NormalUserDes::decode(des);
  // Inside a room there are four cases. With the own user in room 2, a description of user 9 in
  // room 3 removes user 9, and one in room 2 updates him. The own user in room 2 is updated too,
  // but the own user in room 3 falls through to the rebuild below.
  if (inRoom_) {
    const bool own = parsed.userId == selfId_;
    const bool sameRoom = parsed.roomId == (self() ? self()->roomId : 0);
    if (!own && !sameRoom) {
      removeUser(parsed.userId);
      return;
    }
    if (!own || sameRoom) {
      asUser(parsed, own);
      return;
    }
  }
  // A room change, or the first description after the login, whoever it describes.
  auto room = rooms_.find(parsed.roomId);
  // An unknown room leaves the present model untouched.
  if (room == rooms_.end()) return;
  // The users must be cleared before asUser runs: it sets selfId_ and inRoom_ only for a user it
  // has not seen. The observer gets roomEntered for the change, not a gameClosed for each game.
  users_.clear();
  tables_.clear();
  games_.clear();
  selfId_ = 0;
  inRoom_ = false;
  requestUserInfo(0);
  asUser(parsed, true);
  if (observer_) observer_->roomEntered(room->second);
}

void GameSession::asUser(const proto::NormalUserDes& des, bool own) {
  auto it = users_.find(des.userId);
  // Must be read before users_[...] below, which creates the entry.
  const bool isNew = it == users_.end();
  User& u = users_[des.userId];
  describe(u, des);
  if (isNew && own) {
    selfId_ = des.userId;
    inRoom_ = true;
  }
  if (isNew) countUsers();
  changed(u);
  playingAt(u);
  // Looked up again because the observer calls made by changed and playingAt may have removed the
  // user.
  if (auto at = users_.find(des.userId); at != users_.end() && observer_) observer_->userDescribed(at->second);
}

void GameSession::playingAt(User& u) {
  if (!hasTable(u.tableId) || u.status != UserStatus::kPlaying) return;
  // A player at a table marks the whole table as playing.
  tables_[u.tableId].playing = true;
  for (auto& [id, other] : users_) {
    if (other.tableId != u.tableId || other.status == UserStatus::kPlaying) continue;
    other.status = UserStatus::kPlaying;
    changed(other);
  }
  // An open game only gets its seat list updated. Without one, the game is opened if the user is
  // the own one, for instance when the first description after the login already says playing.
  if (Game* g = gameAt(u.tableId)) {
    if (u.seatId < g->seatUsers.size() && u.seatId != 0) g->seatUsers[u.seatId] = u.id;
  } else if (u.id == selfId_) {
    openGame(u.tableId, u.seatId, false);
  }
}

void GameSession::tableMap(ByteSpan payload) {
  std::optional<proto::TableMap> map = proto::TableMap::decode(payload);
  if (!map || map->roomId == 0 || !self() || map->roomId != self()->roomId) return;
  ++tableMapsHandled_;
  for (const proto::TableMap::Table& t : map->tables) {
    if (!hasTable(t.tableId)) continue;
    std::set<uint32_t> seated;
    bool ownSeated = false;
    // i is the seat number, one more than the list index: userIds {17, 0, 42} puts 17 in seat 1,
    // leaves seat 2 free and puts 42 in seat 3.
    for (size_t i = 1; i <= t.userIds.size(); ++i) {
      const uint32_t id = t.userIds[i - 1];
      if (id == 0) continue;
      const bool isNew = !users_.count(id);
      User& u = known(id);
      // The map gives only the id, so names and totals are asked for separately.
      if (isNew) requestUserInfo(id);
      // The map is read only for playing or not, which cannot tell seated from ready, so at a
      // table not playing a user known as ready is left as he is.
      if (t.playing)
        setPlace(u, t.tableId, uint8_t(i), UserStatus::kPlaying);
      else if (u.status != UserStatus::kReady)
        setPlace(u, t.tableId, uint8_t(i), UserStatus::kSeated);
      seated.insert(id);
      if (id == selfId_) ownSeated = true;
      changed(u);
    }
    tables_[t.tableId].playing = t.playing;
    // Whoever was recorded at this table but is not in the map has left it.
    for (auto& [id, u] : users_) {
      if (u.tableId != t.tableId || seated.count(id)) continue;
      setPlace(u, 0, 0, UserStatus::kIdle);
      changed(u);
    }
    if (t.playing) {
      for (auto& [id, u] : users_)
        if (u.tableId == t.tableId) u.status = UserStatus::kPlaying;
    }
    // Done after the loops above, because tableUsers reads the places they have just set.
    if (t.playing && ownSeated) {
      if (Game* g = gameAt(t.tableId))
        g->seatUsers = tableUsers(t.tableId);
      else
        openGame(t.tableId, self()->seatId, false);
    }
    if (observer_) observer_->tableChanged(t.tableId);
  }
  if (observer_) observer_->tableMapReceived(map->roomId);
}

void GameSession::broadcast(ByteSpan frame) {
  std::optional<proto::Broadcast> b = proto::Broadcast::decodeFrame(frame);
  if (!b || b->gameId != kGameId || !self() || b->roomId != self()->roomId) return;
  // One broadcast can name the same user or table several times: three entries for unknown user 17
  // lead to a single description request.
  std::set<uint32_t> requested;
  std::set<uint8_t> mapsRequested;
  for (const proto::BroadcastEntry& e : b->entries) {
    const uint8_t kind = e.kind, sub = e.subtype;
    auto it = users_.find(e.userId);
    if (it == users_.end()) {
      if (kind == kBroadcastUser && sub == kUserLeft) continue;
      if (requested.insert(e.userId).second) requestUserInfo(e.userId);
      continue;
    }
    User& u = it->second;
    // From these entries the own user takes only totals; his place comes from table maps,
    // descriptions and his own stand-up and ready frames. The test is a numeric range, so the
    // subtypes for totals must stay between kUserScore and kUserChips.
    if (kind == kBroadcastUser && u.id == selfId_ && (sub < kUserScore || sub > kUserChips)) continue;
    switch (kind) {
      case kBroadcastUser:
        switch (sub) {
          case kUserLeft:
          case kUserGone:
            // This erases the record u refers to, so continue must skip the changed(u) after the
            // switch.
            removeUser(e.userId);
            continue;
          case kUserAbsent:
            u.presence = proto::NormalUserDes::kAbsent;
            break;
          case kUserPresent:
            u.presence = proto::NormalUserDes::kPresent;
            break;
          case kUserSat:
          case kUserReady: {
            bool taken = false;
            for (auto& [otherId, other] : users_)
              if (otherId != e.userId && e.table() != 0 && other.tableId == e.table() && other.seatId == e.seat())
                taken = true;
            // Two users in one seat mean that the local picture is out of date, so the server is
            // asked for the table and nothing is overwritten.
            if (taken) {
              requestTableMap(e.table(), e.table());
            } else {
              const UserStatus status = sub == kUserSat ? UserStatus::kSeated : UserStatus::kReady;
              const bool same = e.table() == u.tableId && e.seat() == u.seatId;
              // In the same place the new status is combined bit by bit with the old one, so the
              // result rests on the numeric values of UserStatus; at a new place the old status is
              // dropped.
              setPlace(u, e.table(), e.seat(), same ? UserStatus(uint8_t(status) | uint8_t(u.status)) : status);
            }
            break;
          }
          case kUserStoodUp:
            // Standing up from a running game does not settle who is still playing, so the status
            // stays until the requested table map arrives.
            if (u.status == UserStatus::kPlaying) {
              if (mapsRequested.insert(u.tableId).second) requestTableMap(u.tableId, u.tableId);
            } else {
              setPlace(u, 0, 0, UserStatus::kIdle);
            }
            break;
          case kUserTableChanged:
            requestTableMap(e.table(), e.table());
            break;
          case kUserScore:
            // A new total that replaces the old one, unlike the change that gameOverRecord adds.
            u.score = int(e.value());
            break;
          case kUserCounterB:
            u.counterB = int(e.value());
            break;
          case kUserCounterA:
            u.counterA = int(e.value());
            break;
          case kUserChips:
            u.chips = int(e.value());
            break;
          default:
            break;
        }
        changed(u);
        break;
      case kBroadcastExtraByte:
        // For this kind the subtype is the value itself; for kBroadcastRoomUsers it is the room
        // number.
        u.des.extraByte5 = sub;
        changed(u);
        break;
      case kBroadcastRoomUsers:
        if (auto room = rooms_.find(sub); room != rooms_.end()) {
          room->second.userCount = uint16_t(e.value());
          if (observer_) observer_->roomChanged(room->second);
        }
        break;
      default:
        break;
    }
  }
}

// ---- the game at a table -------------------------------------------------------------------------

void GameSession::gameInfo(uint8_t table, ByteSpan payload) {
  Game* g = gameAt(table);
  // Game info does not open a game; without one at the table it is ignored.
  if (!g) return;
  const proto::CheckersGameInfo info = proto::CheckersGameInfo::decode(payload);
  g->info = info;
  g->started = true;
  g->over = false;
  g->startOffered = false;
  g->canMove = false;
  g->round = 0;
  g->trust = {};
  g->seats.clear();
  g->inGame = {};
  // Slot 0 stays unused. Seats {1, 4, 4, 9} become list[1] = 1 and list[2] = 4 with a count of 2.
  // As each of the six seats is taken once at most, the index stays within the array.
  std::array<uint8_t, 7> list{};
  for (uint8_t seat : info.seats()) {
    // Seat lists come from the server: only board seats, each once.
    if (!validSeat(seat) || g->inGame[seat]) continue;
    g->inGame[seat] = true;
    g->seats.push_back(seat);
    list[g->seats.size()] = seat;
  }
  InitCNCheckersBoard(g->board, list.data(), uint8_t(g->seats.size()));
  // Kept unchanged so that, with moves, the course of the game can be replayed.
  g->startBoard = g->board;
  g->moves.clear();
  if (observer_) observer_->gameStarted(*g);
}

void GameSession::gameWait(const proto::GameWait& wait) {
  Game* g = gameAt(wait.table);
  if (!g || wait.status == kWaitIgnored) return;
  const bool turn = wait.status == kWaitMove || wait.status == kWaitSeat;
  g->waitStatus = wait.status;
  g->waitMask = wait.mask;
  // On a turn the server's seconds are replaced by the fixed 30.
  g->waitSeconds = turn ? kTurnSeconds : wait.seconds;
  if (wait.status == kWaitStart) {
    if (g->waitsForMe() && !g->over) g->startOffered = true;
  } else {
    g->startOffered = false;
  }
  // Ends as the highest set bit plus one: mask 5 has bits 0 and 2, giving 3. An empty mask leaves
  // 0, which validSeat refuses before inGame is indexed.
  int lookedAt = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (wait.mask & (1u << bit)) lookedAt = bit + 1;
  if (turn && validSeat(lookedAt) && g->inGame[lookedAt] && wait.status == kWaitMove && g->waitsForMe())
    g->canMove = true;
  if (observer_) observer_->waitFor(*g);
}

void GameSession::flushCatchUp() {
  if (caughtUp_.empty()) return;
  // Taken out of the member first, so that an observer call that leads back here finds it empty.
  // Each game is looked up again, as it may have closed since its moves came.
  const std::set<uint8_t> tables = std::move(caughtUp_);
  caughtUp_.clear();
  for (uint8_t table : tables)
    if (const Game* g = gameAt(table); g && observer_) observer_->caughtUp(*g);
}

void GameSession::gameTrace(const proto::TraceHead& trace, bool past) {
  Game* g = gameAt(trace.tableId);
  if (!g) return;
  // Makes sure that the data bytes indexed below exist for this trace type.
  if (trace.data.size() < proto::traceDataSize(trace.traceType)) return;
  g->startOffered = false;
  switch (trace.traceType) {
    case kTraceMove: {
      const int seat = trace.seat, from = trace.data[0], to = trace.data[1];
      g->canMove = false;
      // The board changes only if the seat's own piece stands on the starting hole; the observer
      // is told of a current move either way.
      if (validSeat(seat) && isHole(from) && isHole(to) && g->board[from] == seat) {
        g->board[to] = g->board[from];
        g->board[from] = 0;
        g->moves.push_back({seat, from, to});
      }
      if (past)
        caughtUp_.insert(g->table);
      else if (observer_)
        observer_->moved(*g, seat, from, to);
      break;
    }
    case kTraceRound:
      g->round = trace.data[0];
      if (observer_) observer_->roundChanged(*g, g->round);
      break;
    case kTraceTrustOn:
    case kTraceTrustOff: {
      const bool on = trace.traceType == kTraceTrustOn;
      if (validSeat(trace.seat)) g->trust[trace.seat] = on;
      if (observer_) observer_->trustChanged(*g, trace.seat, on);
      break;
    }
    default:
      break;
  }
}

void GameSession::gameOverRecord(uint8_t table, ByteSpan payload) {
  Game* g = gameAt(table);
  // A second record for the same game is ignored, so that no result is counted twice.
  if (!g || g->over) return;
  const proto::GameOver record = proto::GameOver::decode(payload);
  g->over = true;
  g->started = false;
  g->canMove = false;
  const bool chips = selfRoom() && (selfRoom()->flags & proto::NormalRoomDes::kFlagChips);
  for (const auto& entry : record.entries) {
    const uint32_t id = entry.seat < g->seatUsers.size() && entry.seat != 0 ? g->seatUsers[entry.seat] : 0;
    auto it = users_.find(id);
    if (id == 0 || it == users_.end() || !validSeat(entry.seat) || !g->inGame[entry.seat]) continue;
    User& u = it->second;
    // In a chips room only the chips change. Elsewhere a change of +3 takes a score of 10 to 13
    // and counts a win, a negative change counts a loss, and 0 a draw.
    if (chips) {
      u.chips += entry.change;
    } else {
      u.score += entry.change;
      if (entry.change > 0)
        ++u.wins;
      else if (entry.change < 0)
        ++u.loses;
      else
        ++u.draws;
    }
    changed(u);
  }
  // Comes after the totals are updated, so the observer reads the new ones.
  if (observer_) observer_->gameOver(*g, record);
}

}  // namespace online
