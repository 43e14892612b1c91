#include "table/game_controller.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/director.h"
#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "hall/hall_text.h"
#include "net/message_box.h"
#include "net/socket.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"
#include "table/online_views.h"

namespace {

constexpr size_t kMaxSectionName = 17;

uint8_t resultCode(ByteSpan reply) { return reply.size() > 4 ? reply[4] : 0xFF; }

std::string format(const char* fmt, const std::string& a, const std::string& b) {
  char text[512];
  std::snprintf(text, sizeof text, fmt, a.c_str(), b.c_str());
  return text;
}


}  // namespace

TQGameController::TQGameController(uint16_t gameId, const std::string& name, const TQGameLink& link)
    : gameId_(gameId), name_(name), setup_(name) {
  gameItem_.reset(link.gameItem);
  socket_.reset(link.socket);
  hall_.reset(link.hall);
  if (online_views::RoomSceneFactory factory = online_views::roomSceneFactory()) {
    if (eng::Scene* scene = factory()) {
      roomSceneHolder_.reset(scene);
      roomScene_ = dynamic_cast<TQRoomView*>(scene->getChildByTag(TQRoomView::kRoomLayerTag));
      if (roomScene_) roomScene_->setGameController(this);
      eng::Director* director = eng::Director::getInstance();
      if (director->getRunningScene())
        director->replaceScene(scene);
      else
        director->runWithScene(scene);
    }
  }
  if (online_views::ChatBoxFactory factory = online_views::chatBoxFactory()) setChatBox(factory());
  if (TQCanvasView* view = TQCanvasView::create(this)) {
    userCanvasView_ = view;
    if (roomScene_) {
      view->setPosition(0, 0);
      roomScene_->addChild(view, 2);
    } else {
      // Without a room scene the controller keeps the view itself.
      canvasHolder_.reset(view);
    }
  }
}

TQGameController::~TQGameController() {
  if (chatBox_) chatBox_->removeFromParent();
  chatBox_.reset();
  removeAcl({aclQuitGameProc, aclSitDownProc});
  // Users keep pointers to this controller and its view: cut them first.
  for (auto& [id, user] : users_) {
    user->canvasView = nullptr;
    user->controller = nullptr;
  }
  if (selfUser_) {
    selfUser_->canvasView = nullptr;
    selfUser_->controller = nullptr;
  }
  std::set<TQGamePanel*> panels;
  panels.swap(panels_);
  for (TQGamePanel* panel : panels) panel->setGameController(nullptr);
  if (userCanvasView_) userCanvasView_->detachController();
  if (roomScene_) roomScene_->setGameController(nullptr);
  users_.clear();
  userItems_.clear();
  rooms_.clear();
  selfUser_.reset();
  gameItem_.reset();
  socket_.reset();
  hall_.reset();
}

// ---- virtual operations ------------------------------------------------------------------------

TQGameUser* TQGameController::createGameUser(const uint8_t* des, size_t size) {
  return TQGameUser::create(des, size, this);
}

TQGameUser* TQGameController::createGameUserWithId(uint32_t userId) {
  return TQGameUser::create(userId, this);
}

TQGameUserItem* TQGameController::createGameUserItem(TQGameUser* user) {
  TQGameUserItem* item = TQGameUserItem::create(user);
  item->value = 1;
  return item;
}

TQGamePanel* TQGameController::createGamePanel(TQGameController* controller, TQGameRoom* room,
                                               const std::vector<uint32_t>& ids, uint8_t tableId,
                                               uint8_t seatId) {
  return TQGamePanel::create(controller, room, ids, tableId, seatId);
}

eng::Size TQGameController::cellSize(unsigned) { return eng::Size(240, 240); }

TQGameController::Points TQGameController::seatOffsets(unsigned seats) {
  switch (seats) {
    case 4:
      return {{0, 64}, {64, 0}, {0, -64}, {-64, 0}};
    case 3:
      return {{0, 64}, {64, 0}, {-64, 0}};
    case 2:
      return {{-64, 0}, {64, 0}};
    default:
      return {{0, 64}};
  }
}

