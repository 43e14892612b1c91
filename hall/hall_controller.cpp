#include "hall/hall_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/containers.h"
#include "engine/scheduler.h"
#include "hall/hall_socket_host.h"
#include "hall/hall_text.h"
#include "shell/line_settings.h"
#include "net/auto_lock.h"
#include "net/frame_stream.h"
#include "net/message_box.h"
#include "net/client_request.h"
#include "net/socket.h"
#include "net/timer_link.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/hall_records.h"

namespace {

TQHallController* instance = nullptr;
unsigned hallReplies = 0;
int loginCode = -1;

constexpr float kBanSeconds = 600000.0f;
const char* const kBanTimerKey = "hall.clearBanned";
const char* const kDeferredKey = "hall.deferredRequest";

// The socket drops frames shorter than 5 bytes; a missing code counts as a failure.
uint8_t resultCode(ByteSpan reply) { return proto::replyCode(reply); }

const char* const kExchangePollKey = "hall.pollExchange";

// The game server's greeting: a barred address is told and kept from trying for a while.
void aclConnectedProc(ByteSpan reply, eng::Ref* hall) {
  if (resultCode(reply) != kResultBanned) return;
  if (auto* h = dynamic_cast<TQHallController*>(hall)) h->setBanned();
  hallMessage("msgIPBannedWait", "msgGetGameListFailed");
}

}  // namespace

TQHallController* TQHallController::sharedHallController() {
  if (!instance) {
    AutoLock lock;
    if (!instance) instance = new TQHallController();
  }
  return instance;
}

unsigned TQHallController::hallRepliesReceived() { return hallReplies; }
void TQHallController::noteHallReply() { ++hallReplies; }
int TQHallController::lastLoginCode() { return loginCode; }

TQHallController* TQHallController::existingHallController() {
  AutoLock lock;
  return instance;
}

void TQHallController::purgeHallController() {
  AutoLock lock;
  if (!instance) return;
  TQHallController* gone = instance;
  instance = nullptr;
  // Queued requests keep the hall and its sockets (a login that never got its replies): end the
  // connections now, or the hall would keep itself alive and its sockets polling.
  for (uint32_t id : gone->gameItems_.keys()) gone->removeGameController(id);
  std::vector<eng::RefPtr<TQSocket>> sockets(gone->gameSockets_.begin(), gone->gameSockets_.end());
  for (auto& s : sockets) s->clear();
  gone->stopTimers();
  gone->endExchange();
  gone->autorelease();
}

TQHallController::TQHallController() { installHallSocketHost(); }

TQHallController::~TQHallController() {
  destroying_ = true;
  for (uint32_t id : gameItems_.keys()) removeGameController(id);
  stopTimers();
  gameItems_.clear();
  endExchange();
  setGameSockets({});
}

void TQHallController::setGameItems(const GameItems& items) { gameItems_.assign(items); }

void TQHallController::getGameList() { requestGameList(LineSettings::getLastServerIp(), kHallPort); }

void TQHallController::requestGameList(const std::string& host, uint16_t port) {
  if (lists_) {
    deferred_ = [this, host, port] { requestGameList(host, port); };
    return;
  }
  auto lists = std::make_unique<online::HallLists>();
  const bool ok = lists->requestGameList(host, port);
  startExchange(std::move(lists), ok, true);
}

void TQHallController::getServerList(TQGameGameItem* gameItem) {
  if (!gameItem) return;
  std::string gate = LineSettings::getLastGateIp();
  requestServerList(gate, LineSettings::getLastServerPort(), uint16_t(gameItem->getItemId()));
}

void TQHallController::requestServerList(const std::string& host, uint16_t port, uint16_t gameId) {
  if (lists_) {
    deferred_ = [this, host, port, gameId] { requestServerList(host, port, gameId); };
    return;
  }
  auto lists = std::make_unique<online::HallLists>();
  const bool ok = lists->requestServerList(host, port, gameId);
  startExchange(std::move(lists), ok, false);
}

void TQHallController::startExchange(std::unique_ptr<online::HallLists> lists, bool ok, bool gameList) {
  if (!ok) {
    // A name that does not resolve fails quietly; a server that does not answer is told.
    if (lists->why() != net::FrameStream::Drop::kNoAddress)
      hallMessage("msgConnectError", "msgUnableConnectOnlineServer");
    return;
  }
  lists_ = std::move(lists);
  listOfGames_ = gameList;
  banShown_ = false;
  // The exchange itself is the poll's target: stopping the hall's own timers leaves it running.
  if (eng::Scheduler* scheduler = timer_link::scheduler())
    scheduler->schedule([this](float) { pollExchange(); }, lists_.get(), kExchangePollKey,
                        float(TQSocket::kPollInterval), false, nullptr);
}

