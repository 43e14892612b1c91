/*
 * Drives one TCP connection that hosts games. readEvent() polls and assembles one frame at a time
 * in frame_ from the read-ahead buffer input_; do_handleReadStream() then passes it to the waiting
 * request, one game or all hosted games. Requests go out singly: the head of requests_ is the one
 * awaiting its reply, and aclHandler() removes it before the next is written. timerEvent() drops a
 * queue whose head does not move and, on a game socket, sends keep-alives. Failed reads and writes
 * end in handleEndStream() or handleErrorStream(), which treat hall and game sockets differently.
 */
#include "net/socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/containers.h"
#include "net/auto_lock.h"
#include "net/deadline_io.h"
#include "net/message_box.h"
#include "net/timer_link.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/frame_cut.h"

namespace {

int stallLimit = TQSocket::kIoTimeoutSeconds * 1000;
double timerPeriod = TQSocket::kTimerInterval;
constexpr size_t kReadAhead = 32 * 1024;

TQSocketHost& host() { return TQSocketHost::installed(); }

// The hosted games, kept alive while commands run: a controller may remove its game from the socket.
std::vector<eng::RefPtr<TQHostedGame>> held(const TQSocket::GameMap& games) {
  // The copy also keeps a caller's loop valid when a command adds games to the map or removes
  // them.
  std::vector<eng::RefPtr<TQHostedGame>> out;
  for (auto& [id, game] : games) out.push_back(game);
  return out;
}

// One limit covers a whole block, however many system calls it takes, and starts to run only when
// the descriptor first blocks.
deadline_io::Deadline stallDeadline() {
  return deadline_io::Deadline::afterFirstStall(std::chrono::milliseconds(stallLimit));
}

}  // namespace

void TQSocket::setStallLimitMs(int ms) { stallLimit = ms; }
int TQSocket::stallLimitMs() { return stallLimit; }
void TQSocket::setTimerSeconds(double seconds) { timerPeriod = seconds > 0 ? seconds : kTimerInterval; }
double TQSocket::timerSeconds() { return timerPeriod; }

TQSocket::TQSocket(TQSocketType socketType) : socketType_(socketType) {}

TQSocket* TQSocket::create(TQSocketType socketType, eng::Ref*, eng::Ref*) {
  auto* socket = new TQSocket(socketType);
  socket->startTimers();
  socket->autorelease();
  return socket;
}

TQSocket::~TQSocket() { clear(); }

void TQSocket::setGameItems(const GameMap& items) { gameItems_ = items; }

void TQSocket::setRequests(const RequestQueue& requests) { requests_ = requests; }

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
  // The requests are released when `dropped` goes out of scope; by then requests_ is empty, so
  // code run by their release sees no half-cleared queue.
  RequestQueue dropped;
  dropped.swap(requests_);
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
  received_ = 0;
  inputPos_ = inputEnd_ = 0;
  // close() leaves the state Closed, and the step at the end moves only None to Connected. Without
  // this reset a reconnected socket would stay Closed and checkReadStatus() would report nothing
  // to read.
  state_ = TQSocketStateNone;

  deadline_io::ConnectFailure why;
  descriptor_ = deadline_io::connectStream(
      host_, port_,
      deadline_io::Deadline::at(deadline_io::Clock::now() + std::chrono::seconds(kConnectWaitSeconds)), &why);
  // An unresolved name shows no message box, and the state stays None, in which sendRequest()
  // refuses.
  if (why == deadline_io::ConnectFailure::kNoAddress) return -1;
  if (why == deadline_io::ConnectFailure::kNotConnected) {
    TQMessageBox::create(host().localized("msgConnectError"),
                         host().localized("msgUnableConnectOnlineServer"));
    close();
    // close() has set descriptor_ to -1, so this failure returns -1 as well.
    return descriptor_;
  }

  timeval timeout{kIoTimeoutSeconds, 0};
  setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (state_ == TQSocketStateNone) state_ = TQSocketStateConnected;
  return descriptor_;
}

// May run with the lock already held, for instance from readEvent() through handleErrorStream(),
// so AutoLock has to nest on one thread. Buffered input is left alone; callers reset it.
void TQSocket::close() {
  AutoLock lock;
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  state_ = TQSocketStateClosed;
}

