#pragma once
// One TCP connection of the online client: the hall connection or a game connection. Polled on
// the main thread every 0.01 s, it cuts the byte stream into frames and hands each to its
// destination; it holds a queue of requests of which only the head is on the wire.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "net/client_request.h"
#include "net/socket_host.h"
#include "protocol/frame.h"

enum TQSocketType { TQSocketTypeHall = 0, TQSocketTypeGame = 1 };

enum TQSocketState { TQSocketStateNone = -1, TQSocketStateConnected = 0, TQSocketStateClosed = 1 };

class TQSocket : public eng::Ref {
 public:
  using GameMap = std::map<uint32_t, eng::RefPtr<TQHostedGame>>;
  using RequestQueue = std::deque<eng::RefPtr<TQClientRequest>>;

  static constexpr int kFrameBufferSize = 255;
  static constexpr uint32_t kWriteLimit = kMaxWrittenFrame;  // longer contents are cut
  static constexpr double kPollInterval = 0.01;   // seconds
  static constexpr double kTimerInterval = 60.0;  // seconds: the keep-alive's usual period
  static constexpr int kConnectWaitSeconds = 5;
  static constexpr int kIoTimeoutSeconds = 10;

  // hall and owner are not kept. Schedules the read poll and the 60 s timer.
  static TQSocket* create(TQSocketType socketType, eng::Ref* hall = nullptr, eng::Ref* owner = nullptr);
  ~TQSocket() override;

  virtual const GameMap& getGameItems() const { return gameItems_; }
  virtual void setGameItems(const GameMap& items);
  virtual const RequestQueue& getRequests() const { return requests_; }
  virtual void setRequests(const RequestQueue& requests);
  virtual int getState() const { return state_; }
  virtual void setState(int state) { state_ = state; }

  TQSocketType getSocketType() const { return socketType_; }
  const std::string& getHost() const { return host_; }
  uint16_t getPort() const { return port_; }
  int getDescriptor() const { return descriptor_; }
  int getLastHeadSerial() const { return lastHeadSerial_; }
  bool isPolling() const { return timersRunning_; }

  // Connection.
  int connectToServer(const std::string& host, uint16_t port, bool showProgress = false,
                      const std::string& progressText = "", int progressTag = 0);
  int connectToHost();
  void close();
  void clear();
  int checkReadStatus();

  // The two timers; public so that tests and the scheduler's callbacks reach them.
  void readEvent(float dt);
  void timerEvent(float dt);

  // Frame assembly and dispatch.
  int handleReadStream();
  void do_handleReadStream(ByteSpan frame);
  int readBlock(uint8_t* buffer, int n);
  int writeBlock(const uint8_t* bytes, int n);
  void handleEndStream();
  void handleErrorStream();
  // Back to the splash scene, the online session dropped (the installed TQSocketHost decides how).
  static void showSplashScene();

  // Request queue.
  void appendRequest(TQClientRequest* request);
  bool sendRequest(TQClientRequest* request, bool dropIfBusy = false);
  void sendBufferedRequest();
  void aclHandler(ByteSpan reply);
  void removeAcl(const std::set<TQAclProc>& procedures);

  // Hosted games. insertGame records serverId as the game's server and has it make its controller.
  void insertGame(TQHostedGame* game, uint32_t serverId);
  void removeGame(uint32_t gameId);
  bool containsGame(uint32_t gameId) const;
  // The frame to every hosted game.
  void allGamesFrame(ByteSpan frame);
  void allGamesReconnect();


  // How long a frame whose first byte has arrived may take to arrive whole, and a stalled write
  // to drain, in milliseconds (the 10 s of the socket's time-outs; tests shorten it).
  static void setStallLimitMs(int ms);
  static int stallLimitMs();
  // The period of the 60 s timer (its keep-alive and the check of a request left unanswered)
  // for sockets made from now on; 0 brings kTimerInterval back.
  static void setTimerSeconds(double seconds);
  static double timerSeconds();

 private:
  TQSocket(TQSocketType socketType);
  void startTimers();
  void stopTimers();
  void emptyQueue();
  // Whether the game is still one of the hosted games (a command may have removed it).
  bool hosts(TQHostedGame* game) const;
  void writeContent(const Bytes& content);
  void dispatchGameFrame(ByteSpan frame);
  void dispatchToGame(uint32_t gameId, ByteSpan frame);

  GameMap gameItems_;
  RequestQueue requests_;
  int state_ = TQSocketStateNone;
  uint16_t port_ = 0;
  TQSocketType socketType_;
  int lastHeadSerial_ = 0;
  std::string host_;
  int descriptor_ = -1;
  int received_ = 0;
  uint8_t frame_[kFrameBufferSize] = {};
  bool timersRunning_ = false;
  // Bytes read from the descriptor and not yet taken by readBlock: one recv per burst instead
  // of two per frame.
  std::vector<uint8_t> input_;
  size_t inputPos_ = 0;
  size_t inputEnd_ = 0;
};
