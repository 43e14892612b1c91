// The pause, game-over and player-information panels of the board layer.
#include <algorithm>

#include "boardview/board_layout.h"
#include "boardview/common_layer.h"
#include "engine/action.h"
#include "shell/layout.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"

namespace {

// Used under two parents: the pause and game-over panels are children of the layer, the
// player-information panels of board_.
constexpr int kZPanel = 15;
constexpr float kSlideTime = 0.5f;
constexpr float kInfoMoveTime = 0.2f;
// In seconds, counted from the moment the panel has reached full size.
constexpr float kInfoStay = 10;
constexpr float kInfoSmall = 0.1f;
constexpr float kInfoLarge = 1.5f;

// An on/off switch: the off faces carry the forbid sign over them.
eng::MenuItemToggle* makeSwitch(const std::string& base, bool on, eng::MenuCallback callback) {
  eng::MenuItemSprite* onItem = imageItem(base + ".png", base + "_hover.png");
  eng::Sprite* offNormal = frameSpriteOrBlank(base + ".png");
  eng::Sprite* offPressed = frameSpriteOrBlank(base + "_hover.png");
  for (eng::Sprite* face : {offNormal, offPressed}) {
    // Each off face gets a sign of its own, because a node can have only one parent.
    eng::Sprite* sign = frameSpriteOrBlank("btnForbidSign.png");
    const eng::Size& size = face->getContentSize();
    sign->setPosition(size.width / 2, size.height / 2);
    face->addChild(sign);
  }
  eng::MenuItemSprite* offItem = eng::MenuItemSprite::create(offNormal, offPressed);
  eng::MenuItemToggle* toggle = eng::MenuItemToggle::create({onItem, offItem}, std::move(callback));
  // Item 0 is the on face and item 1 the off face. The callbacks flip the stored setting without
  // asking which face shows, so the two agree only if the switch starts from the current setting.
  toggle->setSelectedIndex(on ? 0 : 1);
  return toggle;
}

eng::Label* panelText(const std::string& text, const char* font, float size, float x, float y) {
  eng::Label* label = eng::Label::create(text, font, size);
  label->setPosition(x, y);
  return label;
}

}  // namespace

// A panel that drops in from above the window to its centre, with an empty
// menu at its origin.
eng::Sprite* CommonLayer::slideInPanel(const std::string& frame, int tag, eng::Menu** menu) {
  // Puts the panel on the layer under the given tag, by which callers later find and remove it,
  // and hands the new menu back through the menu argument, which must not be null. Positions in
  // that menu are measured from the panel's lower left corner.
  const float W = win_.width, H = win_.height;
  eng::Sprite* panel = frameSpriteOrBlank(frame);
  panel->setPosition(0.5f * W, 1.5f * H);
  addChild(panel, kZPanel, tag);
  panel->runAction(eng::MoveTo::create(kSlideTime, eng::Point(0.5f * W, 0.5f * H)));
  *menu = eng::Menu::create();
  (*menu)->setPosition(0, 0);
  panel->addChild(*menu);
  return panel;
}

// ---- pause panel ----

void CommonLayer::showPausePanel(eng::Ref*) {
  // The pause button and the back key both lead here, and the tag lookup keeps a second tap from
  // stacking another panel or sending a second pause event.
  if (getChildByTag(kTagPausePanel)) return;
  SoundApp::playEffect("click.m4a");
  // Keeps touches from reaching the board behind the panel. closePausePanel switches them on
  // again, so every way out of the panel has to pass through it.
  setTouchEnabled(false);
  eng::Menu* menu = nullptr;
  eng::Sprite* panel = slideInPanel("bg_pausepanel.png", kTagPausePanel, &menu);
  const float w = panel->getContentSize().width, h = panel->getContentSize().height;

  eng::MenuItemSprite* back = imageItem("btnMenu.png", "btnMenu_hover.png");
  back->setTarget(this, &CommonLayer::clickBack);
  back->setPosition(0.17f * w, 0.75f * h);
  menu->addChild(back);

  eng::MenuItemToggle* music =
      makeSwitch("btnMusic", Settings::isMusicOn(), [this](eng::Ref* sender) { toggleMusic(sender); });
  music->setPosition(0.17f * w, 0.5f * h);
  menu->addChild(music);

  eng::MenuItemToggle* sound =
      makeSwitch("btnSound", Settings::isSoundOn(), [this](eng::Ref* sender) { toggleSound(sender); });
  sound->setPosition(0.17f * w, 0.25f * h);
  menu->addChild(sound);

  eng::MenuItemSprite* resume = imageItem("btnContinue.png", "btnContinue_hover.png");
  resume->setTarget(this, &CommonLayer::clickContinue);
  resume->setPosition(0.35f * w, 0.5f * h);
  menu->addChild(resume);
  // Sent once the panel is complete, and answered by gamePausedEvent(false) when closePausePanel
  // removes it.
  delegate_->gamePausedEvent(true);
}

