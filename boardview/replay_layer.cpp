/*
 * Plays a recorded game back on a board view that takes no input of its own. The cursor inside
 * replay_ decides what is shown: a jump moves it and redraws everything through showPosition,
 * while a step forward moves it and lets the board animate the hop. The end of that hop arrives in
 * finishMoveMarbleEvent, which during play schedules playOn after a short wait, and so on until
 * the last move. Leaving takes two stages: back hides the layer and finishBack removes it.
 */
#include "boardview/replay_layer.h"

#include "engine/action.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "shell/layout.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"

namespace {

// Marks the wait between two moves, so that setPlaying(false) can cancel it.
constexpr int kPlayActionTag = 0x5e91;
// Ahead of every menu and scroll view of the screen below: the replay's buttons,
// then the replay itself, which takes every other touch.
constexpr int kReplayTouchPriority = eng::kScrollHandlerPriority - 1;
constexpr int kReplayMenuPriority = kReplayTouchPriority - 1;
const char* const kClick = "click.m4a";

}  // namespace

ReplayLayer* ReplayLayer::create(GameReplay replay, const Names& names) {
  auto* layer = new ReplayLayer(std::move(replay), names);
  return eng::autoreleasedIf(layer, layer->initReplay());
}

ReplayLayer* ReplayLayer::showOver(eng::Node* screen, GameReplay replay, const Names& names,
                                   std::function<void()> afterBack) {
  if (!screen) return nullptr;
  ReplayLayer* layer = create(std::move(replay), names);
  if (!layer) return nullptr;
  layer->afterBack_ = std::move(afterBack);
  screen->addChild(layer, kZOver, kTagReplay);
  return layer;
}

bool ReplayLayer::initReplay() {
  if (!eng::Layer::init()) return false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("gamescene.plist");
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("popup.plist");
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  const float W = win.width, H = win.height;

  board_ = CommonLayer::createWithDelegate(this);
  if (!board_) return false;
  // A board to look at: no pause panel, no touches, no keys of its own.
  board_->setTouchEnabled(false);
  board_->setKeypadEnabled(false);
  board_->layerMenu()->setVisible(false);
  board_->emptyJump = replay_.longJumps() ? 1 : 0;
  // A seat takes part if it owns at least one marble in the starting position. getPlayerName reads
  // these flags, so they are filled in before the plates are painted.
  for (int hole = 0; hole < kHoleCount; ++hole) {
    const int seat = replay_.start()[hole];
    if (isValidSeat(seat)) board_->seatInGame[seat] = 1;
  }
  addChild(board_, 0);
  for (int seat = 1; seat <= 6; ++seat) {
    board_->repaintPlayerInfo(seat);
    // The plates show the names only: the local game has no player information.
    if (eng::MenuItem* avatar = board_->avatarButton(seat)) avatar->setEnabled(false);
  }

  // This label belongs to the board; the replay only tags it and writes its own text there.
  moveLabel_ = board_->movesLabel();
  moveLabel_->setTag(kTagMoveLabel);
  seatMarble_ = frameSpriteOrBlank("marble1.png");
  seatMarble_->setScale(layout().backScale);
  seatMarble_->setTag(kTagSeatMarble);
  addChild(seatMarble_, 2);
  seatLabel_ = eng::Label::create("", "Arial-BoldMT", 28);
  seatLabel_->setAnchorPoint(eng::Point(0, 0.5f));
  seatLabel_->setTag(kTagSeatLabel);
  addChild(seatLabel_, 2);

  // Wraps a step in a menu callback that clicks first. The step keys call the same methods
  // directly and stay silent.
  auto on = [this](void (ReplayLayer::*step)()) {
    return [this, step](eng::Ref*) {
      SoundApp::playEffect(kClick);
      (this->*step)();
    };
  };
  eng::MenuItemSprite* backItem = imageItem("btnReplayBack.png", "btnReplayBack_hover.png", on(&ReplayLayer::back));
  backItem->setPosition(0.08f * W, 0.95f * H);
  backItem->setTag(kTagBack);
  struct Button {
    const char* picture;
    void (ReplayLayer::*step)();
    int tag;
    float x;
  };
  const Button buttons[] = {{"btnReplayFirst", &ReplayLayer::first, kTagFirst, 0.14f},
                            {"btnReplayPrevious", &ReplayLayer::previous, kTagPrevious, 0.32f},
                            {"btnReplayNext", &ReplayLayer::next, kTagNext, 0.68f},
                            {"btnReplayLast", &ReplayLayer::last, kTagLast, 0.86f}};
  menu_ = eng::Menu::create({backItem});
  for (const Button& b : buttons) {
    eng::MenuItemSprite* item =
        imageItem(std::string(b.picture) + ".png", std::string(b.picture) + "_hover.png", on(b.step));
    item->setPosition(b.x * W, 0.07f * H);
    item->setTag(b.tag);
    menu_->addChild(item);
  }
  // Play shows while paused, pause while playing.
  playToggle_ = eng::MenuItemToggle::create(
      {imageItem("btnReplayPlay.png", "btnReplayPlay_hover.png"),
       imageItem("btnReplayPause.png", "btnReplayPause_hover.png")},
      on(&ReplayLayer::togglePlay));
  // Fills the gap in the table above: the five buttons stand at 0.14, 0.32, 0.5, 0.68 and 0.86 of
  // the width, 0.18 apart.
  playToggle_->setPosition(0.5f * W, 0.07f * H);
  playToggle_->setTag(kTagPlay);
  menu_->addChild(playToggle_);
  menu_->setPosition(0, 0);
  menu_->setTouchPriority(kReplayMenuPriority);
  addChild(menu_, 3);

  takeTouchesBelow(kReplayTouchPriority);
  // Comes last, since it writes to the board, the labels and the marble made above.
  showPosition();
  return true;
}

