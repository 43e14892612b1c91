/*
 * Takes the user from the title into the game hall without asking anything. On entering, the scene
 * drops the old hall, asks a new one for the game's servers and then looks at the list in every
 * frame. Once the list has an entry the ticking stops, one server is picked and the hall is told
 * to log in to it. A time limit started on entering runs beside all this and leads back to the
 * title if the scene is still there.
 */
#include "lobby/login_scene.h"

#include <ctime>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "hall/hall_controller.h"
#include "hall/nick_dialog.h"
#include "lobby/room_scene.h"
#include "shell/line_settings.h"
#include "net/message_box.h"
#include "shell/layout.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"
#include "shell/splash_scene.h"

namespace {

std::string text(const char* key) { return Settings::getUTF8LocaleString(key); }

// A missing game gives null instead of a list; both server checks take that as "no servers".
TQGameItem::Children* serversOf(TQGameGameItem* game) { return game ? &game->getChildren() : nullptr; }

}  // namespace

long long LoginScene::now() const { return clock_ ? clock_() : static_cast<long long>(std::time(nullptr)); }

void addHallRoutes(TitleRoutes& routes) {
  routes.login = &LoginScene::scene;
  routes.room = &RoomScene::scene;
  routes.nick = {&NickDialog::nickChosen, &NickDialog::ask};
  routes.purge = &TQHallController::purgeHallController;
}

eng::Scene* LoginScene::scene(const TitleRoutes& routes) {
  LoginScene* login = create();
  // The routes must be in before the scene is entered, because onEnter already hands them to the
  // hall.
  if (login) login->setRoutes(routes);
  return sceneHolding(login);
}

LoginScene* LoginScene::create() { return eng::createWith(&LoginScene::init); }

bool LoginScene::init() {
  if (!eng::Layer::init()) return false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("roomscene.plist");
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  const float W = win.width, H = win.height;
  addScreenBackground(this);
  eng::Sprite* loading = frameSpriteOrBlank(Settings::getLocalizedFileName("loading", "png"));
  loading->setPosition(0.5f * W, 0.615f * H);
  addChild(loading);
  status_ = eng::Label::create(text("msgWaitGameCenter"), layout().fontName, 36);
  status_->setColor(eng::Color3B(255, 255, 255));
  status_->setPosition(0.5f * W, 0.6f * H);
  addChild(status_, 0, kStatusTag);
  return true;
}

// Called from every tick, so the label is only set when its text really changes.
void LoginScene::say(const char* key) {
  const std::string said = text(key);
  if (status_ && status_->getString() != said) status_->setString(said);
}

void LoginScene::onEnter() {
  eng::Layer::onEnter();
  // The purge has to come before requestServerList, which would otherwise put its request to the
  // hall of the last visit.
  TQHallController::purgeHallController();
  OSNative::authenticateLocalPlayer();
  requestServerList();
  // The first check at the first tick: a server list that is already there is taken at once.
  nextCheck_ = now();
  // Every frame: the login starts in the frame after the server list has come.
  schedule(&LoginScene::tickFrame);
  // Nothing here cancels this when a server is found, so it also ends a login that gets no answer.
  runAction(eng::Sequence::create(
      {eng::DelayTime::create(kLimit), eng::CallFunc::create([this] { backToLine(nullptr); })}));
}

void LoginScene::onExit() {
  unschedule(&LoginScene::tickFrame);
  eng::Layer::onExit();
}

TQHallController* LoginScene::hall() const {
  // Whichever hall this scene reaches (a new one after a purge too) leads back with its routes.
  TQHallController* hall = TQHallController::sharedHallController();
  hall->setTitleRoutes(routes_);
  return hall;
}

void LoginScene::requestServerList() {
  TQHallController* hall = this->hall();
  hall->removeGameController(kGameId);
  // The servers are looked for as children of this item, under the same id, by tickFrame.
  hall->addGameItem(kGameId, kGameName);
}