void CommonLayer::closePausePanel() {
  // Has to be asked before the panel is removed. With no panel open the delegate gets no resume
  // event, so the pause events stay in pairs.
  const bool open = getChildByTag(kTagPausePanel) != nullptr;
  removeChildByTag(kTagPausePanel);
  setTouchEnabled(true);
  if (open) delegate_->gamePausedEvent(false);
}

bool CommonLayer::keyBackClicked() {
  // Tested first, so the game-over panel takes precedence, and false tells the caller that the key
  // was not used.
  if (getChildByTag(kTagOverPanel)) return false;
  if (getChildByTag(kTagPausePanel)) {
    clickContinue(nullptr);
  } else {
    showPausePanel(nullptr);
  }
  return true;
}

void CommonLayer::clickContinue(eng::Ref*) {
  SoundApp::playEffect("click.m4a");
  closePausePanel();
}

void CommonLayer::clickBack(eng::Ref*) {
  // Waits on the layer's menu: the layer itself may be holding its moves.
  layerMenu_->runAction(eng::Sequence::createWith(eng::DelayTime::create(0.01f),
                                                  eng::CallFunc::create(this, &CommonLayer::postBack)));
}

void CommonLayer::postBack() {
  // Closing first means the delegate hears that the pause is over before it hears of the way back,
  // and that touches are enabled by then.
  closePausePanel();
  delegate_->clickBackEvent();
}

void CommonLayer::toggleMusic(eng::Ref*) {
  SoundApp::playEffect("click.m4a");
  // The new setting is stored before playBackMusic is called, whichever way the switch goes.
  Settings::setMusicOn(!Settings::isMusicOn());
  SoundApp::playBackMusic("back.mp3");
}

void CommonLayer::toggleSound(eng::Ref*) {
  SoundApp::playEffect("click.m4a");
  Settings::setSoundOn(!Settings::isSoundOn());
  // The click is asked for on both sides of the change, so one of the two requests falls while
  // sound is on, both when switching off and when switching on.
  SoundApp::playEffect("click.m4a");
}

// ---- game-over panel ----

