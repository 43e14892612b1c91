// Arbitrary byte streams from a server, through frame assembly and dispatch of a real socket:
// the first input byte picks the socket kind, the rest arrives on a loopback connection that
// the peer then closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/containers.h"
#include "engine/message_box.h"
#include "engine/ref.h"
#include "engine/scheduler.h"
#include "net/client_request.h"
#include "net/socket.h"
#include "net/socket_host.h"
#include "net/timer_link.h"

namespace {

constexpr uint32_t kHostedGame = 263, kOtherGame = 300;

class FuzzGame : public TQHostedGame {
 public:
  explicit FuzzGame(uint32_t id) : id_(id) {}
  uint32_t hostedGameId() const override { return id_; }
  uint16_t getServerId() const override { return serverId_; }
  void setServerId(uint16_t id) override { serverId_ = id; }
  void gameHosted(TQSocket*) override { controller_ = true; }
  void gameUnhosted() override { controller_ = false; }
  void frameReceived(ByteSpan frame) override {
    // Touch every byte of a frame, as a controller's parser would.
    unsigned sum = 0;
    for (uint8_t b : frame) sum += b;
    sink_ += sum;
  }
  void connectionLost() override {}
  bool hasOwnUser() override { return false; }

 private:
  uint32_t id_;
  uint16_t serverId_ = 0;
  bool controller_ = false;
  unsigned sink_ = 0;
};

// Offers game 263 to be hosted; takes every other report and looks at it.
class FuzzHost : public TQSocketHost {
 public:
  std::string localized(const std::string& key) override { return key; }
  void returnToSplash() override {}
  TQHostedGame* gameToHost(uint32_t gameId) override { return gameId == kHostedGame ? offered : nullptr; }
  void reloginWanted(TQHostedGame*, TQSocket*) override {}

  TQHostedGame* offered = nullptr;

 private:
  size_t sink_ = 0;
};

struct World {
  World() {
    timer_link::setScheduler(&scheduler);
    eng::setMessageBoxSink([](const std::string&, const std::string&) {});
    TQSocketHost::install(&host);
    TQSocket::setStallLimitMs(20);
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 8);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  eng::Scheduler scheduler;
  FuzzHost host;
  int listener = -1;
  uint16_t port = 0;
};

World& world() {
  static World w;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  World& w = world();
  {
    // The host offers game 263; the socket hosts game 300 on server 7, so frames for 263 get it
    // hosted on the way.
    eng::RefPtr<FuzzGame> offered(new FuzzGame(kHostedGame)), other(new FuzzGame(kOtherGame));
    offered->release();
    other->release();
    w.host.offered = offered.get();
    TQSocket* socket = TQSocket::create(data[0] & 1 ? TQSocketTypeGame : TQSocketTypeHall);
    socket->retain();
    socket->connectToServer("127.0.0.1", w.port);
    pollfd p{w.listener, POLLIN, 0};
    int peer = ::poll(&p, 1, 1000) == 1 ? ::accept(w.listener, nullptr, nullptr) : -1;
    if (peer >= 0) {
      socket->insertGame(other.get(), 7);
      socket->appendRequest(TQClientRequest::request({}, nullptr, nullptr));
      ::send(peer, data + 1, size - 1, MSG_NOSIGNAL);
      ::shutdown(peer, SHUT_WR);
      for (int i = 0; i < 4 && socket->isPolling(); ++i) w.scheduler.update(0.01f);
      socket->timerEvent(60);
      ::close(peer);
    }
    socket->clear();
    socket->release();
    w.host.offered = nullptr;
  }
  eng::AutoreleasePool::current().drain();
  return 0;
}