std::string TQGameController::roomTitle() { return hallText("msgRoom"); }

std::string TQGameController::playingPixmap() {
  if (hall_) {
    if (TQGameGameItem* item = hall_->getGameItems().get(gameId_)) return item->getIconName();
  }
  return "icon.png";
}

std::vector<std::string> TQGameController::seatPixmaps(unsigned seats) {
  return std::vector<std::string>(seats, "seat.png");
}

void TQGameController::setChatBox(TQChatView* box) {
  chatBox_.reset(box);
  if (box) box->setMyGameCtrl(this);
}

TQUserCanvas* TQGameController::userCanvas() { return userCanvasView_; }

uint32_t TQGameController::selfUserId() { return selfUser_ ? selfUser_->userId : 0; }

// ---- requests ----------------------------------------------------------------------------------

bool TQGameController::sendRequest(TQClientRequest* request, bool dropIfBusy) {
  return socket_ && request && socket_->sendRequest(request, dropIfBusy);
}

Bytes TQGameController::gameFrame(uint8_t subtype, ByteSpan payload) const {
  return MakeGameData(gameId_, headerByte_, subtype, payload, kFrameGameData);
}

void TQGameController::requestUserInfo(uint32_t userId) {
  sendRequest(
      TQClientRequest::request(gameFrame(kSubUserInfo, proto::userIdPayload(userId)), nullptr, nullptr),
      false);
}

void TQGameController::requestTableMap(uint8_t first, uint8_t last, uint8_t room) {
  if (room == 0) room = selfRoomId();
  if (room == 0) return;
  Bytes payload = proto::TableMapRequest{room, first, last}.encode();
  sendRequest(TQClientRequest::request(gameFrame(kSubTableMap, payload), nullptr, nullptr), false);
}

void TQGameController::requestSitDown(uint8_t table, uint8_t seat) {
  if (!selfUser_ || selfUser_->status == TQUserStatusPlaying) return;
  Bytes payload = proto::TableSeat{table, seat}.encode();
  sendRequest(TQClientRequest::request(gameFrame(kSubSitDown, payload), aclSitDownProc, this), true);
}

void TQGameController::requestStandUp() {
  sendRequest(TQClientRequest::request(gameFrame(kSubStandUp, {}), nullptr, nullptr), false);
}

void TQGameController::requestReady() {
  sendRequest(TQClientRequest::request(gameFrame(kSubReady, {}), nullptr, nullptr), false);
}

void TQGameController::requestChangeRoom(uint8_t room) {
  bool idle = !selfUser_ || selfUser_->status == TQUserStatusIdle;
  if (!idle || !allPanels().empty()) {
    TQMessageBox::create(hallText("msgMustBeIdleWhenChangeRoom"), hallText("msgCantChangeRoom"));
    return;
  }
  sendRequest(
      TQClientRequest::request(gameFrame(kSubChangeRoom, proto::tablePayload(room)), nullptr, nullptr),
      false);
}

void TQGameController::roomItemDoubleClicked(TQGameRoom* room) {
  if (room) requestChangeRoom(room->roomId);
}

void TQGameController::requestLookOn(uint32_t userId) {
  TQGameUser* user = users_.get(userId);
  if (!user) return;
  lookOnSeat_ = user->seatId;
  Bytes payload = proto::TableSeat{user->tableId, user->seatId}.encode();
  sendRequest(TQClientRequest::request(gameFrame(kSubLookOn, payload), nullptr, nullptr), false);
}

void TQGameController::sendSetup() {
  sendRequest(TQClientRequest::request(gameFrame(kSubSetup, setup_.toWire().encode()), nullptr, nullptr),
              false);
}

void TQGameController::requestForceStandUp(uint32_t userId) {
  Bytes payload = proto::userIdPayload(userId);
  sendRequest(TQClientRequest::request(gameFrame(kSubForceStandUp, payload), nullptr, nullptr), false);
}

