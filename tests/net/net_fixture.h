#pragma once
// Shared pieces of the transport tests: a scripted loopback peer, a recording hosted game, a
// recording socket host and a fixture on the headless director, whose frames poll the sockets.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "engine/scene.h"
#include "engine/testing/harness.h"
#include "net/socket.h"
#include "net/socket_host.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// The server side of one connection, on 127.0.0.1. Every wait ends as soon as its state is
// there; the deadline only bounds a broken run.
class Peer {
 public:
  Peer();
  ~Peer();
  uint16_t port() const { return port_; }
  bool accept(int timeoutMs = 30000);
  void send(const Bytes& bytes);
  // Whatever has arrived, without waiting.
  Bytes drain();
  // Exactly n bytes, or fewer when they do not come within the wait.
  Bytes read(size_t n, int timeoutMs = 30000);
  bool hasPending();
  // The next whole frame (its first byte is its length), or empty when none comes in the wait.
  Bytes readFrame(int timeoutMs = 2000);
  void closeConnection();
  void closeListener();

 private:
  int listener_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

// A hosted game that records every command it gets.
class RecordingGame : public TQHostedGame {
 public:
  explicit RecordingGame(uint32_t gameId) : gameId_(gameId) {}
  uint32_t hostedGameId() const override { return gameId_; }
  uint16_t getServerId() const override { return serverId_; }
  void setServerId(uint16_t id) override { serverId_ = id; }
  void gameHosted(TQSocket*) override;
  void gameUnhosted() override;
  void frameReceived(ByteSpan frame) override;
  void connectionLost() override;
  bool hasOwnUser() override;

  // What the game was told or asked.
  enum What { kFrame, kLost, kOwnUserAsked };
  struct Command {
    What command;
    Bytes frame;  // the frame of kFrame
  };
  std::vector<Command> commands;
  int created = 0;
  int deleted = 0;
  bool hasController = false;
  bool ownUserAnswer = true;

  int count(What command) const;
  std::vector<Bytes> frames() const;

 private:
  uint32_t gameId_;
  uint16_t serverId_ = 0;
};

// A socket host that records every report; message keys are their own texts.
class RecordingHost : public TQSocketHost {
 public:
  std::string localized(const std::string& key) override { return key; }
  void returnToSplash() override { ++splashReturns; }
  TQHostedGame* gameToHost(uint32_t gameId) override;
  void reloginWanted(TQHostedGame* game, TQSocket*) override { relogins.push_back(game); }

  int splashReturns = 0;
  std::map<uint32_t, TQHostedGame*> toHost;  // what gameToHost offers
  std::vector<TQHostedGame*> relogins;
};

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
  eng::testing::Harness harness;
  RecordingHost host;
  eng::Scene* start = nullptr;
  Peer peer;
  TQSocket* socket = nullptr;  // retained by the fixture
};

}  // namespace nettest
