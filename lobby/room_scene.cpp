/*
 * Shows the room scene of a logged-in user: a title bar with four buttons, a list of rooms that
 * slides in from above and a chat box that shares the screen with the seats. Rooms, chat box and
 * seats belong to the game controller and are read through it whenever needed, so most methods do
 * nothing while there is none. The tags of the rooms and chat buttons hold the open or closed
 * state, and the toggles must change tag and picture together. A tap on a row goes to the
 * controller, which later reports back through roomEntered.
 */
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
const char* const kRowPicture = "btnChooseroom.png";
const char* const kRowPictureHover = "btnChooseroom_hover.png";

// Does nothing when the cell, its picture or the frame is missing, so cells that have not been
// filled yet may be passed.
void setRowPicture(eng::TableViewCell* cell, const char* name) {
  auto* picture = cell ? cell->getChildByTag<eng::Sprite>(RoomScene::kRowPictureTag) : nullptr;
  eng::SpriteFrame* frame = eng::SpriteFrameCache::getInstance()->spriteFrameByName(name);
  if (picture && frame) picture->setDisplayFrame(frame);
}

eng::Label* rowLabel(float size, const eng::Color3B& colour, float stroke, float y) {
  eng::Label* label = eng::Label::create("", layout().fontName, size);
  label->setColor(colour);
  // The outline has the text's own colour, which makes the letters look heavier without a bold
  // font.
  label->enableStroke(colour, stroke);
  label->setAnchorPoint(eng::Point(0.5f, 0.5f));
  label->setPosition(RoomScene::kListWidth / 2, y);
  return label;
}
}  // namespace

eng::Scene* RoomScene::scene(const TitleRoutes& routes) {
  eng::Scene* scene = eng::Scene::create();
  RoomScene* layer = create();
  if (!scene || !layer) return nullptr;
  layer->setRoutes(routes);
  // The tag lets the layer be found again from the scene that holds it.
  scene->addChild(layer, 0, kRoomLayerTag);
  return scene;
}

RoomScene* RoomScene::create() { return eng::createWith(&RoomScene::init); }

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

  // Turns a member function into the callback a menu item takes, with this scene bound to it.
  auto on = [this](void (RoomScene::*handler)(eng::Ref*)) {
    return [this, handler](eng::Ref* sender) { (this->*handler)(sender); };
  };
  const float y = (OSNative::isIPhone5() ? 0.96f : 0.95f) * H;
  eng::MenuItemSprite* back = imageItem("btnBack.png", "btnBack_hover.png", on(&RoomScene::backToMenu));
  back->setPosition(0.08f * W, y);
  eng::MenuItemSprite* rooms = imageItem("btnRoom.png", "btnRoom_hover.png", on(&RoomScene::toggleRoomTree));
  rooms->setPosition(0.21f * W, y);
  // On this button tag 0 means the list is down and 1 means it is hidden. The angle of -90 and the
  // container's place below match 0; change them together.
  rooms->setTag(0);
  rooms->setRotation(-90);
  eng::MenuItemSprite* autoSeat = localisedItem("btnAutoSeat", on(&RoomScene::buttonAutoSeat));
  autoSeat->setPosition(0.92f * W, y);
  eng::MenuItemSprite* chat = imageItem("btnChat.png", "btnChat_hover.png", on(&RoomScene::toggleChatBox));
  chat->setPosition(0.79f * W, y);
  // Here the sense is the other way round: 0 is a closed chat box, 1 an open one.
  chat->setTag(0);
  // Where the chat popup shows: x in the high 16 bits, y in the low 16 bits.
  chat->setUserValue((std::intptr_t(int(0.52f * W)) << 16) | std::intptr_t(int(0.87f * H)));
  if (!OSNative::isIPad())
    for (eng::MenuItemSprite* item : {back, rooms, autoSeat, chat}) item->setScale(0.9f);
  // Kept because roomEntered and onEnter work the button without a tap, and the chat box is given
  // its own button on entering and leaving.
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

