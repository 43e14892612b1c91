#include "server/lobby.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "board/kinds.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/hall_records.h"
#include "server/kept_games.h"
#include "server/log.h"

namespace srv {

namespace {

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

bool fastRoom(int room) { return (room % 2) == 1; }  // fast and slow rooms take turns

}  // namespace

bool RoomCounts::claimPlace(int room, int limit) {
  std::atomic<int>& c = counts_[static_cast<size_t>(room - 1)];
  int n = c.load(std::memory_order_relaxed);
  while (n < limit)
    if (c.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
  return false;
}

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
  uint64_t ticket = 0;  // of its login
  Session* session = nullptr;
  uint8_t room = 0;
  uint8_t table = 0;
  uint8_t seat = 0;
  uint8_t lookTable = 0;
  // The room has been sent this user's description since he came in: the others learn him
  // otherwise only from a broadcast that may still wait, and would show his first line unnamed.
  bool describedToRoom = false;
  double chatTokens = 0;
  double chatAt = 0;
  double actionTokens = 0;
  double actionAt = 0;
  Budget replies;                  // bytes its list requests may still produce
  mutable uint64_t bytesSent = 0;  // all it was sent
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

struct Lobby::Table {
  Table(TableHost& host, const TableRules& rules, Room& r, uint8_t id, Rand48& random)
      : room(&r), game(host, rules, r.id, id, random) {}
  Room* room;
  TableGame game;
  std::vector<uint32_t> lookers;
  // Of the running game, for its record: when it began and who sat where, as others saw them
  // (a nick or a computer player's kind), taken at its start as people may leave.
  int64_t startedAt = 0;
  std::array<std::string, kMaxSeats + 1> players;
  bool timed = false;  // in the lobby's timed_ set: each move sets a deadline
  // The users of its seats as last looked up, valid while the lobby's users stay as they were.
  std::array<uint32_t, kMaxSeats + 1> seatIds{};
  std::array<User*, kMaxSeats + 1> seatUsers{};
  uint64_t seatsSeen = 0;
  uint8_t id() const { return game.id(); }
};


Lobby::Lobby(const LobbyConfig& config, AccountStore& store, LobbyPlace place)
    : config_(config), store_(store), place_(place) {
  config_.seats = std::clamp(config_.seats, 2, kMaxSeats);
  config_.tablesPerRoom = std::clamp(config_.tablesPerRoom, 1, 128);
  config_.userLimit = std::clamp(config_.userLimit, 1, 255);
  config_.rooms = std::clamp(config_.rooms, 1, 255);
  if (!place_.counts) {
    ownCounts_ = std::make_unique<RoomCounts>(config_.rooms);
    place_.counts = ownCounts_.get();
  }
  counts_ = place_.counts;
  if (!place_.playing) {
    ownPlaying_ = std::make_unique<PlayingRooms>();
    place_.playing = ownPlaying_.get();
  }
  playing_ = place_.playing;
  if (!place_.newAccounts && config_.newAccountsPerMinute > 0) {
    ownNewAccounts_ = std::make_unique<NewAccounts>(config_.newAccountsPerMinute, config_.newAccountBurst);
    place_.newAccounts = ownNewAccounts_.get();
  }
  nextTicket_ = (static_cast<uint64_t>(place_.loop) + 1) << 40;
  random_.reseed(config_.seed + static_cast<uint32_t>(place_.loop));
  rooms_.resize(static_cast<size_t>(config_.rooms));
  for (int r = 1; r <= config_.rooms; ++r) {
    if (!ownsRoom(r)) continue;
    auto room = std::make_unique<Room>();
    room->id = static_cast<uint8_t>(r);
    room->fast = fastRoom(r);
    TableRules rules;
    rules.seats = config_.seats;
    rules.emptyJump = room->fast;
    rules.botsAfter = config_.botsAfter;
    rules.botDelay = config_.botDelay;
    rules.moveSeconds = config_.moveSeconds;
    rules.startSeconds = config_.startSeconds;
    rules.maxRounds = config_.maxRounds;
    for (int t = 1; t <= config_.tablesPerRoom; ++t)
      room->tables.push_back(std::make_unique<Table>(static_cast<TableHost&>(*this), rules, *room, static_cast<uint8_t>(t), random_));
    rooms_[static_cast<size_t>(r - 1)] = std::move(room);
  }
}

Lobby::~Lobby() = default;

bool Lobby::ownsRoom(int room) const {
  return !place_.links || place_.links->loopOfRoom(room) == place_.loop;
}

// ---- connections ----

Lobby::Session& Lobby::addSession(Peer* peer) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(sessionSlots_.size());
    sessionSlots_.emplace_back();
    slotUses_.push_back(0);
  }
  const uint32_t use = ++slotUses_[slot] & kSlotUseMask;
  auto s = std::make_unique<Session>();
  s->id = static_cast<int>((use << kSlotBits) | (slot + 1));
  s->peer = peer;
  Session& ref = *s;
  sessionSlots_[slot] = std::move(s);
  return ref;
}

uint32_t Lobby::slotOf(int id) { return (static_cast<uint32_t>(id) & ((1u << kSlotBits) - 1)) - 1; }

Lobby::Session* Lobby::sessionById(int id) {
  const uint32_t slot = slotOf(id);
  if (id <= 0 || slot >= sessionSlots_.size()) return nullptr;
  Session* s = sessionSlots_[slot].get();
  return s && s->id == id ? s : nullptr;
}

void Lobby::eraseSession(int id) {
  if (!sessionById(id)) return;
  sessionSlots_[slotOf(id)].reset();
  freeSlots_.push_back(slotOf(id));
}

