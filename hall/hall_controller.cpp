#include "hall/hall_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "engine/containers.h"
#include "engine/scheduler.h"
#include "hall/hall_text.h"
#include "shell/line_settings.h"
#include "net/auto_lock.h"
#include "net/frame_stream.h"
#include "net/message_box.h"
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


const char* const kExchangePollKey = "hall.pollExchange";
const char* const kSessionPollKey = "hall.pollSession";
double keepAlive = 0;  // 0: the session's own period

double seconds() {
  return std::chrono::duration<double>(online::GameSession::Clock::now().time_since_epoch()).count();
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
  gone->stopTimers();
  gone->endExchange();
  gone->autorelease();
}

TQHallController::TQHallController() : shell_(standardShellLink()) {}

std::string TQHallController::text(const char* key) const { return shell_.localized(key); }

void TQHallController::message(const char* titleKey, const char* messageKey) const {
  TQMessageBox::create(text(titleKey), text(messageKey));
}

void TQHallController::returnToSplash() {
  // Copied: the purge below lets this hall go at the end of the frame, or at once when it is
  // not the one that exists (a late report of a purged hall).
  const ShellLink shell = shell_;
  if (shell.popToRootScene) shell.popToRootScene();
  // The existing hall's way back to the title, kept past its purge. Without a hall the session
  // was over already: the title, which purges the hall as it is entered, is there or on its way.
  TQHallController* h = existingHallController();
  const std::optional<TitleRoutes> routes = h ? std::optional<TitleRoutes>(h->titleRoutes()) : std::nullopt;
  if (h) h->removeGameController(kGameId);
  purgeHallController();
  if (routes && shell.replaceWithSplashScene) shell.replaceWithSplashScene(*routes);
}

TQHallController::~TQHallController() {
  destroying_ = true;
  for (uint32_t id : gameItems_.keys()) removeGameController(id);
  stopTimers();
  gameItems_.clear();
  endExchange();
}

TQHallController::GameSessions TQHallController::gameSessions() const {
  GameSessions out;
  for (const Connection& c : connections_) out.push_back(c.session);
  return out;
}

void TQHallController::setKeepAliveSeconds(double s) { keepAlive = s > 0 ? s : 0; }
double TQHallController::keepAliveSeconds() {
  return keepAlive > 0 ? keepAlive : online::GameSession::kKeepAliveSeconds;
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
      message("msgConnectError", "msgUnableConnectOnlineServer");
    return;
  }
  lists_ = std::move(lists);
  listOfGames_ = gameList;
  banShown_ = false;
  // The exchange itself is the poll's target: stopping the hall's own timers leaves it running.
  if (eng::Scheduler* scheduler = timer_link::scheduler())
    scheduler->schedule([this](float) { pollExchange(); }, lists_.get(), kExchangePollKey,
                        float(online::GameSession::kPollSeconds), false, nullptr);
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
    message("msgIPBannedWait", "msgGetGameListFailed");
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
    TQMessageBox::create(text("msgConnectError"), done->errorText() + " - " + text("msgRejoinOnlineGame"));
    returnToSplash();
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
  const uint32_t gameId = gameItem->getItemId();
  // A connection that ended is let go here (its controller went with its end).
  std::erase_if(connections_, [](const Connection& c) { return !c.session->isOpen(); });
  for (const Connection& c : connections_) {
    if (c.gameId == gameId) {
      message("msgYouHaveLoggedThisGame", "msgLoginError");
      return;
    }
  }
  if (userName_.empty()) {
    userName_ = LineSettings::getUserName();
    nickName_ = LineSettings::getNickName();
  }
  eng::RefPtr<TQGameServerItem> server(serverItem);  // making the controller may drop the item
  auto session = std::make_shared<online::GameSession>();
  session->setKeepAlive(keepAliveSeconds());
  connections_.push_back({gameId, gameItem, session, false});
  gameItem->setServerId(uint16_t(serverItem->getItemId()));
  gameItem->createGameController({gameItem, session, this});
  online::GameSession::Login login{userName_, nickName_, deviceKind()};
  if (!session->open(server->getIP(), server->getPort(), login, seconds())) {
    // A name that does not resolve fails quietly; a server that does not answer is told.
    if (session->connectFailure() != net::FrameStream::Drop::kNoAddress)
      message("msgConnectError", "msgUnableConnectOnlineServer");
    return;
  }
  // The session is the poll's target; the hall is held around each poll.
  if (eng::Scheduler* scheduler = timer_link::scheduler())
    scheduler->schedule([this, session](float) { pollConnection(session); }, session.get(), kSessionPollKey,
                        float(online::GameSession::kPollSeconds), false, this);
}

void TQHallController::pollConnection(const std::shared_ptr<online::GameSession>& session) {
  std::shared_ptr<online::GameSession> keep(session);  // a handler may end the connection
  session->poll(seconds());
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [&](const Connection& c) { return c.session == session; });
  if (it == connections_.end()) {
    if (eng::Scheduler* scheduler = timer_link::scheduler()) scheduler->unscheduleAllForTarget(session.get());
    return;
  }
  if (!it->loginSeen && (session->loginCode() >= 0 || session->greetingBanned())) {
    it->loginSeen = true;
    loginAnswered(*it);
    return;
  }
  if (!session->isOpen()) {
    if (eng::Scheduler* scheduler = timer_link::scheduler()) scheduler->unscheduleAllForTarget(session.get());
  }
}

void TQHallController::loginAnswered(Connection c) {
  eng::RefPtr<TQHallController> keep(this);
  if (c.session->greetingBanned()) {
    // A barred address is told and kept from trying for a while.
    setBanned();
    message("msgIPBannedWait", "msgGetGameListFailed");
    removeGameController(c.gameId);
    returnToSplash();
    return;
  }
  const uint8_t code = uint8_t(c.session->loginCode());
  loginCode = code;
  if (!isFailure(code)) {
    c.game->loggedIn();
    return;
  }
  clearLogin();
  removeGameController(c.gameId);
  returnToSplash();
  if (code == kResultBanned) {
    setBanned();
    message("msgAccountBanned", "msgLoginFailed");
  } else {
    message("msgInvalidPassword", "msgLoginFailed");
  }
}

void TQHallController::removeGameController(uint32_t gameId) {
  AutoLock lock;
  // Letting a controller go may let go the last reference to this hall.
  if (!destroying_) retain();
  std::vector<Connection> gone;
  std::erase_if(connections_, [&](const Connection& c) {
    if (c.gameId != gameId) return false;
    gone.push_back(c);
    return true;
  });
  for (Connection& c : gone) {
    // The controller goes first: the connection's end says nothing to it any more.
    c.session->setObserver(nullptr);
    c.game->setServerId(0);
    c.game->deleteGameController();
    c.session->close();
    if (eng::Scheduler* scheduler = timer_link::scheduler()) scheduler->unscheduleAllForTarget(c.session.get());
  }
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