void TQGameController::requestQuit() {
  Bytes payload = proto::ByteWriter().be2(gameId_).take();
  sendRequest(TQClientRequest::request(MakeGeneralData(kFrameQuit, 0, headerByte_, payload), aclQuitGameProc, this),
              true);
}

bool TQGameController::requestChat(const proto::ChatContent& chat) {
  return sendRequest(TQClientRequest::request(chat.frame(headerByte_), nullptr, nullptr), false);
}

void TQGameController::sendFeature() {
  sendRequest(TQClientRequest::request(Bytes(proto::kFeatureFrame.begin(), proto::kFeatureFrame.end()), nullptr, nullptr), false);
}

// ---- the hall and the connection -------------------------------------------------------------

void TQGameController::removeAcl(const std::set<TQAclProc>& procedures) {
  if (socket_) socket_->removeAcl(procedures);
}

void TQGameController::quit() {
  if (!socket_) return;
  // Removing the game deletes this controller: keep it until the socket has let it go.
  eng::RefPtr<TQGameController> keep(this);
  eng::RefPtr<TQSocket> socket = socket_;
  socket->removeGame(gameId_);
}

void TQGameController::changeNumberOfServerUsers() {
  if (!hall_) return;
  long sum = 0;
  for (auto& [id, room] : rooms_) sum += room->userCount;
  hall_->changeServerUsers(gameId_, gameItem_ ? gameItem_->getServerId() : 0, int(sum));
}

// ---- lookups -----------------------------------------------------------------------------------

TQCell* TQGameController::cell(uint32_t tableId) const {
  if (tableId == 0 || !userCanvasView_) return nullptr;
  return userCanvasView_->cell(tableId - 1);
}

std::vector<TQGamePanel*> TQGameController::allPanels() const {
  return userCanvasView_ ? userCanvasView_->allPanels() : std::vector<TQGamePanel*>{};
}

std::vector<uint8_t> TQGameController::allPanelTables() const {
  return userCanvasView_ ? userCanvasView_->allPanelTables() : std::vector<uint8_t>{};
}

TQGamePanel* TQGameController::panelOf(uint32_t tableId) const {
  TQCell* c = cell(tableId);
  return c ? c->getGamePanel() : nullptr;
}

void TQGameController::deletePanel(uint32_t tableId) {
  if (TQCell* c = cell(tableId)) c->deleteGamePanel();
}

// ---- rooms and users ---------------------------------------------------------------------------

void TQGameController::createRoom(TQGameRoom* room) {
  if (!room || !userCanvasView_) return;
  unsigned seats = room->seatCount;
  userCanvasView_->initialize(room->tableCount, tablePixmap(seats), seatPixmaps(seats), selfReadyPixmap(),
                              playingPixmap(), cellSize(seats), seatOffsets(seats), avatarOffsets(seats));
}

void TQGameController::changeToRoom(TQGameRoom* room) {
  if (!room || !roomScene_) return;
  roomScene_->updateTitle(format("%s - %s", baseRoomName(room), roomName(room)));
  eng::MenuItem* button = roomScene_->getRoomButton();
  if (button && button->getTag() == 0) roomScene_->toggleRoomTree(button);
}

void TQGameController::clearAllItemsInThisRoom() {
  users_.clear();
  userItems_.clear();
  if (userCanvasView_) userCanvasView_->clearAllItems();
  sectionNames2_.clear();
  sectionNames3_.clear();
  sectionNames4_.clear();
}

void TQGameController::addUserToCanvas(TQGameUser* user) {
  if (userCanvasView_ && user) userCanvasView_->addUser(user, readyPixmap());
}

void TQGameController::removeUserFromCanvas(TQGameUser* user) {
  if (userCanvasView_ && user) userCanvasView_->removeUser(user);
}