// The text is stored and the label is set by an action. When several texts arrive before it runs,
// the last one is shown.
void RoomScene::updateTitle(const std::string& text) {
  titleText_ = text;
  runAction(eng::CallFunc::create([this] { do_updateTitle(); }));
}

void RoomScene::do_updateTitle() {
  // Made on first use, so init can already ask for a title before there is a label.
  if (!titleLabel_) {
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    titleLabel_ = eng::Label::create(titleText_, layout().fontName, 28);
    titleLabel_->setColor(eng::Color3B(255, 255, 255));
    titleLabel_->enableStroke(eng::Color3B(255, 255, 255), 0.6f);
    titleLabel_->setPosition(0.5f * win.width, 0.95f * win.height);
    addChild(titleLabel_, 1);
  }
  titleLabel_->setString(titleText_);
}

void RoomScene::showRooms() {
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  // Showing and hiding use the same tag, so a slide still under way is dropped instead of pulling
  // against the new one.
  roomContainer_->stopActionByTag(kRoomMoveTag);
  eng::Action* move = eng::MoveTo::create(kSlideTime, eng::Point(4, win.height - 660));
  move->setTag(kRoomMoveTag);
  roomContainer_->runAction(move);
  eng::TableView* list = getRoomList();
  if (!list) {
    list = eng::TableView::create(this, eng::Size(kListWidth, kListHeight));
    list->setDirection(eng::ScrollDirection::kVertical);
    list->setVerticalFillOrder(eng::VerticalFillOrder::kTopDown);
    list->setAnchorPoint(eng::Point(0, 0));
    list->setPosition(0, 0);
    list->setDelegate(this);
    // Taken before the menus, so a row under a button still answers.
    list->setTouchPriority(eng::kScrollHandlerPriority);
    list->setSwallowsTouches(true);
    roomContainer_->addChild(list, 0, kRoomListTag);
  }
  // Done for an old list as well: the rooms and their user counts may have changed while it was
  // hidden.
  list->reloadData();
}

eng::TableView* RoomScene::getRoomList() const {
  return roomContainer_ ? roomContainer_->getChildByTag<eng::TableView>(kRoomListTag) : nullptr;
}

unsigned RoomScene::numberOfCellsInTableView(eng::TableView*) {
  // The extra row is the hint at the top: 5 rooms give 6 rows. Without a controller there is not
  // even the hint.
  return controller_ ? unsigned(controller_->getRooms().size() + 1) : 0;
}

eng::Size RoomScene::cellSizeForTable(eng::TableView* table) {
  return eng::Size(table ? table->getViewSize().width : kListWidth, kRowHeight);
}

eng::Size RoomScene::tableCellSizeForIndex(eng::TableView* table, unsigned) {
  return cellSizeForTable(table);
}

eng::TableViewCell* RoomScene::tableCellAtIndex(eng::TableView* table, unsigned idx) {
  eng::TableViewCell* cell = table ? table->dequeueCell() : nullptr;
  if (!cell) cell = eng::TableViewCell::create();
  if (idx < numberOfCellsInTableView(table))
    updateCellInfo(cell, idx);
  else
    cell->removeAllChildren();
  return cell;
}

TQGameRoom* RoomScene::roomAtRow(unsigned idx) const {
  if (!controller_ || idx == 0) return nullptr;
  std::vector<uint32_t> keys = controller_->getRooms().keys();
  // Row 1 is the first key, because row 0 is the hint. A row past the end, as after a room has
  // gone, gives null.
  return idx - 1 < keys.size() ? controller_->getRooms().get(keys[idx - 1]) : nullptr;
}

