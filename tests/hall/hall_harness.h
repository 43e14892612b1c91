#pragma once
// What the hall tests share: a stepped scheduler for the sockets, recorded message boxes,
// a game module that records what the hall asks of it, and a scripted peer on loopback.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ref.h"
#include "hall/game_module.h"
#include "hall/hall_controller.h"
#include "hall/shell_link.h"

namespace eng {
class Scheduler;
}

// Message keys stand for their texts, and nothing leaves for the splash scene.
ShellLink keysShellLink();
// The shared hall, speaking through keysShellLink().
TQHallController* testHall();

// A module for game 263 that records the commands its controller would get.
class RecordingModule : public GameInterfaceDelegate {
 public:
  GameInfo GetGameInfo() override { return {263, "CNCheckers.png"}; }
  std::string GetTranslatedGameName() override { return "Tornavel"; }
  void CreateGameController(const TQGameLink& link) override;
  void DeleteGameController() override;
  void loggedIn() override { note("logged in"); }
  bool hasOwnUser() override { return false; }

  bool hasController = false;
  int created = 0, deleted = 0;
  std::vector<std::string> commands;  // what the controller was told
  // Kept while the controller exists, as a controller does.
  std::shared_ptr<online::GameSession> session;
  eng::RefPtr<TQGameGameItem> gameItem;

 private:
  void note(const char* what) {
    if (hasController) commands.push_back(what);
  }
};

// A listening socket on 127.0.0.1 that takes one connection and speaks frames. Its waits
// end as soon as their state is there; the deadline only bounds a broken run.
constexpr int kPeerWaitMs = 30000;
class ScriptedPeer {
 public:
  ScriptedPeer();
  ~ScriptedPeer();
  uint16_t port() const { return port_; }
  // Waits (bounded) for the client's connection.
  bool accept();
  bool connected() const { return conn_ >= 0; }
  void send(const std::vector<uint8_t>& bytes);
  // The next whole frame from the client (its first byte is its length); empty on time-out.
  std::vector<uint8_t> readFrame(int timeoutMs = kPeerWaitMs);
  // True when the client has closed its end (bounded wait).
  bool closedByClient(int timeoutMs = kPeerWaitMs);
  void closeConnection();

 private:
  int listener_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

std::vector<uint8_t> replyFrame(uint8_t result);
std::vector<uint8_t> gameListEntry(uint16_t gameId, const std::string& name);
std::vector<uint8_t> serverListEntry(uint16_t gameId, uint16_t serverId, const uint8_t ip[4], uint16_t port,
                                     uint32_t users, const std::string& name);

class HallTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One frame of 1/30 s: the scheduler (socket polls and timers), then the pool.
  void step(int frames = 1);
  // One frame of dt seconds.
  void advance(float dt);
  // Steps until cond holds, at most maxFrames frames; the result of cond.
  bool stepUntil(const std::function<bool()>& cond, int maxFrames = 90);
  // Points the stored gate address and port at a peer.
  void gateAt(const ScriptedPeer& peer);

  std::vector<std::pair<std::string, std::string>> boxes;
  RecordingModule module;
  GameModuleEntry savedEntry{};
};