// Refills shown_ on each call and returns a reference to it, so the contents change with the
// cursor at the next call.
const proto::CheckersBoard& ReplayLayer::getBoard() {
  const GameReplay::Board& board = replay_.board();
  for (int hole = 0; hole < kHoleCount; ++hole) shown_[hole] = static_cast<uint8_t>(board[hole]);
  return shown_;
}

// False means the seat is not in this game. A seat that plays without a name gives true and an
// empty string.
bool ReplayLayer::getPlayerName(int seat, std::string& name) {
  name.clear();
  if (!isValidSeat(seat) || !board_->seatInGame[seat]) return false;
  name = names_[seat];
  return true;
}

// Ends a hop early by repainting the board from the cursor, which stepAnimated has already moved
// past that move. Does nothing when no hop is running.
void ReplayLayer::stopMoving() {
  if (!moving_) return;
  moving_ = false;
  board_->showBoard();
}

// Each seat keeps the footprints of its own latest move; a seat that has not moved yet gets an
// empty path.
void ReplayLayer::showPosition() {
  board_->showBoard();
  for (int seat = 1; seat <= 6; ++seat) {
    const size_t n = replay_.lastMoveOf(seat);
    board_->showFootprints(seat, n ? replay_.path(n) : std::vector<int>{});
  }
  showTexts();
}

void ReplayLayer::showTexts() {
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  moveLabel_->setString(formatString("%s %u / %u", Settings::getUTF8LocaleString("msgReplayMove").c_str(),
                                     unsigned(replay_.position()), unsigned(replay_.moveCount())));
  // Moves count from 1 and position 0 is the start. At position 3 the text names the seat that
  // made move 3; at 0 there is no mover, so seat 0 selects the start text and hides the marble.
  const size_t n = replay_.position();
  const int seat = n ? replay_.move(n).seat : 0;
  std::string text;
  if (seat == 0) {
    text = Settings::getUTF8LocaleString("msgReplayStart");
  } else {
    text = names_[seat].empty() ? Settings::getUTF8LocaleString("msgNoName") : names_[seat];
  }
  seatMarble_->setVisible(seat != 0);
  if (seat != 0) {
    if (auto* frame =
            eng::SpriteFrameCache::getInstance()->spriteFrameByName(formatString("marble%d.png", seat)))
      seatMarble_->setDisplayFrame(frame);
  }
  // Under the back button, clear of the board's top point on every device.
  const float marbleW = seat ? seatMarble_->getContentSize().width * layout().backScale + 8 : 0;
  const float left = 0.03f * win.width, y = 0.865f * win.height;
  // marbleW includes a gap of 8: a marble 40 wide after scaling gives 48, so its centre is at left
  // + 20 and the name begins at left + 48. Without a mover it is 0 and the text moves to the left
  // edge.
  seatMarble_->setPosition(left + 0.5f * (marbleW - 8), y);
  seatLabel_->setPosition(left + marbleW, y);
  ellipsized(seatLabel_, text, 0.3f * win.width - marbleW);
}