void TQGameController::removeUser(TQGameUser* user) {
  if (!user || userItems_.contains(user->userId)) return;
  eng::RefPtr<TQGameUser> keep(user);
  removeUserFromCanvas(user);
  users_.erase(user->userId);
  if (TQGameRoom* room = selfRoom()) room->userCount = uint16_t(users_.size());
  changeNumberOfServerUsers();
}

void TQGameController::removeUserById(uint32_t userId) {
  if (TQGameUser* user = users_.get(userId)) removeUser(user);
}

// ---- display -----------------------------------------------------------------------------------

std::string TQGameController::baseSectionName(unsigned index) {
  static const char* const kKeys[kMaxSectionName + 1] = {
      "msgUserName", "msgStatus",    "msgTableSeat",  "msgWins",  "msgLoses",     "msgDraws",
      "msgWinRate",  "msgBreakRate", "msgScore",      "msgSpeed", "msgPlatform",  "msgMoney",
      "msgMagic",    "msgChips",     "msgOnlineTime", "msgRank",  "msgUnwelcome", "msgNickname"};
  static std::vector<std::string> names;
  static std::string error;
  if (names.empty()) {
    for (const char* key : kKeys) names.push_back(hallText(key));
    error = hallText("msgError");
  }
  return index <= kMaxSectionName ? names[index] : error;
}

int TQGameController::indexOfSection(size_t index) const {
  return index < sectionIds_.size() ? sectionIds_[index] : -1;
}

std::string TQGameController::sectionName(size_t index) const {
  int id = indexOfSection(index);
  if (id < 0 || size_t(id) >= sectionNames_.size()) return "";
  return sectionNames_[size_t(id)];
}

std::string TQGameController::serverDisplayName() const {
  if (gameItem_) {
    if (auto* server = dynamic_cast<TQGameServerItem*>(gameItem_->childItemForId(gameItem_->getServerId())))
      return server->getName();
  }
  return "Server";
}

namespace {

// The answer to the offer to watch a game: yes (0) asks to look on at the user's seat.
class WatchOffer : public eng::Ref, public DialogCallBack {
 public:
  WatchOffer(TQGameController* controller, uint32_t userId) : controller_(controller), userId_(userId) {}
  // Only while the controller still holds this receiver (the dialog checks), so it is there.
  void dialogCallBackWithReturnValue(int result) override {
    if (result == 0) controller_->requestLookOn(userId_);
  }

 private:
  TQGameController* controller_;
  uint32_t userId_;
};

}  // namespace

void TQGameController::playerTapped(TQGameUser* user) {
  if (!user) return;
  const bool playing = user->status == TQUserStatusPlaying && user->tableId != 0 && cell(user->tableId);
  const bool selfPlays = selfUser_ && selfUser_->status == TQUserStatusPlaying;
  if (!playing || selfPlays) {
    showPlayerInfo(user);
    return;
  }
  auto* offer = new WatchOffer(this, user->userId);
  watchOffer_.reset(offer);
  offer->release();  // held by the controller alone
  OSNative::showOptionDialog(offer, offer, hallText("msgWatchGameTitle"), user->nickName, hallText("msgYes"),
                             hallText("msgNo"));
}

void TQGameController::showPlayerInfo(TQGameUser* user) {
  if (!user) return;
  const std::string fmt = hallText("fmtPlayerInfo");
  TQMessageBox::create(user->nickName,
                       formatString(fmt.c_str(), baseSectionName(3).c_str(), user->wins, baseSectionName(4).c_str(),
                                    user->loses, baseSectionName(5).c_str(), user->draws, baseSectionName(8).c_str(),
                                    user->score, levelName(user->score).c_str()));
}

void TQGameController::showMessage(const std::string& text) {
  TQMessageBox::create(hallText("msgNotice"), text);
}

void TQGameController::showMessageWithUInt8(uint8_t code) {
  std::string title;
  char text[256];
  if (code == kResultLackMoney || code == kResultLackChips) {
    std::snprintf(text, sizeof text, "because lack of %s",
                  baseSectionName(code == kResultLackMoney ? 11 : 13).c_str());
    title = text;
  } else if (code == kResultSetupConflict) {
    title = hallText("msgBecauseOfSetupConflict");
  } else {
    title = hallText("msgBecuaseOfUnknownReason");
  }
  TQMessageBox::create(title, hallText("msgSitDownFailed"));
}