int Lobby::connect(Peer* peer, double now) {
  Event event(*this);
  now_ = now;
  Session& ref = addSession(peer);
  reply(ref, kResultOk);  // the greeting
  return ref.id;
}

int Lobby::arrive(Peer* peer, Arrival a, double now) {
  Event event(*this);
  now_ = now;
  Session& ref = addSession(peer);
  const int id = ref.id;
  Room* room = a.room >= 1 && a.room <= rooms_.size() ? rooms_[a.room - 1].get() : nullptr;
  if (!room) {
    // Not ours after all: the place reserved for it goes back.
    if (a.room >= 1 && a.room <= counts_->rooms()) counts_->release(a.room);
    closeSession(ref);
    return id;
  }
  // A login that outdated this one came first, here or on another loop; that one stays.
  User* old = userById(a.account.userId);
  if ((old && old->ticket != a.ticket) || (place_.tickets && !place_.tickets->current(a.account.userId, a.ticket))) {
    counts_->release(a.room);
    closeSession(ref);
    return id;
  }
  User& u = addUser(ref, a.account, a.nick, a.ticket, now);
  u.chatTokens = a.chatTokens;
  u.actionTokens = a.actionTokens;
  joinRoom(u, *room);
  rejoinGame(u);
  return id;
}

void Lobby::arrivalLost(const Arrival& a) {
  if (a.room >= 1 && a.room <= counts_->rooms()) counts_->release(a.room);
  // Unless a newer login of the account has begun meanwhile, which holds it now.
  if (place_.tickets && !place_.tickets->current(a.account.userId, a.ticket)) return;
  if (place_.tickets) place_.tickets->end(a.account.userId, a.ticket);
  store_.releaseLogin(a.account.userId);
}

void Lobby::disconnect(int session, double now) {
  Session* found = sessionById(session);
  if (!found || found->dropped) return;
  Session& s = *found;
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
  Session* found = sessionById(session);
  if (!found) return;
  Session& s = *found;
  if (User* u = userById(s.userId)) {
    logInfo("user disconnected", {{"user", str(u->id)}});
    u->session = nullptr;
    logout(*u, now, true);
  }
  eraseSession(session);
}

void Lobby::takenOver(uint32_t user, uint64_t ticket, double now) {
  Event event(*this);
  now_ = now;
  User* old = userById(user);
  if (!old || old->bot || old->ticket == ticket) return;
  // Two logins on two loops send their take-overs at once: the shared record tells which
  // began last, and that one stays. Another game server's (ticket 0) always wins.
  if (ticket != 0 && place_.tickets && place_.tickets->current(user, old->ticket)) return;
  if (Session* s = old->session) {
    old->session = nullptr;
    s->userId = 0;
    closeSession(*s);
  }
  logout(*old, now, true);
}

void Lobby::closeSession(Session& s) {
  s.closing = true;
  if (s.peer) s.peer->close();
}

void Lobby::frame(int session, ByteSpan f, double now) {
  Event event(*this);
  now_ = now;
  Session* found = sessionById(session);
  if (!found || found->closing) return;
  Session& s = *found;
  const Request r = decodeRequest(f);
  if (std::holds_alternative<req::Ignore>(r)) return;
  User* u = userById(s.userId);
  if (!u) {
    if (auto* login = std::get_if<req::Login>(&r)) {
      handleLogin(s, login->login, now);
    } else {
      if (std::holds_alternative<req::BadLogin>(r)) metrics_->refuse(LoginRefusal::kMalformed);
      reply(s, kResultFailure);
      if (std::holds_alternative<req::BadLogin>(r)) closeSession(s);
    }
    return;
  }
  handle(s, *u, r, now);
}

void Lobby::handle(Session& s, User& u, const Request& r, double now) {
  if (isTableAction(r) && !allowAction(u, now)) {
    reply(s, kResultFailure);
    return;
  }
  if (std::holds_alternative<req::Quit>(r)) {
    handleQuit(s, now);
    return;
  }
  if (auto* chat = std::get_if<req::Chat>(&r)) {
    handleChat(s, u, chat->chat, now);
    return;
  }
  if (auto* change = std::get_if<req::ChangeRoom>(&r)) {
    // Answered inside: a change to another loop's room hands the connection over after the reply.
    if (!requestChangeRoom(s, u, change->room, now)) reply(s, kResultFailure);
    return;
  }
  // Lists cost what they produce: a small request for a room's users may bring kilobytes.
  const bool list = std::holds_alternative<req::UserInfo>(r) || std::holds_alternative<req::TableMap>(r) ||
                    std::holds_alternative<req::LookOn>(r);
  if (list) {
    u.replies.refill(now, config_.replyBytesPerSecond, config_.replyByteBurst);
    if (u.replies.tokens <= 0) {
      reply(s, kResultFailure);
      return;
    }
  }
  const uint64_t sentBefore = u.bytesSent;
  const bool ok = std::visit(
      [&](const auto& q) -> bool {
        using T = std::decay_t<decltype(q)>;
        if constexpr (std::is_same_v<T, req::Hello> || std::is_same_v<T, req::Setup>) {
          return true;  // one set-up for everyone; nothing to keep
        } else if constexpr (std::is_same_v<T, req::UserInfo>) {
          return requestUserInfo(u, q.id);
        } else if constexpr (std::is_same_v<T, req::TableMap>) {
          return requestTableMap(u, q.range);
        } else if constexpr (std::is_same_v<T, req::SitDown>) {
          return requestSitDown(u, q.at);
        } else if constexpr (std::is_same_v<T, req::StandUp>) {
          return requestStandUp(u, now);
        } else if constexpr (std::is_same_v<T, req::Ready>) {
          return requestReady(u);
        } else if constexpr (std::is_same_v<T, req::Start>) {
          return requestStart(u, now);
        } else if constexpr (std::is_same_v<T, req::LookOn>) {
          return requestLookOn(u, q.at);
        } else if constexpr (std::is_same_v<T, req::LookOnEnd>) {
          return requestLookOnEnd(u);
        } else if constexpr (std::is_same_v<T, req::Trace>) {
          return requestTrace(u, q.trace, now);
        } else {
          return false;  // a second login, a bad frame
        }
      },
      r);
  if (list) u.replies.tokens -= static_cast<double>(u.bytesSent - sentBefore);
  reply(s, ok ? kResultOk : kResultFailure);
}