// Stopping cancels a pending wait but not a hop in progress; that one runs out, and
// finishMoveMarbleEvent then goes no further.
void ReplayLayer::setPlaying(bool on) {
  playing_ = on;
  playToggle_->setSelectedIndex(on ? 1 : 0);
  if (!on) stopActionByTag(kPlayActionTag);
}

// The next move is position() + 1, so move 1 from the start. Only the texts are refreshed here,
// because showPosition would repaint the board in the middle of the hop.
void ReplayLayer::stepAnimated() {
  stopMoving();
  if (replay_.atEnd()) return;
  const GameRecord::Move m = replay_.move(replay_.position() + 1);
  board_->findTheShortestPath(m.from, m.to);  // on the board before the move
  replay_.next();
  board_->moveMarble(m.from, m.seat);
  moving_ = true;
  showTexts();
}

void ReplayLayer::next() {
  setPlaying(false);
  stepAnimated();
}

// The jumps share one order: stop the play, end any hop, move the cursor, redraw. Moving the
// cursor first would make stopMoving repaint a different position.
void ReplayLayer::previous() {
  setPlaying(false);
  stopMoving();
  replay_.previous();
  showPosition();
}

void ReplayLayer::first() {
  setPlaying(false);
  stopMoving();
  replay_.first();
  showPosition();
}

void ReplayLayer::last() {
  setPlaying(false);
  stopMoving();
  replay_.last();
  showPosition();
}

void ReplayLayer::togglePlay() {
  if (playing_) {
    setPlaying(false);
    return;
  }
  // From the end, play starts the game again.
  if (replay_.atEnd()) {
    stopMoving();
    replay_.first();
    showPosition();
  }
  setPlaying(true);
  // If a hop is still running, its finish event carries the play on; stepping now would cut it
  // short.
  if (!moving_) stepAnimated();
}

// moving_ is cleared even when not playing, as hops started by hand end here too.
void ReplayLayer::finishMoveMarbleEvent() {
  moving_ = false;
  if (!playing_) return;
  if (replay_.atEnd()) {
    setPlaying(false);
    return;
  }
  eng::Action* wait = eng::Sequence::createWith(eng::DelayTime::create(kPlayWait),
                                                eng::CallFunc::create(this, &ReplayLayer::playOn));
  wait->setTag(kPlayActionTag);
  runAction(wait);
}

// Checks playing_ again, since the wait has passed in between.
void ReplayLayer::playOn() {
  if (playing_) stepAnimated();
}

bool ReplayLayer::keyBackClicked() {
  if (leaving_) return false;
  SoundApp::playEffect(kClick);
  back();
  return true;
}

bool ReplayLayer::keyStepClicked(eng::StepKey key) {
  if (leaving_) return false;
  switch (key) {
    case eng::StepKey::kPrevious:
      previous();
      break;
    case eng::StepKey::kNext:
      next();
      break;
    case eng::StepKey::kFirst:
      first();
      break;
    case eng::StepKey::kLast:
      last();
      break;
    case eng::StepKey::kPlayPause:
      togglePlay();
      break;
  }
  return true;
}

void ReplayLayer::back() {
  // leaving_ is never reset, so a second tap or key cannot schedule another removal.
  if (leaving_) return;
  leaving_ = true;
  setPlaying(false);
  // Gone from sight and from the keys at once; removed once the tap that asked is over.
  setVisible(false);
  setKeypadEnabled(false);
  setTouchEnabled(false);
  runAction(eng::Sequence::createWith(eng::DelayTime::create(0), eng::CallFunc::create(this, &ReplayLayer::finishBack)));
}

void ReplayLayer::finishBack() {
  // Removal may drop the last reference to this layer, so keep holds it until the method ends. The
  // callback is moved out first and runs last, when the replay has already left the screen.
  eng::RefPtr<ReplayLayer> keep(this);
  std::function<void()> then = std::move(afterBack_);
  removeFromParent();
  if (then) then();
}