void TQGameController::showMessageWithUser(TQGameUser* user) {
  if (!user) return;
  switch (user->status) {
    case TQUserStatusIdle:
      showMessage("click on the chair to sitdown");
      break;
    case TQUserStatusSeated:
      showMessage("click on the hand to ready");
      break;
    case TQUserStatusReady:
      showMessage("waiting for other players join in, game will start when all are ready");
      break;
    case TQUserStatusPlaying:
      showMessage("you are playing the game now");
      break;
    default:
      break;
  }
}

void TQGameController::issueMessage() {
  char text[64];
  std::snprintf(text, sizeof text, "TQGameController %p", static_cast<void*>(this));
  TQMessageBox::create(name_, text);
}

std::string TQGameController::baseRoomName(TQGameRoom* room) {
  if (!room) return "";
  char text[256];
  std::snprintf(text, sizeof text, "%s%d", roomTitle().c_str(), int(room->roomId));
  std::string name = text;
  if (room->roomFlags & proto::NormalRoomDes::kFlagChips) {
    if (room->chipsMultiplier <= 1)
      std::snprintf(text, sizeof text, "%s(%s)", name.c_str(), baseSectionName(13).c_str());
    else
      std::snprintf(text, sizeof text, "%s(%sx%d)", name.c_str(), baseSectionName(13).c_str(),
                    int(room->chipsMultiplier));
    name = text;
  }
  return name;
}

// ---- login and reply procedures ----------------------------------------------------------------

void TQGameController::loginOk() {
  sendFeature();
  sendSetup();
}

void aclSitDownProc(ByteSpan reply, eng::Ref* controller) {
  auto* c = dynamic_cast<TQGameController*>(controller);
  uint8_t code = resultCode(reply);
  if (c && code >= kReplyFailure) c->showMessageWithUInt8(code);
}

void aclQuitGameProc(ByteSpan reply, eng::Ref* controller) {
  auto* c = dynamic_cast<TQGameController*>(controller);
  if (c && resultCode(reply) < kReplyFailure) c->quit();
}

// ---- server messages ---------------------------------------------------------------------------

void TQGameController::connectionLost() {
  eng::RefPtr<TQGameController> keep(this);
  inRoom_ = false;
  if (serverStopped_) return;
  showMessage(hallText("msgDisconnected_connectInMinute"));
  TQSocket::showSplashScene();
}

void TQGameController::handleFrame(ByteSpan f) {
  // Only the bytes the length byte gives belong to the frame.
  if (!f.empty()) f = f.first(std::min<size_t>(f[0], f.size()));
  if (f.size() < 2) return;
  // Held: a handler may remove the game, which lets this controller go.
  eng::RefPtr<TQGameController> keep(this);
  const uint8_t type = proto::frameType(f);
  if (rooms_.empty() || users_.empty()) {
    const uint8_t sub = proto::frameSubtype(f);
    bool early = (type == kFrameGameData && (sub == kSubUserInfo || sub == kSubRoom)) ||
                 type == kFrameBuyChip || type == kFrameHallNotice33;
    if (!early) return;
  }
  switch (type) {
    case kFrameChat:
      handle_chat(f);
      break;
    case kFrameGameData:
      handle_gamedata(f);
      break;
    case kFrameBuyChip:
      handle_buychip(f);
      break;
    case kFrameHallNotice33:
      handle_getcards(f);
      break;
    case kFrameBroadcast:
      handle_broadcast(f);
      break;
    default:
      break;
  }
}