// Removing the last game makes removeGame() call clear() again. The map is empty by then, so the
// inner call runs straight through and the outer loop ends.
void TQSocket::clear() {
  stopTimers();
  host_.clear();
  port_ = 0;
  received_ = 0;
  inputPos_ = inputEnd_ = 0;
  emptyQueue();
  while (!gameItems_.empty()) removeGame(gameItems_.rbegin()->first);
  close();
}

// Returns 1 when a read makes sense, 0 when there is nothing to do now, -1 on an error with errno
// set.
int TQSocket::checkReadStatus() {
  if (descriptor_ < 0 || state_ != TQSocketStateConnected) return 0;
  // poll() sees only the kernel's buffer. If one receive brought two frames of 10 bytes, the
  // second waits in input_ and would otherwise lie there until new bytes came.
  if (inputPos_ < inputEnd_) return 1;
  pollfd p{descriptor_, POLLIN, 0};
  int ready = ::poll(&p, 1, 0);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  // poll() itself succeeds on an invalid descriptor, so errno is set here for the text that
  // handleErrorStream() builds.
  if (p.revents & POLLNVAL) {
    errno = EBADF;
    return -1;
  }
  // A hang-up or a socket error also counts as readable: the read that follows finds out which it
  // is.
  return 1;
}

// ---- timers -----------------------------------------------------------------------------------

void TQSocket::readEvent(float) {
  eng::RefPtr<TQSocket> keep(this);  // a reply procedure may let go of this socket
  {
    // The inner block releases the lock before `keep` lets go of the socket.
    AutoLock lock;
    for (;;) {
      int status = checkReadStatus();
      if (status == 0) break;
      if (status < 0) {
        handleErrorStream();
        break;
      }
      // Leaving the loop is essential: handleEndStream() keeps a game socket's descriptor open,
      // and poll() would go on reporting the end of the stream.
      if (handleReadStream() < 0) break;
    }
  }
}

void TQSocket::timerEvent(float) {
  eng::RefPtr<TQSocket> keep(this);
  if (!requests_.empty()) {
    int head = requests_.front()->getSerial();
    // The same head on two ticks running means no reply came in between. With serial 7 in front,
    // the first tick remembers 7 and the second, still finding 7, drops the whole queue. This
    // relies on a new head having a different serial.
    if (head == lastHeadSerial_) emptyQueue();
    lastHeadSerial_ = head;
  }
  if (socketType_ == TQSocketTypeGame) {
    if (state_ != TQSocketStateNone)
      writeBlock(proto::kKeepAliveFrame.data(), int(proto::kKeepAliveFrame.size()));
    allGamesReconnect();
  }
}

// ---- frames -----------------------------------------------------------------------------------

int TQSocket::handleReadStream() {
  // received_ counts the bytes of the current frame already in frame_; a new frame starts with its
  // length byte alone.
  if (received_ == 0) {
    if (readBlock(frame_, 1) <= 0) return -1;
    received_ = 1;
  }
  // Once its length byte is in, the rest of a frame is waited for (up to the stall limit).
  proto::FrameCut cut = proto::cutFrame(ByteSpan(frame_, size_t(received_)));
  // cut.length counts the whole frame, first byte included: with a length of 10 and 1 byte
  // received, 9 more are read.
  if (cut.cut != proto::Cut::kFrame && int(cut.length) > received_) {
    int got = readBlock(frame_ + received_, int(cut.length) - received_);
    if (got <= 0) return -1;
    received_ += got;
    if (received_ < int(cut.length)) return 0;
    cut = proto::cutFrame(ByteSpan(frame_, size_t(received_)));
  }
  // Reset before the frame is handled, so that a nested read starts at a new length byte.
  received_ = 0;
  if (cut.cut != proto::Cut::kFrame) return 0;  // too short: passed over, the stream stays in step
  // A copy: what the frame sets off may read the next frame into frame_.
  const Bytes frame(frame_, frame_ + cut.length);
  do_handleReadStream(frame);
  return 0;
}