Lobby::User& Lobby::addUser(Session& s, const Account& account, const std::string& nick, uint64_t ticket,
                            double now) {
  auto u = std::make_unique<User>();
  u->id = account.userId;
  u->account = account;
  u->nick = nick;
  u->ticket = ticket;
  u->session = &s;
  u->chatTokens = config_.chatBurst;
  u->chatAt = now;
  u->actionTokens = config_.actionBurst;
  u->actionAt = now;
  u->replies = Budget{config_.replyByteBurst, now};
  s.userId = u->id;
  User& ref = *u;
  users_[u->id] = std::move(u);
  ++usersChanged_;
  people_.fetch_add(1, std::memory_order_relaxed);
  return ref;
}

Budget& NewAccounts::budget(const std::string& address, double now) {
  // An address whose allowance is whole again is as good as unknown: forget those now and then.
  constexpr size_t kKept = 4096;
  if (budgets_.size() > kKept) {
    for (auto it = budgets_.begin(); it != budgets_.end();) {
      it->second.refill(now, perSecond_, burst_);
      it = it->second.tokens >= burst_ ? budgets_.erase(it) : std::next(it);
    }
  }
  Budget& b = budgets_.try_emplace(address, Budget{burst_, now}).first->second;
  b.refill(now, perSecond_, burst_);
  return b;
}

bool NewAccounts::allowed(const std::string& address, double now) {
  std::lock_guard<std::mutex> lock(mutex_);
  return budget(address, now).tokens >= 1;
}

void NewAccounts::made(const std::string& address, double now) {
  std::lock_guard<std::mutex> lock(mutex_);
  budget(address, now).tokens -= 1;
}

void Lobby::handleLogin(Session& s, const proto::Login& login, double now) {
  const std::string address = s.peer ? s.peer->address() : std::string();
  NewAccounts* limit = place_.newAccounts;
  const bool mayCreate = !limit || limit->allowed(address, now);
  Account account;
  if (!store_.login(login.userName, publicNick(login.nickName, login.userName), mayCreate, account)) {
    const bool busy = !store_.reachable();
    if (busy) {
      logWarn("login refused: the account store is out of reach", {{"reason", "store"}});
    } else {
      logError("login refused: the account store failed", {{"reason", "store"}, {"error", store_.lastError()}});
    }
    metrics_->refuse(LoginRefusal::kStore);
    reply(s, busy ? kResultServerBusy : kResultFailure);
    closeSession(s);
    return;
  }
  if (account.userId == 0) {
    logWarn("login refused: too many new accounts from one address", {{"reason", "new_accounts"}});
    metrics_->refuse(LoginRefusal::kNewAccounts);
    reply(s, kResultBanned);
    closeSession(s);
    return;
  }
  if (limit && account.created) limit->made(address, now);
  // One connection per account: a new login takes over from an old one, here, on another
  // loop or on another game server sharing the store.
  const uint64_t ticket = nextTicket_++;
  if (place_.tickets) place_.tickets->begin(account.userId, ticket);
  takenOver(account.userId, ticket, now);
  if (place_.links) place_.links->takeOver(account.userId, ticket);
  if (!store_.claimLogin(account.userId))
    logWarn("user " + str(account.userId) + "'s login not noted in the store", {{"error", store_.lastError()}});
  // The first room with space, whichever loop owns it: people meet in the first rooms.
  int room = 0;
  if (const int back = playing_->roomOf(account.userId); back >= 1 && back <= config_.rooms) {
    // The room of the game he dropped out of, full or not: his place there was his.
    if (!counts_->claimPlace(back, config_.userLimit)) counts_->claimPlace(back, 1 << 30);
    room = back;
  }
  for (int r = 1; r <= config_.rooms && room == 0; ++r)
    if (counts_->claimPlace(r, config_.userLimit)) room = r;
  if (room == 0) {
    logWarn("login refused: every room is full", {{"user", str(account.userId)}, {"reason", "full"}});
    metrics_->refuse(LoginRefusal::kFull);
    if (place_.tickets) place_.tickets->end(account.userId, ticket);
    reply(s, kResultFailure);
    closeSession(s);
    return;
  }
  const std::string nick = shownNick(account.nickName, account.userId);
  logInfo("user logged in", {{"user", str(account.userId)}});
  if (!ownsRoom(room)) {
    reply(s, kResultOk);
    Arrival a;
    a.account = account;
    a.nick = nick;
    a.room = static_cast<uint8_t>(room);
    a.ticket = ticket;
    a.chatTokens = config_.chatBurst;
    a.actionTokens = config_.actionBurst;
    // The room list first, from here; the room itself from its own loop.
    User probe;
    probe.session = &s;
    sendRoomList(probe, room);
    s.closing = true;
    if (s.peer) {
      s.peer->moveTo(std::move(a));
    } else {
      arrivalLost(a);  // gone while it was being told
    }
    return;
  }
  User& u = addUser(s, account, nick, ticket, now);
  reply(s, kResultOk);
  sendRoomList(u, room);
  joinRoom(u, *rooms_[static_cast<size_t>(room - 1)]);
  rejoinGame(u);
}

