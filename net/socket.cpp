#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/containers.h"
#include "hall/game_item.h"
#include "net/auto_lock.h"
#include "net/cocoa_data.h"
#include "net/hall_link.h"
#include "net/message_box.h"
#include "net/timer_link.h"
#include "net/wire.h"
#include "protocol/chat.h"
#include "protocol/hall_records.h"

namespace {

int stallLimit = TQSocket::kIoTimeoutSeconds * 1000;
constexpr size_t kReadAhead = 32 * 1024;

long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Keeps a hosted game alive while a command runs: its controller may remove it from the socket.
struct HeldGames {
  explicit HeldGames(const TQSocket::GameMap& games) {
    for (auto& [id, item] : games) {
      item->retain();
      items.push_back(item);
    }
  }
  ~HeldGames() {
    for (auto* item : items) item->release();
  }
  std::vector<TQGameGameItem*> items;
};

}  // namespace

void TQSocket::setStallLimitMs(int ms) { stallLimit = ms; }
int TQSocket::stallLimitMs() { return stallLimit; }

TQSocket::TQSocket(TQSocketType socketType) : socketType_(socketType) {}

TQSocket* TQSocket::create(TQSocketType socketType, TQHallController*, eng::Ref*) {
  auto* socket = new TQSocket(socketType);
  socket->setBuf(CocoaData::createWithCapacity(9));
  socket->startTimers();
  socket->autorelease();
  return socket;
}

TQSocket::~TQSocket() {
  clear();
  if (buf_) buf_->release();
  buf_ = nullptr;
}

void TQSocket::setBuf(CocoaData* buf) {
  if (buf) buf->retain();
  if (buf_) buf_->release();
  buf_ = buf;
}

void TQSocket::setGameItems(const GameMap& items) {
  for (auto& [id, item] : items) item->retain();
  for (auto& [id, item] : gameItems_) item->release();
  gameItems_ = items;
}

void TQSocket::setRequests(const RequestQueue& requests) {
  for (auto* r : requests) r->retain();
  for (auto* r : requests_) r->release();
  requests_ = requests;
}

void TQSocket::startTimers() {
  if (timersRunning_) return;
  timersRunning_ = true;
  timer_link::schedule(this);
}

void TQSocket::stopTimers() {
  if (!timersRunning_) return;
  timersRunning_ = false;
  timer_link::unschedule(this);
}

void TQSocket::emptyQueue() {
  RequestQueue dropped;
  dropped.swap(requests_);
  for (auto* r : dropped) r->release();
}

// ---- connection -------------------------------------------------------------------------------

int TQSocket::connectToServer(const std::string& host, uint16_t port, bool, const std::string&, int) {
  host_ = host;
  port_ = port;
  return connectToHost();
}

int TQSocket::connectToHost() {
  // A connection still open is dropped, but the host, the queue and the timers stay: the new
  // connection needs them. Nothing read from an earlier connection may reach this one.
  if (descriptor_ >= 0) close();
  received_ = expected_ = 0;
  inputPos_ = inputEnd_ = 0;
  if (buf_) buf_->setLength(0);
  state_ = TQSocketStateNone;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host_.empty() || getaddrinfo(host_.c_str(), nullptr, &hints, &found) != 0 || !found) return -1;

  sockaddr_storage address{};
  socklen_t addressLength = std::min<socklen_t>(found->ai_addrlen, sizeof address);
  std::memcpy(&address, found->ai_addr, addressLength);
  int family = found->ai_family;
  freeaddrinfo(found);
  if (family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port_);
  else
    reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port_);

  descriptor_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor_ < 0) return -1;
  int one = 1;
  setsockopt(descriptor_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL, 0) | O_NONBLOCK);

  bool connected = ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), addressLength) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p{descriptor_, POLLOUT, 0};
    int ready;
    do ready = ::poll(&p, 1, kConnectWaitSeconds * 1000);
    while (ready < 0 && errno == EINTR);
    // Writable also means the attempt failed (refused, unreachable): the socket error tells.
    int error = 0;
    socklen_t errorLength = sizeof error;
    connected =
        ready > 0 && getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 && error == 0;
  }
  if (!connected) {
    TQMessageBox::create(hall_link::localized("msgConnectError"),
                         hall_link::localized("msgUnableConnectOnlineServer"));
    close();
    return descriptor_;
  }

  timeval timeout{kIoTimeoutSeconds, 0};
  setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (state_ == TQSocketStateNone) state_ = TQSocketStateConnected;
  return descriptor_;
}

