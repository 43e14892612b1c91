#include "lobby/room_scene.h"

#include "engine/action.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "hall/hall_controller.h"
#include "shell/layout.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"
#include "shell/splash_scene.h"
#include "table/canvas_view.h"
#include "table/game_controller.h"

namespace {
const char* const kClick = "click.m4a";
}  // namespace

eng::Scene* RoomScene::scene() {
  eng::Scene* scene = eng::Scene::create();
  RoomScene* layer = create();
  if (!scene || !layer) return nullptr;
  scene->addChild(layer, 0, kRoomLayerTag);
  return scene;
}

RoomScene* RoomScene::create() { return eng::createWith(&RoomScene::init); }

void RoomScene::install() { online_views::setRoomSceneFactory(&RoomScene::scene); }

bool RoomScene::init() {
  if (!eng::Layer::init()) return false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("roomscene.plist");
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  const float W = win.width, H = win.height;
  addScreenBackground(this);
  eng::Sprite* bar = frameSpriteOrBlank("bg_roomTitle.png");
  bar->setAnchorPoint(eng::Point(0.5f, 1.0f));
  bar->setPosition(0.5f * W, H);
  addChild(bar);

  auto on = [this](void (RoomScene::*handler)(eng::Ref*)) {
    return [this, handler](eng::Ref* sender) { (this->*handler)(sender); };
  };
  const float y = (OSNative::isIPhone5() ? 0.96f : 0.95f) * H;
  eng::MenuItemSprite* back = imageItem("btnBack.png", "btnBack_hover.png", on(&RoomScene::backToMenu));
  back->setPosition(0.08f * W, y);
  eng::MenuItemSprite* rooms = imageItem("btnRoom.png", "btnRoom_hover.png", on(&RoomScene::toggleRoomTree));
  rooms->setPosition(0.21f * W, y);
  rooms->setTag(0);
  rooms->setRotation(-90);
  eng::MenuItemSprite* autoSeat = localisedItem("btnAutoSeat", on(&RoomScene::buttonAutoSeat));
  autoSeat->setPosition(0.92f * W, y);
  eng::MenuItemSprite* chat = imageItem("btnChat.png", "btnChat_hover.png", on(&RoomScene::toggleChatBox));
  chat->setPosition(0.79f * W, y);
  chat->setTag(0);
  // Where the chat popup shows: x in the high 16 bits, y in the low 16 bits.
  chat->setUserValue((std::intptr_t(int(0.52f * W)) << 16) | std::intptr_t(int(0.87f * H)));
  if (!OSNative::isIPad())
    for (eng::MenuItemSprite* item : {back, rooms, autoSeat, chat}) item->setScale(0.9f);
  roomButton_ = rooms;
  chatButton_ = chat;
  eng::Menu* menu = eng::Menu::create({back, rooms, autoSeat, chat});
  menu->setPosition(0, 0);
  addChild(menu, 5);

  roomContainer_ = eng::Node::create();
  roomContainer_->setPosition(4, H - 660);
  addChild(roomContainer_, 20);
  updateTitle(Settings::getUTF8LocaleString("msgRefreshingTable"));
  return true;
}

void RoomScene::updateTitle(const std::string& text) {
  titleText_ = text;
  runAction(eng::CallFunc::create([this] { do_updateTitle(); }));
}

void RoomScene::do_updateTitle() {
  if (!titleLabel_) {
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    titleLabel_ = eng::Label::create(titleText_, kFontName, 28);
    titleLabel_->setColor(eng::Color3B(255, 255, 255));
    titleLabel_->enableStroke(eng::Color3B(255, 255, 255), 0.6f);
    titleLabel_->setPosition(0.5f * win.width, 0.95f * win.height);
    addChild(titleLabel_, 1);
  }
  titleLabel_->setString(titleText_);
}

void RoomScene::showRooms() {
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  roomContainer_->stopActionByTag(kRoomMoveTag);
  eng::Action* move = eng::MoveTo::create(kSlideTime, eng::Point(4, win.height - 660));
  move->setTag(kRoomMoveTag);
  roomContainer_->runAction(move);
}