void CommonLayer::showOverPanel(const std::vector<ResultLine>& results, const std::string& scoreKey) {
  if (getChildByTag(kTagOverPanel)) return;
  // Leaves canTouch at 0, so taps on the board behind the panel can't pick a marble, and
  // gameStarted at 2, so initBoard does nothing for now.
  roundEnd();
  eng::Menu* menu = nullptr;
  eng::Sprite* panel = slideInPanel("bg_FinalPanel.png", kTagOverPanel, &menu);
  const float w = panel->getContentSize().width, h = panel->getContentSize().height;
  eng::MenuItemSprite* start = imageItem(Settings::getLocalizedFileName("btnStart", "png"),
                                         Settings::getLocalizedFileName("btnStart_hover", "png"));
  start->setTarget(this, &CommonLayer::clickStart);
  start->setPosition(0.5f * w, 0.105f * h);
  menu->addChild(start);
  if (delegate_->canReplay()) {
    // Beside the start button, clear of the rows.
    eng::MenuItemSprite* replay = imageItem(Settings::getLocalizedFileName("btnReplay", "png"),
                                            Settings::getLocalizedFileName("btnReplay_hover", "png"));
    replay->setCallback([this](eng::Ref*) {
      SoundApp::playEffect("click.m4a");
      // Unlike clickStart, this leaves the panel open, so the delegate has to call closeOverPanel
      // if it wants it gone.
      delegate_->clickReplayEvent();
    });
    replay->setPosition(0.84f * w, 0.105f * h);
    replay->setTag(kTagReplayButton);
    menu->addChild(replay);
  }

  const char* titleFont = "Arial-BoldMT";
  panel->addChild(panelText(Settings::getUTF8LocaleString("msgPlayer"), titleFont, 30, 160, 720));
  panel->addChild(panelText(Settings::getUTF8LocaleString("msgRank"), titleFont, 30, 300, 720));
  panel->addChild(panelText(Settings::getUTF8LocaleString(scoreKey), titleFont, 30, 410, 720));
  panel->addChild(panelText(Settings::getUTF8LocaleString("msgColor"), titleFont, 30, 520, 720));

  // A longer list is cut to its first entries: eight results show at most six rows.
  const size_t count = std::min(results.size(), kGameOverEntryMax);
  int shown = 0;
  int place = 0;
  int32_t previous = 0;
  for (size_t k = 0; k < count; ++k) {
    int seat = results[k].seat;
    std::string name;
    // Entries without a known player, or whose seat is not in the game, are skipped before they
    // count as a row.
    if (!delegate_->getPlayerName(seat, name) || !seatPlays(seat)) continue;
    int32_t score = results[k].score;
    // Counts rows really drawn, so a skipped entry uses up no place. Scores of 50, 50 and 30 get
    // the places 1, 1 and 3, which relies on equal scores standing next to each other in results.
    ++shown;
    // Equal scores share a place; the next different score takes its row number.
    if (score != previous) place = shown;
    previous = score;
    // The first entry is at 640 and each following one 80 lower, which puts the sixth at 240.
    const float y = 640.0f - 80.0f * k;
    if (delegate_->isSelfSeat(seat)) {
      // Added before the row's texts and pictures, so it lies behind them.
      eng::Sprite* self = frameSpriteOrBlank("bg_selfTitle.png");
      self->setPosition(0.5f * w, y);
      panel->addChild(self);
    }
    const char* font = "Helvetica-Bold";
    panel->addChild(
        panelText(name.empty() ? Settings::getUTF8LocaleString("msgNoName") : name, font, 30, 160, y));
    eng::Sprite* rank = frameSpriteOrBlank(formatString("rank%u.png", static_cast<unsigned>(place)));
    rank->setPosition(300, y);
    panel->addChild(rank);
    panel->addChild(panelText(formatString("%d", score), font, 30, 410, y));
    eng::Sprite* marble = frameSpriteOrBlank(formatString("marble%d.png", seat));
    marble->setScale(layout().backScale);
    marble->setPosition(520, y);
    panel->addChild(marble);
  }
}

void CommonLayer::closeOverPanel() { removeChildByTag(kTagOverPanel); }

void CommonLayer::clickStart(eng::Ref*) {
  // The panel goes first, because showOverPanel returns at once while one with this tag exists.
  closeOverPanel();
  delegate_->clickStartEvent();
}

// ---- player-information panel ----

