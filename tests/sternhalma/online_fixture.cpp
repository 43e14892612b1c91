/*
 * Runs the real client against a scripted server on a loopback connection. The builders make the
 * server's frames and serve sends them; answer cuts what the client sends into frames, keeps them
 * for takeSent and replies to each. The server answers only while a test pumps, so waiting is done
 * with pump or pumpFrames and not by stepping the harness alone.
 */
#include "online_fixture.h"

#include <cstdio>

#include "chat/chat_box.h"
#include "engine/file_utils.h"
#include "engine/preferences.h"
#include "engine/sprite_frame_cache.h"
#include "hall/hall_controller.h"
#include "lobby/login_scene.h"
#include "shell/layout.h"
#include "shell/settings.h"

namespace onlinetest {

// Frames joined here reach the client in a single send, so it has to find their borders itself.
Bytes join(std::span<const Bytes> frames) {
  Bytes out;
  for (const Bytes& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

Bytes join(std::initializer_list<Bytes> frames) { return join(std::span<const Bytes>(frames.begin(), frames.size())); }

Bytes reply(uint8_t code) { return proto::Reply{code}.encode(); }

Bytes gameData(uint8_t subtype, const Bytes& payload, uint8_t b3) {
  return proto::gameMessage(kGame, b3, subtype, payload);
}

Bytes roomMessage(uint8_t room, uint8_t tables, uint8_t seats, uint8_t flags, uint8_t fast) {
  proto::NormalRoomDes d;
  d.roomId = room;
  d.tableCount = tables;
  d.seatCount = seats;
  d.roomFlags = flags;
  d.userLimit = 60;
  d.privateOffset = 20;
  d.privateData = {fast};
  return gameData(kSubRoom, d.encode());
}

Bytes userMessage(uint32_t id, const std::string& nick, uint8_t room, uint8_t table, uint8_t seat,
                  uint8_t serverStatus) {
  proto::NormalUserDes d;
  d.userId = id;
  char name[16];  // printed, not summed: GCC 12 warns falsely on "u" + std::to_string(id)
  std::snprintf(name, sizeof name, "u%u", unsigned(id));
  d.userName = name;
  d.nickName = nick;
  d.roomId = room;
  d.tableId = table;
  d.seatId = seat;
  d.serverStatus = serverStatus;
  // Everyone starts from the same score, so tests compare against it and not against zero.
  d.score = 100;
  return gameData(kSubUserInfo, d.encode());
}

Bytes tableMap(uint8_t room, uint8_t seats, const std::vector<proto::TableMap::Table>& tables) {
  proto::TableMap m;
  m.roomId = room;
  m.seats = seats;
  m.tables = tables;
  return gameData(kSubTableMap, m.encode());
}

Bytes broadcast(uint8_t room, const std::vector<proto::BroadcastEntry>& entries) {
  proto::Broadcast b;
  b.gameId = kGame;
  b.roomId = room;
  b.entries = entries;
  return b.frame();
}

void OnlineTest::SetUp() {
  start(device());
  CNCheckersMain::install();
  addHallRoutes(routes);
  routes.chatBox = &ChatBox::createNode;
  h().runScene(eng::Scene::create());
}

void OnlineTest::TearDown() {
  // The game's controller is taken out before the hall that holds it is purged, and two frames run
  // before the base class ends the screen.
  if (TQHallController* hall = TQHallController::existingHallController()) hall->removeGameController(kGame);
  TQHallController::purgeHallController();
  h().stepFrames(2);
  ScreenTest::TearDown();
}

void OnlineTest::login(uint8_t loginCode) {
  TQHallController* hall = TQHallController::sharedHallController();
  hall->setTitleRoutes(routes);
  TQGameGameItem* game = TQGameGameItem::create();
  game->setItemId(kGame);
  game->setModule(&CNCheckersMain::shared());
  hall->getGameItems().set(kGame, game);
  TQGameServerItem* server = hall->addServerItem(kGame, 1, "127.0.0.1", peer.port(), "Test", 0);
  hall->requestLogin(game, server);
  ASSERT_TRUE(peer.accept(30000));
  // Answers the greeting by hand, without answer, so that loginCode is still queued for the login
  // frame that follows.
  peer.send(reply(0));
  nextReplies.push_back(loginCode);
  ASSERT_TRUE(pump([&] { return TQHallController::lastLoginCode() >= 0 && !sent_.empty(); }));
}

void OnlineTest::enterRoom() {
  login();
  serve(join({roomMessage(1, 20, 6), roomMessage(2, 20, 6, 0, 0)}));
  serve(userMessage(kSelf, "Me", 1));
  ASSERT_NE(controller()->getSelfUser(), nullptr);
  serve(tableMap(1, 6, {{1, false, {0, 0, 0, 0, 0, 0}}}));
  // Forgets the frames of the login, so a test starts with an empty list.
  takeSent();
}

void OnlineTest::answer() {
  Bytes got = peer.drain();
  pending_.insert(pending_.end(), got.begin(), got.end());
  // The first byte is the frame's length, itself included: with 9 bytes waiting and a first byte
  // of 4, one frame of 4 is taken and the next starts at the fifth byte. An incomplete frame waits
  // for more, and a length of 0 ends the loop, which would otherwise take empty frames for ever.
  while (!pending_.empty() && pending_[0] > 0 && pending_.size() >= pending_[0]) {
    Bytes frame(pending_.begin(), pending_.begin() + pending_[0]);
    pending_.erase(pending_.begin(), pending_.begin() + pending_[0]);
    sent_.push_back(frame);
    if (!autoReply) continue;
    uint8_t code = 0;
    // One queued code is used up per frame, in order; after that each frame gets 0.
    if (!nextReplies.empty()) {
      code = nextReplies.front();
      nextReplies.pop_front();
    }
    peer.send(reply(code));
  }
}

// The seconds are game time, counted in frames, and not time on the wall.
bool OnlineTest::pump(const std::function<bool()>& cond, double seconds) {
  for (double t = 0; t < seconds; t += eng::testing::Harness::kFrame) {
    answer();
    if (cond()) return true;
    h().stepFrames(1);
  }
  // The last step may have brought the answer, so the condition gets one more look.
  answer();
  return cond();
}

void OnlineTest::pumpFrames(int frames) {
  for (int i = 0; i < frames; ++i) {
    answer();
    h().stepFrames(1);
  }
  answer();
}

void OnlineTest::serve(const Bytes& frames) {
  peer.send(frames);
  // Loopback delivers at once; a few polls make sure the client has read it all.
  pumpFrames(3);
}

std::vector<Bytes> OnlineTest::takeSent() {
  // Collects what has arrived since the last frame; the swap then empties the list, so each frame
  // is handed out once.
  answer();
  std::vector<Bytes> out;
  out.swap(sent_);
  return out;
}

}  // namespace onlinetest
