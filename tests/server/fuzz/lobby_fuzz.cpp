// Arbitrary client frames against the game server's rooms on two loops (room 1 on one, room 2
// on the other, as the server deals them): two players at a running game and one newcomer,
// each frame sent by the connection a byte picks, with time going by and the loops' messages
// to each other carried between the steps. Everything the server sends must stay a
// well-formed frame. Connections go away inside a send, as one that stops reading does: at a
// send the input picks, or when what waits unread passes a cap; they also log in again,
// change rooms (a hand-over to the other loop), and play legal moves on the board they were
// sent. Nothing may be sent to a connection after it went away, and every room's count of
// users stays the users in it.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "board/byte_rules.h"
#include "board/rand48.h"
#include "protocol/frame.h"
#include "protocol/frame_cut.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"
#include "server/account_store.h"
#include "server/bot_moves.h"
#include "server/lobby.h"
#include "server/log.h"

namespace {

// Small, so that a few requests that produce much reach it.
constexpr size_t kUnreadCap = 2048;
constexpr int kLoops = 2;
constexpr int kRooms = 2;
constexpr int kSlots = 3;
// Steps whose frame's length byte is below the shortest frame are the harness's own.
enum Op : uint8_t { kOpLogin, kOpMove, kOpReconnect, kOpHoldMessages, kOpWait };

struct World;

struct CheckedPeer : srv::Peer {
  World* world = nullptr;
  int loop = 0;
  int session = 0;  // 0 until connect or arrive has returned it
  bool open = true;
  bool dropLater = false;  // went away inside connect or arrive: the lobby hears once it returns
  bool arriving = false;  // on the way to the other loop
  bool reads = true;   // a reader empties what waits after each step
  size_t unread = 0;
  int dropAtSend = 0;  // goes away at this send from now (0: not)
  std::unique_ptr<srv::Arrival> moving;  // handed to the other loop after this step
  // The board of the game it was last sent, and the seat whose turn it is.
  proto::CheckersBoard board{};
  uint8_t boardTable = 0;
  uint8_t turn = 0;

  void send(ByteSpan f) override;
  // As a connection with nothing left to write: it ends at once, but a hand-over already
  // under way goes on, as the server's connection does.
  void close() override;
  void moveTo(srv::Arrival a) override {
    if (!open || moving) std::abort();  // asked twice, or of a connection gone
    moving = std::make_unique<srv::Arrival>(std::move(a));
  }
  void drop();
  void joined(int session);
  void watch(ByteSpan f);
};

struct Links : srv::LobbyLinks {
  World* world = nullptr;
  int self = 0;
  int loopOfRoom(int room) const override { return (room - 1) % kLoops; }
  void countsChanged() override;
  void takeOver(uint32_t user, uint64_t ticket) override;
};

struct World {
  srv::RoomCounts counts{kRooms};
  srv::LoginTickets tickets;
  srv::PlayingRooms playing;
  Links links[kLoops];
  std::vector<std::unique_ptr<srv::Lobby>> lobbies;
  std::deque<std::function<void()>> posted;  // messages between the loops, in order
  std::vector<std::unique_ptr<CheckedPeer>> peers;  // every connection made, kept to the end
  CheckedPeer* slots[kSlots] = {};
  int nextLoop = 0;
  double now = 0;

  srv::Lobby& lobby(int loop) { return *lobbies[static_cast<size_t>(loop)]; }

  // New connections are dealt to the loops in turn, as the server deals them.
  CheckedPeer& connect(int slot, int loop) {
    peers.push_back(std::make_unique<CheckedPeer>());
    CheckedPeer& p = *peers.back();
    p.world = this;
    p.loop = loop;
    slots[slot] = &p;
    p.joined(lobby(loop).connect(&p, now));
    return p;
  }

  void frame(CheckedPeer& p, ByteSpan f) {
    if (!p.open || p.moving) return;
    lobby(p.loop).frame(p.session, f, now);
  }

  // After an event, as the server's loop does: a connection handed over leaves its session
  // here and arrives at the other loop as a new connection, by a message.
  void settle() {
    for (int i = 0; i < kSlots; ++i) {
      CheckedPeer* p = slots[i];
      if (!p || !p->moving) continue;
      std::shared_ptr<srv::Arrival> a = std::move(p->moving);
      const int from = p->loop;
      const int session = p->session;
      p->open = false;
      lobby(from).disconnect(session, now);
      peers.push_back(std::make_unique<CheckedPeer>());
      CheckedPeer& next = *peers.back();
      next.world = this;
      next.loop = links[from].loopOfRoom(a->room);
      next.reads = p->reads;
      next.open = false;  // until it has arrived
      next.arriving = true;
      slots[i] = &next;
      posted.push_back([this, &next, a] {
        next.open = true;
        next.arriving = false;
        next.joined(lobby(next.loop).arrive(&next, std::move(*a), now));
      });
    }
  }

