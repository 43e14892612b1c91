/*
 * Lays out a room's tables on scrolling pages and keeps each user's avatar at the seat the user's
 * record names. TQCanvasView builds a TQCell per table and keeps one TQPlayer per user id. A
 * changed record comes in through changeContents, which moves the user between the cells' lists
 * and lets the player place itself again. Taps on seats and on the ready mark go out as requests
 * to the controller and move nothing here by themselves. Cells and users point back to the view,
 * so those pointers are cleared when it is rebuilt or destroyed.
 */
#include "table/canvas_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "shell/line_settings.h"
#include "shell/layout.h"
#include "shell/screen_parts.h"
#include "shell/sound_app.h"
#include "table/game_controller.h"
#include "table/game_panel.h"

namespace {

const char* const kClick = "click.m4a";
constexpr int kIndicatorZ = 6;
constexpr int kPlayerZ = 4;
constexpr float kReadyBadgeScale = 0.7f;
constexpr float kIndicatorBounce = 0.5f;

// Layout of the pages; the constants are set at start-up, the fall-backs hold before that.
int perPage() { return layout().canvasMaxTablesInPage > 0 ? layout().canvasMaxTablesInPage : 9; }
// The number of tables stacked in one column, not the number of columns: initialize() fills a
// column from the top before it goes right.
int perColumn() { return layout().canvasColumnNum > 0 ? layout().canvasColumnNum : 3; }

// A sprite showing a cached frame; a blank one when the frame is missing.
bool initWithFrameName(eng::Sprite* sprite, const std::string& name) {
  if (eng::SpriteFrame* frame = eng::SpriteFrameCache::getInstance()->spriteFrameByName(name))
    return sprite->initWithSpriteFrame(frame);
  return sprite->init();
}

// Players lower on the page are drawn over those above them: a name, which stands above its
// avatar, then stays readable over the ready mark hanging below the avatar of the seat above.
void stackByHeight(eng::Node* page) {
  if (!page) return;
  // The players are collected first because reorderChild changes the child list that is being
  // walked.
  std::vector<eng::Node*> players;
  for (eng::Node* child : page->getChildren())
    if (dynamic_cast<TQPlayer*>(child)) players.push_back(child);
  // Highest first; the stable sort leaves players at equal height in their present order.
  std::stable_sort(players.begin(), players.end(),
                   [](eng::Node* a, eng::Node* b) { return a->getPositionY() > b->getPositionY(); });
  // The z stays the same, but each reordered child goes behind its equals in the drawing order, so
  // the lowest player ends up on top.
  for (eng::Node* player : players) page->reorderChild(player, player->getZOrder());
}

eng::Point seatOffset(const TQCanvasView::Points& offsets, unsigned seat) {
  // Seats the layout has no place for are not drawn at a table.
  return seat >= 1 && seat <= offsets.size() ? offsets[seat - 1] : eng::Point();
}

// The nearest two seat columns of a table and the table beside it, less a gap; 0 without seats.
float nameWidthBetween(const TQCanvasView::Points& seats, float tableSpacing) {
  constexpr float kGap = 4;
  // Each seat is entered twice, at its own table and one table further on. Seats at x -50 and 50
  // with a spacing of 150 give -50, 50, 100, 200; the nearest pair is 50 apart, which leaves 46
  // for a name.
  std::vector<float> xs;
  for (const eng::Point& p : seats) {
    xs.push_back(p.x);
    xs.push_back(p.x + tableSpacing);
  }
  std::sort(xs.begin(), xs.end());
  float nearest = 0;
  for (size_t i = 1; i < xs.size(); ++i) {
    const float d = xs[i] - xs[i - 1];
    // Seats above one another share a column; the test for more than 1 keeps their near-zero
    // distance from counting as the nearest.
    if (d > 1 && (nearest == 0 || d < nearest)) nearest = d;
  }
  return nearest > kGap ? nearest - kGap : 0;
}

}  // namespace

// ---- free functions ----------------------------------------------------------------------------

void changeNode(eng::Node* node, eng::Node* newParent, int z) {
  // A node already under newParent only gets the new z; without a new parent nothing changes.
  if (!node || !newParent || node->getParent() == newParent) {
    if (node && newParent) newParent->reorderChild(node, z);
    return;
  }
  // Removal may drop the parent's reference, the last one, so the node is held until the new
  // parent has it.
  node->retain();
  // No cleanup, so the node's running actions and scheduled calls survive the move.
  if (node->getParent()) node->removeFromParentAndCleanup(false);
  newParent->addChild(node, z);
  node->release();
}