std::unique_ptr<online::HallLists> TQHallController::endExchange() {
  if (lists_) {
    if (eng::Scheduler* scheduler = timer_link::scheduler()) scheduler->unscheduleAllForTarget(lists_.get());
  }
  return std::move(lists_);
}

void TQHallController::pollExchange() {
  if (!lists_) return;
  lists_->poll();
  if (lists_->banned() && listOfGames_ && !banShown_) {
    banShown_ = true;
    setBanned();
    hallMessage("msgIPBannedWait", "msgGetGameListFailed");
  }
  if (!lists_->done()) return;
  // Taken out first: an entry may start the next exchange (a new game asks for its servers).
  std::unique_ptr<online::HallLists> done = endExchange();
  eng::RefPtr<TQHallController> keep(this);
  const bool whole = done->state() == online::HallLists::State::kDone;
  if (whole) noteHallReply();
  // What came before a connection's end counts still.
  for (const auto& [id, game] : done->games()) addGameItem(game.gameId, game.name);
  for (const auto& [id, e] : done->servers())
    addServerItem(e.gameId, e.serverId, e.addressText(), e.port, e.name, int(e.users));
  if (!whole && done->why() == net::FrameStream::Drop::kError) {
    TQMessageBox::create(hallText("msgConnectError"), done->errorText() + " - " + hallText("msgRejoinOnlineGame"));
    TQSocket::showSplashScene();
    return;
  }
  runDeferredHallRequest();
}

void TQHallController::runDeferredHallRequest() {
  if (!deferred_) return;
  eng::Scheduler* scheduler = timer_link::scheduler();
  if (!scheduler) {
    auto run = std::move(deferred_);
    deferred_ = nullptr;
    run();
    return;
  }
  // On the next frame, outside the read pass of the exchange that just ended.
  scheduler->scheduleOnce(
      [this](float) {
        auto run = std::move(deferred_);
        deferred_ = nullptr;
        if (run) run();
      },
      this, kDeferredKey, 0, false, this);
}

void TQHallController::addGameItem(uint32_t gameId, const std::string& name) {
  if (gameId != kGameId) return;
  TQGameGameItem* item = gameItems_.get(gameId);
  if (!item) {
    item = TQGameGameItem::create();
    item->setType(TQGameItemTypeGame);
    item->setItemId(gameId);
    gameItems_.set(gameId, item);
  }
  item->setName(name);
  refreshGameItem(item);
}

void TQHallController::refreshGameItem(TQGameGameItem* gameItem) {
  if (!gameItem) return;
  GameInfo info;
  if (GameInterfaceDelegate* module = findGameModule(gameItem->getItemId(), &info)) {
    gameItem->setIconName(info.iconName);
    gameItem->setModule(module);
  }
  itemDoubleClicked(gameItem);
}

TQGameServerItem* TQHallController::addServerItem(uint32_t gameId, uint32_t serverId,
                                                  const std::string& address, uint16_t port,
                                                  const std::string& name, int users) {
  TQGameGameItem* game = gameItems_.get(gameId);
  if (!game) return nullptr;
  auto* server = dynamic_cast<TQGameServerItem*>(game->childItemForId(serverId));
  if (!server) {
    server = TQGameServerItem::create();
    server->setItemId(serverId);
    server->setType(TQGameItemTypeServer);
    server->setParent(game);
    game->getChildren().set(serverId, server);
  }
  server->setIP(address);
  server->setPort(port);
  char label[300];
  std::snprintf(label, sizeof label, "%s - %d", name.c_str(), users);
  server->setName(label);
  server->setNumberOfUsers(users);
  return server;
}

void TQHallController::changeServerUsers(uint32_t gameId, uint32_t serverId, int users) {
  TQGameGameItem* game = gameItems_.get(gameId);
  if (!game) return;
  if (auto* server = dynamic_cast<TQGameServerItem*>(game->childItemForId(serverId)))
    server->setNumberOfUsers(users);
}

void TQHallController::itemDoubleClicked(TQGameItem* item) {
  if (!item) return;
  if (item->getType() == TQGameItemTypeGame) {
    auto* game = dynamic_cast<TQGameGameItem*>(item);
    if (game && game->getChildren().empty()) getServerList(game);
  } else if (item->getType() == TQGameItemTypeServer) {
    auto* server = dynamic_cast<TQGameServerItem*>(item);
    TQGameGameItem* parent = server ? server->getParent() : nullptr;
    if (parent && parent->getServerId() == 0) requestLogin(parent, server);
  }
}