// Copies from the unread part of input_, between inputPos_ and inputEnd_, and refills it only when
// that part is used up, so no unread byte is overwritten. If 1 byte is wanted and 25 arrive, the
// next 24 need no system call. Returns n, 0 at the end of the stream or -1 on an error; both
// failures have been handled by then.
int TQSocket::readBlock(uint8_t* buffer, int n) {
  if (input_.empty()) input_.resize(kReadAhead);
  deadline_io::Deadline deadline = stallDeadline();  // the rest of a frame comes, but only for so long
  int done = 0;
  while (done < n) {
    if (inputPos_ < inputEnd_) {
      size_t take = std::min(size_t(n - done), inputEnd_ - inputPos_);
      std::memcpy(buffer + done, input_.data() + inputPos_, take);
      inputPos_ += take;
      done += int(take);
      continue;
    }
    ssize_t got = deadline_io::receive(descriptor_, input_.data(), input_.size(), deadline);
    if (got > 0) {
      inputPos_ = 0;
      inputEnd_ = size_t(got);
      continue;
    }
    if (got == 0) {
      handleEndStream();
      return 0;
    }
    handleErrorStream();
    return -1;
  }
  return n;
}

int TQSocket::writeBlock(const uint8_t* bytes, int n) {
  deadline_io::Deadline deadline = stallDeadline();
  ssize_t sent = deadline_io::sendAll(descriptor_, bytes, size_t(n), deadline);
  // Sending zero bytes also yields 0, which must not pass for a closed peer.
  if (sent == 0 && n > 0) {
    handleEndStream();
    return 0;
  }
  if (sent < 0) {
    handleErrorStream();
    return -1;
  }
  return n;
}

// A hall socket gives up everything. A game socket keeps its games, host and port, and leaves it
// to each game to react in connectionLost().
void TQSocket::handleEndStream() {
  if (socketType_ == TQSocketTypeHall) {
    clear();
    return;
  }
  stopTimers();
  received_ = 0;
  emptyQueue();
  // The list is a copy, so hosts() leaves out a game that an earlier game's connectionLost() has
  // removed.
  for (auto& game : held(gameItems_))
    if (hosts(game.get())) game->connectionLost();
}

void TQSocket::handleErrorStream() {
  // Saved first, because the calls below may change errno.
  int error = errno;
  std::string text = std::string(std::strerror(error)) + " - " + host().localized("msgRejoinOnlineGame");
  TQMessageBox::create(host().localized("msgConnectError"), text);
  if (socketType_ == TQSocketTypeHall) {
    clear();
  } else {
    close();
    received_ = 0;
    inputPos_ = inputEnd_ = 0;
    emptyQueue();
  }
  // Needed for the game branch; after clear() the timers are already stopped and this does
  // nothing.
  stopTimers();
  showSplashScene();
}

void TQSocket::showSplashScene() { host().returnToSplash(); }

void TQSocket::do_handleReadStream(ByteSpan frame) {
  if (frame.size() < kMinFrame) return;
  const ByteSpan bytes = frame;
  const size_t n = bytes.size();
  switch (proto::frameType(bytes)) {
    case kFrameReply:
      aclHandler(frame);
      break;
    case kFrameGameData:
      // The length is checked before the game id is read from the header; shorter frames are
      // dropped.
      if (n >= kGameHeaderSize) dispatchGameFrame(bytes);
      break;
    // Unlike game data, a broadcast does not cause a game to be hosted: for an unknown id it is
    // dropped.
    case kFrameBroadcast:
      if (n >= kGameHeaderSize) dispatchToGame(proto::frameGameId(bytes), bytes);
      break;
    case kFrameChat: {
      auto chat = proto::ChatContent::decodeFrame(bytes);
      if (!chat) break;
      // Chat of the hall itself has no game to go to and is not shown in this client.
      if (auto gameId = chat->routeGame()) dispatchToGame(*gameId, bytes);
      break;
    }
    case kFramePing:
      // Answered at once, past the request queue.
      writeBlock(proto::kPongFrame.data(), int(proto::kPongFrame.size()));
      break;
    case kFrameHallNotice28:
    case kFrameHallNotice33:
      allGamesFrame(bytes);
      break;
    default:
      break;
  }
}

void TQSocket::dispatchToGame(uint32_t gameId, ByteSpan frame) {
  auto it = gameItems_.find(gameId);
  if (it == gameItems_.end()) return;
  // This reference keeps the game alive if it removes itself from the socket while handling the
  // frame.
  eng::RefPtr<TQHostedGame> game = it->second;
  game->frameReceived(frame);
}