void TQGameController::handle_gamedata(ByteSpan frame) {
  if (frame.size() < kGameHeaderSize) return;
  const ByteSpan payload = proto::gamePayload(frame);
  const uint8_t subtype = proto::frameSubtype(frame);
  const uint8_t h3 = proto::frameParam(frame);
  // A message is handled only when the payload bytes it reads arrived.
  switch (subtype) {
    case kSubUserInfo:
      handle_userinfo(frame);
      break;
    case kSubRoom: {
      proto::NormalRoomDes des = proto::NormalRoomDes::decode(payload);
      if (des.roomId != 0) rooms_.set(des.roomId, TQGameRoom::create(des));
      break;
    }
    case kSubTableMap:
      handle_tableMap(frame);
      break;
    case kSubStandUp:
      if (auto table = proto::decodeTable(payload)) {
        if (TQCell* c = cell(*table)) {
          c->deleteGamePanel();
          if (selfUser_) selfUser_->setTrinity(0, 0, TQUserStatusIdle);
        }
      }
      break;
    case kSubReady:
      if (auto ts = proto::TableSeat::decode(payload); ts && selfUser_)
        selfUser_->setTrinity(ts->table, ts->seat, TQUserStatusReady);
      break;
    case kSubLookOn:
      if (auto table = proto::decodeTable(payload)) {
        if (TQCell* c = cell(*table); c && !c->getGamePanel())
          c->setGamePanel(createGamePanel(this, selfRoom(), c->panelUserIds(), *table, lookOnSeat_));
      }
      break;
    case kSubLookOnEnd:
      if (auto table = proto::decodeTable(payload)) deletePanel(*table);
      break;
    case kSubGameInfo:
      if (TQGamePanel* panel = panelOf(h3)) panel->gameInfo(payload);
      break;
    case kSubLookerOut:
    case kSubLookerIn:
      if (auto id = proto::decodeUserId(payload)) {
        if (TQGamePanel* panel = panelOf(h3)) panel->lookerIn(*id, subtype == kSubLookerIn);
      }
      break;
    case kSubPlayerQuit:
      if (auto table = proto::decodeTable(payload)) {
        if (TQCell* c = cell(*table)) {
          eng::RefPtr<TQCell> keepCell(c);
          c->synchronize(false);
          if (c->getGamePanel()) {
            if (!serverStopped_) TQMessageBox::create(hallText("msgSomeoneQuitGame"), hallText("msgGameAbort"));
            c->deleteGamePanel();
          }
        }
      }
      break;
    case kSubMagicResult:
      if (selfUser_) {
        if (TQGamePanel* panel = panelOf(selfUser_->tableId))
          panel->magicResult(payload.data(), payload.size());
      }
      break;
    case kSubRefusal:
      if (auto id = proto::decodeUserId(payload)) {
        if (TQGameUser* user = users_.get(*id))
          showMessage(format("%s %s", user->userName, hallText("msgDontWantPlayWithYou")));
      }
      break;
    case kSubGameOver:
      if (TQGamePanel* panel = panelOf(h3)) panel->gameOver(payload.data(), payload.size());
      break;
    case kSubGameWait:
      if (auto wait = proto::GameWait::decode(payload)) {
        if (TQGamePanel* panel = panelOf(wait->table))
          panel->gameWait(wait->mask, wait->status, wait->seconds);
      }
      break;
    case kSubGameTrace:
      if (auto table = proto::decodeTable(payload)) {
        if (TQGamePanel* panel = panelOf(*table)) {
          if (h3 == kTracePast)
            panel->gamePastTrace(payload.data(), payload.size());
          else
            panel->gameTrace(payload.data(), payload.size());
        }
      }
      break;
    case kSubServerStop:
      if (!serverStopped_) {
        eng::RefPtr<TQGameController> keep(this);
        serverStopped_ = true;
        inRoom_ = false;
        showMessage(hallText("msgServerStopped"));
        TQSocket::showSplashScene();
      }
      break;
    default:
      break;
  }
}