std::vector<uint8_t> TQHallController::loginRecord(const std::string& userName, const std::string& nickName,
                                                   uint16_t gameId, uint8_t deviceKind) {
  proto::Login login;
  login.userName = userName;
  login.nickName = nickName;
  login.gameId = gameId;
  login.deviceKind = deviceKind;
  return login.encode();
}

uint8_t TQHallController::deviceKind() { return hallDeviceKind(); }

void TQHallController::requestLogin(TQGameGameItem* gameItem, TQGameServerItem* serverItem) {
  if (!gameItem || !serverItem) return;
  uint32_t gameId = gameItem->getItemId();
  std::erase_if(gameSockets_,
                [](const eng::RefPtr<TQSocket>& s) { return s->getState() == TQSocketStateClosed; });
  for (auto& s : gameSockets_) {
    if (s->containsGame(gameId)) {
      hallMessage("msgYouHaveLoggedThisGame", "msgLoginError");
      return;
    }
  }
  if (userName_.empty()) {
    userName_ = LineSettings::getUserName();
    nickName_ = LineSettings::getNickName();
  }
  eng::RefPtr<TQGameServerItem> server(serverItem);  // the socket's game commands may drop the item
  TQSocket* socket = TQSocket::create(TQSocketTypeGame, this, nullptr);
  gameSockets_.push_back(socket);

  socket->appendRequest(TQClientRequest::request({}, aclConnectedProc, this));
  eng::Array* params = eng::Array::create();
  params->addObject(socket);
  params->addObject(gameItem);
  params->addObject(this);
  Bytes login =
      MakeGeneralData(kFrameLogin, 0, headerByte_, loginRecord(userName_, nickName_, uint16_t(gameId), deviceKind()));
  socket->appendRequest(TQClientRequest::request(std::move(login), aclLoginProc, params));
  socket->insertGame(gameItem, serverItem->getItemId());
  socket->appendRequest(
      TQClientRequest::request(proto::afterLoginFrame(headerByte_), nullptr, nullptr));
  socket->connectToServer(server->getIP(), server->getPort(), true, hallText("msgLoggingIn"), 0);
}

void TQHallController::removeGameController(uint32_t gameId) {
  AutoLock lock;
  // Emptying a socket's queue may let go the last reference to this hall.
  if (!destroying_) retain();
  GameSockets sockets = gameSockets_;
  for (auto& s : sockets) s->removeGame(gameId);
  stopTimers();
  if (!destroying_) autorelease();
}

void TQHallController::stopTimers() {
  if (eng::Scheduler* scheduler = timer_link::scheduler()) scheduler->unscheduleAllForTarget(this);
  banTimer_ = false;
}

void TQHallController::clearLogin() {
  userName_.clear();
  nickName_.clear();
}

void TQHallController::setBanned() {
  if (banned_) return;
  banned_ = true;
  // Not kept alive by its timer: a purged hall goes at once and stops it.
  if (eng::Scheduler* scheduler = timer_link::scheduler()) {
    scheduler->schedule([this](float dt) { clearBanned(dt); }, this, kBanTimerKey, kBanSeconds, false,
                        nullptr);
    banTimer_ = true;
  }
}

void TQHallController::clearBanned(float) { banned_ = false; }

void aclLoginProc(ByteSpan reply, eng::Ref* params) {
  auto* list = dynamic_cast<eng::Array*>(params);
  if (!list) return;
  // Held here: a refused login clears the socket, which lets the request and its list go.
  eng::RefPtr<eng::Array> keepList(list);
  eng::RefPtr<TQSocket> socket(list->at<TQSocket>(0));
  eng::RefPtr<TQGameGameItem> game(list->at<TQGameGameItem>(1));
  eng::RefPtr<TQHallController> hall(list->at<TQHallController>(2));
  if (!socket || !game || !hall) return;
  uint8_t code = resultCode(reply);
  loginCode = code;
  if (code < kReplyFailure) {
    game->loggedIn();
    return;
  }
  TQSocket::showSplashScene();
  hall->clearLogin();
  socket->removeGame(game->getItemId());
  if (code == kResultBanned) {
    hall->setBanned();
    hallMessage("msgAccountBanned", "msgLoginFailed");
  } else {
    hallMessage("msgInvalidPassword", "msgLoginFailed");
  }
}