void Lobby::sendRoomList(const User& u, int joining) {
  for (int r = 1; r <= config_.rooms; ++r) {
    proto::NormalRoomDes des;
    des.roomId = static_cast<uint8_t>(r);
    des.tableCount = static_cast<uint8_t>(config_.tablesPerRoom);
    des.seatCount = static_cast<uint8_t>(config_.seats);
    des.userLimit = static_cast<uint8_t>(config_.userLimit);
    // As the room stands before this user comes in.
    des.userCount = static_cast<uint16_t>(counts_->users(r) - (r == joining));
    des.privateOffset = proto::NormalRoomDes::kFixedSize;
    des.privateData = {static_cast<uint8_t>(fastRoom(r) ? kFastRoom : 0)};
    sendTo(u, proto::gameMessage(kGameId, 0, kSubRoom, des.encode()));
  }
}

void Lobby::handleQuit(Session& s, double now) {
  reply(s, kResultOk);
  if (User* u = userById(s.userId)) {
    u->session = nullptr;
    logout(*u, now, true);  // the program quits: as a lost connection
  }
  s.userId = 0;
  closeSession(s);
}

// ---- game data requests ----

bool Lobby::allowAction(User& u, double now) {
  u.actionTokens = std::min(config_.actionBurst, u.actionTokens + (now - u.actionAt) * config_.actionsPerSecond);
  u.actionAt = now;
  if (u.actionTokens < 1) return false;
  u.actionTokens -= 1;
  return true;
}

bool Lobby::requestUserInfo(User& u, uint32_t id) {
  Room* room = roomOf(u);
  if (!room) return false;
  if (id == 0) {
    for (uint32_t other : room->users)
      if (User* o = userById(other)) sendUserInfo(*o, u);
    return true;
  }
  User* o = userById(id);
  if (!o || o->room != u.room) return false;
  sendUserInfo(*o, u);
  return true;
}

bool Lobby::requestTableMap(User& u, const proto::TableMapRequest& range) {
  Room* room = roomOf(u);
  if (!room || (range.room != 0 && range.room != u.room)) return false;
  int last = std::min<int>(range.last, static_cast<int>(room->tables.size()));
  int first = std::max<int>(range.first, 1);
  if (first > last) return false;
  sendTableMap(u, *room, first, last);
  return true;
}

bool Lobby::requestSitDown(User& u, const proto::TableSeat& at) {
  Room* room = roomOf(u);
  if (!room || at.table < 1 || at.table > room->tables.size() || at.seat < 1 || at.seat > config_.seats)
    return false;
  Table& t = *room->tables[at.table - 1];
  if (t.game.hasGame() || t.game.seat(at.seat).user != 0) return false;
  if (Table* cur = tableOf(u)) {
    if (cur->game.plays(u.seat, u.id)) return false;  // playing elsewhere
    leaveTable(u, now_);
  }
  stopLooking(u);
  if (!t.game.sit(at.seat, u.id)) return false;
  u.table = t.id();
  u.seat = at.seat;
  logDebug("user " + str(u.id) + " sat at table " + str(t.id()) + " seat " + str(u.seat));
  sendUserInfo(u, u);
  broadcast(*room, {proto::BroadcastEntry::withSeat(u.id, kUserSat, t.id(), u.seat)});
  return true;
}

bool Lobby::requestStandUp(User& u, double now) {
  if (!tableOf(u)) return false;
  leaveTable(u, now);
  return true;
}

bool Lobby::requestReady(User& u) {
  Table* t = tableOf(u);
  if (!t || t->game.hasGame() || t->game.seat(u.seat).inSession) return false;
  Room& room = *t->room;
  // Marked first, so that the descriptions below show him in the session.
  if (!t->game.ready(u.seat)) return false;
  // The player's own view opens the table; the others at it see the player arrive.
  sendUserInfo(u, u);
  for (User* m : tableMembers(*t)) {
    if (m == &u) continue;
    sendUserInfo(u, *m);
    if (m->seat && m->table == t->id() && t->game.seat(m->seat).inSession) sendUserInfo(*m, u);
  }
  broadcast(room, {proto::BroadcastEntry::withSeat(u.id, kUserReady, t->id(), u.seat)});
  t->game.askForStart();
  return true;
}

bool Lobby::requestChangeRoom(Session& s, User& u, uint8_t roomId, double now) {
  if (roomId < 1 || roomId > config_.rooms || roomId == u.room) return false;
  if (Table* t = tableOf(u)) {
    if (t->game.plays(u.seat, u.id)) return false;
  }
  if (!counts_->claimPlace(roomId, config_.userLimit)) return false;
  if (tableOf(u)) leaveTable(u, now);
  stopLooking(u);
  leaveRoom(u);
  reply(s, kResultOk);
  if (!ownsRoom(roomId)) {
    handOver(s, u, roomId);
    return true;
  }
  joinRoom(u, *rooms_[roomId - 1]);
  return true;
}