void RoomScene::hideRooms() {
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  roomContainer_->stopActionByTag(kRoomMoveTag);
  eng::Action* move = eng::MoveTo::create(kSlideTime, eng::Point(4, win.height + 200));
  move->setTag(kRoomMoveTag);
  roomContainer_->runAction(move);
}

void RoomScene::toggleRoomTree(eng::Ref* sender) {
  SoundApp::playEffect(kClick);
  auto* button = dynamic_cast<eng::Node*>(sender);
  if (!button) return;
  float angle;
  if (button->getTag() != 0) {
    showRooms();
    angle = -90;
  } else {
    hideRooms();
    angle = 90;
  }
  button->stopActionByTag(kRoomTurnTag);
  eng::Action* turn = eng::RotateTo::create(kSlideTime, angle);
  turn->setTag(kRoomTurnTag);
  button->runAction(turn);
  button->setTag(button->getTag() == 0 ? 1 : 0);
}

void RoomScene::backToMenu(eng::Ref*) {
  SoundApp::playEffect(kClick);
  if (!controller_) return;
  uint16_t gameId = controller_->getGameId();
  if (TQHallController* hall = TQHallController::existingHallController()) hall->removeGameController(gameId);
  if (eng::Scene* next = SplashScene::scene(nullptr)) eng::Director::getInstance()->replaceScene(next);
}

void RoomScene::buttonAutoSeat(eng::Ref*) {
  SoundApp::playEffect(kClick);
  TQCanvasView* view = controller_ ? controller_->getUserCanvasView() : nullptr;
  if (!view) return;
  view->runAction(eng::CallFunc::create([view] { view->autoMatchClicked(nullptr); }));
}

void RoomScene::toggleChatBox(eng::Ref* sender) {
  SoundApp::playEffect(kClick);
  auto* button = dynamic_cast<eng::Node*>(sender);
  if (!button) return;
  if (button->getTag() != 0)
    hideChatBox(sender);
  else
    showChatBox(sender);
  button->setTag(button->getTag() == 0 ? 1 : 0);
}

void RoomScene::showChatBox(eng::Ref* sender) {
  auto* button = dynamic_cast<eng::Node*>(sender);
  auto* box = getChildByTag<TQChatView>(TQChatView::kHostTag);
  if (!box && controller_ && controller_->getChatBox()) {
    box = controller_->getChatBox();
    if (box->getParent()) box->removeFromParentAndCleanup(false);
    addChild(box, TQChatView::kHostZ, TQChatView::kHostTag);
  }
  if (!box || !button) return;
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  box->show(button->getPosition(),
            eng::Point(0.5f * win.width, (OSNative::isIPad() ? 0.45f : 0.4f) * win.height));
  hideSeats();
}

void RoomScene::hideChatBox(eng::Ref* sender) {
  auto* button = dynamic_cast<eng::Node*>(sender);
  auto* box = getChildByTag<TQChatView>(TQChatView::kHostTag);
  if (box && button) box->hide(button->getPosition());
  showSeats();
}

void RoomScene::moveSeats(float y) {
  TQCanvasView* view = controller_ ? controller_->getUserCanvasView() : nullptr;
  if (!view) return;
  view->stopActionByTag(kSeatsMoveTag);
  eng::Action* move = eng::MoveTo::create(kSlideTime, eng::Point(view->getPositionX(), y));
  move->setTag(kSeatsMoveTag);
  view->runAction(move);
}

void RoomScene::showSeats() { moveSeats(0); }

void RoomScene::hideSeats() { moveSeats(-eng::Director::getInstance()->getWinSize().height); }

void RoomScene::onEnter() {
  eng::Layer::onEnter();
  TQChatView* box = controller_ ? controller_->getChatBox() : nullptr;
  if (box) box->pushChatButton(chatButton_);
  if (roomButton_->getTag() == 1) {
    toggleRoomTree(roomButton_);
    toggleRoomTree(roomButton_);
  }
  showSeats();
  chatButton_->setTag(0);
}

void RoomScene::onExit() {
  TQChatView* box = controller_ ? controller_->getChatBox() : nullptr;
  if (box) box->popChatButton(chatButton_);
  if (eng::Node* child = getChildByTag(TQChatView::kHostTag)) removeChild(child, true);
  eng::Layer::onExit();
}