// Fills a new or reused cell. The picture and the two labels are made once and found by tag
// afterwards; everything an earlier row may have changed is set back before the new texts go in.
void RoomScene::updateCellInfo(eng::TableViewCell* cell, unsigned idx) {
  if (!cell) return;
  cell->setContentSize(eng::Size(kListWidth, kRowHeight));
  if (!cell->getChildByTag(kRowPictureTag)) {
    eng::Sprite* picture = frameSpriteOrBlank(kRowPicture);
    picture->setPosition(kListWidth / 2, kRowHeight / 2);
    cell->addChild(picture, 0, kRowPictureTag);
    cell->addChild(rowLabel(28, eng::Color3B(255, 255, 255), kStrokeSize, kRowHeight / 2), 0, kRowNameTag);
    cell->addChild(rowLabel(20, eng::Color3B(255, 255, 0), 0.2f, 13), 0, kRowGameNameTag);
  }
  // The cell may have been reused while its hover picture was on.
  setRowPicture(cell, kRowPicture);
  auto* name = cell->getChildByTag<eng::Label>(kRowNameTag);
  auto* gameName = cell->getChildByTag<eng::Label>(kRowGameNameTag);
  if (!name || !gameName) return;
  // Undoes stackInPill from an earlier use; the hint row has one line and needs it at full size in
  // the middle.
  name->setScale(1);
  name->setPosition(kListWidth / 2, kRowHeight / 2);
  if (idx == 0) {
    name->setString(Settings::getUTF8LocaleString("msgRoomList_ClickToEnter"));
    gameName->setString("");
    return;
  }
  TQGameRoom* room = roomAtRow(idx);
  if (!room) {
    name->setString("");
    gameName->setString("");
    return;
  }
  // The controller needs no check here, as roomAtRow gives no room without one. The line reads
  // like "(12/300) name".
  name->setString(formatString("(%d/%d) %s", int(room->userCount), int(room->userLimit),
                               controller_->baseRoomName(room).c_str()));
  gameName->setString(controller_->roomName(room));
  stackInPill(name, gameName);
}

void RoomScene::stackInPill(eng::Label* name, eng::Label* gameName) {
  // The two lines one above the other inside the pill, smaller when the font's lines are too
  // tall for it (Chinese ones are): the game's name no longer hangs below the pill or under
  // the room's.
  const float room = kRowHeight - 2 * kPillInset;
  const float h1 = name->getContentSize().height, h2 = gameName->getContentSize().height;
  // With 50 units of room and lines of 60 and 40 the scale is 0.5 and nothing is left over: the
  // game's name is centred 10 above the inset and the room's 35 above it. Two lines of 20 keep
  // scale 1 and leave 5 free below and above.
  const float scale = h1 + h2 > room ? room / (h1 + h2) : 1.0f;
  const float bottom = kPillInset + 0.5f * (room - scale * (h1 + h2));
  gameName->setScale(scale);
  gameName->setPosition(kListWidth / 2, bottom + 0.5f * scale * h2);
  name->setScale(scale);
  name->setPosition(kListWidth / 2, bottom + scale * (h2 + 0.5f * h1));
}

void RoomScene::tableCellTouched(eng::TableView*, eng::TableViewCell* cell) {
  if (cell) clickRoomAt(cell->getIdx());
}

void RoomScene::clickRoomAt(unsigned idx) {
  // The hint row can be tapped like the others but stands for no room.
  if (idx == 0 || !controller_) return;
  if (TQGameRoom* room = roomAtRow(idx)) controller_->roomItemDoubleClicked(room);
}

void RoomScene::tableCellHighlight(eng::TableView*, eng::TableViewCell* cell) {
  // The hint row gets no hover picture, since a tap on it does nothing.
  if (cell && cell->getIdx() != 0) setRowPicture(cell, kRowPictureHover);
}

void RoomScene::tableCellUnhighlight(eng::TableView*, eng::TableViewCell* cell) {
  setRowPicture(cell, kRowPicture);
}

void RoomScene::hideRooms() {
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  roomContainer_->stopActionByTag(kRoomMoveTag);
  // The list's lower edge ends 200 above the window. It stays a child of the container, so the
  // next showRooms finds it and only reloads it.
  eng::Action* move = eng::MoveTo::create(kSlideTime, eng::Point(4, win.height + 200));
  move->setTag(kRoomMoveTag);
  roomContainer_->runAction(move);
}