void TQSocket::close() {
  AutoLock lock;
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  state_ = TQSocketStateClosed;
}

void TQSocket::clear() {
  stopTimers();
  proxyCallbacks_.clear();
  host_.clear();
  port_ = 0;
  if (buf_) buf_->clear();
  received_ = expected_ = 0;
  inputPos_ = inputEnd_ = 0;
  emptyQueue();
  while (!gameItems_.empty()) removeGame(gameItems_.rbegin()->first);
  close();
}

int TQSocket::checkReadStatus() {
  if (descriptor_ < 0 || state_ != TQSocketStateConnected) return 0;
  if (inputPos_ < inputEnd_) return 1;
  pollfd p{descriptor_, POLLIN, 0};
  int ready = ::poll(&p, 1, 0);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  if (p.revents & POLLNVAL) {
    errno = EBADF;
    return -1;
  }
  return 1;
}

// ---- timers -----------------------------------------------------------------------------------

void TQSocket::readEvent(float) {
  retain();  // a reply procedure may let go of this socket
  {
    AutoLock lock;
    for (;;) {
      int status = checkReadStatus();
      if (status == 0) break;
      if (status < 0) {
        handleErrorStream();
        break;
      }
      if (handleReadStream() < 0) break;
    }
  }
  release();
}

void TQSocket::timerEvent(float) {
  retain();
  if (!requests_.empty()) {
    int head = requests_.front()->getSerial();
    if (head == lastHeadSerial_) emptyQueue();
    lastHeadSerial_ = head;
  }
  if (socketType_ == TQSocketTypeGame) {
    if (state_ != TQSocketStateNone) writeBlock(proto::kKeepAliveFrame.data(), int(proto::kKeepAliveFrame.size()));
    allGamesReconnect();
  }
  release();
}

// ---- frames -----------------------------------------------------------------------------------

int TQSocket::handleReadStream() {
  if (expected_ == 0) {
    if (readBlock(frame_, 1) <= 0) return -1;
    received_ = 1;
    expected_ = frame_[0];
  }
  if (expected_ < 2) {
    received_ = expected_ = 0;
    return 0;
  }
  int got = readBlock(frame_ + received_, expected_ - received_);
  if (got <= 0) return -1;
  received_ += got;
  if (received_ < expected_) return 0;

  if (!buf_) setBuf(CocoaData::createWithCapacity(9));
  buf_->appendBytes(frame_, expected_);
  received_ = expected_ = 0;
  if (buf_->length() <= 4) {
    buf_->setLength(0);
    return 0;
  }
  if (buf_->length() >= buf_->bytes()[0]) {
    CocoaData* frame = CocoaData::createWithData(buf_);
    buf_->setLength(0);
    do_handleReadStream(nullptr, frame);
  }
  return 0;
}

