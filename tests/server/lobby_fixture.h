#pragma once
// A Lobby driven by hand: fake connections that keep every frame they are sent, a real
// SQLite store in memory, and the time handed in by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"
#include "board/byte_rules.h"
#include "server/account_store.h"
#include "server/lobby.h"
#include "server/log.h"

namespace srvtest {

struct FakePeer : srv::Peer {
  std::vector<Bytes> frames;
  bool closed = false;
  // A connection that goes away in the middle of a send, as one that stops reading does:
  // when dropWhen says so, drop runs inside the send.
  std::function<bool(ByteSpan)> dropWhen;
  std::function<void()> drop;
  bool dropped = false;
  bool sentAfterDrop = false;
  void send(ByteSpan f) override {
    if (dropped) sentAfterDrop = true;
    frames.emplace_back(f.begin(), f.end());
    if (!dropped && dropWhen && dropWhen(f)) {
      dropped = true;
      drop();
    }
  }
  void close() override { closed = true; }
};

struct Client {
  FakePeer peer;
  int session = 0;
  uint32_t userId = 0;
  size_t seen = 0;  // frames already looked at by next()

  // Frames of a game-data subtype, from all received.
  std::vector<ByteSpan> game(uint8_t subtype) const {
    std::vector<ByteSpan> out;
    for (const Bytes& f : peer.frames)
      if (proto::frameType(f) == kFrameGameData && proto::frameSubtype(f) == subtype) out.push_back(f);
    return out;
  }
  std::vector<proto::TraceHead> traces(uint8_t type) const {
    std::vector<proto::TraceHead> out;
    for (ByteSpan f : game(kSubGameTrace)) {
      auto t = proto::TraceHead::decode(proto::gamePayload(f));
      if (t && t->traceType == type) out.push_back(*t);
    }
    return out;
  }
  std::optional<proto::GameWait> lastWait() const {
    auto w = game(kSubGameWait);
    if (w.empty()) return std::nullopt;
    return proto::GameWait::decode(proto::gamePayload(w.back()));
  }
  // Reply codes in order.
  std::vector<uint8_t> replies() const {
    std::vector<uint8_t> out;
    for (const Bytes& f : peer.frames)
      if (proto::frameType(f) == kFrameReply) out.push_back(proto::replyCode(f));
    return out;
  }
  uint8_t lastReply() const {
    auto r = replies();
    return r.empty() ? 0xEE : r.back();
  }
  std::optional<proto::NormalUserDes> lastInfoAbout(uint32_t id) const {
    std::optional<proto::NormalUserDes> out;
    for (ByteSpan f : game(kSubUserInfo)) {
      auto d = proto::NormalUserDes::decode(proto::gamePayload(f));
      if (d.userId == id) out = d;
    }
    return out;
  }
  std::vector<proto::BroadcastEntry> broadcasts() const {
    std::vector<proto::BroadcastEntry> out;
    for (const Bytes& f : peer.frames) {
      if (proto::frameType(f) != kFrameBroadcast) continue;
      auto b = proto::Broadcast::decodeFrame(f);
      if (b) out.insert(out.end(), b->entries.begin(), b->entries.end());
    }
    return out;
  }
  bool received(const std::string& text) const {
    for (const Bytes& f : peer.frames)
      if (std::search(f.begin(), f.end(), text.begin(), text.end()) != f.end()) return true;
    return false;
  }
};

// The board as a client at the table sees it: the last game information and the moves since.
inline proto::CheckersBoard boardSeenBy(const Client& c) {
  proto::CheckersBoard board{};
  auto infos = c.game(kSubGameInfo);
  if (infos.empty()) return board;
  const uint8_t* lastInfo = infos.back().data();
  auto info = proto::CheckersGameInfo::decode(proto::gamePayload(infos.back()));
  InitCNCheckersBoard(board, info.seatList.data(), info.count);
  bool after = false;
  for (const Bytes& f : c.peer.frames) {
    if (f.data() == lastInfo) after = true;
    if (!after || proto::frameSubtype(f) != kSubGameTrace || proto::frameType(f) != kFrameGameData) continue;
    auto t = proto::TraceHead::decode(proto::gamePayload(f));
    if (t && t->traceType == kTraceMove && t->data.size() >= 2) {
      board[t->data[1]] = board[t->data[0]];
      board[t->data[0]] = 0;
    }
  }
  return board;
}

inline uint8_t seatOfMask(uint16_t mask) {
  for (int s = 1; s <= 6; ++s)
    if (mask & (1u << (s - 1))) return uint8_t(s);
  return 0;
}

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store = srv::openSqliteStore(":memory:", error);
    ASSERT_TRUE(store) << error;
    srv::setLogLevel(srv::LogLevel::kWarn);
    config.rooms = 2;
    config.tablesPerRoom = 12;
    config.seats = 6;
    config.botsAfter = 10;
    config.botDelay = 0.5;
    lobby = std::make_unique<srv::Lobby>(config, *store);
  }

  Client& connect() {
    clients.push_back(std::make_unique<Client>());
    Client& c = *clients.back();
    c.session = lobby->connect(&c.peer, now);
    return c;
  }

  Client& login(const std::string& name, const std::string& nick = "") {
    Client& c = connect();
    proto::Login l;
    l.userName = name;
    l.nickName = nick.empty() ? "nick-" + name : nick;
    l.gameId = kGameId;
    lobby->frame(c.session, l.frame(), now);
    auto info = c.game(kSubUserInfo);
    if (!info.empty()) c.userId = proto::NormalUserDes::decode(proto::gamePayload(info.front())).userId;
    return c;
  }

  // The client's connection is lost inside the send that `when` picks.
  void dropInsideSend(Client& c, std::function<bool(ByteSpan)> when) {
    c.peer.dropWhen = std::move(when);
    c.peer.drop = [this, &c] { lobby->disconnect(c.session, now); };
  }

  void request(Client& c, uint8_t subtype, Bytes payload = {}) {
    lobby->frame(c.session, MakeGameData(kGameId, 0, subtype, payload), now);
  }

  void sitReady(Client& c, uint8_t table, uint8_t seat) {
    request(c, kSubSitDown, {table, seat});
    ASSERT_EQ(c.lastReply(), kResultOk) << "sit " << int(table) << "/" << int(seat);
    request(c, kSubReady);
    ASSERT_EQ(c.lastReply(), kResultOk);
  }

  // Alice at seat 1 and Bob at seat 4 of table 1, both pressed start.
  std::pair<Client&, Client&> startGameOfTwo() {
    Client& a = login("alice");
    Client& b = login("bob");
    sitReady(a, 1, 1);
    sitReady(b, 1, 4);
    request(a, kSubStart);
    request(b, kSubStart);
    return {a, b};
  }

  void trace(Client& c, uint8_t table, uint8_t type, uint8_t seat, Bytes data) {
    proto::TraceHead t;
    t.tableId = table;
    t.traceType = type;
    t.seat = seat;
    t.data = std::move(data);
    request(c, kSubGameTrace, t.encode());
  }

  void advance(double seconds) {
    // Step in small slices, as the event loop ticks.
    double end = now + seconds;
    while (now < end) {
      now = std::min(end, now + 0.1);
      lobby->tick(now);
    }
  }

  srv::LobbyConfig config;
  std::unique_ptr<srv::AccountStore> store;
  std::unique_ptr<srv::Lobby> lobby;
  std::vector<std::unique_ptr<Client>> clients;
  double now = 100;
};

}  // namespace srvtest
