#include "table/game_controller.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/director.h"
#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "hall/hall_text.h"
#include "hall/wire_records.h"
#include "net/cocoa_data.h"
#include "net/message_box.h"
#include "net/socket.h"
#include "net/wire.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"
#include "table/online_views.h"

namespace {

// Hall commands the controller sends besides those the hall acts on.
constexpr int kHallPresence = 3;
constexpr int kHallContactType = 4;
constexpr int kHallLoginNames = 14;

// Game-data subtypes the server sends (byte 2 of a game frame).
enum : uint8_t {
  kMsgUserInfo = 1,
  kMsgRoom = 2,
  kMsgTableMap = 3,
  kMsgStoodUp = 5,
  kMsgReady = 6,
  kMsgLookOnAllowed = 17,
  kMsgLookOnEnded = 18,
  kMsgGameInfo = 23,
  kMsgLookerLeft = 26,
  kMsgLookerCame = 27,
  kMsgPlayerQuit = 28,
  kMsgMagicResult = 33,
  kMsgRefusal = 35,
  kMsgGameOver = 86,
  kMsgGameWait = 88,
  kMsgGameTrace = 254,
};

// Frame types that reach a game.
constexpr uint8_t kTypeQuit = 0x04;
constexpr uint8_t kTypeBuyChip = 0x28;
constexpr uint8_t kTypeFeature = 0x10;
constexpr size_t kGameHeader = 6;  // game frames: payload from byte 6
constexpr size_t kBroadcastEntry = 10;
constexpr size_t kBroadcastEntries = 8;  // first entry of a broadcast frame
constexpr size_t kMaxSectionName = 17;

// Result codes of a refused sit-down.
constexpr uint8_t kLackOfMoney = 155;
constexpr uint8_t kLackOfChips = 156;
constexpr uint8_t kSetupConflict = 145;

uint8_t resultCode(CocoaData* reply) { return reply && reply->length() > 4 ? reply->bytes()[4] : 0xFF; }

std::string format(const char* fmt, const std::string& a, const std::string& b) {
  char text[512];
  std::snprintf(text, sizeof text, fmt, a.c_str(), b.c_str());
  return text;
}

// Bytes of a received frame that really belong to it: its length byte, cut to what arrived.
size_t frameSize(const CocoaData* frame) {
  if (!frame || frame->length() == 0) return 0;
  return std::min<size_t>(frame->bytes()[0], frame->length());
}

void le4(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

TQGameController::TQGameController(uint16_t gameId, const std::string& name, TQHallInterface* hallInterface)
    : gameId_(gameId), name_(name), setup_(name) {
  eng::assignRetained(hallInterface_, hallInterface);
  if (hallInterface) {
    const std::vector<void*>& args = hallInterface->args;
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : nullptr; };
    gameItem_.reset(static_cast<TQGameGameItem*>(arg(0)));
    socket_.reset(static_cast<TQSocket*>(arg(1)));
    hall_.reset(static_cast<TQHallController*>(arg(2)));
  }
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
  for (TQGamePanel* panel : allPanels()) panel->setGameController(nullptr);
  if (userCanvasView_) userCanvasView_->detachController();
  if (roomScene_) roomScene_->setGameController(nullptr);
  users_.clear();
  userItems_.clear();
  rooms_.clear();
  selfUser_.reset();
  gameItem_.reset();
  socket_.reset();
  hall_.reset();
  if (hallInterface_) hallInterface_->release();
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
  if (!hallInterface_ || !request) return false;
  eng::Ref* result = hallInterface_->command(
      TQHallCommandSendRequest, {socket_.get(), request, dropIfBusy ? static_cast<void*>(request) : nullptr});
  auto* value = dynamic_cast<eng::Integer*>(result);
  return value && value->getValue() != 0;
}

CocoaData* TQGameController::gameFrame(uint8_t subtype, const std::vector<uint8_t>& payload) const {
  CocoaData* data = CocoaData::createWithBytes(payload.data(), uint32_t(payload.size()));
  return MakeGameData(gameId_, headerByte_, subtype, data, kFrameGameData);
}

void TQGameController::requestUserInfo(uint32_t userId) {
  std::vector<uint8_t> p;
  le4(p, userId);
  sendRequest(TQClientRequest::request(gameFrame(kReqUserInfo, p), nullptr, nullptr), false);
}

void TQGameController::requestTableMap(uint8_t first, uint8_t last, uint8_t room) {
  if (room == 0) room = selfRoomId();
  if (room == 0) return;
  sendRequest(TQClientRequest::request(gameFrame(kReqTableMap, {room, first, last}), nullptr, nullptr),
              false);
}

void TQGameController::requestSitDown(uint8_t table, uint8_t seat) {
  if (!selfUser_ || selfUser_->status == TQUserStatusPlaying) return;
  sendRequest(TQClientRequest::request(gameFrame(kReqSitDown, {table, seat}), aclSitDownProc, this), true);
}

void TQGameController::requestStandUp() {
  sendRequest(TQClientRequest::request(gameFrame(kReqStandUp, {}), nullptr, nullptr), false);
}

void TQGameController::requestReady() {
  sendRequest(TQClientRequest::request(gameFrame(kReqReady, {}), nullptr, nullptr), false);
}

void TQGameController::requestChangeRoom(uint8_t room) {
  bool idle = !selfUser_ || selfUser_->status == TQUserStatusIdle;
  if (!idle || !allPanels().empty()) {
    TQMessageBox::create(hallText("msgMustBeIdleWhenChangeRoom"), hallText("msgCantChangeRoom"));
    return;
  }
  sendRequest(TQClientRequest::request(gameFrame(kReqChangeRoom, {room}), nullptr, nullptr), false);
}

void TQGameController::roomItemDoubleClicked(TQGameRoom* room) {
  if (room) requestChangeRoom(room->roomId);
}

void TQGameController::requestLookOn(uint32_t userId) {
  TQGameUser* user = users_.get(userId);
  if (!user) return;
  lookOnSeat_ = user->seatId;
  sendRequest(
      TQClientRequest::request(gameFrame(kReqLookOn, {user->tableId, user->seatId}), nullptr, nullptr),
      false);
}

void TQGameController::requestInviteUser(uint32_t userId) {
  if (!selfUser_) return;
  std::vector<uint8_t> p;
  le4(p, userId);
  p.push_back(selfUser_->tableId);
  sendRequest(TQClientRequest::request(gameFrame(kReqInviteUser, p), nullptr, nullptr), false);
}

void TQGameController::sendSetup() {
  std::array<uint8_t, __tagGameNormalSetup::kSize> bytes = setup_.toWire().toBytes();
  sendRequest(TQClientRequest::request(gameFrame(kReqSetup, {bytes.begin(), bytes.end()}), nullptr, nullptr),
              false);
}

void TQGameController::requestForceStandUp(uint32_t userId) {
  std::vector<uint8_t> p;
  le4(p, userId);
  sendRequest(TQClientRequest::request(gameFrame(kReqForceStandUp, p), nullptr, nullptr), false);
}

void TQGameController::requestUseCard(const uint8_t (&card)[16]) {
  sendRequest(TQClientRequest::request(gameFrame(kReqUseCard, {card, card + 16}), nullptr, nullptr), false);
}

void TQGameController::requestQuit() {
  const uint8_t id[2] = {uint8_t(gameId_ >> 8), uint8_t(gameId_ & 0xFF)};
  CocoaData* frame = MakeGeneralData(kTypeQuit, 0, headerByte_, CocoaData::createWithBytes(id, 2));
  sendRequest(TQClientRequest::request(frame, aclQuitGameProc, this), true);
}

void TQGameController::requestChat(const uint8_t* content, size_t n) {
  CocoaData* frame =
      MakeGeneralData(kFrameChat, 0, headerByte_, CocoaData::createWithBytes(content, uint32_t(n)));
  sendRequest(TQClientRequest::request(frame, nullptr, nullptr), false);
}

void TQGameController::requestBuyChip(uint32_t amount) {
  uint32_t self = selfUserId();
  if (self == 0) return;
  std::vector<uint8_t> p;
  le4(p, self);
  le4(p, amount);
  CocoaData* frame = MakeGeneralData(kTypeBuyChip, 0, headerByte_, CocoaData::createWithBytes(p.data(), 8));
  sendRequest(TQClientRequest::request(frame, nullptr, nullptr), false);
}

void TQGameController::requestAdminCommand(uint8_t type, uint8_t subtype, const std::vector<uint8_t>& admin,
                                           const std::string& text) {
  // The record as sent: text length + 13 bytes; byte 7 the text length, the text from byte 8.
  std::vector<uint8_t> record(text.size() + 13, 0);
  std::memcpy(record.data(), admin.data(), std::min(admin.size(), record.size()));
  if (!text.empty()) {
    record[7] = uint8_t(text.size());
    std::memcpy(&record[8], text.data(), text.size());
    record[8 + text.size()] = 0;
  }
  CocoaData* payload = CocoaData::createWithBytes(record.data(), uint32_t(record.size()));
  CocoaData* frame = type == kFrameGameData
                         ? MakeGameData(gameId_, headerByte_, subtype, payload, kFrameGameData)
                         : MakeGeneralData(type, subtype, headerByte_, payload);
  sendRequest(TQClientRequest::request(frame, nullptr, nullptr), false);
}

void TQGameController::sendFeature() {
  uint8_t bytes[15] = {0x0F, kTypeFeature, 0x00, 0x01, 0x00, 0x02};
  sendRequest(TQClientRequest::request(CocoaData::createWithBytes(bytes, sizeof bytes), nullptr, nullptr),
              false);
}

// ---- hall commands -----------------------------------------------------------------------------

void TQGameController::removeAcl(const std::set<TQAclProc>& procedures) {
  if (!hallInterface_) return;
  std::set<TQAclProc> set = procedures;
  hallInterface_->command(TQHallCommandRemoveAcl, {socket_.get(), &set});
}

void TQGameController::quit() {
  if (!hallInterface_) return;
  // Removing the game deletes this controller: keep it until the command has returned.
  eng::RefPtr<TQGameController> keep(this);
  hallInterface_->command(TQHallCommandRemoveGame,
                          {socket_.get(), reinterpret_cast<void*>(static_cast<uintptr_t>(gameId_))});
}

void TQGameController::reconnect() {
  if (hallInterface_)
    hallInterface_->command(TQHallCommandRelogin, {hall_.get(), gameItem_.get(), socket_.get()});
}

void TQGameController::changeNumberOfServerUsers() {
  if (!hallInterface_) return;
  long sum = 0;
  for (auto& [id, room] : rooms_) sum += room->userCount;
  uintptr_t serverId = gameItem_ ? gameItem_->getServerId() : 0;
  hallInterface_->command(
      TQHallCommandServerUsers,
      {hall_.get(), reinterpret_cast<void*>(static_cast<uintptr_t>(gameId_)),
       reinterpret_cast<void*>(serverId), reinterpret_cast<void*>(static_cast<intptr_t>(sum))});
}

void TQGameController::notifyPresence(uint32_t userId, bool present) {
  if (!hallInterface_) return;
  hallInterface_->command(kHallPresence,
                          {roomScene_, reinterpret_cast<void*>(static_cast<uintptr_t>(gameId_)),
                           reinterpret_cast<void*>(static_cast<uintptr_t>(userId)),
                           reinterpret_cast<void*>(static_cast<uintptr_t>(present ? 1 : 0))});
}

int TQGameController::contactUserType(uint32_t userId) {
  if (!hallInterface_) return 0;
  eng::Ref* answer = hallInterface_->command(
      kHallContactType, {roomScene_, reinterpret_cast<void*>(static_cast<uintptr_t>(userId))});
  auto* value = dynamic_cast<eng::Integer*>(answer);
  return value ? int(value->getValue()) : 0;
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
  notifyPresence(user->userId, false);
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

void TQGameController::showMessage(const std::string& text) { TQMessageBox::create("Notice", text); }

void TQGameController::showMessageWithUInt8(uint8_t code) {
  std::string title;
  char text[256];
  if (code == kLackOfMoney || code == kLackOfChips) {
    std::snprintf(text, sizeof text, "because lack of %s",
                  baseSectionName(code == kLackOfMoney ? 11 : 13).c_str());
    title = text;
  } else if (code == kSetupConflict) {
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
  if (room->roomFlags & 0x04) {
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
  if (selfUser_ && hallInterface_)
    hallInterface_->command(kHallLoginNames, {&selfUser_->userName, &selfUser_->nickName});
  sendFeature();
  sendSetup();
}

void aclSitDownProc(CocoaData* reply, eng::Ref* controller) {
  auto* c = dynamic_cast<TQGameController*>(controller);
  uint8_t code = resultCode(reply);
  if (c && code >= kReplyFailure) c->showMessageWithUInt8(code);
}

void aclQuitGameProc(CocoaData* reply, eng::Ref* controller) {
  auto* c = dynamic_cast<TQGameController*>(controller);
  if (c && resultCode(reply) < kReplyFailure) c->quit();
}

// ---- server messages ---------------------------------------------------------------------------

eng::Ref* TQGameController::gameCommand(int command, eng::Ref* object) {
  switch (command) {
    case 0:
      gameDataHandler(dynamic_cast<CocoaData*>(object));
      return nullptr;
    case 1:
      requestQuit();
      return nullptr;
    case 2:
      reloadSettings();
      return nullptr;
    case 3:
      loginOk();
      return nullptr;
    case 5:
      gameTabSelected();
      return nullptr;
    case 6: {
      auto* list = dynamic_cast<eng::Array*>(object);
      auto* id = list ? list->at<eng::Integer>(0) : nullptr;
      auto* type = list ? list->at<eng::Integer>(1) : nullptr;
      if (id && type) {
        if (TQGameUserItem* item = userItems_.get(uint32_t(id->getValue())))
          item->setContactUserType(int(type->getValue()));
      }
      return nullptr;
    }
    case 7: {
      auto* id = dynamic_cast<eng::Integer*>(object);
      return id ? users_.get(uint32_t(id->getValue())) : nullptr;
    }
    case 8: {
      eng::RefPtr<TQGameController> keep(this);
      inRoom_ = false;
      showMessage(hallText("msgDisconnected_connectInMinute"));
      TQSocket::showSplashScene();
      return nullptr;
    }
    case 9:
      showMessage(hallText("msgSystemReconnecting"));
      return nullptr;
    case 10:
      return eng::Integer::create(inRoom_ ? 1 : 0);
    default:
      return nullptr;
  }
}

void TQGameController::gameDataHandler(CocoaData* frame) {
  size_t n = frameSize(frame);
  if (n < 2) return;
  // Held: a handler may remove the game, which lets this controller go.
  eng::RefPtr<TQGameController> keep(this);
  eng::RefPtr<CocoaData> keepFrame(frame);
  const uint8_t* p = frame->bytes();
  uint8_t type = p[1];
  if (rooms_.empty() || users_.empty()) {
    bool early = (type == kFrameGameData && n > 2 && (p[2] == kMsgUserInfo || p[2] == kMsgRoom)) ||
                 type == kTypeBuyChip || type == kFrameHallNotice33;
    if (!early) return;
  }
  switch (type) {
    case kFrameChat:
      handle_chat(frame);
      break;
    case kFrameGameData:
      handle_gamedata(p, n);
      break;
    case kTypeBuyChip:
      handle_buychip(p, n);
      break;
    case kFrameHallNotice33:
      handle_getcards(p, n);
      break;
    case kFrameBroadcast:
      handle_broadcast(p, n);
      break;
    default:
      break;
  }
}

void TQGameController::handle_gamedata(const uint8_t* frame, size_t size) {
  if (size < kGameHeader) return;
  hallwire::ByteView f(frame, size);
  const uint8_t* payload = frame + kGameHeader;
  const size_t len = size - kGameHeader;
  // A message is handled only when the payload bytes it reads arrived.
  auto has = [&](size_t need) { return len >= need; };
  const uint8_t h3 = f.u8(3);
  switch (f.u8(2)) {
    case kMsgUserInfo:
      handle_userinfo(frame, size);
      break;
    case kMsgRoom: {
      __tagNormalRoomDes des = __tagNormalRoomDes::decode(payload, len);
      if (des.roomId == 0) break;
      rooms_.set(des.roomId, TQGameRoom::create(des));
      break;
    }
    case kMsgTableMap:
      handle_tableMap(frame, size);
      break;
    case kMsgStoodUp:
      if (!has(1)) break;
      if (TQCell* c = cell(payload[0])) {
        c->deleteGamePanel();
        if (selfUser_) selfUser_->setTrinity(0, 0, TQUserStatusIdle);
      }
      break;
    case kMsgReady:
      if (!has(2)) break;
      if (selfUser_) selfUser_->setTrinity(payload[0], payload[1], TQUserStatusReady);
      break;
    case kMsgLookOnAllowed:
      if (!has(1)) break;
      if (TQCell* c = cell(payload[0]); c && !c->getGamePanel())
        c->setGamePanel(createGamePanel(this, selfRoom(), c->panelUserIds(), payload[0], lookOnSeat_));
      break;
    case kMsgLookOnEnded:
      if (has(1)) deletePanel(payload[0]);
      break;
    case kMsgGameInfo:
      if (TQGamePanel* panel = panelOf(h3))
        panel->gameInfo(CocoaData::createWithBytes(payload, uint32_t(len)));
      break;
    case kMsgLookerLeft:
    case kMsgLookerCame:
      if (!has(4)) break;
      if (TQGamePanel* panel = panelOf(h3)) panel->lookerIn(letoh4(payload), f.u8(2) == kMsgLookerCame);
      break;
    case kMsgPlayerQuit:
      if (!has(1)) break;
      if (TQCell* c = cell(payload[0])) {
        c->synchronize(false);
        if (c->getGamePanel()) {
          TQMessageBox::create(hallText("msgSomeoneQuitGame"), hallText("msgGameAbort"));
          c->deleteGamePanel();
        }
      }
      break;
    case kMsgMagicResult:
      if (selfUser_) {
        if (TQGamePanel* panel = panelOf(selfUser_->tableId)) panel->magicResult(payload, len);
      }
      break;
    case kMsgRefusal:
      if (!has(4)) break;
      if (TQGameUser* user = users_.get(letoh4(payload)))
        showMessage(format("%s %s", user->userName, hallText("msgDontWantPlayWithYou")));
      break;
    case kMsgGameOver:
      if (TQGamePanel* panel = panelOf(h3)) panel->gameOver(payload, len);
      break;
    case kMsgGameWait:
      if (!has(6)) break;
      if (TQGamePanel* panel = panelOf(payload[0]))
        panel->gameWait(letoh2(payload + 4), payload[1], letoh2(payload + 2));
      break;
    case kMsgGameTrace:
      if (!has(1)) break;
      if (TQGamePanel* panel = panelOf(payload[0])) panel->gameTrace(payload, len);
      break;
    default:
      break;
  }
}

void TQGameController::handle_userinfo(const uint8_t* frame, size_t size) {
  if (rooms_.empty() || size <= kGameHeader) return;
  const uint8_t* des = frame + kGameHeader;
  const size_t len = size - kGameHeader;
  eng::RefPtr<TQGameUser> parsed(TQGameUser::create(des, len, nullptr));
  const uint32_t self = selfUserId();
  bool asOwn = false;
  if (inRoom_) {
    bool isOwn = parsed->userId == self;
    bool sameRoom = parsed->roomId == selfRoomId();
    if (!isOwn && !sameRoom) {
      removeUserById(parsed->userId);
      return;
    }
    if (!isOwn || sameRoom) {
      handleAsUser(parsed.get(), des, len, isOwn);
      return;
    }
  }
  // A room change, or the first information after the login, whoever it describes.
  for (auto& [id, user] : users_) notifyPresence(id, false);
  eng::RefPtr<TQGameRoom> room(rooms_.get(parsed->roomId));
  if (!room) return;
  clearAllItemsInThisRoom();
  createRoom(room.get());
  changeToRoom(room.get());
  requestUserInfo(0);
  asOwn = true;
  handleAsUser(parsed.get(), des, len, asOwn);
}

void TQGameController::handleAsUser(TQGameUser* parsed, const uint8_t* des, size_t size, bool asOwn) {
  uint32_t id = parsed->userId;
  TQGameUser* user = users_.get(id);
  if (user) {
    user->reload(des, size);
  } else {
    user = createGameUser(des, size);
    users_.set(id, user);
    if (asOwn) {
      setSelfUser(user);
      inRoom_ = true;
    }
    addUserToCanvas(user);
    if (TQGameRoom* room = selfRoom()) room->userCount = uint16_t(users_.size());
    changeNumberOfServerUsers();
  }
  notifyPresence(id, true);
  if (TQGameUserItem* item = userItems_.get(id)) item->setContactUserType(contactUserType(id));
  TQCell* c = cell(user->tableId);
  if (c && user->status == TQUserStatusPlaying) {
    c->setStatus(true);
    if (TQGamePanel* panel = c->getGamePanel()) {
      panel->userArrived(id, user->seatId);
    } else if (user->isSelf()) {
      TQGamePanel* created =
          createGamePanel(this, selfRoom(), c->panelUserIds(), user->tableId, user->seatId);
      c->setGamePanel(created);
      if (created) created->userArrived(id, user->seatId);
    }
  }
}

void TQGameController::handle_tableMap(const uint8_t* frame, size_t size) {
  if (size < kGameHeader + 2) return;
  const uint8_t* p = frame + kGameHeader;
  const size_t len = size - kGameHeader;
  if (p[0] != selfRoomId() || p[0] == 0) return;
  ++tableMapsHandled_;
  const size_t seats = p[1];
  const size_t record = 2 + 4 * seats;
  // Only whole records are read: a record cut by the frame's end is left out.
  for (size_t at = 2; at + record <= len; at += record) {
    const uint8_t table = p[at];
    const bool playing = p[at + 1] != 0;
    TQCell* c = cell(table);
    if (!c) continue;
    eng::RefPtr<TQCell> keepCell(c);
    std::vector<TQGameUser*> seated;
    bool ownSeated = false;
    for (size_t i = 1; i <= seats; ++i) {
      uint32_t id = letoh4(p + at + 2 + 4 * (i - 1));
      if (id == 0) continue;
      TQGameUser* user = users_.get(id);
      if (!user) {
        user = createGameUserWithId(id);
        users_.set(id, user);
        addUserToCanvas(user);
        requestUserInfo(id);
      }
      if (playing)
        user->setTrinity(table, uint8_t(i), TQUserStatusPlaying);
      else if (user->status != TQUserStatusReady)
        user->setTrinity(table, uint8_t(i), TQUserStatusSeated);
      seated.push_back(user);
      if (user->isSelf()) ownSeated = true;
    }
    c->synchronize(playing, seated);
    if (playing && ownSeated && selfUser_) {
      std::vector<uint32_t> ids = c->panelUserIds();
      if (TQGamePanel* panel = c->getGamePanel())
        panel->resetPlayers(ids);
      else
        c->setGamePanel(createGamePanel(this, selfRoom(), ids, table, selfUser_->seatId));
    }
  }
}

void TQGameController::handle_broadcast(const uint8_t* frame, size_t size) {
  if (size < kBroadcastEntries) return;
  hallwire::ByteView f(frame, size);
  if (f.be2(4) != gameId_ || f.u8(6) != selfRoomId()) return;
  size_t count = f.u8(7);
  // Entries past the frame's end are not there.
  count = std::min(count, (size - kBroadcastEntries) / kBroadcastEntry);
  std::set<uint32_t> requested;
  std::set<uint8_t> mapsRequested;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* e = frame + kBroadcastEntries + k * kBroadcastEntry;
    const uint32_t id = letoh4(e);
    const uint8_t kind = e[4], sub = e[5];
    const uint8_t* data = e + 6;
    const uint32_t value = letoh4(data);
    TQGameUser* user = users_.get(id);
    if (!user) {
      if (kind == 1 && sub == 2) continue;
      if (requested.insert(id).second) requestUserInfo(id);
      continue;
    }
    eng::RefPtr<TQGameUser> keep(user);
    if (kind == 1 && user->isSelf() && (sub < 13 || sub > 16)) continue;
    switch (kind) {
      case 0:
        break;
      case 1:
        switch (sub) {
          case 1:
          case 9:
          case 10:
            break;
          case 2:
          case 8:
            removeUser(user);
            break;
          case 3:
            user->presence = 0x80;
            notifyPresence(id, false);
            break;
          case 4:
            user->presence = 1;
            notifyPresence(id, true);
            break;
          case 5:
          case 7: {
            bool taken = false;
            for (auto& [otherId, other] : users_) {
              if (otherId != id && other->tableId == data[0] && other->seatId == data[1] && data[0] != 0) {
                taken = true;
                break;
              }
            }
            if (taken)
              requestTableMap(data[0], data[0]);
            else
              user->orTrinity(data[0], data[1], sub == 5 ? TQUserStatusSeated : TQUserStatusReady);
            break;
          }
          case 6:
            if (user->status == TQUserStatusPlaying) {
              if (mapsRequested.insert(user->tableId).second) requestTableMap(user->tableId, user->tableId);
            } else {
              user->setTrinity(0, 0, TQUserStatusIdle);
            }
            break;
          case 11:
            requestTableMap(data[0], data[0]);
            break;
          case 13:
            user->score = int(value);
            break;
          case 14:
            user->counterB = int(value);
            break;
          case 15:
            user->counterA = int(value);
            break;
          case 16:
            user->chips = int(value);
            break;
          default:
            unknownBroadcastHandler(e);
            break;
        }
        break;
      case 2:
        user->extraByte5 = sub;
        break;
      case 4:
        if (TQGameRoom* room = rooms_.get(sub)) {
          room->userCount = uint16_t(value);
          changeNumberOfServerUsers();
        }
        break;
      default:
        unknownBroadcastHandler(e);
        break;
    }
  }
}

void TQGameController::handle_buychip(const uint8_t* frame, size_t size) {
  if (size < 12) return;
  int amount = int(letoh4(frame + 8));
  auto* delegate = dynamic_cast<TQChipDelegate*>(roomScene_);
  if (!delegate) return;
  delegate->chipsBought(amount);
  char text[256];
  std::snprintf(text, sizeof text, hallText("fmtHallChipsGot").c_str(), amount);
  TQMessageBox::create(hallText("msgNotice"), text);
}

void TQGameController::handle_chat(CocoaData* frame) {
  if (chatBox_) chatBox_->receiveChat(frame);
}
