// Arbitrary frames from a server to a logged-in game controller: rooms, users and an open
// game panel present. The input is cut into frames by their length bytes; each frame goes in
// a buffer of exactly its length, so that any read past it is seen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "chat/chat_box.h"
#include "engine/containers.h"
#include "engine/message_box.h"
#include "engine/testing/harness.h"
#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "lobby/room_scene.h"
#include "protocol/descriptions.h"
#include "protocol/game_records.h"
#include "sternhalma/checkers_controller.h"

namespace {

constexpr uint16_t kGame = kGameId;
constexpr uint32_t kSelf = 10000001;

// Stands in for the hall: every request is taken, nothing goes anywhere.
eng::Ref* hallCommand(int command, const std::vector<void*>&) {
  return command == TQHallCommandSendRequest ? eng::Integer::create(1) : nullptr;
}

void feed(TQGameController* c, const Bytes& frame) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[frame.size()]);
  std::copy(frame.begin(), frame.end(), exact.get());
  c->handleFrame(ByteSpan(exact.get(), frame.size()));
}

Bytes userMessage(uint32_t id, uint8_t room, uint8_t table, uint8_t seat, uint8_t status) {
  proto::NormalUserDes d;
  d.userId = id;
  d.nickName = "n";
  d.roomId = room;
  d.tableId = table;
  d.seatId = seat;
  d.serverStatus = status;
  return proto::gameMessage(kGame, 0, kSubUserInfo, d.encode());
}

struct World {
  World() {
    eng::setMessageBoxSink([](const std::string&, const std::string&) {});
    RoomScene::install();
    ChatBox::install();
  }
  eng::testing::Harness harness;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  world->harness.runScene(eng::Scene::create());
  TQGameGameItem* game = TQGameGameItem::create();
  game->setItemId(kGame);
  eng::RefPtr<TQHallInterface> hi(TQHallInterface::create(&hallCommand, {game, nullptr, nullptr}));
  auto* c = new CNCheckersController(hi.get());
  {
    proto::NormalRoomDes room;
    room.roomId = 1;
    room.tableCount = 12;
    room.seatCount = 6;
    room.privateData = {1};
    feed(c, proto::gameMessage(kGame, 0, kSubRoom, room.encode()));
    room.roomId = 2;
    room.roomFlags = 0x84;
    feed(c, proto::gameMessage(kGame, 0, kSubRoom, room.encode()));
    feed(c, userMessage(kSelf, 1, 0, 0, 3));
    feed(c, userMessage(kSelf + 1, 1, 2, 1, 1));
    proto::TableMap map;
    map.roomId = 1;
    map.seats = 6;
    map.tables = {{3, true, {kSelf, kSelf + 2, 0, 0, 0, 0}}, {2, false, {kSelf + 1, 0, 0, 0, 0, 0}}};
    feed(c, proto::gameMessage(kGame, 0, kSubTableMap, map.encode()));
  }
  size_t at = 0;
  while (at < size) {
    size_t n = data[at];
    if (n == 0) n = 1;
    n = std::min(n, size - at);
    feed(c, Bytes(data + at, data + at + n));
    at += n;
    // Let the actions and timers the frames started run a little.
    world->harness.stepFrames(1);
  }
  c->release();
  // Panels the frames opened are scenes on the stack: let them all go before the next input.
  eng::Director* director = world->harness.director();
  director->popToRootScene();
  director->flushSceneChange();
  world->harness.runScene(eng::Scene::create());
  world->harness.stepFrames(1);
  world->harness.audio().clear();
  world->harness.clearMessages();
  return 0;
}