// The search starts at the parent, and gives null for a node that is not yet, or no longer, inside
// a view.
TQCanvasView* findCanvasParent(eng::Node* node) {
  for (eng::Node* n = node ? node->getParent() : nullptr; n; n = n->getParent())
    if (auto* view = dynamic_cast<TQCanvasView*>(n)) return view;
  return nullptr;
}

// ---- items -------------------------------------------------------------------------------------

TQCanvasTable* TQCanvasTable::create(const std::string& picture, uint8_t tableNumber) {
  auto* item = new TQCanvasTable();
  bool ok = initWithFrameName(item, picture);
  item->kind = kTable;
  item->value = tableNumber;
  return eng::autoreleasedIf(item, ok);
}

void TQCanvasTable::onEnter() {
  eng::Sprite::onEnter();
  if (number_) return;
  // The number label comes on the first frame after creation.
  scheduleOnce(
      [this](float) {
        // Checked again here, because the table may enter more than once before the scheduled call
        // runs.
        if (number_) return;
        char text[8];
        // At least two digits: table 7 reads "07".
        std::snprintf(text, sizeof text, "%02u", unsigned(value));
        number_ = eng::LabelAtlas::create(text, "numbers.png", 18, 46, '0');
        if (!number_) return;
        number_->setColor(eng::Color3B(0, 255, 0));
        number_->setAnchorPoint(eng::Point(0.5f, 0.5f));
        const eng::Size& size = getContentSize();
        number_->setPosition(0.5f * size.width, 0.5f * size.height);
        addChild(number_);
      },
      "table.number", 0);
}

TQCanvasAvatar* TQCanvasAvatar::create(const std::string& picture, TQGameUser* user,
                                       const std::string& readyPicture) {
  auto* item = new TQCanvasAvatar();
  bool ok = initWithFrameName(item, picture);
  item->kind = kAvatar;
  // An avatar without a user carries the value 0.
  item->value = user ? user->userId : 0;
  item->user_.reset(user);
  item->ready_ = frameSpriteOrBlank(readyPicture);
  // A badge on the avatar's lower right: hanging below it, the mark covered the name of the
  // seat under it.
  item->ready_->setScale(kReadyBadgeScale);
  item->ready_->setPosition(0.85f * item->getContentSize().width, 0.35f * item->getContentSize().height);
  item->ready_->setVisible(false);
  item->addChild(item->ready_);
  return eng::autoreleasedIf(item, ok);
}

// ---- cell --------------------------------------------------------------------------------------

TQCell* TQCell::create(TQCanvasView* view, uint8_t tableNumber, const std::string& tablePicture,
                       const std::vector<std::string>& seatPictures, const std::string& playingPicture) {
  auto* cell = new TQCell();
  cell->view_ = view;
  cell->tableNumber_ = tableNumber;
  cell->seatItems_.reset(eng::Array::create());
  cell->orderedUsers_.reset(eng::Array::create());
  cell->playingMark_ = frameSpriteOrBlank(playingPicture);
  cell->playingMark_->setVisible(false);
  cell->addChild(cell->playingMark_, 5);
  cell->tableItem_ = TQCanvasTable::create(tablePicture, tableNumber);
  if (cell->tableItem_) cell->addChild(cell->tableItem_, 2);
  for (size_t i = 0; i < seatPictures.size(); ++i) {
    const std::string& s = seatPictures[i];
    std::string normal = "seat.png", hover = "seat_hover.png";
    // "chair.png" gets the hover picture "chair_hover.png"; a name without a dot falls back to the
    // default pair.
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
      normal = s;
      hover = s.substr(0, dot) + "_hover." + s.substr(dot + 1);
    }
    eng::MenuItemSprite* seat =
        imageItem(normal, hover, [cell](eng::Ref* sender) { cell->seatClicked(sender); });
    // Seat and table share the tag, the seat in the low byte: seat 2 of table 3 is 2 + 768 = 770.
    // seatClicked() takes it apart again.
    seat->setTag(int(i + 1) + 256 * tableNumber);
    // The cell only lists its seat buttons; initialize() positions them and adds them to the
    // page's menu.
    cell->seatItems_->addObject(seat);
  }
  cell->autorelease();
  return cell;
}

