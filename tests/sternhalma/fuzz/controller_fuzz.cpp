// Arbitrary frames from a server to a logged-in game session: rooms, users and an open game
// present. The input is cut into frames by their length bytes; each frame goes in a buffer of
// exactly its length, so that any read past it is seen. An observer reads what every event
// hands over.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "online/game_session.h"
#include "protocol/descriptions.h"
#include "protocol/game_records.h"

namespace {

constexpr uint32_t kSelf = 10000001;

void feed(online::GameSession& s, const Bytes& frame) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[frame.size()]);
  std::copy(frame.begin(), frame.end(), exact.get());
  s.receive(ByteSpan(exact.get(), frame.size()));
}

Bytes userMessage(uint32_t id, uint8_t room, uint8_t table, uint8_t seat, uint8_t status) {
  proto::NormalUserDes d;
  d.userId = id;
  d.nickName = "n";
  d.roomId = room;
  d.tableId = table;
  d.seatId = seat;
  d.serverStatus = status;
  return proto::gameMessage(kGameId, 0, kSubUserInfo, d.encode());
}

// Touches what each event gives, so that a bad reference shows.
struct Reader : online::SessionObserver {
  size_t sum = 0;
  void roomChanged(const online::Room& r) override { sum += r.privateData.size() + r.tableCount; }
  void userChanged(const online::User& u) override { sum += u.nickName.size() + u.tableId; }
  void gameOpened(const online::Game& g) override { sum += g.seatUsers.size(); }
  void gameStarted(const online::Game& g) override {
    for (int seat : g.seats) sum += g.board[seat];
  }
  void waitFor(const online::Game& g) override { sum += g.waitMask + g.waitsForMe(); }
  void moved(const online::Game&, int seat, int from, int to) override { sum += size_t(seat + from + to); }
  void gameOver(const online::Game&, const proto::GameOver& r) override { sum += r.entries.size(); }
  void chatReceived(const proto::ChatContent& c, uint8_t code) override { sum += c.text.size() + code; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader;
  online::GameSession s(&reader);
  s.setAutoReady(1);
  {
    proto::NormalRoomDes room;
    room.roomId = 1;
    room.tableCount = 12;
    room.seatCount = 6;
    room.privateData = {1};
    feed(s, proto::gameMessage(kGameId, 0, kSubRoom, room.encode()));
    room.roomId = 2;
    room.roomFlags = 0x84;
    feed(s, proto::gameMessage(kGameId, 0, kSubRoom, room.encode()));
    feed(s, userMessage(kSelf, 1, 0, 0, 3));
    feed(s, userMessage(kSelf + 1, 1, 2, 1, 1));
    proto::TableMap map;
    map.roomId = 1;
    map.seats = 6;
    map.tables = {{3, true, {kSelf, kSelf + 2, 0, 0, 0, 0}}, {2, false, {kSelf + 1, 0, 0, 0, 0, 0}}};
    feed(s, proto::gameMessage(kGameId, 0, kSubTableMap, map.encode()));
  }
  size_t at = 0;
  double now = 0;
  while (at < size) {
    size_t n = data[at];
    if (n == 0) n = 1;
    n = std::min(n, size - at);
    feed(s, Bytes(data + at, data + at + n));
    at += n;
    // The requests a user makes in between, on whatever the frames left.
    if (const online::Game* g = s.ownGame()) {
      if (g->canMove) s.move(data[at - 1] % kHoleCount, data[at - n] % kHoleCount);
      if (g->startOffered) s.start();
    }
    s.poll(now += 0.5);
  }
  return 0;
}