void LoginScene::tickFrame(float) {
  if (!OSNative::isNetworkOpen(false)) {
    // Ticking stops first; otherwise every frame of the two seconds before the way back would open
    // another message box.
    unschedule(&LoginScene::tickFrame);
    TQMessageBox::create(text("msgNetworkIssue"), text("msgUnableConnect_CheckNetworkSettings"));
    runAction(eng::Sequence::create(
        {eng::DelayTime::create(2.0f), eng::CallFunc::create([this] { backToLine(nullptr); })}));
    return;
  }
  if (OSNative::isLocalPlayerAuthed()) {
    LineSettings::saveUserName(OSNative::getGameCenterPlayerId());
    LineSettings::saveNickName(OSNative::getGameCenterPlayerName());
  } else if (long long t = now(); t >= nextCheck_) {
    // The user name is made sure of at this pace; the server list is looked for at every tick.
    nextCheck_ = t + kNextCheck;
    // Entered at second 100, the first tick passes the check and the next one to pass comes at
    // 110.
    say("msgFakeGameCenterUsers");
    LineSettings::getUserName();
  }
  TQGameGameItem* game = hall()->getGameItems().get(kGameId);
  // An item without children means the list has not come yet, so the wait goes on.
  if (game && !game->getChildren().empty()) {
    // Must stop before the login starts, or the next frame would find the same list and log in
    // again.
    unschedule(&LoginScene::tickFrame);
    say("msgFoundServerList");
    fakeGamesAndServers();
  } else {
    say("msgGettingServerList");
  }
}

// Tries three sources in order: the server used last, the busiest one with room, and a standby
// entry made from the address checkLargestIp last stored.
void LoginScene::fakeGamesAndServers() {
  say("msgRemoteServerLogin");
  TQHallController* hall = this->hall();
  TQGameItem::Children* servers = serversOf(hall->getGameItems().get(kGameId));
  TQGameServerItem* server = checkLastIp(servers);
  if (!server) server = checkLargestIp(servers);
  if (!server)
    server = hall->addServerItem(kGameId, kStandbyServerId, LineSettings::getLastServerIp(), kStandbyPort,
                                 "Vantrell", kStandbyUsers);
  if (!server) {
    // The game item went away since the list was seen.
    TQMessageBox::create(text("msgServerIssue"), text("msgServerIsFull"));
    // The ticking is already over here; the time limit from onEnter is what brings the user back.
    return;
  }
  // This is the address checkLastIp compares with on the next visit, whichever of the three ways
  // gave the server.
  LineSettings::setLastGateIp(server->getIP());
  hall->itemDoubleClicked(server);
}

TQGameServerItem* LoginScene::checkLastIp(const TQGameItem::Children* servers) {
  if (!servers) return nullptr;
  const std::string last = LineSettings::getLastGateIp();
  for (const auto& [id, item] : *servers) {
    auto* server = dynamic_cast<TQGameServerItem*>(item);
    if (!server || server->getIP() != last) continue;
    // The first server with the remembered address decides. If it has 1000 users or more the
    // answer is null, even if a later entry has the same address.
    return server->getNumberOfUsers() < kBusy ? server : nullptr;
  }
  return nullptr;
}

TQGameServerItem* LoginScene::checkLargestIp(const TQGameItem::Children* servers) {
  if (!servers) return nullptr;
  TQGameServerItem* best = nullptr;
  int bestCount = -1;
  for (const auto& [id, item] : *servers) {
    auto* server = dynamic_cast<TQGameServerItem*>(item);
    if (!server) continue;
    int users = server->getNumberOfUsers();
    // With 300, 999, 1000 and 999 users the second wins: 1000 is over the limit and the last is
    // not greater. Starting from -1 lets an empty server be chosen.
    if (users > bestCount && users < kBusy) {
      best = server;
      bestCount = users;
    }
  }
  if (best) LineSettings::setLastServerIp(best->getIP());
  return best;
}

// Also called without a tap, with a null sender, by the time limit and after a network failure. If
// no splash scene can be made, this scene stays.
void LoginScene::backToLine(eng::Ref*) {
  SoundApp::playEffect("click.m4a");
  if (eng::Scene* next = SplashScene::scene(routes_)) eng::Director::getInstance()->replaceScene(next);
}
