#include "net_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/message_box.h"
#include "engine/ref.h"
#include "hall/hall_controller.h"
#include "net/cocoa_data.h"
#include "net/shell_link.h"
#include "shell/splash_scene.h"

namespace nettest {

Peer::Peer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener_, 4);
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

Peer::~Peer() {
  closeConnection();
  closeListener();
}

bool Peer::accept(int timeoutMs) {
  pollfd p{listener_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return false;
  conn_ = ::accept(listener_, nullptr, nullptr);
  return conn_ >= 0;
}

void Peer::send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(conn_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

bool Peer::hasPending() {
  pollfd p{conn_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

Bytes Peer::drain() {
  Bytes out;
  uint8_t chunk[4096];
  while (hasPending()) {
    ssize_t n = ::recv(conn_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

Bytes Peer::read(size_t n, int timeoutMs) {
  Bytes out(n);
  size_t done = 0;
  while (done < n) {
    pollfd p{conn_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) break;
    ssize_t got = ::recv(conn_, out.data() + done, n - done, 0);
    if (got <= 0) break;
    done += size_t(got);
  }
  out.resize(done);
  return out;
}

void Peer::closeConnection() {
  if (conn_ >= 0) ::close(conn_);
  conn_ = -1;
}

void Peer::closeListener() {
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

eng::Dictionary* RecordingModule::GetGameInfo() {
  eng::Dictionary* info = eng::Dictionary::create();
  info->setObject(eng::Integer::create(gameId_), "gameId");
  info->setObject(eng::String::create("Test.png"), "iconName");
  return info;
}

void RecordingModule::CreateGameController(TQHallInterface*) {
  if (hasController) return;
  hasController = true;
  ++created;
}

eng::Ref* RecordingModule::GameControllerCommand(int command, eng::Ref* object) {
  Command c{command, {}};
  if (auto* frame = dynamic_cast<CocoaData*>(object))
    c.frame.assign(frame->bytes(), frame->bytes() + frame->length());
  commands.push_back(c);
  if (onCommand) onCommand(command, object);
  if (command == kGameCommandHasOwnUser) return eng::Integer::create(ownUserAnswer);
  return eng::String::create("");
}

void RecordingModule::DeleteGameController() {
  if (!hasController) return;
  hasController = false;
  ++deleted;
}

int RecordingModule::count(int command) const {
  int n = 0;
  for (auto& c : commands) n += c.command == command;
  return n;
}

std::vector<Bytes> RecordingModule::frames() const {
  std::vector<Bytes> out;
  for (auto& c : commands)
    if (c.command == kGameCommandFrame) out.push_back(c.frame);
  return out;
}

TQGameGameItem* makeGameItem(uint32_t gameId, GameInterfaceDelegate* module) {
  TQGameGameItem* item = TQGameGameItem::create();
  item->setItemId(gameId);
  item->setType(TQGameItemTypeGame);
  item->setModule(module);
  return item;
}

TQGameServerItem* makeServerItem(uint32_t serverId) {
  TQGameServerItem* item = TQGameServerItem::create();
  item->setItemId(serverId);
  item->setType(TQGameItemTypeServer);
  return item;
}

void SocketFixture::SetUp() {
  shell_link::setHooks({[](const std::string& key) { return key; }, nullptr, nullptr});
  start = eng::Scene::create();
  harness.runScene(start);
}

void SocketFixture::TearDown() {
  if (socket) {
    socket->clear();
    socket->release();
    socket = nullptr;
  }
  TQHallController::purgeHallController();
  eng::AutoreleasePool::current().drain();
  shell_link::setHooks({});
}

TQSocket* SocketFixture::connectedSocket(TQSocketType type) {
  socket = TQSocket::create(type);
  socket->retain();
  EXPECT_GE(socket->connectToServer("127.0.0.1", peer.port()), 0);
  EXPECT_TRUE(peer.accept());
  return socket;
}

void SocketFixture::step() { harness.stepFrames(1); }

std::vector<std::pair<std::string, std::string>> SocketFixture::messages() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& m : harness.messages()) out.emplace_back(m.title, m.message);
  return out;
}

bool SocketFixture::splashShown() const {
  eng::Scene* scene = harness.runningScene();
  if (!scene || scene == start) return false;
  for (eng::Node* child : scene->getChildren())
    if (dynamic_cast<SplashScene*>(child)) return true;
  return false;
}

}  // namespace nettest