void Lobby::handOver(Session& s, User& u, uint8_t room) {
  Arrival a;
  a.account = u.account;
  a.nick = u.nick;
  a.room = room;
  a.ticket = u.ticket;
  a.chatTokens = u.chatTokens;
  a.actionTokens = u.actionTokens;
  s.userId = 0;
  s.closing = true;
  users_.erase(u.id);
  ++usersChanged_;
  people_.fetch_sub(1, std::memory_order_relaxed);
  if (s.peer) {
    s.peer->moveTo(std::move(a));
  } else {
    arrivalLost(a);  // gone while it was being told
  }
}

bool Lobby::requestStart(User& u, double now) {
  Table* t = tableOf(u);
  if (!t) return false;
  return t->game.start(u.seat, now);
}

bool Lobby::requestLookOn(User& u, const proto::TableSeat& at) {
  Room* room = roomOf(u);
  if (!room || at.table < 1 || at.table > room->tables.size() || tableOf(u)) return false;
  Table& t = *room->tables[at.table - 1];
  if (t.game.state() != TableGame::State::kPlaying) return false;
  stopLooking(u);
  for (User* m : tableMembers(t))
    sendTo(*m, proto::gameMessage(kGameId, t.id(), kSubLookerIn, proto::userIdPayload(u.id)));
  t.lookers.push_back(u.id);
  u.lookTable = t.id();
  sendTo(u, proto::gameMessage(kGameId, 0, kSubLookOn, proto::tablePayload(t.id())));
  // The board as it stands: the game's start and every move since.
  for (const Bytes& f : t.game.replay()) sendTo(u, f);
  return true;
}

bool Lobby::requestLookOnEnd(User& u) {
  if (u.lookTable == 0) return false;
  stopLooking(u);
  return true;
}

bool Lobby::requestTrace(User& u, const proto::TraceView& trace, double now) {
  Table* t = tableOf(u);
  if (!t || trace.tableId != t->id()) return false;
  TableGame& g = t->game;
  switch (trace.traceType) {
    case kTraceBoardReady:
      return g.boardReady(u.seat, u.id);
    case kTraceMove: {
      if (trace.data.size() < 2) return false;
      const uint64_t before = g.movesPlayed();
      const bool ok = g.move(u.seat, u.id, trace.data[0], trace.data[1], now);
      movesRelayed_.fetch_add(g.movesPlayed() - before, std::memory_order_relaxed);
      metrics_->movesRelayed.add(g.movesPlayed() - before);
      return ok;
    }
    case kTraceTrustOn:
    case kTraceTrustOff:
      return g.trust(u.seat, u.id, trace.traceType == kTraceTrustOn, now);
    default:
      return false;
  }
}

// ---- chat ----

void Lobby::handleChat(Session& s, User& u, const proto::ChatContent& chat, double now) {
  u.chatTokens = std::min(config_.chatBurst, u.chatTokens + (now - u.chatAt) * config_.chatPerSecond);
  u.chatAt = now;
  if (u.chatTokens < 1) {
    reply(s, kResultFailure);
    return;
  }
  Room* room = roomOf(u);
  uint32_t group = chat.group;
  bool sameGame = chatGroupGame(group) == kGameId && chatGroupRoom(group) == u.room;
  std::vector<User*> to;
  if (room && sameGame && GroupIsRoom(group)) {
    for (uint32_t id : room->users)
      if (User* m = userById(id)) to.push_back(m);
  } else if (room && sameGame && GroupIsTable(group)) {
    uint8_t table = chatGroupTable(group);
    Table* t = u.table == table ? tableOf(u) : nullptr;
    if (!t && u.lookTable == table) t = room->tables[table - 1].get();
    if (!t) {
      reply(s, kResultFailure);
      return;
    }
    to = tableMembers(*t);
  } else {
    reply(s, kResultFailure);
    return;
  }
  u.chatTokens -= 1;
  // Its size only: what people say is not the log's business.
  logDebug("user " + str(u.id) + " chat to group " + str(group) + ", " + str(chat.text.size()) + " bytes");
  proto::ChatContent out;
  out.sender = u.id;  // whatever the record said
  out.group = group;
  out.game = kChatGroupGame;
  out.text = chatPlainText(chat.text);
  Bytes frame = out.frame(0);
  reply(s, kResultOk);
  if (!u.describedToRoom) {
    u.describedToRoom = true;
    for (uint32_t id : room->users)
      if (User* m = userById(id); m && m != &u) sendUserInfo(u, *m);
  }
  for (User* m : to) sendTo(*m, frame);
}

// ---- model ----

void Lobby::joinRoom(User& u, Room& r) {
  // The place in the room's count is reserved already (logins and changes), or taken here
  // (computer players, who go only where a person waits).
  u.room = r.id;
  u.describedToRoom = false;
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
}

void Lobby::roomCountsChanged() {
  markCountsDue();
  if (place_.links) place_.links->countsChanged();
}

void Lobby::countsChangedElsewhere() {
  // An event like any other: a connection lost inside the broadcast's sends goes after it.
  Event event(*this);
  markCountsDue();
}

void Lobby::markCountsDue() {
  for (auto& q : rooms_) {
    if (!q || q->users.empty()) continue;
    q->countsDue = true;
    if (config_.broadcastDelay <= 0) {
      flushBroadcasts(*q);
    } else if (unsent_.insert(q.get()).second && q->unsent.empty()) {
      q->sendAt = now_ + config_.broadcastDelay;
      noteDeadline(q->sendAt);
    }
  }
}

