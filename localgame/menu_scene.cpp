/*
 * Builds the set-up screen in which the player picks who sits at each seat, switches three options
 * and starts a game. The seat buttons hold the working state: init fills their tags from Settings,
 * togglePlayer steps a tag to the next kind, and startGame writes all six back before it checks
 * them. The option switches write to Settings directly at each press. Both ways out go through
 * SplashScene with the routes, so setRoutes has to come before start or back is pressed.
 */
#include "localgame/menu_scene.h"

#include <cstring>

#include "board/kinds.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/message_box.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "shell/line_scene.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"

namespace {

const char* kClick = "click.m4a";
const eng::Color3B kBarTextColour(100, 230, 250);

// Seat board coordinates of seat index 0..5: seat 1 at the bottom, then
// counter-clockwise as on the game board.
constexpr float kSeatPositions[MenuScene::kSeatCount][2] = {{185, 65},  {295, 130}, {295, 250},
                                                            {185, 320}, {75, 250},  {78, 130}};

// A bar picture with a localised text centred in it.
eng::Sprite* textBar(const char* picture, const char* key) {
  eng::Sprite* bar = frameSpriteOrBlank(picture);
  eng::Label* text = eng::Label::create(Settings::getUTF8LocaleString(key), "Helvetica-Bold", 38);
  text->setColor(kBarTextColour);
  text->setPosition(0.5f * bar->getContentSize().width, 0.5f * bar->getContentSize().height);
  bar->addChild(text, 1, 1);
  return bar;
}

}  // namespace

// The name table is loaded on demand, when the entry is still empty, so this static method also
// works before a menu exists. strnlen stops at the field's size, as a name may fill the field
// without a closing zero.
std::string MenuScene::displayName(int kind) {
  if (!isValidPlayer(kind)) return "None";
  if (players[kind].name[0] == '\0') loadplayers();
  return std::string(players[kind].name, strnlen(players[kind].name, kPlayerNameSize));
}

// The last kind is caught before the addition, so kind + 1 stays below kKindCount. An invalid kind
// goes back to none, from where the next press gives human.
int MenuScene::nextKind(int kind) {
  if (kind == kKindNone) return kKindHuman;
  if (!isValidPlayer(kind) || kind == kKindCount - 1) return kKindNone;
  return kind + 1;
}

// The routes arrive after init has run, so init must not read them; the button handlers do so
// later.
eng::Scene* MenuScene::scene(const TitleRoutes& routes) {
  MenuScene* menu = create();
  if (menu) menu->setRoutes(routes);
  return sceneHolding(menu);
}

MenuScene* MenuScene::create() { return eng::createWith(&MenuScene::init); }

eng::MenuItemSprite* MenuScene::seatButton(int seat) const {
  return seat >= 0 && seat < kSeatCount ? seats_[seat] : nullptr;
}

bool MenuScene::init() {
  if (!eng::Layer::init()) return false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("menuscene.plist");
  // Null marks a seat without a button, which startGame counts as empty.
  for (auto*& seat : seats_) seat = nullptr;
  loadplayers();
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  const float W = win.width, H = win.height;

  addScreenBackground(this, kTagBackground);

  eng::Sprite* top = textBar("bg_top.png", "msgConfigPlayers");
  top->setAnchorPoint(eng::Point(0.5f, 1.0f));
  top->setPosition(0.5f * W, H);
  addChild(top, 0, kTagTitleBar);

  eng::Sprite* board = frameSpriteOrBlank("bg_Select.png");
  board->setPosition(0.5f * W, 0.74f * H);
  eng::Menu* seatMenu = eng::Menu::create();
  seatMenu->setPosition(0, 0);
  for (int i = 0; i < kSeatCount; ++i) {
    int kind = Settings::getPlayer(i);
    // A stored kind that is no valid player, whatever its value, is shown as an empty seat.
    if (!isValidPlayer(kind)) kind = kKindNone;
    // The button starts with an empty sprite; showKind then gives it both pictures and the tag
    // that holds its kind.
    eng::MenuItemSprite* button = eng::MenuItemSprite::create(
        eng::Sprite::create(), nullptr, [this](eng::Ref* sender) { togglePlayer(sender); });
    showKind(button, kind);
    button->setPosition(kSeatPositions[i][0], kSeatPositions[i][1]);
    seatMenu->addChild(button);
    seats_[i] = button;
  }
  // The seat menu hangs on the board picture, so kSeatPositions are measured from the board's
  // lower left corner and not the screen's.
  board->addChild(seatMenu, 5, kTagSeatMenu);
  addChild(board, 0, kTagSeatBoard);

  eng::Sprite* hint = textBar("bg_hint.png", "msgSelectRole");
  hint->setPosition(0.5f * W, 0.5f * H);
  addChild(hint, 0, kTagHintBar);

  eng::Menu* menu = eng::Menu::create();
  menu->setPosition(0, 0);
  struct Row {
    const char* key;
    float y;
    bool on;
    void (MenuScene::*handler)(eng::Ref*);
    int tag, labelTag;
  };
  // The rows are 85 apart around 0.3 of the height: on a screen 1000 high they stand at 385, 300
  // and 215.
  const Row rows[] = {
      {"msgEmptyJump", 0.3f * H + 85, Settings::allowEmptyJump(), &MenuScene::allowEmptyJump, kTagEmptyJump,
       kTagEmptyJumpLabel},
      {"msgShowTips", 0.3f * H, Settings::isShowTips(), &MenuScene::isShowTips, kTagShowTips,
       kTagShowTipsLabel},
      {"msgShowFoots", 0.3f * H - 85, Settings::isShowFoots(), &MenuScene::isShowFoots, kTagShowFoots,
       kTagShowFootsLabel},
  };
  for (const Row& row : rows) {
    eng::Label* label = eng::Label::create(Settings::getUTF8LocaleString(row.key), "Arial-BoldMT", 35);
    label->setAnchorPoint(eng::Point(0, 0.5f));
    label->enableShadow(eng::Size(2, -2), 255, 2);
    label->setOpacity(255);
    label->setPosition(0.16f * W, row.y);
    addChild(label, 1, row.labelTag);

    eng::MenuItem* onItem = imageItem("btnOn.png", "btnOn_hover.png", {});
    eng::MenuItem* offItem = imageItem("btnOff.png", "btnOff_hover.png", {});
    // The handler is copied out of the row because the lambda outlives the local rows table.
    auto handler = row.handler;
    eng::MenuItemToggle* toggle = eng::MenuItemToggle::create(
        {onItem, offItem}, [this, handler](eng::Ref* sender) { (this->*handler)(sender); });
    // The order of the items above fixes the meaning: index 0 is on, 1 is off.
    toggle->setSelectedIndex(row.on ? 0 : 1);
    toggle->setPosition(0.75f * W, row.y);
    toggle->setTag(row.tag);
    menu->addChild(toggle);
  }

  eng::MenuItemSprite* start = localisedItem("btnStart", [this](eng::Ref* sender) { startGame(sender); });
  start->setPosition(0.7f * W, 0.09f * H);
  start->setTag(kTagStart);
  menu->addChild(start);
  eng::MenuItemSprite* back = localisedItem("btnBack", [this](eng::Ref* sender) { backToLine(sender); });
  back->setPosition(0.3f * W, 0.09f * H);
  back->setTag(kTagBack);
  menu->addChild(back);
  addChild(menu, 5, kTagMenu);
  return true;
}