void TQSocket::dispatchGameFrame(ByteSpan frame) {
  uint32_t gameId = proto::frameGameId(frame);
  if (!containsGame(gameId)) {
    // Another game of the same server speaks on this connection: host it here first.
    if (gameItems_.empty()) return;
    // The newcomer takes over the server id of a game already here, which is why an empty map ends
    // the attempt above.
    uint32_t serverId = gameItems_.begin()->second->getServerId();
    TQHostedGame* game = host().gameToHost(gameId);
    if (!game) return;
    // insertGame() files the game under its hostedGameId(), so the dispatch below finds it only if
    // that equals gameId.
    insertGame(game, serverId);
  }
  dispatchToGame(gameId, frame);
}

// ---- requests ---------------------------------------------------------------------------------

void TQSocket::writeContent(const Bytes& content) {
  if (content.empty()) return;
  writeBlock(content.data(), int(std::min<size_t>(content.size(), kWriteLimit)));
}

void TQSocket::appendRequest(TQClientRequest* request) {
  if (request) requests_.push_back(request);
}

// True means the request was queued, not that it was delivered. With A waiting for its reply, B is
// only appended; A's reply removes A and sends B.
bool TQSocket::sendRequest(TQClientRequest* request, bool dropIfBusy) {
  if (!request || state_ == TQSocketStateNone) return false;
  if (requests_.empty()) {
    // Queued before it is written: a failing write empties the queue, and a request appended
    // afterwards would be left in it.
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

void TQSocket::aclHandler(ByteSpan reply) {
  if (requests_.empty()) return;
  {
    AutoLock lock;
    // Keeps the request alive while its own procedure runs, even if that empties the queue.
    eng::RefPtr<TQClientRequest> head = requests_.front();
    head->invokeAclProc(reply);
    // The procedure may have cleared the queue and queued anew: only the answered request goes.
    if (!requests_.empty() && requests_.front() == head) requests_.pop_front();
  }
  sendBufferedRequest();
}

void TQSocket::removeAcl(const std::set<TQAclProc>& procedures) {
  // Walks from the back so that an erase does not shift entries still to be visited: in a queue of
  // three, positions 2, 1 and 0 are checked in turn.
  for (size_t i = requests_.size(); i-- > 0;) {
    TQAclProc proc = requests_[i]->getAclProc();
    if (!proc || !procedures.count(proc)) continue;
    // Replies match the queue by position: the head's reply is on its way (or will be), so the
    // head stays to take it, answering nobody; taking it out would hand that reply to the next.
    if (i == 0)
      requests_[i]->forgetAclProc();
    else
      requests_.erase(requests_.begin() + long(i));
  }
}

// ---- hosted games -----------------------------------------------------------------------------

void TQSocket::insertGame(TQHostedGame* game, uint32_t serverId) {
  if (!game) return;
  // The map takes its reference only at the end, so this one holds the game through the two calls
  // before it.
  eng::RefPtr<TQHostedGame> keep(game);
  game->setServerId(uint16_t(serverId));
  game->gameHosted(this);
  gameItems_[game->hostedGameId()] = game;
}

void TQSocket::removeGame(uint32_t gameId) {
  auto it = gameItems_.find(gameId);
  if (it == gameItems_.end()) return;
  eng::RefPtr<TQHostedGame> game = std::move(it->second);
  // The entry goes before the game is told, so containsGame() is already false inside
  // gameUnhosted(); the moved reference keeps the game alive until the end.
  gameItems_.erase(it);
  game->setServerId(0);
  game->gameUnhosted();
  // A socket without games has no further use: its queue, timers and connection go too.
  if (gameItems_.empty()) clear();
}

bool TQSocket::containsGame(uint32_t gameId) const { return gameItems_.count(gameId) != 0; }

bool TQSocket::hosts(TQHostedGame* game) const {
  // Compares the object, not the id: a game replaced by another under the same id no longer counts
  // as hosted.
  for (auto& [id, hosted] : gameItems_)
    if (hosted == game) return true;
  return false;
}

void TQSocket::allGamesFrame(ByteSpan frame) {
  for (auto& game : held(gameItems_))
    if (hosts(game.get())) game->frameReceived(frame);
}

void TQSocket::allGamesReconnect() {
  for (auto& game : held(gameItems_)) {
    // Server id 0 is what removeGame() leaves behind, so such a game has no server to log in to
    // again.
    if (!hosts(game.get()) || game->getServerId() == 0) continue;
    if (!game->hasOwnUser()) host().reloginWanted(game.get(), this);
  }
}