  void deliver() {
    // A message may post others; a loop of them would be a server that never rests.
    for (int n = 0; !posted.empty(); ++n) {
      if (n > 10000) std::abort();
      auto m = std::move(posted.front());
      posted.pop_front();
      m();
      settle();
    }
  }

  // Every place taken in a room is a user in it, or one on the way there.
  void checkCounts() {
    if (!posted.empty()) return;
    size_t placed = 0, in = 0;
    for (int r = 1; r <= kRooms; ++r) placed += static_cast<size_t>(counts.users(r));
    for (auto& l : lobbies) in += l->stats().users + l->stats().bots;
    if (placed != in) std::abort();
  }
};

void CheckedPeer::send(ByteSpan f) {
  if (!open && dropLater) return;  // as the server's closing connection, it sends no more
  if (!open) std::abort();  // the lobby was told the connection is gone
  if (f.size() < kMinFrame || f.size() > kMaxFrame || f[0] != f.size()) std::abort();
  watch(f);
  unread += f.size();
  if (unread > kUnreadCap || (dropAtSend > 0 && --dropAtSend == 0)) drop();
}

void CheckedPeer::close() {
  if (open && !moving) drop();
}

void CheckedPeer::drop() {
  // A connection that fails in the middle of its hand-over hands the place back.
  open = false;
  if (moving) {
    world->lobby(loop).arrivalLost(*moving);
    moving.reset();
  }
  if (session == 0) {
    dropLater = true;
    return;
  }
  world->lobby(loop).disconnect(session, world->now);
}

void CheckedPeer::joined(int id) {
  session = id;
  if (dropLater) world->lobby(loop).disconnect(session, world->now);
}

void CheckedPeer::watch(ByteSpan f) {
  if (proto::frameType(f) != kFrameGameData || f.size() < kGameHeaderSize) return;
  const ByteSpan payload = proto::gamePayload(f);
  switch (proto::frameSubtype(f)) {
    case kSubGameInfo: {
      const std::vector<uint8_t> seats = proto::CheckersGameInfo::decode(payload).seats();
      std::vector<uint8_t> list(1, 0);
      list.insert(list.end(), seats.begin(), seats.end());
      board = {};
      InitCNCheckersBoard(board, list.data(), static_cast<uint8_t>(seats.size()));
      boardTable = proto::frameParam(f);
      turn = 0;
      break;
    }
    case kSubGameWait:
      if (auto w = proto::GameWait::decode(payload); w && w->status == kWaitMove && w->table == boardTable) {
        turn = 0;
        for (uint8_t s = 1; s <= 6; ++s)
          if (w->mask == (1u << (s - 1))) turn = s;
      }
      break;
    case kSubGameTrace:
      if (auto t = proto::TraceHead::decode(payload);
          t && t->tableId == boardTable && t->traceType == kTraceMove && t->data.size() >= 2 &&
          t->data[0] < kHoleCount && t->data[1] < kHoleCount) {
        board[t->data[1]] = board[t->data[0]];
        board[t->data[0]] = 0;
      }
      break;
    default:
      break;
  }
}

void Links::countsChanged() {
  for (int i = 0; i < kLoops; ++i)
    if (i != self) world->posted.push_back([w = world, i] { w->lobby(i).countsChangedElsewhere(); });
}

void Links::takeOver(uint32_t user, uint64_t ticket) {
  for (int i = 0; i < kLoops; ++i)
    if (i != self) world->posted.push_back([w = world, i, user, ticket] { w->lobby(i).takenOver(user, ticket, w->now); });
}

Bytes gameFrame(uint8_t subtype, Bytes payload) {
  return MakeGameData(kGameId, 0, subtype, payload);
}

Bytes loginFrame(int name, uint8_t nick) {
  proto::Login login;
  login.userName = "fuzz-" + std::to_string(name);
  login.nickName = "n" + std::to_string(nick);
  login.gameId = kGameId;
  return login.frame();
}

// One of the harness's own steps (`op` a byte below the shortest frame, then two arguments).
void harnessStep(World& w, int slot, uint8_t op, uint8_t a, uint8_t b, bool& hold) {
  CheckedPeer* p = w.slots[slot];
  switch (op) {
    case kOpLogin:
      // A few names, so that logins take each other over.
      w.frame(*p, loginFrame(a % 4, b));
      break;
    case kOpMove: {
      // The move the automatic trace would choose for the seat to move, from this one's board.
      if (p->turn == 0) break;
      Rand48 random(b);
      int from = -1, to = -1;
      srv::chooseAutoMove(p->board, p->turn, false, random, from, to);
      if (from < 0 || to < 0) break;
      proto::TraceHead move = proto::moveTrace(p->boardTable, p->turn, uint8_t(from), uint8_t(to));
      w.frame(*p, gameFrame(kSubGameTrace, move.encode()));
      break;
    }
    case kOpReconnect:
      if (!p->open && !p->arriving) {
        CheckedPeer& fresh = w.connect(slot, w.nextLoop++ % kLoops);
        w.frame(fresh, loginFrame(a % 4, b));
      }
      break;
    case kOpHoldMessages:
      hold = true;  // this step's messages wait for a later one
      break;
    default:
      w.now += a;
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<srv::AccountStore> store = [] {
    srv::setLogLevel(srv::LogLevel::kError);
    std::string error;
    return srv::openSqliteStore(":memory:", error);
  }();
  srv::LobbyConfig config;
  config.rooms = kRooms;
  config.tablesPerRoom = 4;
  config.botsAfter = 2;
  config.botDelay = 0.5;
  World w;
  config.newAccountsPerMinute = 30;
  config.newAccountBurst = 4;
  srv::NewAccounts newAccounts(config.newAccountsPerMinute, config.newAccountBurst);
  for (int i = 0; i < kLoops; ++i) {
    // Room 2's broadcasts wait to go out together, as the server's do; room 1's go at once.
    config.broadcastDelay = i == 0 ? 0 : 0.25;
    w.links[i].world = &w;
    w.links[i].self = i;
    srv::LobbyPlace place;
    place.loop = i;
    place.counts = &w.counts;
    place.links = &w.links[i];
    place.tickets = &w.tickets;
    place.playing = &w.playing;
    place.newAccounts = &newAccounts;
    w.lobbies.push_back(std::make_unique<srv::Lobby>(config, *store, place));
  }
  for (int i = 0; i < kSlots; ++i) w.connect(i, 0);
  for (int i = 0; i < 2; ++i) {
    CheckedPeer& p = *w.slots[i];
    proto::Login login;
    login.userName = "fuzz-" + std::to_string(i);
    login.gameId = kGameId;
    w.frame(p, login.frame());
    w.frame(p, gameFrame(kSubSitDown, {1, uint8_t(1 + 3 * i)}));
    w.frame(p, gameFrame(kSubReady, {}));
    w.frame(p, gameFrame(kSubStart, {}));
  }
  w.deliver();
  // Each step: a byte picking the connection (and how much time passes), a byte for how that
  // connection behaves (low 6 bits: goes away at that send from now, 0 not; bit 6: stops
  // reading; bit 7: reads again), then one frame, or three bytes of a harness step.
  ByteSpan in(data, size);
  while (in.size() >= 3) {
    uint8_t pick = in[0];
    uint8_t how = in[1];
    in = in.subspan(2);
    const int slot = pick % kSlots;
    CheckedPeer* p = w.slots[slot];
    if (how & 0x3F) p->dropAtSend = how & 0x3F;
    if (how & 0x40) p->reads = false;
    if (how & 0x80) p->reads = true;
    w.now += (pick >> 2) * 0.25;
    for (int i = 0; i < kLoops; ++i) w.lobby(i).tick(w.now);
    w.settle();
    bool hold = false;
    if (in[0] < kMinFrame) {
      if (in.size() < 3) break;
      harnessStep(w, slot, in[0], in[1], in[2], hold);
      in = in.subspan(3);
    } else {
      const proto::FrameCut cut = proto::cutFrame(in);
      if (cut.cut != proto::Cut::kFrame) break;
      w.frame(*p, in.first(cut.length));
      in = in.subspan(cut.length);
    }
    p = w.slots[slot];
    if ((pick & 0xC0) == 0xC0 && p->open && !p->moving) {
      p->open = false;
      w.lobby(p->loop).disconnect(p->session, w.now);
    }
    w.settle();
    if (!hold) w.deliver();
    for (auto& q : w.peers)
      if (q->reads) q->unread = 0;
    w.checkCounts();
  }
  for (int i = 0; i < kLoops; ++i) w.lobby(i).tick(w.now + 60);
  w.settle();
  w.deliver();
  for (int i = 0; i < kLoops; ++i) w.lobby(i).shutdown();
  w.settle();
  w.deliver();
  for (auto& p : w.peers)
    if (p->open) {
      p->open = false;
      w.lobby(p->loop).disconnect(p->session, w.now);
    }
  w.deliver();
  w.checkCounts();
  return 0;
}