TQCell::~TQCell() = default;

void TQCell::addUser(TQGameUser* user) {
  // A user is listed once, however often added, so one removal is enough.
  if (user && !orderedUsers_->containsObject(user)) orderedUsers_->addObject(user);
}

void TQCell::removeUser(TQGameUser* user) {
  if (user) orderedUsers_->removeObject(user);
}

TQGameUser* TQCell::userAtSeat(unsigned seat) const {
  const auto& users = orderedUsers_->data();
  // Searched from the newest entry back: if two records name the same seat, the user added last
  // counts.
  for (auto it = users.rbegin(); it != users.rend(); ++it) {
    auto* user = static_cast<TQGameUser*>(*it);
    if (user->seatId == seat) return user;
  }
  return nullptr;
}

void TQCell::seatClicked(eng::Ref* sender) {
  SoundApp::playEffect(kClick);
  auto* item = dynamic_cast<eng::Node*>(sender);
  TQGameController* controller = view_ ? view_->getController() : nullptr;
  if (!item || !controller) return;
  // Reverses the tag made in create(): 770 gives seat 2 and table 3.
  unsigned seat = unsigned(item->getTag()) & 0xFF;
  unsigned table = (unsigned(item->getTag()) >> 8) & 0xFF;
  TQGameUser* user = userAtSeat(seat);
  // An empty seat asks to sit down, the user's own seat asks to stand up, and another player's
  // seat reports the tap.
  if (!user)
    controller->requestSitDown(uint8_t(table), uint8_t(seat));
  else if (user->isSelf())
    controller->requestStandUp();
  else
    controller->playerTapped(user);
}

void TQCell::setStatus(bool playing) {
  // Only the mark goes; the users' statuses are left as they are.
  if (!playing) {
    playingMark_->setVisible(false);
    return;
  }
  playingMark_->setPosition(0.5f * getContentSize().width, 0.5f * getContentSize().height);
  playingMark_->setVisible(true);
  // Walks a copy that holds references, so the loop does not depend on orderedUsers_ staying
  // unchanged while setTrinity runs.
  std::vector<eng::RefPtr<TQGameUser>> users;
  for (eng::Ref* r : orderedUsers_->data()) users.emplace_back(static_cast<TQGameUser*>(r));
  for (auto& user : users)
    if (user->status != TQUserStatusPlaying)
      user->setTrinity(user->tableId, user->seatId, TQUserStatusPlaying);
}

// Makes the cell agree with the given list: users missing from it are sent back to no table and
// idle, and new ones are added.
void TQCell::synchronize(bool playing, const std::vector<TQGameUser*>& users) {
  // Holds the cell itself until the end, whatever the user changes below set off.
  eng::RefPtr<TQCell> keep(this);
  setStatus(playing);
  // Leavers are collected before any is removed, since removal would disturb the walk; the
  // references also keep them alive after they leave the list.
  std::vector<eng::RefPtr<TQGameUser>> gone;
  for (eng::Ref* r : orderedUsers_->data()) {
    auto* user = static_cast<TQGameUser*>(r);
    if (std::find(users.begin(), users.end(), user) == users.end()) gone.emplace_back(user);
  }
  for (auto& user : gone) {
    user->setTrinity(0, 0, TQUserStatusIdle);
    orderedUsers_->removeObject(user.get());
  }
  for (TQGameUser* user : users)
    if (!orderedUsers_->containsObject(user)) orderedUsers_->addObject(user);
}

// Entry 0 is the user's own id and entry s the id of whoever sits in seat s, 0 if nobody. Six
// seats with players in 1 and 4 give seven entries, of which 2, 3, 5 and 6 are 0.
std::vector<uint32_t> TQCell::panelUserIds() const {
  std::vector<uint32_t> ids(seatItems_->count() + 1, 0);
  TQGameController* controller = view_ ? view_->getController() : nullptr;
  ids[0] = controller ? controller->selfUserId() : 0;
  for (eng::Ref* r : orderedUsers_->data()) {
    auto* user = static_cast<TQGameUser*>(r);
    // A seat the table does not have is no entry of the list.
    if (user->seatId != 0 && user->seatId < ids.size()) ids[user->seatId] = user->userId;
  }
  return ids;
}