void CommonLayer::showPlayerInfo(eng::Ref* sender) {
  SoundApp::playEffect("click.m4a");
  auto* node = dynamic_cast<eng::Node*>(sender);
  if (!node) return;
  // The avatar's tag is the base plus the seat: 8739 gives seat 3. Any other sender yields a
  // number that isValidSeat turns away before it can index posName.
  const int seat = node->getTag() - kTagAvatarBase;
  if (!isValidSeat(seat) || board_->getChildByTag(kTagPlayerInfoBase + seat)) return;
  std::vector<std::string> lines;
  if (!delegate_->getPlayerInfoData(seat, lines)) return;
  // The loop below reads exactly seven lines. A shorter list is padded with empty texts and a
  // longer one loses its tail.
  lines.resize(7);

  const eng::Point home(posName[seat - 1].x, posName[seat - 1].y);
  eng::Sprite* panel = frameSpriteOrBlank("bg_playerinfo.png");
  // Starts small at the avatar, so that it seems to grow out of it. Being a child of board_, the
  // panel zooms and moves with the board.
  panel->setScale(kInfoSmall);
  panel->setPosition(home);
  board_->addChild(panel, kZPanel, kTagPlayerInfoBase + seat);
  // The content size ignores the scale set above, so the children are laid out for the full-size
  // panel and shrink or grow with it.
  const eng::Size size = panel->getContentSize();

  eng::Menu* menu = eng::Menu::create();
  menu->setPosition(0, 0);
  panel->addChild(menu);
  eng::MenuItemSprite* close = imageItem("btnClose.png", "btnClose_hover.png");
  close->setTarget(this, &CommonLayer::removePlayerInfo);
  // The bare seat number here, without a tag base, since removePlayerInfo reads it directly.
  close->setTag(seat);
  const eng::Size closeSize = close->getContentSize();
  close->setPosition(size.width - closeSize.width / 2, size.height - closeSize.height / 2);
  close->setScale(0.9f);
  menu->addChild(close);
  // The delegate may add an item of its own to this menu. The point it gets is the lower right
  // corner, set in by half the close button's size and so level with that button in the upper
  // right one.
  delegate_->addPlayerFriend(menu, eng::Point(size.width - closeSize.width / 2, closeSize.height / 2));

  // The order is a contract with getPlayerInfoData: lines[0] appears beside msgUID: and lines[3]
  // beside msgScore:.
  static const char* const kKeys[7] = {
      "msgUID:", "msgPlayer:", "msgLevelr:", "msgScore:", "msgWinRate:", "msgWin:", "msgLoss:"};
  for (int k = 0; k < 7; ++k) {
    // Rows run from 285 down to 45 in steps of 40. Keys end at x = 115 and values begin at 165, so
    // texts of any length keep the gap of 50 between them.
    const float y = 285.0f - 40.0f * k;
    eng::Label* key = eng::Label::create(Settings::getUTF8LocaleString(kKeys[k]), "HelveticaNeue-Bold", 22);
    key->setAnchorPoint(eng::Point(1, 0.5f));
    key->setPosition(115, y);
    panel->addChild(key);
    eng::Label* value = eng::Label::create(lines[k], "HelveticaNeue-Bold", 22);
    value->setAnchorPoint(eng::Point(0, 0.5f));
    value->setPosition(165, y);
    panel->addChild(value);
  }

  const eng::Size boardSize = board_->getContentSize();
  const float cx = boardSize.width / 2, cy = boardSize.height / 2;
  // Shifts from the board's centre, by seat - 1. Opposite seats mirror each other: seat 1 opens
  // 210 below the centre and seat 4 the same distance above.
  static const float kOffsets[6][2] = {{0, -210}, {180, -60}, {180, 60}, {0, 210}, {-180, 60}, {-180, -60}};
  const eng::Point shown(cx + kOffsets[seat - 1][0], cy + kOffsets[seat - 1][1]);
  // Opens in 0.2 seconds, stays for 10 and shrinks back in 0.2, so an untouched panel removes
  // itself after about 10.4 seconds. Its tag is then free and the avatar can open it again.
  panel->runAction(eng::Sequence::createWith(
      eng::Spawn::create(
          {eng::ScaleTo::create(kInfoMoveTime, kInfoLarge), eng::MoveTo::create(kInfoMoveTime, shown)}),
      eng::DelayTime::create(kInfoStay),
      eng::Spawn::create(
          {eng::ScaleTo::create(kInfoMoveTime, kInfoSmall), eng::MoveTo::create(kInfoMoveTime, home)}),
      eng::RemoveSelf::create()));
}

void CommonLayer::removePlayerInfo(eng::Ref* sender) {
  SoundApp::playEffect("click.m4a");
  auto* node = dynamic_cast<eng::Node*>(sender);
  if (!node) return;
  const int seat = node->getTag();
  if (!isValidSeat(seat)) return;
  eng::Node* panel = board_->getChildByTag(kTagPlayerInfoBase + seat);
  // A missing panel is normal to meet here and simply ends the call.
  if (!panel) return;
  const eng::Point home(posName[seat - 1].x, posName[seat - 1].y);
  // The panel's own timed close would otherwise run on top of this one.
  panel->stopAllActions();
  // Starts from whatever scale and place the panel has at that moment, so closing also works while
  // it is still opening. A further tap during the shrinking restarts these 0.2 seconds from there.
  panel->runAction(
      eng::Sequence::createWith(eng::Spawn::create({eng::ScaleTo::create(kInfoMoveTime, kInfoSmall),
                                                    eng::MoveTo::create(kInfoMoveTime, home)}),
                                eng::RemoveSelf::create()));
}
