#pragma once
// A logged-in game controller on the headless director with the real scenes: the Sternhalma
// module, the room scene, the table view and the chat box, talking over loopback to a scripted
// game server that answers every request with a success reply unless told otherwise.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/testing/harness.h"
#include "net_fixture.h"
#include "protocol/descriptions.h"
#include "protocol/game_records.h"
#include "shell/title_routes.h"
#include "sternhalma/checkers_controller.h"
#include "table_fixture.h"

namespace onlinetest {

using nettest::Bytes;
constexpr uint16_t kGame = kGameId;
constexpr uint32_t kSelf = 10000001;

// The frames one after another.
Bytes join(std::initializer_list<Bytes> frames);
Bytes join(std::span<const Bytes> frames);

// Frames a game server sends.
Bytes reply(uint8_t code = 0);
Bytes roomMessage(uint8_t room, uint8_t tables, uint8_t seats, uint8_t flags = 0, uint8_t fast = 1);
Bytes userMessage(uint32_t id, const std::string& nick, uint8_t room, uint8_t table = 0, uint8_t seat = 0,
                  uint8_t serverStatus = 3);
Bytes tableMap(uint8_t room, uint8_t seats, const std::vector<proto::TableMap::Table>& tables);
Bytes broadcast(uint8_t room, const std::vector<proto::BroadcastEntry>& entries);
Bytes gameData(uint8_t subtype, const Bytes& payload, uint8_t b3 = 0);

class OnlineTest : public ScreenTest {
 protected:
  // The device kind SetUp lays the screens out for.
  virtual Device device() const { return Device::kPhone; }
  void SetUp() override;
  void TearDown() override;

  // Installs the game hall and starts a login to the peer; the peer takes the connection and
  // answers the greeting and the login with `loginCode`.
  void login(uint8_t loginCode = 0);
  // Login, room 1 (and room 2), the own user in room 1 and the table map of room 1.
  void enterRoom();
  // Steps frames until cond holds (at most `seconds` of engine time), answering the client.
  bool pump(const std::function<bool()>& cond, double seconds = 30);
  // Steps `frames` frames, answering the client.
  void pumpFrames(int frames);
  // Sends server frames, then steps until the client has read them.
  void serve(const Bytes& frames);
  // Request frames the client sent since the last call (replies already given).
  std::vector<Bytes> takeSent();
  CNCheckersController* controller() const { return CNCheckersMain::shared().controller(); }

  nettest::Peer peer;
  // The program's roads into the hall; the hall of login() keeps them as the login scene's does.
  TitleRoutes routes;
  // Reply codes for the next requests of these first bytes (type, subtype); default success.
  std::deque<uint8_t> nextReplies;
  bool autoReply = true;

 private:
  void answer();
  Bytes pending_;
  std::vector<Bytes> sent_;
};

}  // namespace onlinetest