eng::MenuItem* TQCell::findOneEmptySeat() const {
  std::vector<uint32_t> ids = panelUserIds();
  // Takes the lowest free seat. Seats count from 1 but the buttons from 0, hence seat - 1; a full
  // table gives null.
  for (size_t seat = 1; seat < ids.size(); ++seat)
    if (ids[seat] == 0) return seatItems_->at<eng::MenuItem>(seat - 1);
  return nullptr;
}

void TQCell::setGamePanel(TQGamePanel* panel) {
  // The new panel may be the one already held, whose only reference deleteGamePanel() would drop.
  eng::RefPtr<TQGamePanel> keep(panel);
  deleteGamePanel();
  panel_.reset(panel);
}

void TQCell::deleteGamePanel() {
  if (!panel_) return;
  // The member is emptied before the scene is popped, so anything that asks the cell meanwhile
  // finds no panel, while the local reference keeps it alive to the end.
  eng::RefPtr<TQGamePanel> panel = std::move(panel_);
  panel_.reset();
  eng::Director* director = eng::Director::getInstance();
  // Pops only if this panel is on screen and another scene lies beneath it; popping the last scene
  // would end the director.
  if (director->getRunningScene() == panel.get() && director->getSceneStackSize() > 1) director->popScene();
}

// ---- player ------------------------------------------------------------------------------------

TQPlayer* TQPlayer::create(TQGameUser* user, const std::string& readyPicture) {
  auto* player = new TQPlayer();
  player->user_ = user;
  player->avatar_ = TQCanvasAvatar::create(user->avatarName(), user, readyPicture);
  if (player->avatar_) player->addChild(player->avatar_, 4);
  player->name_ = eng::Label::create("", "HelveticaNeue", 18);
  uint32_t rgb = LineSettings::getNameColor();
  // The colour is packed as 0xRRGGBB and each cast keeps the low byte: 0xFF8000 becomes 255, 128,
  // 0.
  player->name_->setColor(eng::Color3B(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)));
  player->name_->setPosition(0, 44);
  player->addChild(player->name_, 7);
  player->autorelease();
  return player;
}

void TQPlayer::onEnter() {
  eng::Node::onEnter();
  // Moving to another page makes the player enter again; the name is loaded this way only the
  // first time.
  if (reloaded_) return;
  scheduleOnce(
      [this](float) {
        reloaded_ = true;
        reload();
      },
      "player.reload", 0);
}

void TQPlayer::reload() {
  if (!user_ || !name_) return;
  // A long name would run over the next seat's button, avatar and name.
  TQCanvasView* view = findCanvasParent(this);
  // A width of 0, outside a view or with no seat distance to go by, means the name is shown in
  // full.
  const float width = view ? view->getNameWidth() : 0;
  if (width > 0)
    ellipsized(name_, user_->nickName, width);
  else
    name_->setString(user_->nickName);
}

// Places the player by the table, seat and status in the user's record. It can be called
// repeatedly, and does nothing while the player is outside a view.
void TQPlayer::updatePlayer() {
  TQCanvasView* view = findCanvasParent(this);
  if (!view || !user_) return;
  eng::MenuItem* ready = view->getSelfReadyItem();
  eng::Sprite* indicator = view->getIndicator();
  const bool self = user_->isSelf();
  // Stopping the indicator is more than looks: its action ends by asking for ready, so a user who
  // leaves the seat within that second must not have it run on.
  auto hideOwnMarks = [&] {
    if (ready) {
      ready->setVisible(false);
      ready->setEnabled(false);
    }
    if (indicator) {
      indicator->stopAllActions();
      indicator->setVisible(false);
    }
  };
  // Tables count from 1 and cells from 0; table 0 means no table.
  TQCell* cell = user_->tableId ? view->cell(user_->tableId - 1u) : nullptr;
  if (user_->seatId == 0 || user_->tableId == 0 || !cell || user_->seatId > cell->getSeatItems()->count()) {
    // A table the room does not have, or a seat its table does not have, shows nobody either.
    setVisible(false);
    if (self) hideOwnMarks();
    return;
  }
  setVisible(true);
  const int j = user_->tableId - 1;
  // With nine tables to a page, table 10 has j = 9 and goes to page 1, the second. The move comes
  // before setPosition because the cell's position is in the coordinates of its page.
  adjustToPage(j / view->tablesPerPage(), view);
  const eng::Point centre = cell->getPosition();
  const eng::Point offset = seatOffset(view->getSeatOffsets(), user_->seatId);
  setPosition(centre.x + offset.x, centre.y + offset.y);
  stackByHeight(getParent());
  eng::Sprite* mark = avatar_ ? avatar_->getReady() : nullptr;
  if (!self) {
    // For other players the mark is hidden only while they are merely seated; in play it stays
    // shown.
    if (mark) mark->setVisible(user_->status != TQUserStatusSeated);
    return;
  }
  if (user_->status == TQUserStatusSeated) {
    if (ready) {
      ready->setPosition(centre);
      ready->setVisible(true);
      ready->setEnabled(true);
    }
    if (mark) mark->setVisible(false);
    if (indicator) {
      // Each update starts the bounce afresh. Without the stop, an earlier run would go on beside
      // the new one and ask for ready as well.
      indicator->stopAllActions();
      float h = indicator->getContentSize().height;
      indicator->setPosition(centre.x, centre.y + h);
      // One second after taking a seat the client declares itself ready.
      indicator->runAction(
          eng::Sequence::create({eng::MoveBy::create(kIndicatorBounce, eng::Point(0, 2 * h)),
                                 eng::MoveBy::create(kIndicatorBounce, eng::Point(0, -2 * h)),
                                 eng::CallFunc::create([view] { view->readyItemClicked(nullptr); })}));
      indicator->setVisible(true);
    }
  } else {
    // Once ready or playing, the user needs no button, and a bounce still under way is stopped
    // before it asks again.
    hideOwnMarks();
    if (mark) mark->setVisible(true);
  }
}