int TQSocket::fillInput() {
  if (input_.empty()) input_.resize(kReadAhead);
  for (;;) {
    ssize_t got = ::recv(descriptor_, input_.data(), input_.size(), 0);
    if (got > 0) {
      inputPos_ = 0;
      inputEnd_ = size_t(got);
      return int(got);
    }
    if (got == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
  }
}

bool TQSocket::waitReady(short events, long long deadlineMs) {
  for (;;) {
    long long left = deadlineMs - nowMs();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd p{descriptor_, events, 0};
    int ready = ::poll(&p, 1, int(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

int TQSocket::readBlock(uint8_t* buffer, int n) {
  int done = 0;
  long long deadline = -1;
  while (done < n) {
    if (inputPos_ < inputEnd_) {
      size_t take = std::min(size_t(n - done), inputEnd_ - inputPos_);
      std::memcpy(buffer + done, input_.data() + inputPos_, take);
      inputPos_ += take;
      done += int(take);
      continue;
    }
    int got = descriptor_ < 0 ? (errno = EBADF, -2) : fillInput();
    if (got > 0) continue;
    if (got == 0) {
      handleEndStream();
      return 0;
    }
    if (got == -1) {
      // Would block: the rest of the frame is on its way, but only for so long.
      if (deadline < 0) deadline = nowMs() + stallLimit;
      if (waitReady(POLLIN, deadline)) continue;
    }
    handleErrorStream();
    return -1;
  }
  return n;
}

int TQSocket::writeBlock(const uint8_t* bytes, int n) {
  int done = 0;
  long long deadline = -1;
  while (done < n) {
    ssize_t sent = ::send(descriptor_, bytes + done, size_t(n - done), MSG_NOSIGNAL);
    if (sent > 0) {
      done += int(sent);
      continue;
    }
    if (sent == 0) {
      handleEndStream();
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (deadline < 0) deadline = nowMs() + stallLimit;
      if (waitReady(POLLOUT, deadline)) continue;
    }
    handleErrorStream();
    return -1;
  }
  return n;
}

void TQSocket::handleEndStream() {
  if (socketType_ == TQSocketTypeHall) {
    clear();
    return;
  }
  stopTimers();
  if (buf_) buf_->clear();
  received_ = expected_ = 0;
  emptyQueue();
  allGamesCommand(kGameCommandDisconnected, eng::String::create(""));
}

void TQSocket::handleErrorStream() {
  int error = errno;
  std::string text = std::string(std::strerror(error)) + " - " + hall_link::localized("msgRejoinOnlineGame");
  TQMessageBox::create(hall_link::localized("msgConnectError"), text);
  if (socketType_ == TQSocketTypeHall) {
    clear();
  } else {
    close();
    setBuf(CocoaData::createWithCapacity(9));
    received_ = expected_ = 0;
    inputPos_ = inputEnd_ = 0;
    emptyQueue();
  }
  stopTimers();
  showSplashScene();
}

void TQSocket::showSplashScene() { hall_link::replaceWithSplash(); }

void TQSocket::do_handleReadStream(eng::Ref*, CocoaData* frame) {
  if (!frame || frame->length() < kMinFrame) return;
  const ByteSpan bytes = bytesOf(frame);
  const size_t n = bytes.size();
  switch (proto::frameType(bytes)) {
    case kFrameReply:
      aclHandler(frame);
      break;
    case kFrameGameList:
      if (auto entry = __tagGameListEntry::decode(bytes)) hall_link::addGameItem(entry->gameId, entry->name);
      break;
    case kFrameServerList:
      if (auto e = __tagServerListEntry::decode(bytes))
        hall_link::addServerItem(e->gameId, e->serverId, e->addressText(), e->port, e->name, e->users);
      break;
    case kFrameGameData:
      if (n >= kGameHeaderSize) dispatchGameFrame(frame);
      break;
    case kFrameBroadcast:
      if (n >= kGameHeaderSize) dispatchToGame(proto::frameGameId(bytes), frame);
      break;
    case kFrameChat: {
      auto chat = __tagChatContent::decodeFrame(bytes);
      if (!chat) break;
      if (auto gameId = chat->routeGame()) {
        dispatchToGame(*gameId, frame);
      } else {
        CocoaData* content = frame->subDataWithRange(kHeaderSize, frame->length());
        hall_link::receiveChat(content, proto::frameParam(bytes));
      }
      break;
    }
    case kFramePing:
      writeBlock(proto::kPongFrame.data(), int(proto::kPongFrame.size()));
      break;
    case kFrameHallNotice28:
    case kFrameHallNotice33:
      allGamesCommand(kGameCommandFrame, frame);
      break;
    default:
      break;
  }
}

void TQSocket::dispatchToGame(uint32_t gameId, CocoaData* frame) {
  auto it = gameItems_.find(gameId);
  if (it == gameItems_.end()) return;
  TQGameGameItem* item = it->second;
  item->retain();
  hall_link::command(item, kGameCommandFrame, frame);
  item->release();
}

void TQSocket::dispatchGameFrame(CocoaData* frame) {
  uint32_t gameId = proto::frameGameId(bytesOf(frame));
  if (!containsGame(gameId)) {
    // Another game of the same server speaks on this connection: host it here first.
    if (gameItems_.empty()) return;
    uint32_t serverId = hall_link::serverId(gameItems_.begin()->second);
    TQGameGameItem* item = hall_link::hallGameItem(gameId);
    if (!item) return;
    TQGameServerItem* server = hall_link::serverItemFor(item, serverId);
    if (!server) return;
    insertGame(item, server);
  }
  dispatchToGame(gameId, frame);
}

// ---- requests ---------------------------------------------------------------------------------

void TQSocket::writeContent(CocoaData* content) {
  if (!content || content->length() == 0) return;
  writeBlock(content->bytes(), int(std::min(content->length(), kWriteLimit)));
}

void TQSocket::appendRequest(TQClientRequest* request) {
  if (!request) return;
  request->retain();
  requests_.push_back(request);
}

bool TQSocket::sendRequest(TQClientRequest* request, bool dropIfBusy) {
  if (!request || state_ == TQSocketStateNone) return false;
  if (requests_.empty()) {
    appendRequest(request);
    writeContent(request->getContent());
    return true;
  }
  if (dropIfBusy) return false;
  appendRequest(request);
  return true;
}

void TQSocket::sendBufferedRequest() {
  if (state_ == TQSocketStateNone || requests_.empty()) return;
  writeContent(requests_.front()->getContent());
}

void TQSocket::aclHandler(CocoaData* reply) {
  if (requests_.empty()) return;
  {
    AutoLock lock;
    TQClientRequest* head = requests_.front();
    head->retain();
    head->invokeAclProc(reply);
    // The procedure may have cleared the queue and queued anew: only the answered request goes.
    if (!requests_.empty() && requests_.front() == head) {
      requests_.pop_front();
      head->release();
    }
    head->release();
  }
  sendBufferedRequest();
}

void TQSocket::removeAcl(const std::set<TQAclProc>& procedures) {
  for (size_t i = requests_.size(); i-- > 0;) {
    TQClientRequest* r = requests_[i];
    if (r->getAclProc() && procedures.count(r->getAclProc())) {
      requests_.erase(requests_.begin() + long(i));
      r->release();
    }
  }
}

// ---- hosted games -----------------------------------------------------------------------------

void TQSocket::insertGame(TQGameGameItem* gameItem, TQGameServerItem* serverItem) {
  if (!gameItem || !serverItem) return;
  gameItem->retain();
  hall_link::setServerId(gameItem, hall_link::serverItemId(serverItem));
  hall_link::createController(gameItem, this);
  uint32_t id = hall_link::gameId(gameItem);
  auto it = gameItems_.find(id);
  if (it != gameItems_.end()) {
    if (it->second != gameItem) {
      it->second->release();
      it->second = gameItem;
    } else {
      gameItem->release();
    }
  } else {
    gameItems_.emplace(id, gameItem);
  }
}

void TQSocket::removeGame(uint32_t gameId) {
  auto it = gameItems_.find(gameId);
  if (it == gameItems_.end()) return;
  TQGameGameItem* item = it->second;
  gameItems_.erase(it);
  hall_link::setServerId(item, 0);
  hall_link::deleteController(item);
  item->release();
  if (gameItems_.empty()) clear();
}

bool TQSocket::containsGame(uint32_t gameId) const { return gameItems_.count(gameId) != 0; }

bool TQSocket::hosts(TQGameGameItem* item) const {
  for (auto& [id, hosted] : gameItems_)
    if (hosted == item) return true;
  return false;
}

void TQSocket::allGamesCommand(int command, eng::Ref* object) {
  HeldGames held(gameItems_);
  for (auto* item : held.items)
    if (hosts(item)) hall_link::command(item, command, object);
}

void TQSocket::allGamesReloadSettings() {
  allGamesCommand(kGameCommandReloadSettings, eng::String::create(""));
}

void TQSocket::allGamesContactUserTypeChanged(uint32_t userId, int type) {
  eng::Array* pair = eng::Array::create();
  pair->addObject(eng::Integer::create(userId));
  pair->addObject(eng::Integer::create(type));
  allGamesCommand(kGameCommandContactTypeChanged, pair);
}

void TQSocket::allGamesReconnect() {
  HeldGames held(gameItems_);
  for (auto* item : held.items) {
    if (!hosts(item) || hall_link::serverId(item) == 0) continue;
    auto* answer = dynamic_cast<eng::Integer*>(
        hall_link::command(item, kGameCommandHasOwnUser, eng::String::create("")));
    if (answer && answer->getValue() == 0) hall_link::requestRelogin(item, this);
  }
}