// The only place where a seat's picture and tag change, so the two always agree. Kind 0 looks for
// the localised pictures "btnHuman" and "btnHuman_hover".
void MenuScene::showKind(eng::MenuItemSprite* button, int kind) {
  const std::string name = "btn" + displayName(kind);
  button->setNormalImage(frameSpriteOrBlank(Settings::getLocalizedFileName(name, "png")));
  button->setSelectedImage(frameSpriteOrBlank(Settings::getLocalizedFileName(name + "_hover", "png")));
  button->setTag(kind);
}

void MenuScene::togglePlayer(eng::Ref* sender) {
  SoundApp::playEffect(kClick);
  auto* button = dynamic_cast<eng::MenuItemSprite*>(sender);
  if (!button) return;
  showKind(button, nextKind(button->getTag()));
}

// Flips the stored value and leaves the picture to the toggle item. The two agree because init
// sets the toggle from the same setting, so a change made elsewhere while the menu is up would put
// them out of step. The next two handlers work the same way.
void MenuScene::allowEmptyJump(eng::Ref*) {
  SoundApp::playEffect(kClick);
  Settings::setEmptyJump(!Settings::allowEmptyJump());
}

void MenuScene::isShowTips(eng::Ref*) {
  SoundApp::playEffect(kClick);
  Settings::setShowTips(!Settings::isShowTips());
}

void MenuScene::isShowFoots(eng::Ref*) {
  SoundApp::playEffect(kClick);
  Settings::setShowFoots(!Settings::isShowFoots());
}

// Reads the seats from the button tags and stores each one before the checks, so a refused choice
// is kept as well.
void MenuScene::startGame(eng::Ref*) {
  SoundApp::playEffect(kClick);
  int playing = 0;
  bool human = false;
  for (int i = 0; i < kSeatCount; ++i) {
    int kind = seats_[i] ? seats_[i]->getTag() : kKindNone;
    // A tag outside the known kinds is stored as an empty seat.
    if (kind < kKindNone || kind >= kKindCount) kind = kKindNone;
    Settings::setPlayer(i, kind);
    if (kind != kKindNone) ++playing;
    if (kind == kKindHuman) human = true;
  }
  // One human alone gives playing = 1 and the message about more players; two computer players
  // give playing = 2 without a human and the other message. The count is tested first, so an empty
  // board asks for players.
  if (playing <= 1 || !human) {
    SoundApp::playEffect("illegal.wav");
    eng::showMessageBox(
        Settings::getUTF8LocaleString("msgWarn"),
        Settings::getUTF8LocaleString(playing <= 1 ? "msgNeed2MorePlayers" : "msgNeedHumanPlayer"));
    return;
  }
  if (!routes_.game) return;
  // The splash scene is given the game's scene function and the routes; if it gives no scene, the
  // menu stays up.
  if (eng::Scene* next = SplashScene::scene(routes_, routes_.game)) eng::Director::getInstance()->replaceScene(next);
}

// Leaves without storing the seats, so kinds changed since the last press of start are dropped;
// the options were stored when pressed.
void MenuScene::backToLine(eng::Ref*) {
  SoundApp::playEffect(kClick);
  if (eng::Scene* next = SplashScene::scene(routes_, &LineScene::scene))
    eng::Director::getInstance()->replaceScene(next);
}