void Lobby::leaveRoom(User& u) {
  Room* r = roomOf(u);
  if (!r) return;
  r->users.erase(std::remove(r->users.begin(), r->users.end(), u.id), r->users.end());
  counts_->release(r->id);
  u.room = 0;
  broadcast(*r, {proto::BroadcastEntry::withValue(u.id, kBroadcastUser, kUserLeft, 0)});
  roomCountsChanged();
}

void Lobby::leaveTable(User& u, double now, bool dropped) {
  Table* t = tableOf(u);
  if (!t) return;
  if (t->game.plays(u.seat, u.id))
    logDebug("user " + str(u.id) + " left table " + str(t->id()) + " mid-game" + (dropped ? ", may come back" : ""));
  t->game.leave(u.seat, now, dropped);
  if (!dropped) playing_->notPlaying(u.id, t->room->id);
  u.table = 0;
  u.seat = 0;
  if (u.session) {
    sendTo(u, proto::gameMessage(kGameId, 0, kSubStandUp, proto::tablePayload(t->id())));
    sendUserInfo(u, u);
    // He was shown this table as playing while ready at it; now he sees what the room sees.
    sendTableMap(u, *t->room, t->id(), t->id());
  }
  broadcast(*t->room, {proto::BroadcastEntry::withValue(u.id, kBroadcastUser, kUserStoodUp, 0)});
  if (!t->game.settle(now)) removeBots(*t);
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
  for (User* m : tableMembers(t))
    sendTo(*m, proto::gameMessage(kGameId, t.id(), kSubLookerOut, proto::userIdPayload(u.id)));
}

void Lobby::logout(User& u, double now, bool dropped) {
  uint32_t id = u.id;
  leaveTable(u, now, dropped);
  stopLooking(u);
  leaveRoom(u);
  if (!u.bot) {
    if (place_.tickets) place_.tickets->end(id, u.ticket);
    store_.releaseLogin(id);
    users_.erase(id);
    ++usersChanged_;
    people_.fetch_sub(1, std::memory_order_relaxed);
  }
}

void Lobby::rejoinGame(User& u) {
  Room* r = roomOf(u);
  if (!r || u.bot || playing_->roomOf(u.id) != r->id) return;
  for (auto& table : r->tables) {
    Table& t = *table;
    const int seat = t.game.awaySeat(u.id);
    if (seat == 0 || !t.game.rejoin(seat, u.id)) continue;
    u.table = t.id();
    u.seat = static_cast<uint8_t>(seat);
    logInfo("user back at his game", {{"user", str(u.id)}, {"room", str(r->id)}, {"table", str(t.id())}});
    // His own view opens the table, the others at it see him in his seat again, and he gets
    // the board as it stands.
    sendUserInfo(u, u);
    for (User* m : tableMembers(t))
      if (m != &u && !m->bot) sendUserInfo(u, *m);
    sendTableMap(u, *r, t.id(), t.id());
    for (const Bytes& f : t.game.replay()) sendTo(u, f);
    // Under someone the room knows already: he himself may be news to some of it still.
    uint32_t known = u.id;
    for (int s = 1; s <= config_.seats; ++s)
      if (const uint32_t other = t.game.seat(s).user; other != 0 && other != u.id) {
        known = other;
        break;
      }
    broadcast(*r, {proto::BroadcastEntry::withSeat(known, kUserTableChanged, t.id(), 0)});
    return;
  }
}

void Lobby::addBots(Table& t) {
  // Room ids past the mask's width have the five seed players.
  const bool expertRoom = t.room->id <= 32 && ((config_.expertRooms >> (t.room->id - 1)) & 1);
  int kind = expertRoom ? kKindExpert : 1;
  bool joined = false;
  for (int s = 1; s <= config_.seats; ++s) {
    if (t.game.seat(s).user != 0) continue;
    // A computer player of this kind that sits nowhere (the longest known), or a new one.
    User* bot = nullptr;
    int serial = 0;
    for (auto& [id, u] : users_) {
      if (!u->bot || u->botKind != kind) continue;
      ++serial;
      if (u->room == 0 && (!bot || u->id < bot->id)) bot = u.get();
    }
    if (!bot) {
      loadplayers();
      std::string name = players[kind].name;
      // Each game server, and each of its loops, has its own: they seat theirs at the same time.
      std::string key = name + ":" + (place_.loop ? std::to_string(place_.loop) + ":" : "") +
                        std::to_string(serial + 1);
      if (config_.serverId != 1) key.append("@").append(std::to_string(config_.serverId));
      Account account;
      if (!store_.botAccount(key, name, account)) {
        logError("no account for a computer player", {{"error", store_.lastError()}});
        break;
      }
      auto u = std::make_unique<User>();
      u->id = account.userId;
      u->account = account;
      u->nick = name;
      u->bot = true;
      u->botKind = kind;
      bot = u.get();
      users_[u->id] = std::move(u);
      ++usersChanged_;
    }
    counts_->claimPlace(t.room->id, 1 << 30);  // a computer player is always let in
    joinRoom(*bot, *t.room);
    botsIn_.fetch_add(1, std::memory_order_relaxed);
    t.game.seatBot(s, bot->id, kind);
    bot->table = t.id();
    bot->seat = static_cast<uint8_t>(s);
    broadcast(*t.room, {proto::BroadcastEntry::withSeat(bot->id, kUserSat, t.id(), bot->seat),
                        proto::BroadcastEntry::withSeat(bot->id, kUserReady, t.id(), bot->seat)});
    for (User* m : tableMembers(t))
      if (!m->bot) sendUserInfo(*bot, *m);
    kind = expertRoom ? kKindExpert : kind % 5 + 1;
    joined = true;
  }
  if (joined) logInfo("computer players join", {{"room", str(t.room->id)}, {"table", str(t.id())}});
}

