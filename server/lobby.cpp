#include "server/lobby.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "board/byte_rules.h"
#include "board/kinds.h"
#include "board/turns.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/hall_records.h"
#include "server/bot_moves.h"
#include "server/log.h"

namespace srv {

namespace {

constexpr int kScoreStep = 5;
// Room private data byte 0: 1 for the fast-paced rooms that play with the empty-jump rule.
constexpr uint8_t kFastRoom = 1;

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The nick a login asks for, as kept and shown: plain text, and nothing when it is blank or
// the login name itself (the one credential, which an older or careless client may send).
std::string publicNick(const std::string& nick, const std::string& loginName) {
  std::string out = trimmed(chatPlainText(nick));
  if (sameIgnoringCase(out, trimmed(chatPlainText(loginName)))) return {};
  return out;
}

// What others see: "player ID" for no nick.
std::string shownNick(const std::string& nick, uint32_t id) {
  std::string out = chatPlainText(nick);
  if (out.find_first_not_of(' ') == std::string::npos) out = "player " + std::to_string(id);
  return out;
}

std::string str(uint32_t id) { return std::to_string(id); }

}  // namespace

struct Lobby::Session {
  int id = 0;
  Peer* peer = nullptr;
  uint32_t userId = 0;
  bool closing = false;
  bool dropped = false;  // gone, logged out at the end of the event
};

class Lobby::Event {
 public:
  explicit Event(Lobby& lobby) : lobby_(lobby) { ++lobby_.eventDepth_; }
  ~Event() {
    if (lobby_.eventDepth_ == 1) {
      // Logging out sends to others, and one of them may go too: those join the list.
      for (size_t i = 0; i < lobby_.dropped_.size(); ++i) lobby_.dropSession(lobby_.dropped_[i], lobby_.now_);
      lobby_.dropped_.clear();
    }
    --lobby_.eventDepth_;
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

 private:
  Lobby& lobby_;
};

struct Lobby::User {
  uint32_t id = 0;
  Account account;
  std::string nick;
  bool bot = false;
  int botKind = 0;
  Session* session = nullptr;
  uint8_t room = 0;
  uint8_t table = 0;
  uint8_t seat = 0;
  enum State { kIdle, kSeated, kInSession } state = kIdle;
  uint8_t lookTable = 0;
  double chatTokens = 0;
  double chatAt = 0;
  double actionTokens = 0;
  double actionAt = 0;
};

struct Lobby::Game {
  Game(const std::array<int, 6>& kinds, bool emptyJump) : turns(kinds, emptyJump) {}
  LocalTurns turns;
  proto::CheckersBoard board{};
  std::vector<uint8_t> seats;      // seats that play, in seat order
  std::array<uint32_t, 7> players{};  // user id per seat at the start
  std::array<bool, 7> bot{};
  std::array<bool, 7> trust{};
  std::array<bool, 7> left{};
  int seat = 0;  // whose turn
  double deadline = 0;
  int roundSent = 0;
  std::vector<std::array<uint8_t, 3>> moves;  // seat, from, to, for lookers who come later
};

struct Lobby::Table {
  Room* room = nullptr;
  uint8_t id = 0;
  std::array<uint32_t, 7> seats{};  // user id per seat 1..6, 0 empty
  std::array<bool, 7> started{};
  std::vector<uint32_t> lookers;
  double aloneSince = -1;  // a lone player pressed start then
  std::unique_ptr<Game> game;
};

struct Lobby::Room {
  uint8_t id = 0;
  bool fast = false;
  std::vector<std::unique_ptr<Table>> tables;
  std::vector<uint32_t> users;
  std::vector<proto::BroadcastEntry> unsent;
  double sendAt = 0;
  bool countsDue = false;  // the rooms' user counts go out with the next broadcast
};

Lobby::Lobby(const LobbyConfig& config, AccountStore& store) : config_(config), store_(store) {
  config_.seats = std::clamp(config_.seats, 2, 6);
  config_.tablesPerRoom = std::clamp(config_.tablesPerRoom, 1, 128);
  config_.userLimit = std::clamp(config_.userLimit, 1, 255);
  random_.reseed(config_.seed);
  for (int r = 1; r <= config_.rooms; ++r) {
    auto room = std::make_unique<Room>();
    room->id = static_cast<uint8_t>(r);
    room->fast = (r % 2) == 1;  // fast and slow rooms take turns
    for (int t = 1; t <= config_.tablesPerRoom; ++t) {
      auto table = std::make_unique<Table>();
      table->room = room.get();
      table->id = static_cast<uint8_t>(t);
      room->tables.push_back(std::move(table));
    }
    rooms_.push_back(std::move(room));
  }
}

Lobby::~Lobby() = default;

// ---- connections ----

int Lobby::connect(Peer* peer, double now) {
  Event event(*this);
  now_ = now;
  auto s = std::make_unique<Session>();
  s->id = nextSession_++;
  s->peer = peer;
  int id = s->id;
  Session& ref = *s;
  sessions_[id] = std::move(s);
  reply(ref, kResultOk);  // the greeting
  return id;
}

void Lobby::disconnect(int session, double now) {
  auto it = sessions_.find(session);
  if (it == sessions_.end() || it->second->dropped) return;
  Session& s = *it->second;
  s.peer = nullptr;
  s.closing = true;
  s.dropped = true;
  if (eventDepth_ > 0) {
    dropped_.push_back(session);  // a send or close inside an event: the event finishes first
    return;
  }
  Event event(*this);
  now_ = now;
  dropSession(session, now);
}

void Lobby::dropSession(int session, double now) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  Session& s = *it->second;
  if (User* u = userById(s.userId)) {
    logInfo("user disconnected", {{"user", str(u->id)}});
    u->session = nullptr;
    logout(*u, now);
  }
  sessions_.erase(it);
}

void Lobby::frame(int session, ByteSpan f, double now) {
  Event event(*this);
  now_ = now;
  auto it = sessions_.find(session);
  if (it == sessions_.end() || it->second->closing) return;
  Session& s = *it->second;
  uint8_t type = proto::frameType(f);
  // The keep-alive and the pong answer nothing.
  if (type == kFrameReply || type == kFramePing) return;
  if (s.userId == 0) {
    if (type == kFrameLogin) {
      handleLogin(s, f, now);
    } else {
      reply(s, kResultFailure);
    }
    return;
  }
  switch (type) {
    case kFrameAfterLogin:
    case kFrameFeature:
      reply(s, kResultOk);
      break;
    case kFrameGameData:
      handleGameData(s, f, now);
      break;
    case kFrameChat:
      handleChat(s, f, now);
      break;
    case kFrameQuit:
      handleQuit(s, f, now);
      break;
    default:
      reply(s, kResultFailure);
  }
}

void Lobby::handleLogin(Session& s, ByteSpan f, double now) {
  auto login = proto::Login::decode(proto::generalPayload(f));
  if (!login || login->gameId != kGameId || login->userName.empty()) {
    metrics_->refuse(LoginRefusal::kMalformed);
    reply(s, kResultFailure);
    s.closing = true;
    if (s.peer) s.peer->close();
    return;
  }
  Account account;
  if (!store_.login(login->userName, publicNick(login->nickName, login->userName), account)) {
    const bool busy = !store_.reachable();
    if (busy) {
      logWarn("login refused: the account store is out of reach", {{"reason", "store"}});
    } else {
      logError("login refused: the account store failed", {{"reason", "store"}});
    }
    metrics_->refuse(LoginRefusal::kStore);
    reply(s, busy ? kResultServerBusy : kResultFailure);
    s.closing = true;
    if (s.peer) s.peer->close();
    return;
  }
  // One connection per account: a new login takes over from an old one, here or on
  // another game server sharing the store.
  if (User* old = userById(account.userId)) takeOver(*old, now);
  if (!store_.claimLogin(account.userId)) logWarn("user " + str(account.userId) + "'s login not noted in the store");
  Room* room = nullptr;
  for (auto& r : rooms_) {
    if (static_cast<int>(r->users.size()) < config_.userLimit) {
      room = r.get();
      break;
    }
  }
  if (!room) {
    logWarn("login refused: every room is full", {{"user", str(account.userId)}, {"reason", "full"}});
    metrics_->refuse(LoginRefusal::kFull);
    reply(s, kResultFailure);
    s.closing = true;
    if (s.peer) s.peer->close();
    return;
  }
  auto u = std::make_unique<User>();
  u->id = account.userId;
  u->account = account;
  u->nick = shownNick(account.nickName, account.userId);
  u->session = &s;
  u->chatTokens = config_.chatBurst;
  u->chatAt = now;
  u->actionTokens = config_.actionBurst;
  u->actionAt = now;
  s.userId = u->id;
  User& ref = *u;
  users_[u->id] = std::move(u);
  logInfo("user logged in", {{"user", str(ref.id)}});
  reply(s, kResultOk);
  for (auto& r : rooms_) {
    proto::NormalRoomDes des;
    des.roomId = r->id;
    des.tableCount = static_cast<uint8_t>(r->tables.size());
    des.seatCount = static_cast<uint8_t>(config_.seats);
    des.userLimit = static_cast<uint8_t>(config_.userLimit);
    des.userCount = static_cast<uint16_t>(r->users.size());
    des.privateOffset = proto::NormalRoomDes::kFixedSize;
    des.privateData = {static_cast<uint8_t>(r->fast ? kFastRoom : 0)};
    sendTo(ref, proto::gameMessage(kGameId, 0, kSubRoom, des.encode()));
  }
  joinRoom(ref, *room);
}

void Lobby::handleQuit(Session& s, ByteSpan f, double now) {
  auto game = proto::quitRequestGame(f);
  if (!game || *game != kGameId) {
    reply(s, kResultFailure);
    return;
  }
  reply(s, kResultOk);
  if (User* u = userById(s.userId)) {
    u->session = nullptr;
    logout(*u, now);
  }
  s.userId = 0;
  s.closing = true;
  if (s.peer) s.peer->close();
}

// ---- game data requests ----

void Lobby::handleGameData(Session& s, ByteSpan f, double now) {
  User* u = userById(s.userId);
  if (!u || proto::frameGameId(f) != kGameId || f.size() < kGameHeaderSize) {
    reply(s, kResultFailure);
    return;
  }
  ByteSpan payload = proto::gamePayload(f);
  bool ok = false;
  uint8_t subtype = proto::frameSubtype(f);
  // Each of these tells the whole room: a user may do only so many a second.
  const bool action = subtype == kSubSitDown || subtype == kSubStandUp || subtype == kSubLeave ||
                      subtype == kSubReady || subtype == kSubChangeRoom || subtype == kSubStart ||
                      subtype == kSubLookOn || subtype == kSubLookOnEnd;
  if (action && !allowAction(*u, now)) {
    reply(s, kResultFailure);
    return;
  }
  switch (subtype) {
    case kSubUserInfo:
      ok = requestUserInfo(*u, payload);
      break;
    case kSubTableMap:
      ok = requestTableMap(*u, payload);
      break;
    case kSubSitDown:
      ok = requestSitDown(*u, payload, now);
      break;
    case kSubStandUp:
    case kSubLeave:
      ok = requestStandUp(*u, now);
      break;
    case kSubReady:
      ok = requestReady(*u, now);
      break;
    case kSubChangeRoom:
      ok = requestChangeRoom(*u, payload, now);
      break;
    case kSubStart:
      ok = requestStart(*u, now);
      break;
    case kSubLookOn:
      ok = requestLookOn(*u, payload);
      break;
    case kSubLookOnEnd:
      ok = requestLookOnEnd(*u);
      break;
    case kSubSetup:
      ok = true;  // one set-up for everyone; nothing to keep
      break;
    case kSubGameTrace:
      ok = requestTrace(*u, payload, now);
      break;
    default:
      ok = false;
  }
  reply(s, ok ? kResultOk : kResultFailure);
}

bool Lobby::allowAction(User& u, double now) {
  u.actionTokens = std::min(config_.actionBurst, u.actionTokens + (now - u.actionAt) * config_.actionsPerSecond);
  u.actionAt = now;
  if (u.actionTokens < 1) return false;
  u.actionTokens -= 1;
  return true;
}

bool Lobby::requestUserInfo(User& u, ByteSpan payload) {
  auto id = proto::decodeUserId(payload);
  Room* room = roomOf(u);
  if (!id || !room) return false;
  if (*id == 0) {
    for (uint32_t other : room->users)
      if (User* o = userById(other)) sendUserInfo(*o, u);
    return true;
  }
  User* o = userById(*id);
  if (!o || o->room != u.room) return false;
  sendUserInfo(*o, u);
  return true;
}

bool Lobby::requestTableMap(User& u, ByteSpan payload) {
  auto req = proto::TableMapRequest::decode(payload);
  Room* room = roomOf(u);
  if (!req || !room || (req->room != 0 && req->room != u.room)) return false;
  int last = std::min<int>(req->last, static_cast<int>(room->tables.size()));
  int first = std::max<int>(req->first, 1);
  if (first > last) return false;
  sendTableMap(u, *room, first, last);
  return true;
}

bool Lobby::requestSitDown(User& u, ByteSpan payload, double now) {
  auto ts = proto::TableSeat::decode(payload);
  Room* room = roomOf(u);
  if (!ts || !room || ts->table < 1 || ts->table > room->tables.size() || ts->seat < 1 ||
      ts->seat > config_.seats)
    return false;
  Table& t = *room->tables[ts->table - 1];
  if (t.game || t.seats[ts->seat] != 0) return false;
  if (Table* cur = tableOf(u)) {
    if (cur->game && cur->game->players[u.seat] == u.id) return false;  // playing elsewhere
    leaveTable(u, now);
  }
  stopLooking(u);
  t.seats[ts->seat] = u.id;
  t.started[ts->seat] = false;
  u.table = t.id;
  u.seat = ts->seat;
  u.state = User::kSeated;
  logDebug("user " + str(u.id) + " sat at table " + str(t.id) + " seat " + str(u.seat));
  sendUserInfo(u, u);
  broadcast(*room, {proto::BroadcastEntry::withSeat(u.id, kUserSat, t.id, u.seat)});
  return true;
}

bool Lobby::requestStandUp(User& u, double now) {
  if (!tableOf(u)) return false;
  leaveTable(u, now);
  return true;
}

bool Lobby::requestReady(User& u, double now) {
  Table* t = tableOf(u);
  if (!t || t->game || u.state != User::kSeated) return false;
  u.state = User::kInSession;
  t->started[u.seat] = false;
  Room& room = *t->room;
  // The player's own view opens the table; the others at it see the player arrive.
  sendUserInfo(u, u);
  for (User* m : tableMembers(*t)) {
    if (m == &u) continue;
    sendUserInfo(u, *m);
    if (m->state == User::kInSession) sendUserInfo(*m, u);
  }
  broadcast(room, {proto::BroadcastEntry::withSeat(u.id, kUserReady, t->id, u.seat)});
  sendStartWait(*t);
  (void)now;
  return true;
}

bool Lobby::requestChangeRoom(User& u, ByteSpan payload, double now) {
  auto roomId = proto::decodeTable(payload);
  if (!roomId || *roomId < 1 || *roomId > rooms_.size() || *roomId == u.room) return false;
  Room& target = *rooms_[*roomId - 1];
  if (static_cast<int>(target.users.size()) >= config_.userLimit) return false;
  if (Table* t = tableOf(u)) {
    if (t->game && t->game->players[u.seat] == u.id) return false;
    leaveTable(u, now);
  }
  stopLooking(u);
  leaveRoom(u, now);
  return joinRoom(u, target);
}

bool Lobby::requestStart(User& u, double now) {
  Table* t = tableOf(u);
  if (!t || t->game || u.state != User::kInSession || t->started[u.seat]) return false;
  t->started[u.seat] = true;
  t->aloneSince = -1;
  lonely_.erase(t);
  maybeStartGame(*t, now);
  if (!t->game) {
    sendStartWait(*t);
    int people = 0;
    for (int s = 1; s <= config_.seats; ++s)
      if (User* m = userById(t->seats[s]); m && !m->bot) ++people;
    if (people == 1 && config_.botsAfter > 0) {
      t->aloneSince = now;
      lonely_.insert(t);
      noteDeadline(now + config_.botsAfter);
    }
  }
  return true;
}

bool Lobby::requestLookOn(User& u, ByteSpan payload) {
  auto ts = proto::TableSeat::decode(payload);
  Room* room = roomOf(u);
  if (!ts || !room || ts->table < 1 || ts->table > room->tables.size() || tableOf(u)) return false;
  Table& t = *room->tables[ts->table - 1];
  if (!t.game) return false;
  stopLooking(u);
  for (User* m : tableMembers(t)) sendTo(*m, proto::gameMessage(kGameId, t.id, kSubLookerIn, proto::userIdPayload(u.id)));
  t.lookers.push_back(u.id);
  u.lookTable = t.id;
  sendTo(u, proto::gameMessage(kGameId, 0, kSubLookOn, proto::tablePayload(t.id)));
  // The board as it stands: the game's start and every move since.
  Game& g = *t.game;
  sendTo(u, proto::gameMessage(kGameId, t.id, kSubGameInfo, proto::CheckersGameInfo::withSeats(g.seats).encode()));
  for (const auto& m : g.moves) {
    sendTo(u, proto::gameMessage(kGameId, 0, kSubGameTrace, proto::moveTrace(t.id, m[0], m[1], m[2]).encode()));
  }
  const proto::TraceHead round = proto::roundTrace(t.id, 0, static_cast<uint8_t>(g.turns.roundCount()));
  sendTo(u, proto::gameMessage(kGameId, 0, kSubGameTrace, round.encode()));
  return true;
}

bool Lobby::requestLookOnEnd(User& u) {
  if (u.lookTable == 0) return false;
  stopLooking(u);
  return true;
}

bool Lobby::requestTrace(User& u, ByteSpan payload, double now) {
  auto trace = proto::TraceHead::decode(payload);
  Table* t = tableOf(u);
  if (!trace || !trace->complete || !t || trace->tableId != t->id) return false;
  Game* g = t->game.get();
  bool player = g && g->players[u.seat] == u.id && !g->left[u.seat];
  switch (trace->traceType) {
    case kTraceBoardReady:
      return player;
    case kTraceMove: {
      if (!player || g->seat != u.seat || g->trust[u.seat] || trace->data.size() < 2) return false;
      uint8_t from = trace->data[0], to = trace->data[1];
      if (from >= kHoleCount || to >= kHoleCount || g->board[from] != u.seat ||
          CNCheckersRule_Move(g->board, from, to, t->room->fast ? 1 : 0) != 0) {
        logDebug("user " + str(u.id) + " move " + str(from) + "-" + str(to) + " refused");
        // Refused: the same wait again, with the time that is left.
        proto::GameWait wait{t->id, kWaitMove, static_cast<uint16_t>(config_.moveSeconds),
                           static_cast<uint16_t>(1u << (u.seat - 1))};
        sendTo(u, proto::gameMessage(kGameId, 0, kSubGameWait, wait.encode()));
        return false;
      }
      playMove(*t, u.seat, from, to, now);
      return true;
    }
    case kTraceTrustOn:
    case kTraceTrustOff:
      if (!player || g->turns.hasFinished(u.seat)) return false;
      setTrust(*t, u.seat, trace->traceType == kTraceTrustOn, now);
      return true;
    default:
      return false;
  }
}

// ---- chat ----

void Lobby::handleChat(Session& s, ByteSpan f, double now) {
  User* u = userById(s.userId);
  auto chat = proto::ChatContent::decodeFrame(f);
  if (!u || !chat || chat->text.empty() || chat->game != kChatGroupGame) {
    reply(s, kResultFailure);
    return;
  }
  u->chatTokens = std::min(config_.chatBurst, u->chatTokens + (now - u->chatAt) * config_.chatPerSecond);
  u->chatAt = now;
  if (u->chatTokens < 1) {
    reply(s, kResultFailure);
    return;
  }
  Room* room = roomOf(*u);
  uint32_t group = chat->group;
  bool sameGame = chatGroupGame(group) == kGameId && chatGroupRoom(group) == u->room;
  std::vector<User*> to;
  if (room && sameGame && GroupIsRoom(group)) {
    for (uint32_t id : room->users)
      if (User* m = userById(id)) to.push_back(m);
  } else if (room && sameGame && GroupIsTable(group)) {
    uint8_t table = chatGroupTable(group);
    Table* t = u->table == table ? tableOf(*u) : nullptr;
    if (!t && u->lookTable == table) t = room->tables[table - 1].get();
    if (!t) {
      reply(s, kResultFailure);
      return;
    }
    to = tableMembers(*t);
  } else {
    reply(s, kResultFailure);
    return;
  }
  u->chatTokens -= 1;
  // Its size only: what people say is not the log's business.
  logDebug("user " + str(u->id) + " chat to group " + str(group) + ", " + str(chat->text.size()) + " bytes");
  proto::ChatContent out;
  out.sender = u->id;  // whatever the record said
  out.group = group;
  out.game = kChatGroupGame;
  out.text = chatPlainText(chat->text);
  Bytes frame = out.frame(0);
  reply(s, kResultOk);
  for (User* m : to) sendTo(*m, frame);
}

// ---- model ----

bool Lobby::joinRoom(User& u, Room& r) {
  u.room = r.id;
  r.users.push_back(u.id);
  if (!u.bot) {
    // The client asks for the users but never for the room's tables: it gets both with the
    // room, the users first, so that the tables show whom they know.
    sendUserInfo(u, u);
    for (uint32_t id : r.users)
      if (User* o = userById(id); o && o != &u) sendUserInfo(*o, u);
    sendTableMap(u, r, 1, static_cast<int>(r.tables.size()));
  }
  broadcast(r, {proto::BroadcastEntry::withValue(u.id, kBroadcastUser, kUserPresent, 0)});
  roomCountsChanged();
  return true;
}

void Lobby::roomCountsChanged() {
  for (auto& q : rooms_) {
    if (q->users.empty()) continue;
    q->countsDue = true;
    if (config_.broadcastDelay <= 0) {
      flushBroadcasts(*q);
    } else if (unsent_.insert(q.get()).second && q->unsent.empty()) {
      q->sendAt = now_ + config_.broadcastDelay;
      noteDeadline(q->sendAt);
    }
  }
}

void Lobby::leaveRoom(User& u, double) {
  Room* r = roomOf(u);
  if (!r) return;
  r->users.erase(std::remove(r->users.begin(), r->users.end(), u.id), r->users.end());
  u.room = 0;
  broadcast(*r, {proto::BroadcastEntry::withValue(u.id, kBroadcastUser, kUserLeft, 0)});
  roomCountsChanged();
}

void Lobby::leaveTable(User& u, double now) {
  Table* t = tableOf(u);
  if (!t) return;
  uint8_t seat = u.seat;
  if (t->game && t->game->players[seat] == u.id && !t->game->left[seat]) {
    Game& g = *t->game;
    g.left[seat] = true;
    if (!g.turns.hasFinished(seat)) setTrust(*t, seat, true, now);
  }
  t->seats[seat] = 0;
  t->started[seat] = false;
  u.table = 0;
  u.seat = 0;
  u.state = User::kIdle;
  if (u.session) {
    sendTo(u, proto::gameMessage(kGameId, 0, kSubStandUp, proto::tablePayload(t->id)));
    sendUserInfo(u, u);
    // He was shown this table as playing while ready at it; now he sees what the room sees.
    sendTableMap(u, *t->room, t->id, t->id);
  }
  Room& room = *t->room;
  broadcast(room, {proto::BroadcastEntry::withValue(u.id, kBroadcastUser, kUserStoodUp, 0)});
  if (t->game) {
    // Every person gone from a running game: it ends as it stands.
    bool person = false;
    for (uint8_t s : t->game->seats)
      if (!t->game->bot[s] && !t->game->left[s]) person = true;
    if (!person) endGame(*t, true, now);
  }
  bool people = false;
  for (int s = 1; s <= config_.seats; ++s)
    if (User* m = userById(t->seats[s]); m && !m->bot) people = true;
  if (!people) {
    removeBots(*t, now);
  } else if (!t->game) {
    sendStartWait(*t);
    maybeStartGame(*t, now);
  }
}

void Lobby::stopLooking(User& u) {
  if (u.lookTable == 0) return;
  Room* room = roomOf(u);
  uint8_t table = u.lookTable;
  u.lookTable = 0;
  if (!room || table > room->tables.size()) return;
  Table& t = *room->tables[table - 1];
  t.lookers.erase(std::remove(t.lookers.begin(), t.lookers.end(), u.id), t.lookers.end());
  if (u.session) sendTo(u, proto::gameMessage(kGameId, 0, kSubLookOnEnd, proto::tablePayload(table)));
  for (User* m : tableMembers(t)) sendTo(*m, proto::gameMessage(kGameId, t.id, kSubLookerOut, proto::userIdPayload(u.id)));
}

void Lobby::logout(User& u, double now) {
  uint32_t id = u.id;
  leaveTable(u, now);
  stopLooking(u);
  leaveRoom(u, now);
  if (!u.bot) {
    store_.releaseLogin(id);
    users_.erase(id);
  }
}

void Lobby::takeOver(User& u, double now) {
  if (u.session) {
    Session* oldSession = u.session;
    u.session = nullptr;
    oldSession->userId = 0;
    oldSession->closing = true;
    if (oldSession->peer) oldSession->peer->close();
  }
  logout(u, now);
}

void Lobby::loggedInElsewhere(uint32_t userId, double now) {
  now_ = now;
  User* u = userById(userId);
  if (!u || u->bot) return;
  logInfo("user " + str(userId) + " logged in on another game server");
  takeOver(*u, now);
}

void Lobby::sendStartWait(Table& t) {
  uint16_t mask = 0;
  for (int s = 1; s <= config_.seats; ++s) {
    User* m = userById(t.seats[s]);
    if (!m || m->state != User::kInSession) continue;
    if (m->bot) t.started[s] = true;
    if (!t.started[s]) mask |= static_cast<uint16_t>(1u << (s - 1));
  }
  proto::GameWait wait{t.id, kWaitStart, static_cast<uint16_t>(config_.startSeconds), mask};
  Bytes frame = proto::gameMessage(kGameId, 0, kSubGameWait, wait.encode());
  for (User* m : tableMembers(t))
    if (m->state == User::kInSession) sendTo(*m, frame);
}

void Lobby::maybeStartGame(Table& t, double now) {
  if (t.game) return;
  int ready = 0;
  for (int s = 1; s <= config_.seats; ++s) {
    User* m = userById(t.seats[s]);
    if (!m || m->state == User::kIdle) continue;
    // Someone seated but not yet in the session, or not yet started, holds the start.
    if (m->state != User::kInSession || !t.started[s]) return;
    ++ready;
  }
  if (ready >= 2) startGame(t, now);
}

void Lobby::startGame(Table& t, double now) {
  std::array<int, 6> kinds;
  kinds.fill(kKindNone);
  std::vector<uint8_t> seats;
  for (int s = 1; s <= config_.seats; ++s) {
    User* m = userById(t.seats[s]);
    if (!m || m->state != User::kInSession) continue;
    kinds[s - 1] = m->bot ? m->botKind : kKindHuman;
    seats.push_back(static_cast<uint8_t>(s));
  }
  auto g = std::make_unique<Game>(kinds, t.room->fast);
  g->seats = seats;
  std::vector<uint8_t> list(1, 0);
  list.insert(list.end(), seats.begin(), seats.end());
  InitCNCheckersBoard(g->board, list.data(), static_cast<uint8_t>(seats.size()));
  for (uint8_t s : seats) {
    g->players[s] = t.seats[s];
    g->bot[s] = userById(t.seats[s])->bot;
  }
  t.game = std::move(g);
  t.aloneSince = -1;
  lonely_.erase(&t);
  running_.insert(&t);
  metrics_->gamesStarted.add();
  logInfo("game starts", {{"room", str(t.room->id)}, {"table", str(t.id)}, {"players", str(seats.size())}});
  sendToTable(t, proto::gameMessage(kGameId, t.id, kSubGameInfo, proto::CheckersGameInfo::withSeats(seats).encode()));
  broadcast(*t.room, {proto::BroadcastEntry::withSeat(t.game->players[seats[0]], kUserTableChanged, t.id, 0)});
  beginTurn(t, now);
}

void Lobby::beginTurn(Table& t, double now) {
  Game& g = *t.game;
  int seat = 0;
  for (int i = 0; i < 7; ++i) {
    seat = g.turns.nextTurn();
    if (seat == 0 || !g.turns.hasFinished(seat)) break;
  }
  if (seat == 0 || g.turns.hasFinished(seat) || g.turns.roundCount() > config_.maxRounds) {
    endGame(t, true, now);
    return;
  }
  if (g.turns.roundCount() != g.roundSent) {
    g.roundSent = g.turns.roundCount();
    const proto::TraceHead round =
        proto::roundTrace(t.id, static_cast<uint8_t>(seat), static_cast<uint8_t>(std::min(g.roundSent, 255)));
    sendToTable(t, proto::gameMessage(kGameId, 0, kSubGameTrace, round.encode()));
  }
  g.seat = seat;
  logDebug("room " + str(t.room->id) + " table " + str(t.id) + " waits for seat " + str(seat));
  bool person = !g.bot[seat] && !g.trust[seat];
  g.deadline = now + (person ? config_.moveSeconds : config_.botDelay);
  noteDeadline(g.deadline);
  proto::GameWait wait{t.id, static_cast<uint8_t>(g.trust[seat] ? kWaitNoMove : kWaitMove),
                     static_cast<uint16_t>(config_.moveSeconds), static_cast<uint16_t>(1u << (seat - 1))};
  sendToTable(t, proto::gameMessage(kGameId, 0, kSubGameWait, wait.encode()));
}

void Lobby::playMove(Table& t, int seat, int from, int to, double now) {
  Game& g = *t.game;
  g.board[from] = 0;
  g.board[to] = static_cast<uint8_t>(seat);
  std::array<int, kHoleCount> wide{};
  for (int h = 0; h < kHoleCount; ++h) wide[h] = g.board[h];
  g.turns.setBoard(wide);
  g.moves.push_back({static_cast<uint8_t>(seat), static_cast<uint8_t>(from), static_cast<uint8_t>(to)});
  if (logEnabled(LogLevel::kDebug))  // not even the text on the relay path otherwise
    logDebug("room " + str(t.room->id) + " table " + str(t.id) + " seat " + str(seat) + " moved " +
             str(from) + "-" + str(to));
  const proto::TraceHead trace = proto::moveTrace(t.id, static_cast<uint8_t>(seat), static_cast<uint8_t>(from),
                                                  static_cast<uint8_t>(to));
  sendToTable(t, proto::gameMessage(kGameId, 0, kSubGameTrace, trace.encode()));
  ++movesRelayed_;
  metrics_->movesRelayed.add();
  g.turns.checkFinished(seat);
  if (g.turns.isGameOver()) {
    endGame(t, true, now);
  } else {
    beginTurn(t, now);
  }
}

void Lobby::autoMove(Table& t, int seat, double now) {
  Game& g = *t.game;
  int from = -1, to = -1;
  bool emptyJump = t.room->fast;
  if (g.bot[seat]) {
    chooseBotMove(g.turns, from, to);
  } else {
    chooseAutoMove(g.board, seat, emptyJump, random_, from, to);
  }
  if (from >= 0 && to >= 0 && g.board[from] == seat &&
      CNCheckersRule_Move(g.board, static_cast<uint8_t>(from), static_cast<uint8_t>(to), emptyJump ? 1 : 0) == 0) {
    playMove(t, seat, from, to, now);
  } else {
    beginTurn(t, now);  // no move: the turn passes
  }
}

void Lobby::setTrust(Table& t, int seat, bool on, double now) {
  Game& g = *t.game;
  g.trust[seat] = on;
  const proto::TraceHead trace = proto::trustTrace(t.id, static_cast<uint8_t>(seat), on);
  sendToTable(t, proto::gameMessage(kGameId, 0, kSubGameTrace, trace.encode()));
  if (g.seat == seat) {
    // The turn goes on under the new hand.
    g.deadline = now + (on || g.bot[seat] ? config_.botDelay : config_.moveSeconds);
    noteDeadline(g.deadline);
    proto::GameWait wait{t.id, static_cast<uint8_t>(on ? kWaitNoMove : kWaitMove),
                       static_cast<uint16_t>(config_.moveSeconds), static_cast<uint16_t>(1u << (seat - 1))};
    sendToTable(t, proto::gameMessage(kGameId, 0, kSubGameWait, wait.encode()));
  }
}

void Lobby::endGame(Table& t, bool counted, double now) {
  std::unique_ptr<Game> g = std::move(t.game);
  if (!g) return;
  running_.erase(&t);
  int n = static_cast<int>(g->seats.size());
  std::array<int, 7> place{};
  for (uint8_t s : g->seats) place[s] = g->turns.hasFinished(s) ? g->turns.placeOf(s) : n;
  proto::GameOver over;
  std::vector<GameResult> results;
  std::vector<proto::BroadcastEntry> news;  // for the room, in one broadcast
  for (uint8_t s : g->seats) {
    int change = 0;
    for (uint8_t q : g->seats) change += (place[q] > place[s]) - (place[q] < place[s]);
    change *= kScoreStep;
    over.entries.push_back({s, change});
    results.push_back({g->players[s], change, g->left[s]});
  }
  std::stable_sort(over.entries.begin(), over.entries.end(),
                   [&](const auto& a, const auto& b) { return place[a.seat] < place[b.seat]; });
  if (counted && !store_.recordGame(results)) {
    counted = false;  // nothing was stored, so nothing is shown as changed
  }
  ++gamesFinished_;
  metrics_->gamesFinished.add();
  logInfo("game over", {{"room", str(t.room->id)}, {"table", str(t.id)}, {"counted", counted ? "yes" : "no"}});
  if (counted) {
    sendToTable(t, proto::gameMessage(kGameId, t.id, kSubGameOver, over.encode()));
    for (const GameResult& r : results) {
      // One login per account across the servers: the account held here is the stored one,
      // so the store, which may be writing in the background, is not asked.
      User* m = userById(r.userId);
      Account fresh;
      if (m) {
        applyResult(m->account, r);
        fresh = m->account;
      } else if (!store_.load(r.userId, fresh)) {
        continue;
      }
      news.push_back(proto::BroadcastEntry::withValue(r.userId, kBroadcastUser, kUserScore,
                                                    static_cast<uint32_t>(fresh.score)));
    }
  } else {
    sendToTable(t, proto::gameMessage(kGameId, 0, kSubPlayerQuit, proto::tablePayload(t.id)));
  }
  t.started.fill(false);
  uint32_t someone = 0;
  for (int s = 1; s <= config_.seats; ++s) someone = someone ? someone : t.seats[s];
  if (someone) news.push_back(proto::BroadcastEntry::withSeat(someone, kUserTableChanged, t.id, 0));
  broadcast(*t.room, news);
  if (!counted) {
    // An aborted game closes the table for the people at it; their seats stay.
    for (int s = 1; s <= config_.seats; ++s)
      if (User* m = userById(t.seats[s]); m && m->state == User::kInSession) m->state = User::kSeated;
  }
  sendStartWait(t);
  (void)now;
}

void Lobby::addBots(Table& t, double now) {
  const bool expertRoom = (config_.expertRooms >> (t.room->id - 1)) & 1;
  int kind = expertRoom ? kKindExpert : 1;
  for (int s = 1; s <= config_.seats; ++s) {
    if (t.seats[s] != 0) continue;
    // A computer player of this kind that sits nowhere, or a new one.
    User* bot = nullptr;
    int serial = 0;
    for (auto& [id, u] : users_) {
      if (u->bot && u->botKind == kind) {
        ++serial;
        if (u->room == 0) {
          bot = u.get();
          break;
        }
      }
    }
    if (!bot) {
      loadplayers();
      std::string name = players[kind].name;
      Account account;
      // Each game server has its own: two servers seat theirs at the same time.
      std::string key = name + ":" + std::to_string(serial + 1);
      if (config_.serverId != 1) key.append("@").append(std::to_string(config_.serverId));
      if (!store_.botAccount(key, name, account)) {
        logError("no account for a computer player");
        return;
      }
      auto u = std::make_unique<User>();
      u->id = account.userId;
      u->account = account;
      u->nick = name;
      u->bot = true;
      u->botKind = kind;
      bot = u.get();
      users_[u->id] = std::move(u);
    }
    joinRoom(*bot, *t.room);
    t.seats[s] = bot->id;
    t.started[s] = true;
    bot->table = t.id;
    bot->seat = static_cast<uint8_t>(s);
    bot->state = User::kInSession;
    broadcast(*t.room, {proto::BroadcastEntry::withSeat(bot->id, kUserSat, t.id, bot->seat),
                        proto::BroadcastEntry::withSeat(bot->id, kUserReady, t.id, bot->seat)});
    for (User* m : tableMembers(t))
      if (!m->bot) sendUserInfo(*bot, *m);
    kind = expertRoom ? kKindExpert : kind % 5 + 1;
  }
  logInfo("computer players join", {{"room", str(t.room->id)}, {"table", str(t.id)}});
  maybeStartGame(t, now);
}

void Lobby::removeBots(Table& t, double now) {
  for (int s = 1; s <= config_.seats; ++s) {
    User* m = userById(t.seats[s]);
    if (!m || !m->bot) continue;
    t.seats[s] = 0;
    t.started[s] = false;
    m->table = 0;
    m->seat = 0;
    m->state = User::kIdle;
    broadcast(*t.room, {proto::BroadcastEntry::withValue(m->id, kBroadcastUser, kUserStoodUp, 0)});
    leaveRoom(*m, now);
  }
  if (t.game) endGame(t, false, now);
}

void Lobby::tick(double now) {
  Event event(*this);
  now_ = now;
  std::vector<Room*> rooms;
  for (Room* r : unsent_)
    if (now >= r->sendAt) rooms.push_back(r);
  for (Room* r : rooms) flushBroadcasts(*r);
  std::vector<Table*> due;
  for (Table* t : running_)
    if (now >= t->game->deadline) due.push_back(t);
  for (Table* t : due)
    if (t->game && now >= t->game->deadline) autoMove(*t, t->game->seat, now);
  std::vector<Table*> lonely;
  for (Table* t : lonely_)
    if (now >= t->aloneSince + config_.botsAfter) lonely.push_back(t);
  for (Table* t : lonely) {
    lonely_.erase(t);
    t->aloneSince = -1;
    if (t->game) continue;
    int people = 0, started = 0;
    for (int s = 1; s <= config_.seats; ++s) {
      User* m = userById(t->seats[s]);
      if (!m || m->bot) continue;
      ++people;
      if (m->state == User::kInSession && t->started[s]) ++started;
    }
    if (people == 1 && started == 1) addBots(*t, now);
  }
}

double Lobby::takeNewDeadline() {
  double at = newDeadline_;
  newDeadline_ = kNoDeadline;
  return at;
}

double Lobby::nextDeadline() const {
  double next = kNoDeadline;
  for (Table* t : running_) next = std::min(next, t->game->deadline);
  for (Table* t : lonely_) next = std::min(next, t->aloneSince + config_.botsAfter);
  for (Room* r : unsent_) next = std::min(next, r->sendAt);
  return next;
}

void Lobby::shutdown() {
  Event event(*this);
  std::vector<Table*> all(running_.begin(), running_.end());
  for (Table* t : all) endGame(*t, false, now_);
  for (auto& r : rooms_) flushBroadcasts(*r);
}

LobbyStats Lobby::stats() const {
  LobbyStats st;
  for (const auto& [id, u] : users_) {
    if (u->bot) {
      if (u->room) ++st.bots;
    } else {
      ++st.users;
    }
  }
  st.runningGames = running_.size();
  st.movesRelayed = movesRelayed_;
  st.gamesFinished = gamesFinished_;
  return st;
}

// ---- output ----

void Lobby::reply(Session& s, uint8_t code) {
  if (s.peer) s.peer->send(proto::Reply{code}.encode());
}

void Lobby::sendTo(const User& u, const Bytes& frame) {
  if (u.session && u.session->peer && !u.session->closing) u.session->peer->send(frame);
}

void Lobby::sendToTable(const Table& t, const Bytes& frame) {
  // On the relay path: no list of members built.
  auto* self = const_cast<Lobby*>(this);
  for (int s = 1; s <= config_.seats; ++s)
    if (User* m = self->userById(t.seats[s])) sendTo(*m, frame);
  for (uint32_t id : t.lookers)
    if (User* m = self->userById(id)) sendTo(*m, frame);
}

void Lobby::broadcast(Room& r, const std::vector<proto::BroadcastEntry>& entries) {
  if (entries.empty()) return;
  if (r.unsent.empty()) {
    r.sendAt = now_ + config_.broadcastDelay;
    noteDeadline(r.sendAt);
  }
  r.unsent.insert(r.unsent.end(), entries.begin(), entries.end());
  if (config_.broadcastDelay <= 0) {
    flushBroadcasts(r);
  } else {
    unsent_.insert(&r);
  }
}

void Lobby::flushBroadcasts(Room& r) {
  unsent_.erase(&r);
  if (r.countsDue && !r.users.empty()) {
    // Counts of every room for the room list, under a user all of this room know: the one
    // who has been here longest.
    for (auto& q : rooms_)
      r.unsent.push_back(proto::BroadcastEntry::withValue(r.users.front(), kBroadcastRoomUsers, q->id,
                                                        static_cast<uint32_t>(q->users.size())));
  }
  r.countsDue = false;
  if (r.unsent.empty()) return;
  std::vector<Bytes> frames;
  for (size_t i = 0; i < r.unsent.size(); i += proto::Broadcast::kMaxEntries) {
    proto::Broadcast b;
    b.gameId = kGameId;
    b.roomId = r.id;
    size_t end = std::min(r.unsent.size(), i + proto::Broadcast::kMaxEntries);
    b.entries.assign(r.unsent.begin() + static_cast<long>(i), r.unsent.begin() + static_cast<long>(end));
    frames.push_back(b.frame());
  }
  r.unsent.clear();
  for (uint32_t id : r.users)
    if (User* m = userById(id))
      for (const Bytes& f : frames) sendTo(*m, f);
}

bool Lobby::tableSeen(const Table& t, const User& to) const {
  return t.game != nullptr || (to.table == t.id && to.room == t.room->id && to.state == User::kInSession);
}

Bytes Lobby::userDescription(const User& about, const User& to) const {
  proto::NormalUserDes d;
  d.userId = about.id;
  d.userName = about.nick;  // a public name; the login name never leaves the server
  d.nickName = about.nick;
  d.breaks = about.account.breaks;
  d.breakBase = about.account.games;
  d.presence = proto::NormalUserDes::kPresent;
  d.chips = about.account.chips;
  d.score = about.account.score;
  d.wins = about.account.wins;
  d.loses = about.account.losses;
  d.draws = about.account.draws;
  d.roomId = about.room;
  d.tableId = about.table;
  d.seatId = about.seat;
  uint8_t code = proto::NormalUserDes::kStatusIdle;
  if (about.state == User::kSeated) code = proto::NormalUserDes::kStatusSeated;
  if (about.state == User::kInSession) {
    const Room* room = about.room ? rooms_[about.room - 1].get() : nullptr;
    const Table* t = room && about.table ? room->tables[about.table - 1].get() : nullptr;
    // At its own table a session is already play; the rest of the room sees a ready player.
    code = t && tableSeen(*t, to) ? proto::NormalUserDes::kStatusPlaying : proto::NormalUserDes::kStatusReady;
  }
  d.serverStatus = code;
  return d.encode();
}

void Lobby::sendUserInfo(const User& about, const User& to) {
  sendTo(to, proto::gameMessage(kGameId, 0, kSubUserInfo, userDescription(about, to)));
}

void Lobby::sendTableMap(const User& to, const Room& r, int first, int last) {
  proto::TableMap map;
  map.roomId = r.id;
  map.seats = static_cast<uint8_t>(config_.seats);
  const size_t perFrame = (kMaxFrame - kGameHeaderSize - 2) / map.recordSize();
  auto flush = [&] {
    if (map.tables.empty()) return;
    sendTo(to, proto::gameMessage(kGameId, 0, kSubTableMap, map.encode()));
    map.tables.clear();
  };
  for (int i = first; i <= last; ++i) {
    const Table& t = *r.tables[i - 1];
    proto::TableMap::Table rec;
    rec.tableId = t.id;
    rec.playing = tableSeen(t, to);
    for (int s = 1; s <= config_.seats; ++s) rec.userIds.push_back(t.seats[s]);
    map.tables.push_back(rec);
    if (map.tables.size() >= perFrame) flush();
  }
  flush();
}

// ---- lookups ----

Lobby::User* Lobby::userById(uint32_t id) {
  if (id == 0) return nullptr;
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : it->second.get();
}

Lobby::Room* Lobby::roomOf(const User& u) {
  return u.room >= 1 && u.room <= rooms_.size() ? rooms_[u.room - 1].get() : nullptr;
}

Lobby::Table* Lobby::tableOf(const User& u) {
  Room* r = roomOf(u);
  if (!r || u.table < 1 || u.table > r->tables.size()) return nullptr;
  Table* t = r->tables[u.table - 1].get();
  return t->seats[u.seat] == u.id ? t : nullptr;
}

std::vector<Lobby::User*> Lobby::tableMembers(const Table& t) {
  std::vector<User*> out;
  for (int s = 1; s <= config_.seats; ++s)
    if (User* m = userById(t.seats[s])) out.push_back(m);
  for (uint32_t id : t.lookers)
    if (User* m = userById(id)) out.push_back(m);
  return out;
}

}  // namespace srv