void TQPlayer::adjustToPage(int page, TQCanvasView* view) {
  eng::ScrollLayer* scroll = view ? view->getScrollLayers() : nullptr;
  // A page that does not exist hides the player and leaves it under its present parent.
  if (!scroll || page < 0 || page >= scroll->getTotalScreens()) {
    setVisible(false);
    return;
  }
  eng::Layer* layer = scroll->getPages()[size_t(page)];
  changeNode(this, layer, kPlayerZ);
  // The view has a single ready button and a single indicator, so they follow the user's own
  // player from page to page.
  if (user_ && user_->isSelf()) {
    if (view->getIndicator()) changeNode(view->getIndicator(), layer, kIndicatorZ);
    // The button goes into the page's menu rather than the layer, because a menu item gets its
    // taps from the menu it is in.
    if (auto* menu = layer->getChildByTag(kCanvasPageMenuTag); menu && view->getSelfReadyItem())
      changeNode(view->getSelfReadyItem(), menu, kIndicatorZ);
  }
}

// ---- view --------------------------------------------------------------------------------------

TQCanvasView* TQCanvasView::create(TQGameController* controller) {
  auto* view = new TQCanvasView();
  view->controller_ = controller;
  view->cells_.reset(eng::Array::create());
  view->menu_ = eng::Menu::create();
  view->menu_->setPosition(0, 0);
  view->addChild(view->menu_, 3);
  view->autorelease();
  return view;
}

TQCanvasView::~TQCanvasView() {
  // A cell may be held elsewhere after the view is gone; without its view it treats a seat tap as
  // having no controller.
  for (eng::Ref* r : cells_->data()) static_cast<TQCell*>(r)->detachView();
  // Users outlive the view when the controller still holds them.
  for (auto& [id, player] : players_)
    if (TQGameUser* user = player->getUser(); user && user->canvasView == this) user->canvasView = nullptr;
}

// After this the view can stay on screen: its handlers test for the controller, and the users no
// longer point to it.
void TQCanvasView::detachController() {
  controller_ = nullptr;
  for (auto& [id, player] : players_)
    if (TQGameUser* user = player->getUser(); user && user->canvasView == this) user->canvasView = nullptr;
}

int TQCanvasView::tablesPerPage() const { return perPage(); }

int TQCanvasView::pageCount() const { return scroll_ ? scroll_->getTotalScreens() : 0; }