void Lobby::removeBots(Table& t) {
  for (int s = 1; s <= config_.seats; ++s) {
    User* m = userById(t.game.seat(s).user);
    if (!m || !m->bot) continue;
    t.game.vacate(s);
    m->table = 0;
    m->seat = 0;
    broadcast(*t.room, {proto::BroadcastEntry::withValue(m->id, kBroadcastUser, kUserStoodUp, 0)});
    leaveRoom(*m);
    botsIn_.fetch_sub(1, std::memory_order_relaxed);
  }
  t.game.abort();
}

// ---- what the tables say ----

Lobby::Table& Lobby::tableOf(const TableGame& g) {
  return *rooms_[g.room() - 1]->tables[g.id() - 1];
}

void Lobby::toTable(const TableGame& g, ByteSpan frame) {
  // On the relay path: no list of members built, and the seats' users looked up once.
  Table& t = tableOf(g);
  for (int s = 1; s <= config_.seats; ++s)
    if (User* m = seatUser(t, s)) sendTo(*m, frame);
  for (uint32_t id : t.lookers)
    if (User* m = userById(id)) sendTo(*m, frame);
}

void Lobby::toSeat(const TableGame& g, int seat, ByteSpan frame) {
  if (User* m = seatUser(tableOf(g), seat)) sendTo(*m, frame);
}

Lobby::User* Lobby::seatUser(Table& t, int seat) {
  // Valid while no user came or went since; a seat that changed hands misses and looks again.
  if (t.seatsSeen != usersChanged_) {
    t.seatIds.fill(0);
    t.seatsSeen = usersChanged_;
  }
  const auto s = static_cast<size_t>(seat);
  const uint32_t id = t.game.seat(seat).user;
  if (id != 0 && t.seatIds[s] == id) return t.seatUsers[s];
  User* u = userById(id);
  t.seatIds[s] = u ? id : 0;
  t.seatUsers[s] = u;
  return u;
}

void Lobby::gameStarted(TableGame& g) {
  Table& t = tableOf(g);
  t.startedAt = static_cast<int64_t>(std::time(nullptr));
  for (int s = 1; s <= config_.seats; ++s) {
    const User* u = userById(g.seat(s).user);
    t.players[static_cast<size_t>(s)] = u ? u->nick : std::string();
  }
  metrics_->gamesStarted.add();
  markTimed(t);
  running_.fetch_add(1, std::memory_order_relaxed);
  uint32_t first = 0;
  for (int s = 1; s <= config_.seats && !first; ++s) first = g.seat(s).user;
  for (int s = 1; s <= config_.seats; ++s)
    if (g.seat(s).user != 0 && !g.seat(s).bot) playing_->playing(g.seat(s).user, t.room->id);
  broadcast(*t.room, {proto::BroadcastEntry::withSeat(first, kUserTableChanged, t.id(), 0)});
}

void Lobby::gameOver(TableGame& g, bool counted, std::vector<GameResult> results) {
  Table& t = tableOf(g);
  timed_.erase(&t);
  t.timed = false;
  running_.fetch_sub(1, std::memory_order_relaxed);
  for (const GameResult& r : results) playing_->notPlaying(r.userId, t.room->id);
  const uint32_t serial = g.serial();
  if (!counted) {
    gameRecorded(t, serial, false, results, {});
    return;
  }
  GameRecord record = g.record();
  record.date = recordDate(t.startedAt);
  for (GameRecord::Seat& s : record.seats) s.player = t.players[static_cast<size_t>(s.seat)];
  if (!place_.results) {
    const std::optional<KeptGame> kept = keptGame(record);
    const bool ok = store_.recordGame(results, kept ? &*kept : nullptr);
    std::vector<Account> fresh(results.size());
    for (size_t i = 0; i < results.size(); ++i)
      if (!ok || !store_.load(results[i].userId, fresh[i])) fresh[i] = Account{};
    gameRecorded(t, serial, ok, results, fresh);
    return;
  }
  // Stored off this loop; the table stays over until the answer comes back.
  Table* table = &t;
  std::vector<GameResult> kept = results;
  place_.results->record(std::move(results), std::move(record), [this, table, serial, kept](bool ok, std::vector<Account> fresh) {
    gameRecorded(*table, serial, ok, kept, fresh);
  });
}

void Lobby::gameRecorded(Table& t, uint32_t serial, bool counted, const std::vector<GameResult>& results,
                         const std::vector<Account>& fresh) {
  if (t.game.state() != TableGame::State::kOver || t.game.serial() != serial) return;
  gamesFinished_.fetch_add(1, std::memory_order_relaxed);
  metrics_->gamesFinished.add();
  // Nothing stored: nothing is shown as changed.
  t.game.recorded(serial, counted);
  std::vector<proto::BroadcastEntry> news;  // for the room, in one broadcast
  for (size_t i = 0; counted && i < results.size(); ++i) {
    const GameResult& r = results[i];
    // One login per account across the servers: the account held here is the stored one, so
    // it shows the change; the store's copy only for one gone meanwhile.
    Account a;
    if (User* m = userById(r.userId)) {
      applyResult(m->account, r);
      a = m->account;
    } else if (i < fresh.size() && fresh[i].userId != 0) {
      a = fresh[i];
    } else {
      continue;
    }
    news.push_back(proto::BroadcastEntry::withValue(r.userId, kBroadcastUser, kUserScore,
                                                    static_cast<uint32_t>(a.score)));
  }
  uint32_t someone = 0;
  for (int s = 1; s <= config_.seats && !someone; ++s) someone = t.game.seat(s).user;
  if (someone) news.push_back(proto::BroadcastEntry::withSeat(someone, kUserTableChanged, t.id(), 0));
  broadcast(*t.room, news);
  t.game.askForStart();
  // Played to its end for players who never came back: the computer players go too.
  if (t.game.peopleSeated() == 0) removeBots(t);
}

