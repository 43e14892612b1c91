#pragma once
// Shared pieces of the transport tests: a scripted loopback peer, a recording game module and a
// fixture on the headless director, whose frames poll the sockets.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "engine/scene.h"
#include "engine/testing/harness.h"
#include "hall/game_item.h"
#include "net/game_module.h"
#include "net/socket.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// The server side of one connection, on 127.0.0.1. Every wait is bounded.
class Peer {
 public:
  Peer();
  ~Peer();
  uint16_t port() const { return port_; }
  bool accept(int timeoutMs = 2000);
  void send(const Bytes& bytes);
  // Whatever has arrived, without waiting.
  Bytes drain();
  // Exactly n bytes, or fewer when they do not come within the wait.
  Bytes read(size_t n, int timeoutMs = 2000);
  bool hasPending();
  void closeConnection();
  void closeListener();

 private:
  int listener_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

// A game module that records every command it gets.
class RecordingModule : public GameInterfaceDelegate {
 public:
  explicit RecordingModule(uint32_t gameId) : gameId_(gameId) {}
  eng::Dictionary* GetGameInfo() override;
  std::string GetTranslatedGameName() override { return "Test"; }
  void CreateGameController(TQHallInterface*) override;
  eng::Ref* GameControllerCommand(int command, eng::Ref* object) override;
  void DeleteGameController() override;

  struct Command {
    int command;
    Bytes frame;  // the frame of command 0
  };
  std::vector<Command> commands;
  int created = 0;
  int deleted = 0;
  bool hasController = false;
  int ownUserAnswer = 1;                          // answer to command 10
  std::function<void(int, eng::Ref*)> onCommand;  // runs inside the command

  int count(int command) const;
  std::vector<Bytes> frames() const;

 private:
  uint32_t gameId_;
};

// A game item for the module, not yet hosted.
TQGameGameItem* makeGameItem(uint32_t gameId, GameInterfaceDelegate* module);
TQGameServerItem* makeServerItem(uint32_t serverId);

class SocketFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A socket of the given type connected to the peer (accepted on the peer side).
  TQSocket* connectedSocket(TQSocketType type);
  // One frame of the director: one read poll of every socket.
  void step();
  // Message boxes shown so far, as (title, text); texts are shown as their keys.
  std::vector<std::pair<std::string, std::string>> messages() const;
  // Whether the running scene is a splash scene (after the frame that makes the change).
  bool splashShown() const;

  eng::testing::Harness harness;
  eng::Scene* start = nullptr;
  Peer peer;
  TQSocket* socket = nullptr;  // retained by the fixture
};

}  // namespace nettest