void TQCanvasView::initialize(unsigned tableCount, const std::string& tablePicture,
                              const std::vector<std::string>& seatPictures,
                              const std::string& selfReadyPicture, const std::string& playingPicture,
                              const eng::Size&, const Points& seatOffsets, const Points& avatarOffsets) {
  // Clearing first lets initialize() be called again for another room layout.
  clearAllItems();
  seatOffsets_ = seatOffsets;
  avatarOffsets_ = avatarOffsets;
  nameWidth_ = nameWidthBetween(seatOffsets, layout().canvasTableDiffSize.width);
  const int page = perPage(), column = perColumn();
  std::vector<eng::Layer*> pages;
  eng::Menu* pageMenu = nullptr;
  for (unsigned t = 1; t <= tableCount; ++t) {
    const int k = int(t - 1) % page;
    // Every page starts with a layer and a menu of its own, so the seats of a page scroll with it.
    if (k == 0) {
      eng::Layer* layer = eng::Layer::create();
      pageMenu = eng::Menu::create();
      pageMenu->setPosition(0, 0);
      layer->addChild(pageMenu, 1, kCanvasPageMenuTag);
      pages.push_back(layer);
    }
    TQCell* c = TQCell::create(this, uint8_t(t), tablePicture, seatPictures, playingPicture);
    cells_->addObject(c);
    // With three tables to a column, table 5 has k = 4: column 1, and row 3 - 1 - 1 = 1, the
    // middle one. The row is turned round because y grows upward.
    const float x = float(k / column) * layout().canvasTableDiffSize.width + layout().canvasTableOffset.x;
    const float y =
        float(column - 1 - k % column) * layout().canvasTableDiffSize.height + layout().canvasTableOffset.y;
    c->setPosition(x, y);
    pages.back()->addChild(c);
    for (size_t i = 0; i < c->getSeatItems()->count(); ++i) {
      auto* seat = c->getSeatItems()->at<eng::MenuItem>(i);
      const eng::Point off = seatOffset(seatOffsets, unsigned(i + 1));
      // The seat is a child of the page's menu, not of the cell, so the cell's position is added
      // to its offset.
      seat->setPosition(x + off.x, y + off.y);
      pageMenu->addChild(seat);
    }
  }
  scroll_ = eng::ScrollLayer::create(pages, 0);
  if (scroll_) {
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    scroll_->setPagesIndicatorPosition(eng::Point(0.5f * win.width, 16));
    scroll_->setPagesIndicatorNormalColor(eng::Color4B(255, 255, 255, 255));
    scroll_->setPagesIndicatorSelectedColor(eng::Color4B(0, 0, 0, 255));
    scroll_->setPosition(0, 0);
    addChild(scroll_, 1);
  }
  eng::Sprite* normal = frameSpriteOrBlank(selfReadyPicture);
  eng::Sprite* selected = frameSpriteOrBlank(selfReadyPicture);
  selfReady_ =
      eng::MenuItemSprite::create(normal, selected, [this](eng::Ref* sender) { readyItemClicked(sender); });
  // Parked below the screen and disabled until updatePlayer() puts it on the user's table.
  selfReady_->setPosition(0, -100);
  selfReady_->setVisible(false);
  selfReady_->setEnabled(false);
  menu_->addChild(selfReady_, 6);
  indicator_ = frameSpriteOrBlank("indicator.png");
  indicator_->setRotation(90);
  indicator_->setVisible(false);
  addChild(indicator_, kIndicatorZ);
}

void TQCanvasView::clearAllItems() {
  // The button and the indicator may have moved onto a page, so they are taken out on their own,
  // and the pointers are cleared before anything can use them again.
  if (selfReady_) selfReady_->removeFromParent();
  if (indicator_) indicator_->removeFromParent();
  if (scroll_) scroll_->removeFromParent();
  selfReady_ = nullptr;
  indicator_ = nullptr;
  scroll_ = nullptr;
  // Detached before the array is replaced, since a cell held elsewhere would keep pointing to this
  // view.
  for (eng::Ref* r : cells_->data()) static_cast<TQCell*>(r)->detachView();
  cells_.reset(eng::Array::create());
  for (auto& [id, player] : players_) {
    if (TQGameUser* user = player->getUser(); user && user->canvasView == this) user->canvasView = nullptr;
    // Those never placed at a table still stand in the view itself.
    if (player->getParent() == this) player->removeFromParent();
  }
  players_.clear();
}

TQCell* TQCanvasView::cell(size_t index) const { return cells_->at<TQCell>(index); }

// Gives the one player of a user id, making it on first use. A new player waits hidden in the view
// itself until updatePlayer() finds its page.
TQPlayer* TQCanvasView::playerFor(TQGameUser* user) {
  if (TQPlayer* player = players_.get(user->userId)) return player;
  TQPlayer* player =
      TQPlayer::create(user, controller_ ? controller_->readyPixmap() : std::string("ready.png"));
  players_.set(user->userId, player);
  player->setVisible(false);
  addChild(player, kPlayerZ);
  user->canvasView = this;
  return player;
}