void TQGameController::handle_userinfo(ByteSpan frame) {
  const ByteSpan des = proto::gamePayload(frame);
  if (rooms_.empty() || des.empty()) return;
  eng::RefPtr<TQGameUser> parsed(TQGameUser::create(des.data(), des.size(), nullptr));
  if (inRoom_) {
    const bool isOwn = parsed->userId == selfUserId();
    const bool sameRoom = parsed->roomId == selfRoomId();
    if (!isOwn && !sameRoom) {
      removeUserById(parsed->userId);
      return;
    }
    if (!isOwn || sameRoom) {
      handleAsUser(parsed.get(), des, isOwn);
      return;
    }
  }
  // A room change, or the first information after the login, whoever it describes.
  eng::RefPtr<TQGameRoom> room(rooms_.get(parsed->roomId));
  if (!room) return;
  clearAllItemsInThisRoom();
  createRoom(room.get());
  changeToRoom(room.get());
  requestUserInfo(0);
  handleAsUser(parsed.get(), des, true);
}

void TQGameController::handleAsUser(TQGameUser* parsed, ByteSpan des, bool asOwn) {
  const uint32_t id = parsed->userId;
  TQGameUser* user = users_.get(id);
  if (user) {
    user->reload(des.data(), des.size());
  } else {
    user = createGameUser(des.data(), des.size());
    users_.set(id, user);
    if (asOwn) {
      setSelfUser(user);
      inRoom_ = true;
    }
    addUserToCanvas(user);
    if (TQGameRoom* room = selfRoom()) room->userCount = uint16_t(users_.size());
    changeNumberOfServerUsers();
  }
  eng::RefPtr<TQGameUser> keep(user);
  if (chatBox_) chatBox_->userKnown(id, user->nickName);
  if (TQGameUserItem* item = userItems_.get(id)) item->setContactUserType(TQGameUserItem::kContactNone);
  TQCell* c = cell(user->tableId);
  if (!c || user->status != TQUserStatusPlaying) return;
  c->setStatus(true);
  if (TQGamePanel* panel = c->getGamePanel()) {
    panel->userArrived(id, user->seatId);
  } else if (user->isSelf()) {
    TQGamePanel* created = createGamePanel(this, selfRoom(), c->panelUserIds(), user->tableId, user->seatId);
    c->setGamePanel(created);
    if (created) created->userArrived(id, user->seatId);
  }
}

void TQGameController::handle_tableMap(ByteSpan frame) {
  std::optional<proto::TableMap> map = proto::TableMap::decode(proto::gamePayload(frame));
  if (!map || map->roomId == 0 || map->roomId != selfRoomId()) return;
  ++tableMapsHandled_;
  // A cut last record is not in the map; a table the room lacks has no cell.
  for (const proto::TableMap::Table& t : map->tables) {
    TQCell* c = cell(t.tableId);
    if (!c) continue;
    eng::RefPtr<TQCell> keepCell(c);
    std::vector<eng::RefPtr<TQGameUser>> kept;
    std::vector<TQGameUser*> seated;
    bool ownSeated = false;
    for (size_t i = 1; i <= t.userIds.size(); ++i) {
      const uint32_t id = t.userIds[i - 1];
      if (id == 0) continue;
      TQGameUser* user = users_.get(id);
      if (!user) {
        user = createGameUserWithId(id);
        users_.set(id, user);
        addUserToCanvas(user);
        requestUserInfo(id);
      }
      kept.emplace_back(user);
      if (t.playing)
        user->setTrinity(t.tableId, uint8_t(i), TQUserStatusPlaying);
      else if (user->status != TQUserStatusReady)
        user->setTrinity(t.tableId, uint8_t(i), TQUserStatusSeated);
      seated.push_back(user);
      if (user->isSelf()) ownSeated = true;
    }
    c->synchronize(t.playing, seated);
    if (t.playing && ownSeated && selfUser_) {
      std::vector<uint32_t> ids = c->panelUserIds();
      if (TQGamePanel* panel = c->getGamePanel())
        panel->resetPlayers(ids);
      else
        c->setGamePanel(createGamePanel(this, selfRoom(), ids, t.tableId, selfUser_->seatId));
    }
  }
}

