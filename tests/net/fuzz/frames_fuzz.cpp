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
#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "net/cocoa_data.h"
#include "net/game_module.h"
#include "net/shell_link.h"
#include "net/socket.h"
#include "net/timer_link.h"

namespace {

class FuzzModule : public GameInterfaceDelegate {
 public:
  explicit FuzzModule(uint32_t id) : id_(id) {}
  eng::Dictionary* GetGameInfo() override {
    eng::Dictionary* info = eng::Dictionary::create();
    info->setObject(eng::Integer::create(id_), "gameId");
    info->setObject(eng::String::create("Fuzz.png"), "iconName");
    return info;
  }
  std::string GetTranslatedGameName() override { return "Fuzz"; }
  void CreateGameController(TQHallInterface*) override { controller_ = true; }
  eng::Ref* GameControllerCommand(int command, eng::Ref* object) override {
    // Touch every byte of a frame, as a controller's parser would.
    if (auto* frame = dynamic_cast<CocoaData*>(object)) {
      unsigned sum = 0;
      for (uint32_t i = 0; i < frame->length(); ++i) sum += frame->bytes()[i];
      sink_ += sum;
    }
    if (command == kGameCommandHasOwnUser) return eng::Integer::create(0);
    return eng::String::create("");
  }
  void DeleteGameController() override { controller_ = false; }

 private:
  uint32_t id_;
  bool controller_ = false;
  unsigned sink_ = 0;
};

struct World {
  World() {
    timer_link::setScheduler(&scheduler);
    eng::setMessageBoxSink([](const std::string&, const std::string&) {});
    shell_link::setHooks({nullptr, nullptr, [] {}});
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
  int listener = -1;
  uint16_t port = 0;
  FuzzModule sternhalma{kSternhalmaGameId};
  FuzzModule other{300};
};

World& world() {
  static World w;
  return w;
}

TQGameGameItem* gameItem(uint32_t id, GameInterfaceDelegate* module) {
  TQGameGameItem* item = TQGameGameItem::create();
  item->setItemId(id);
  item->setType(TQGameItemTypeGame);
  item->setModule(module);
  return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  World& w = world();
  {
    // The hall knows game 263; the socket hosts game 300 on server 7, so frames for 263 get it
    // hosted on the way.
    TQHallController::sharedHallController()->getGameItems().set(kSternhalmaGameId,
                                                                 gameItem(kSternhalmaGameId, &w.sternhalma));
    TQSocket* socket = TQSocket::create(data[0] & 1 ? TQSocketTypeGame : TQSocketTypeHall);
    socket->retain();
    socket->connectToServer("127.0.0.1", w.port);
    pollfd p{w.listener, POLLIN, 0};
    int peer = ::poll(&p, 1, 1000) == 1 ? ::accept(w.listener, nullptr, nullptr) : -1;
    if (peer >= 0) {
      TQGameServerItem* server = TQGameServerItem::create();
      server->setItemId(7);
      socket->insertGame(gameItem(300, &w.other), server);
      socket->appendRequest(TQClientRequest::request(nullptr, nullptr, nullptr));
      ::send(peer, data + 1, size - 1, MSG_NOSIGNAL);
      ::shutdown(peer, SHUT_WR);
      for (int i = 0; i < 4 && socket->isPolling(); ++i) w.scheduler.update(0.01f);
      socket->timerEvent(60);
      ::close(peer);
    }
    socket->clear();
    socket->release();
    // Queued hall requests hold the controller (their parameters) until a reply or a time-out;
    // end them here rather than stepping two minutes of timers.
    TQHallController* hall = TQHallController::sharedHallController();
    if (hall->getHallSocket()) hall->getHallSocket()->clear();
    for (TQSocket* s : std::vector<TQSocket*>(hall->getGameSockets())) s->clear();
    TQHallController::purgeHallController();
  }
  eng::AutoreleasePool::current().drain();
  return 0;
}