void TQCanvasView::addUser(TQGameUser* user, const std::string& readyPicture) {
  if (!user) return;
  if (!players_.contains(user->userId)) {
    TQPlayer* player = TQPlayer::create(user, readyPicture);
    players_.set(user->userId, player);
    addChild(player, kPlayerZ);
    player->setVisible(false);
  }
  user->canvasView = this;
  // Passing 0 as the old place makes a user who already has a table count as moved, so the cell
  // takes the user in; without a table only the player is updated.
  changeContents(user, 0, 0, 0);
}

// Refreshes name and place only; the cells' lists are left to changeContents().
void TQCanvasView::reloadUser(TQGameUser* user) {
  if (!user) return;
  TQPlayer* player = playerFor(user);
  player->reload();
  player->updatePlayer();
}

void TQCanvasView::removeUser(TQGameUser* user) {
  if (!user) return;
  // Holds the player past its removal from the map and from its parent.
  eng::RefPtr<TQPlayer> player(players_.get(user->userId));
  if (!player) return;
  // Reset while the player is still in players_: playerFor() would make a new one for a user
  // already erased.
  user->setTrinity(0, 0, TQUserStatusIdle);
  players_.erase(user->userId);
  player->removeFromParent();
  if (user->canvasView == this) user->canvasView = nullptr;
}

void TQCanvasView::changeContents(TQGameUser* user, uint8_t oldTable, uint8_t oldSeat, uint8_t) {
  if (!user) return;
  // The old cell's list may hold the last reference to the user, and removeUser() drops it.
  eng::RefPtr<TQGameUser> keep(user);
  // If only the status changed, the cells' lists stay as they are and just the player is updated.
  if (user->seatId != oldSeat || user->tableId != oldTable) {
    if (TQCell* old = oldTable ? cell(oldTable - 1u) : nullptr) old->removeUser(user);
    if (TQCell* now = user->tableId ? cell(user->tableId - 1u) : nullptr) now->addUser(user);
  }
  TQPlayer* player = playerFor(user);
  player->reload();
  player->updatePlayer();
}

std::vector<TQGamePanel*> TQCanvasView::allPanels() const {
  std::vector<TQGamePanel*> panels;
  for (eng::Ref* r : cells_->data())
    if (TQGamePanel* p = static_cast<TQCell*>(r)->getGamePanel()) panels.push_back(p);
  return panels;
}

// Walks the cells in the same order as allPanels(), so entry i of both lists belongs to the same
// table.
std::vector<uint8_t> TQCanvasView::allPanelTables() const {
  std::vector<uint8_t> tables;
  for (eng::Ref* r : cells_->data()) {
    auto* c = static_cast<TQCell*>(r);
    if (c->getGamePanel()) tables.push_back(c->getTableNumber());
  }
  return tables;
}

void TQCanvasView::readyItemClicked(eng::Ref*) {
  if (controller_) controller_->requestReady();
}

void TQCanvasView::autoMatchClicked(eng::Ref*) {
  TQGameUser* self = controller_ ? controller_->getSelfUser() : nullptr;
  if (!self || self->status == TQUserStatusPlaying || cells_->empty()) return;
  // Only tables that have a page count: 20 tables at nine to a page make 3 pages, and 27 is cut to
  // 20. Before the pages exist the limit is 0 and nothing is chosen.
  const size_t limit = std::min(size_t(pageCount()) * size_t(perPage()), cells_->count());
  for (size_t i = 0; i < limit; ++i) {
    TQCell* c = cell(i);
    // Takes the first table, in number order, that is not playing and has a free seat; if there is
    // none, nothing happens.
    if (c->isPlaying()) continue;
    eng::MenuItem* seat = c->findOneEmptySeat();
    if (!seat) continue;
    if (scroll_) scroll_->moveToPage(int(i) / perPage());
    eng::RefPtr<TQCell> keep(c);
    // Sits down through seatClicked(), just as a tap would, click sound and request included, but
    // as an action of the seat rather than within this call.
    seat->runAction(eng::CallFunc::create([c, seat] { c->seatClicked(seat); }));
    return;
  }
}