void TQGameController::handle_broadcast(ByteSpan frame) {
  // Only the whole entries that arrived are read, whatever the count says.
  std::optional<proto::Broadcast> b = proto::Broadcast::decodeFrame(frame);
  if (!b || b->gameId != gameId_ || b->roomId != selfRoomId()) return;
  std::set<uint32_t> requested;
  std::set<uint8_t> mapsRequested;
  for (const proto::BroadcastEntry& e : b->entries) {
    const uint8_t kind = e.kind, sub = e.subtype;
    TQGameUser* user = users_.get(e.userId);
    if (!user) {
      if (kind == kBroadcastUser && sub == kUserLeft) continue;
      if (requested.insert(e.userId).second) requestUserInfo(e.userId);
      continue;
    }
    eng::RefPtr<TQGameUser> keep(user);
    if (kind == kBroadcastUser && user->isSelf() && (sub < kUserScore || sub > kUserChips)) continue;
    Bytes raw = proto::ByteWriter().le4(e.userId).u8(kind).u8(sub).bytes(e.data).take();
    switch (kind) {
      case kBroadcastNone:
        break;
      case kBroadcastUser:
        switch (sub) {
          case 1:
          case 9:
          case 10:
            break;
          case kUserLeft:
          case kUserGone:
            removeUser(user);
            break;
          case kUserAbsent:
            user->presence = proto::NormalUserDes::kAbsent;
            break;
          case kUserPresent:
            user->presence = proto::NormalUserDes::kPresent;
            break;
          case kUserSat:
          case kUserReady: {
            bool taken = false;
            for (auto& [otherId, other] : users_) {
              if (otherId != e.userId && other->tableId == e.table() && other->seatId == e.seat() &&
                  e.table() != 0) {
                taken = true;
                break;
              }
            }
            if (taken)
              requestTableMap(e.table(), e.table());
            else
              user->orTrinity(e.table(), e.seat(), sub == kUserSat ? TQUserStatusSeated : TQUserStatusReady);
            break;
          }
          case kUserStoodUp:
            if (user->status == TQUserStatusPlaying) {
              if (mapsRequested.insert(user->tableId).second) requestTableMap(user->tableId, user->tableId);
            } else {
              user->setTrinity(0, 0, TQUserStatusIdle);
            }
            break;
          case kUserTableChanged:
            requestTableMap(e.table(), e.table());
            break;
          case kUserScore:
            user->score = int(e.value());
            break;
          case kUserCounterB:
            user->counterB = int(e.value());
            break;
          case kUserCounterA:
            user->counterA = int(e.value());
            break;
          case kUserChips:
            user->chips = int(e.value());
            break;
          default:
            unknownBroadcastHandler(raw.data());
            break;
        }
        break;
      case kBroadcastExtraByte:
        user->extraByte5 = sub;
        break;
      case kBroadcastRoomUsers:
        if (TQGameRoom* room = rooms_.get(sub)) {
          room->userCount = uint16_t(e.value());
          changeNumberOfServerUsers();
        }
        break;
      default:
        unknownBroadcastHandler(raw.data());
        break;
    }
  }
}

void TQGameController::handle_buychip(ByteSpan frame) {
  std::optional<proto::BuyChip> chips = proto::BuyChip::decodeFrame(frame);
  auto* delegate = dynamic_cast<TQChipDelegate*>(roomScene_);
  if (!chips || !delegate) return;
  delegate->chipsBought(int(chips->amount));
  // The amount takes the place of the format's number; the text is never used as a format itself.
  std::string text = hallText("fmtHallChipsGot");
  const std::string amount = std::to_string(chips->amount);
  if (size_t at = text.find("%d"); at != std::string::npos)
    text.replace(at, 2, amount);
  else
    text += " " + amount;
  TQMessageBox::create(hallText("msgNotice"), text);
}

void TQGameController::handle_chat(ByteSpan frame) {
  if (chatBox_) chatBox_->receiveChat(frame);
}