void Lobby::wantsBots(TableGame& g, double) { addBots(tableOf(g)); }

void Lobby::markTimed(Table& t) {
  if (t.timed) return;
  t.timed = true;
  timed_.insert(&t);
}

void Lobby::deadlineSet(TableGame& g, double at) {
  markTimed(tableOf(g));
  noteDeadline(at);
}

// ---- time ----

void Lobby::tick(double now) {
  Event event(*this);
  now_ = now;
  // The lists keep their room from tick to tick.
  std::vector<Room*>& rooms = dueRooms_;
  rooms.clear();
  for (Room* r : unsent_)
    if (now >= r->sendAt) rooms.push_back(r);
  for (Room* r : rooms) flushBroadcasts(*r);
  std::vector<Table*>& due = dueTables_;
  due.clear();
  for (auto it = timed_.begin(); it != timed_.end();) {
    const double at = (*it)->game.deadline();
    if (at == kNoDeadline) {
      (*it)->timed = false;
      it = timed_.erase(it);
      continue;
    }
    if (now >= at) due.push_back(*it);
    ++it;
  }
  for (Table* t : due) {
    if (now < t->game.deadline()) continue;
    const uint64_t before = t->game.movesPlayed();
    t->game.tick(now);
    movesRelayed_.fetch_add(t->game.movesPlayed() - before, std::memory_order_relaxed);
    metrics_->movesRelayed.add(t->game.movesPlayed() - before);
  }
}

double Lobby::takeNewDeadline() {
  double at = newDeadline_;
  newDeadline_ = kNoDeadline;
  return at;
}

double Lobby::nextDeadline() const {
  double next = kNoDeadline;
  for (Table* t : timed_) next = std::min(next, t->game.deadline());
  for (Room* r : unsent_) next = std::min(next, r->sendAt);
  return next;
}

void Lobby::shutdown() {
  Event event(*this);
  // First, so that a client that knows the notice says so once instead of showing the games'
  // ends and the lost connection; the rest is what older clients understand.
  const Bytes stop = proto::gameMessage(kGameId, 0, kSubServerStop, Bytes{kStopShutdown});
  for (auto& [id, u] : users_)
    if (!u->bot) sendTo(*u, stop);
  for (auto& r : rooms_) {
    if (!r) continue;
    for (auto& t : r->tables) t->game.abort();
  }
  for (auto& r : rooms_)
    if (r) flushBroadcasts(*r);
}

LobbyStats Lobby::stats() const {
  LobbyStats st;
  st.users = people_.load(std::memory_order_relaxed);
  st.bots = botsIn_.load(std::memory_order_relaxed);
  st.runningGames = running_.load(std::memory_order_relaxed);
  st.movesRelayed = movesRelayed_.load(std::memory_order_relaxed);
  st.gamesFinished = gamesFinished_.load(std::memory_order_relaxed);
  return st;
}

// ---- output ----

void Lobby::reply(Session& s, uint8_t code) {
  if (s.peer) s.peer->send(proto::Reply{code}.frame());
}

void Lobby::sendTo(const User& u, ByteSpan frame) {
  if (u.session && u.session->peer && !u.session->closing) {
    u.session->peer->send(frame);
    u.bytesSent += frame.size();
  }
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
    for (int q = 1; q <= config_.rooms; ++q)
      r.unsent.push_back(proto::BroadcastEntry::withValue(r.users.front(), kBroadcastRoomUsers, static_cast<uint8_t>(q),
                                                          static_cast<uint32_t>(counts_->users(q))));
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
  return t.game.hasGame() || (to.table == t.id() && to.room == t.room->id && to.seat &&
                              t.game.seat(to.seat).user == to.id && t.game.seat(to.seat).inSession);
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
  const Room* room = about.room && about.room <= rooms_.size() ? rooms_[about.room - 1].get() : nullptr;
  const Table* t = room && about.table ? room->tables[about.table - 1].get() : nullptr;
  if (t && about.seat && t->game.seat(about.seat).user == about.id) {
    // At its own table a session is already play; the rest of the room sees a ready player.
    if (!t->game.seat(about.seat).inSession) {
      code = proto::NormalUserDes::kStatusSeated;
    } else {
      code = tableSeen(*t, to) ? proto::NormalUserDes::kStatusPlaying : proto::NormalUserDes::kStatusReady;
    }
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
    rec.tableId = t.id();
    rec.playing = tableSeen(t, to);
    for (int s = 1; s <= config_.seats; ++s) rec.userIds.push_back(t.game.seat(s).user);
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
  if (!r || u.table < 1 || u.table > r->tables.size() || u.seat < 1) return nullptr;
  Table* t = r->tables[u.table - 1].get();
  return t->game.seat(u.seat).user == u.id ? t : nullptr;
}

std::vector<Lobby::User*> Lobby::tableMembers(const Table& t) {
  std::vector<User*> out;
  for (int s = 1; s <= config_.seats; ++s)
    if (User* m = userById(t.game.seat(s).user)) out.push_back(m);
  for (uint32_t id : t.lookers)
    if (User* m = userById(id)) out.push_back(m);
  return out;
}

}  // namespace srv