void RoomScene::roomEntered(const std::string& title) {
  updateTitle(title);
  // Only a list that is down is toggled; with the list already hidden the same call would bring it
  // back.
  if (roomButton_ && roomButton_->getTag() == 0) toggleRoomTree(roomButton_);
}

void RoomScene::toggleRoomTree(eng::Ref* sender) {
  SoundApp::playEffect(kClick);
  auto* button = dynamic_cast<eng::Node*>(sender);
  if (!button) return;
  float angle;
  // The tag still holds the old state here: not 0 means hidden, so the list is shown. It is
  // flipped at the end, after both the slide and the turn have been chosen.
  if (button->getTag() != 0) {
    showRooms();
    angle = -90;
  } else {
    hideRooms();
    angle = 90;
  }
  // A quick second tap replaces the running turn, so the arrow ends at the angle of the last
  // state.
  button->stopActionByTag(kRoomTurnTag);
  eng::Action* turn = eng::RotateTo::create(kSlideTime, angle);
  turn->setTag(kRoomTurnTag);
  button->runAction(turn);
  button->setTag(button->getTag() == 0 ? 1 : 0);
}

void RoomScene::backToMenu(eng::Ref*) {
  SoundApp::playEffect(kClick);
  if (!controller_) return;
  // Read now, because the controller is removed before the next scene is made. After that removal
  // only the local copies are used.
  uint16_t gameId = controller_->getGameId();
  // A copy: removing the controller may let this scene go.
  const TitleRoutes routes = routes_;
  if (TQHallController* hall = TQHallController::existingHallController()) hall->removeGameController(gameId);
  if (eng::Scene* next = SplashScene::scene(routes)) eng::Director::getInstance()->replaceScene(next);
}

void RoomScene::buttonAutoSeat(eng::Ref*) {
  SoundApp::playEffect(kClick);
  TQCanvasView* view = controller_ ? controller_->getUserCanvasView() : nullptr;
  if (!view) return;
  // Runs as the view's own action, not inside the button's callback.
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

// Looks for the box among this scene's children first and otherwise takes the controller's,
// wherever it hangs at the moment. Without a box the seats stay where they are.
void RoomScene::showChatBox(eng::Ref* sender) {
  auto* button = dynamic_cast<eng::Node*>(sender);
  auto* box = getChildByTag<TQChatView>(TQChatView::kHostTag);
  if (!box && controller_ && controller_->getChatBox()) {
    box = controller_->getChatBox();
    // A node can have one parent only, so it leaves the old one first. Passing false keeps its
    // actions and callbacks alive for the move.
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
  // The seats return even if no box was found, so they cannot stay out of sight.
  showSeats();
}

// Slides the seats up or down and leaves their x alone. In a 960 high window hiding goes to y =
// -960 and showing back to 0; the shared tag lets the later call win.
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
  // Paired with popChatButton in onExit; the box must be given the same button both times.
  if (box) box->pushChatButton(chatButton_);
  if (roomButton_->getTag() == 1) {
    // Twice on purpose: the first call shows the list and so creates or reloads it, the second
    // hides it again. The tag goes from 1 to 0 and back to 1, so the user's choice is kept.
    toggleRoomTree(roomButton_);
    toggleRoomTree(roomButton_);
  }
  showSeats();
  // onExit took the chat box away, so the button has to start as closed, in step with the seats
  // just shown.
  chatButton_->setTag(0);
}

void RoomScene::onExit() {
  TQChatView* box = controller_ ? controller_->getChatBox() : nullptr;
  if (box) box->popChatButton(chatButton_);
  // The box is taken off this scene, so the next showChatBox fetches it from the controller again.
  if (eng::Node* child = getChildByTag(TQChatView::kHostTag)) removeChild(child, true);
  eng::Layer::onExit();
}
