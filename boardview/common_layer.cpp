/*
 * Builds the board screen and carries a move from a tap to the end of its animation. A lifted
 * finger reaches touchedAt, which keeps the pick in movePath and its reachable holes in hintMarks,
 * then tells the delegate once a legal target is chosen. findTheShortestPath must fill movePath
 * with the full route before moveMarble turns it into hops, and the end of the last hop goes back
 * to the delegate. marbleSprites holds one sprite pointer per hole, null where no marble stands,
 * and drops, moves and showBoard all work through it. The position itself belongs to the delegate
 * and is read afresh through board().
 */
#include "boardview/common_layer.h"

#include <cstring>

#include "board/game_replay.h"
#include "board/rules.h"
#include "boardview/board_layout.h"
#include "boardview/picture.h"
#include "boardview/pointer_action.h"
#include "engine/action.h"
#include "engine/action_manager.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "shell/layout.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"

namespace {

// The marble, outline, foot and pointer values order children of board_: footprints lie under
// marbles, outlines over them, and the pointer above both.
constexpr int kZMarble = 8;
constexpr int kZOutline = 9;
constexpr int kZFoot = 7;
constexpr int kZPointer = 10;
constexpr int kZTop = 15;
constexpr float kDropStep = 0.3f;  // of kJumpTime between two marbles dropping
// In seconds, and waited before each hop, the first one included.
constexpr float kHopPause = 0.15f;
constexpr float kHopHeight = 16;
constexpr float kZoomDelay = 0.2f;
constexpr float kZoomTime = 0.5f;
constexpr float kUnzoomTime = 0.2f;
// In board coordinates, and as far out as the pointer picture is wide, so the parked pointer lies
// clear of the board's lower left corner.
const eng::Point kPointerAway(-280, -280);
const eng::Point kTouchAway(-100, -100);

eng::Point holeCentre(int hole) {
  BoardPoint p;
  toPoint(hole, &p);
  return eng::Point(p.x, p.y);
}

const char* backgroundFile() {
  if (OSNative::isIPad()) return "Default-Portrait~ipad.png";
  if (OSNative::isIPhone5()) return "Default-568h@2x.png";
  return "Default.png";
}

}  // namespace

// ---- creation ----

CommonLayer::CommonLayer() {
  // hintMarks and marbleSprites have no initialisers in the class, so they are cleared here.
  // checkMarble and showBoard take a non-null slot for a live sprite, and a stray value there
  // would be dereferenced.
  std::memset(hintMarks, 0, sizeof hintMarks);
  std::fill(std::begin(marbleSprites), std::end(marbleSprites), nullptr);
}

CommonLayer::~CommonLayer() = default;

CommonLayer* CommonLayer::createWithDelegate(CommonDelegate* delegate) {
  return eng::createWith(&CommonLayer::initWithDelegate, delegate);
}

bool CommonLayer::initWithDelegate(CommonDelegate* delegate) {
  // A null delegate makes creation fail, which is why later methods call delegate_ without testing
  // it.
  if (!delegate || !eng::Layer::init()) return false;
  delegate_ = delegate;
  win_ = eng::Director::getInstance()->getWinSize();
  const float W = win_.width, H = win_.height;

  eng::Sprite* background = eng::Sprite::create(backgroundFile());
  // The background is optional: without its picture the screen is built all the same.
  if (background) {
    background->setPosition(0.5f * W, 0.5f * H);
    addChild(background, 0);
  }

  layerMenu_ = eng::Menu::create();
  layerMenu_->setPosition(0, 0);
  addChild(layerMenu_, 5);

  board_ = frameSpriteOrBlank("CCBoard.png");
  board_->setScale(layout().backScale);
  board_->setPosition(0.5f * W, 0.53f * H);
  addChild(board_, 1);

  boardMenu_ = eng::Menu::create();
  boardMenu_->setPosition(0, 0);
  board_->addChild(boardMenu_, 5);

  movesLabel_ = eng::Label::create("", "Arial-BoldMT", 40);
  movesLabel_->setColor(eng::Color3B{255, 255, 0});
  movesLabel_->setPosition(0.5f * W, 0.97f * H);
  addChild(movesLabel_, 4);
  // Needs movesLabel_, so it can't come before the label is created.
  repaintMoveCount();

  eng::MenuItemSprite* pause = imageItem("btnPause.png", "btnPause_hover.png");
  pause->setTarget(this, &CommonLayer::showPausePanel);
  pause->setPosition(0.08f * W, 0.95f * H);
  layerMenu_->addChild(pause);

  pointer_ = eng::Sprite::create("pointer.png", eng::Rect(0, 0, 280, 280));
  // A blank sprite stands in when the picture can't be loaded, because the pointer is positioned
  // and animated without further null checks.
  if (!pointer_) pointer_ = eng::Sprite::create();
  pointer_->setPosition(kPointerAway);
  board_->addChild(pointer_, kZPointer);
  pointer_->runAction(getPointerAction());

  // Seats count from 1 while the position tables count from 0, hence seat - 1 for those. Slot 0 of
  // avatars_, names_ and plates_ stays null.
  for (int seat = 1; seat <= 6; ++seat) {
    eng::MenuItemSprite* avatar =
        imageItem(formatString("Female%u.png", seat), formatString("Female%u_hover.png", seat));
    avatar->setTarget(this, &CommonLayer::showPlayerInfo);
    // The tag carries the seat to showPlayerInfo, which subtracts the base again: seat 3 gets
    // 8739, and 8739 - 8736 gives 3.
    avatar->setTag(kTagAvatarBase + seat);
    avatar->setPosition(posName[seat - 1]);
    // Hidden and disabled until repaintPlayerInfo finds that the delegate has a player for the
    // seat.
    avatar->setVisible(false);
    avatar->setEnabled(false);
    boardMenu_->addChild(avatar);
    avatars_[seat] = avatar;

    eng::Label* name = eng::Label::create("", "Arial-BoldMT", 48);
    name->setColor(eng::Color3B{255, 255, 255});
    name->setAnchorPoint(eng::Point(0, 0.5f));
    name->setPosition(posName[seat - 1].x + avatar->getContentSize().width / 2, posName[seat - 1].y);
    name->setVisible(false);
    board_->addChild(name, -1);
    names_[seat] = name;

    eng::Sprite* plate = frameSpriteOrBlank("bg_info.png");
    if (seat % 2 == 0) plate->setRotation(180);
    plate->setPosition(posBgInfo[seat - 1]);
    plate->setVisible(false);
    board_->addChild(plate, kZFoot);
    plates_[seat] = plate;
  }

  setHints(eng::Array::create());
  eng::Array* foots = eng::Array::create();
  // Seven lists, so that a seat number from 1 to 6 is the index without an offset.
  for (int i = 0; i < 7; ++i) foots->addObject(eng::Array::create());
  setFoots(foots);
  setRanks(eng::Array::create());
  setTouchEnabled(true);
  setKeypadEnabled(true);
  return true;
}

void CommonLayer::onEnter() { eng::Layer::onEnter(); }
void CommonLayer::onExit() { eng::Layer::onExit(); }

// Goes through the board's own transform, so the result follows its current zoom and position.
eng::Point CommonLayer::holeToWorld(int hole) const { return board_->convertToWorldSpace(holeCentre(hole)); }

// ---- game state ----

void CommonLayer::clearList(eng::Array* list) {
  if (!list) return;
  // Being in the list and being on the screen are separate things: each node must leave its parent
  // here, since emptying the list alone would leave it drawn.
  for (eng::Ref* r : list->data()) {
    if (auto* node = dynamic_cast<eng::Node*>(r)) node->removeFromParent();
  }
  list->removeAllObjects();
}

void CommonLayer::clearFoots(int seat) {
  if (foots_ && isValidSeat(seat)) clearList(foots_->at<eng::Array>(seat));
}

// Clears what the last round left in the counters, the pick, badges, outlines, footprints and
// plates. The marbles stay until initBoard or showBoard replaces them, and gameStarted is left to
// the owner.
void CommonLayer::roundStart() {
  canTouch = 0;
  roundCount = 1;
  finishes = {};
  movePath.clear();
  std::memset(hintMarks, 0, sizeof hintMarks);
  clearList(ranks_.get());
  clearList(hints_.get());
  for (int seat = 0; seat < 7; ++seat) clearFoots(seat);
  for (int seat = 1; seat <= 6; ++seat) plates_[seat]->setVisible(false);
  repaintMoveCount();
}

void CommonLayer::roundEnd() {
  canTouch = 0;
  // Any value but 1 turns initBoard into a no-op, so no new drop can start until gameStarted is
  // set to 1 again.
  gameStarted = 2;
}

void CommonLayer::initBoard() {
  if (gameStarted != 1) return;
  const proto::CheckersBoard& position = board();
  // Old sprites go first and their slots become null, so checkMarble creates fresh ones that start
  // off the board instead of reusing marbles already in place.
  for (eng::Sprite*& sprite : marbleSprites) {
    if (!sprite) continue;
    sprite->removeFromParent();
    sprite = nullptr;
  }
  float delay = 0;
  for (int hole = kHoleCount - 1; hole >= 0; --hole) {
    if (position[hole] == 0) continue;
    // The delay grows by one step per marble, not per hole, so empty holes leave no gap: the first
    // marble waits 0.3 of kJumpTime, the second 0.6, the third 0.9.
    delay += kJumpTime * kDropStep;
    DropMarble(hole, position[hole], holeCentre(hole), delay);
  }
  // Runs on the layer, not on a marble, so the delegate hears of the drop even when the board is
  // empty. This is also why holdMoves has to pause the layer.
  runAction(eng::Sequence::createWith(eng::DelayTime::create(delay + kJumpTime * kDropStep),
                                      eng::CallFunc::create(this, &CommonLayer::finishDropMarble)));
}

// Widens each hole's value to int for callers that work on int arrays, such as isDone. boardArray
// must have room for kHoleCount entries.
void CommonLayer::formatBoard2Uint8(int* boardArray) const {
  const proto::CheckersBoard& position = board();
  for (int i = 0; i < kHoleCount; ++i) boardArray[i] = position[i];
}

void CommonLayer::repaintMoveCount() {
  movesLabel_->setString(formatString("%s: %u", Settings::getUTF8LocaleString("msgMoves").c_str(),
                                      static_cast<unsigned>(roundCount)));
}

void CommonLayer::resetPlayersInfo() {
  for (int seat = 1; seat <= 6; ++seat) {
    avatars_[seat]->setVisible(false);
    avatars_[seat]->setEnabled(false);
    names_[seat]->setVisible(false);
    names_[seat]->setString("");
  }
}

void CommonLayer::repaintPlayerInfo(int seat) {
  if (!isValidSeat(seat)) return;
  std::string name;
  // When the delegate has no player for the seat, its widgets are left as they are, which after
  // resetPlayersInfo means hidden. A player with an empty name is still shown, under the msgNoName
  // text.
  if (!delegate_->getPlayerName(seat, name)) return;
  avatars_[seat]->setVisible(true);
  avatars_[seat]->setEnabled(true);
  names_[seat]->setString(name.empty() ? Settings::getUTF8LocaleString("msgNoName") : name);
  names_[seat]->setVisible(true);
}

// ---- moves ----

void CommonLayer::outlineMoves(bool show) {
  // Old outlines go in both cases, so show == false is simply "clear".
  clearList(hints_.get());
  if (!show) return;
  // Online, the targets are outlined whatever the tips setting says. With tips off in a local game
  // only the picked marble gets an outline: with hole 40 picked and marks on 50 and 51, that is
  // one outline instead of three.
  bool all = delegate_->isOnlineGame() || Settings::isShowTips();
  for (int i = 0; i < kHoleCount; ++i) {
    // movePath[0] must be set before this call. The picked hole is outlined even if its own mark
    // is 0.
    bool selected = i == movePath[0];
    if (hintMarks[i] == 0 && !selected) continue;
    if (!all && !selected) continue;
    eng::Sprite* outline = frameSpriteOrBlank("hint7.png");
    outline->setAnchorPoint(eng::Point(0.5f, 0.5f));
    outline->setPosition(holeCentre(i));
    board_->addChild(outline, kZOutline);
    hints_->addObject(outline);
    // Without tips there is a single outline to draw, so the scan ends once the picked hole is
    // found.
    if (!all) break;
  }
}

void CommonLayer::outlineHint(int from, int to) {
  // Shares hints_ with outlineMoves but leaves hintMarks and movePath alone, so a suggestion
  // changes what is seen and not which targets touchedAt accepts.
  clearList(hints_.get());
  for (int hole : {from, to}) {
    if (!isHole(hole)) continue;
    eng::Sprite* outline = frameSpriteOrBlank("hint7.png");
    outline->setAnchorPoint(eng::Point(0.5f, 0.5f));
    outline->setPosition(holeCentre(hole));
    board_->addChild(outline, kZOutline);
    hints_->addObject(outline);
  }
}

void CommonLayer::findTheShortestPath(int from, int to) {
  // Replaces the picked pair in movePath with the whole route, so that movePath[1] may now be a
  // stop on the way and the target is the last entry.
  movePath = shortestMovePath(board(), from, to, emptyJump != 0);
}

void CommonLayer::checkMarble(int spriteSlot, int seat) {
  // Seats outside seatInGame get no sprite, so seatInGame must be filled before initBoard or
  // showBoard runs.
  if (!seatPlays(seat) || !isHole(spriteSlot)) return;
  // A reference to the slot, so the sprite created below is stored in marbleSprites at once.
  eng::Sprite*& sprite = marbleSprites[spriteSlot];
  if (!sprite) {
    sprite = frameSpriteOrBlank("marble1.png");
    board_->addChild(sprite, kZMarble);
    // A new marble starts below the board. DropMarble flies it in from there, while showBoard
    // overrides the position straight away.
    sprite->setPosition(0.5f * win_.width, -0.7f * win_.height);
    sprite->setAnchorPoint(eng::Point(0.5f, 0.5f));
  }
  sprite->setTag(seat);
  // An existing sprite is reused and only changes its tag and picture. If the frame isn't in the
  // cache it keeps the picture it has.
  if (auto* frame =
          eng::SpriteFrameCache::getInstance()->spriteFrameByName(formatString("marble%d.png", seat))) {
    sprite->setDisplayFrame(frame);
  }
}

void CommonLayer::DropMarble(int spriteSlot, int seat, const eng::Point& point, float delay) {
  checkMarble(spriteSlot, seat);
  // checkMarble may have declined the seat and left the slot empty, so the slot is tested before
  // use.
  if (!isHole(spriteSlot) || !marbleSprites[spriteSlot]) return;
  marbleSprites[spriteSlot]->runAction(eng::Sequence::createWith(
      eng::DelayTime::create(delay), eng::MoveTo::create(kJumpTime, point),
      eng::CallFuncN::create([this](eng::Node* sender) { playEffectSound(sender, "click.m4a"); })));
}

void CommonLayer::moveMarble(int spriteSlot, int seat) {
  checkMarble(spriteSlot, seat);
  // Needs a route of at least two holes, whose first entry must also be spriteSlot. If any of
  // these checks fails no animation starts, and finishMoveMarble is not called.
  if (movePath[0] == -1 || movePath[1] == -1 || !seatPlays(seat) || !isHole(movePath[0])) return;
  if (spriteSlot != movePath[0]) return;
  eng::Sprite* sprite = marbleSprites[spriteSlot];
  if (!sprite) return;
  // Footprints show one move per seat, so the seat's previous trail goes before the new one is
  // laid, even when footprints are switched off.
  clearFoots(seat);
  eng::Array* foots = foots_->at<eng::Array>(seat);
  const bool showFoots = footprintsShown();

  std::vector<eng::FiniteTimeAction*> steps{eng::DelayTime::create(0)};
  // Each hop after the origin adds a pause, a sound and a jump. A route 5, 7, 9 gives two such
  // groups and takes 2 * (0.15 + kJumpTime) seconds before finishMoveMarble.
  for (int i = 0, n = movePath.length(); i < n; ++i) {
    int hole = movePath[i];
    bool last = i + 1 == n;
    // The slots change hands now, before anything moves, so marbleSprites already describes the
    // position after the move. holdMoves and showBoard therefore find the flying marble under its
    // destination.
    if (i == 0) marbleSprites[hole] = nullptr;
    if (last) {
      // A sprite left in the target (a board out of step with the screen) goes.
      if (marbleSprites[hole] && marbleSprites[hole] != sprite) marbleSprites[hole]->removeFromParent();
      marbleSprites[hole] = sprite;
    }
    if (showFoots) addFoot(foots, seat, hole);
    if (i > 0) {
      steps.push_back(eng::DelayTime::create(kHopPause));
      steps.push_back(
          eng::CallFuncN::create([this](eng::Node* sender) { playEffectSound(sender, "marble.m4a"); }));
      steps.push_back(eng::JumpTo::create(kJumpTime, holeCentre(hole), kHopHeight, 1));
    }
  }
  // On top of every other marble while it hops.
  eng::RefPtr<eng::Sprite> keep(sprite);
  // For a moment the sprite has no parent, and keep holds the reference that stops it from being
  // destroyed. Adding it again with the same z order places it after the marbles already there.
  sprite->removeFromParentAndCleanup(false);
  board_->addChild(sprite, kZMarble);
  steps.push_back(eng::CallFuncN::create(this, &CommonLayer::finishMoveMarble));
  sprite->runAction(eng::Sequence::create(steps));
}

bool CommonLayer::footprintsShown() const {
  // Any one of the three is enough: the player's setting counts only in a game that is not online
  // and whose delegate doesn't ask for footprints itself.
  return delegate_->isOnlineGame() || delegate_->alwaysShowsFootprints() || Settings::isShowFoots();
}

void CommonLayer::addFoot(eng::Array* foots, int seat, int hole) {
  eng::Sprite* foot = frameSpriteOrBlank(formatString("foot%d.png", seat));
  foot->setAnchorPoint(eng::Point(0.5f, 0.5f));
  foot->setPosition(holeCentre(hole));
  board_->addChild(foot, kZFoot);
  foots->addObject(foot);
}

void CommonLayer::showFootprints(int seat, const std::vector<int>& route) {
  if (!isValidSeat(seat) || !foots_) return;
  // Cleared before the setting is asked, so a trail drawn earlier disappears even if footprints
  // have been switched off since.
  clearFoots(seat);
  if (!footprintsShown()) return;
  eng::Array* foots = foots_->at<eng::Array>(seat);
  for (int hole : route)
    if (isHole(hole)) addFoot(foots, seat, hole);
}

size_t CommonLayer::footprintCount(int seat) const {
  if (!isValidSeat(seat) || !foots_) return 0;
  eng::Array* foots = foots_->at<eng::Array>(seat);
  return foots ? foots->count() : 0;
}

void CommonLayer::isDone(int seat, int playerCount) {
  if (!seatPlays(seat)) return;
  int wide[kHoleCount];
  formatBoard2Uint8(wide);
  // finishes.check gets the board as it stands now, so the owner must have played the move on it
  // beforehand. The round number and player count go into the same check.
  if (finishes.check(seat, wide, roundCount, playerCount)) addWinner(seat);
}

void CommonLayer::showFinisher(const FinishOrder& order, int seat) {
  // Must be copied before addWinner, since both the badge and the banner take the place from
  // finishes.
  finishes = order;
  addWinner(seat);
}

void CommonLayer::showBoard() {
  const proto::CheckersBoard& position = board();
  for (int hole = kHoleCount - 1; hole >= 0; --hole) {
    eng::Sprite*& sprite = marbleSprites[hole];
    // A marble caught in mid-hop would otherwise carry on past the position set below. Stopping it
    // also drops its pending finishMoveMarble, so the delegate gets no finishing event for that
    // move.
    if (sprite) sprite->stopAllActions();
    if (position[hole] == 0) {
      if (sprite) sprite->removeFromParent();
      sprite = nullptr;
      continue;
    }
    checkMarble(hole, position[hole]);
    if (sprite) sprite->setPosition(holeCentre(hole));
  }
}

void CommonLayer::addWinner(int seat) {
  if (!seatPlays(seat)) return;
  std::string name;
  // The result is not tested: name stays empty if the delegate has none, and addBanner then writes
  // the msgNoName text.
  delegate_->getPlayerName(seat, name);
  SoundApp::playEffect(delegate_->addWinEvent(seat) ? "woohoo.m4a" : "awman.m4a");
  showPlaceBadge(seat);
  addBanner(seat, name);
}

void CommonLayer::showPlaceBadge(int seat) {
  // A place of 0 means the seat has not finished, so it gets no badge.
  if (!seatPlays(seat) || finishes.placeOf(seat) == 0) return;
  eng::Sprite* badge = frameSpriteOrBlank(formatString("win%d.png", finishes.placeOf(seat)));
  // posRank starts at a different seat from the other tables: seat 1 uses entry 3, seat 3 entry 5,
  // seat 4 entry 0 and seat 6 entry 2.
  badge->setPosition(posRank[(seat + 2) % 6]);
  badge->setScale(1.7f);
  board_->addChild(badge, kZTop);
  ranks_->addObject(badge);
}

void CommonLayer::addBanner(int seat, const std::string& name) {
  const float W = win_.width, H = win_.height;
  eng::Sprite* banner = frameSpriteOrBlank("bg_finishinfo.png");
  banner->setAnchorPoint(eng::Point(0.5f, 1));
  banner->setPosition(0.5f * W, 1.2f * H);
  addChild(banner, kZTop);
  const float midY = banner->getContentSize().height / 2;

  eng::Sprite* place = frameSpriteOrBlank(formatString("win%d.png", finishes.placeOf(seat)));
  place->setScale(0.5f);
  float placeW = place->getContentSize().width;
  // At half scale the picture is placeW / 2 wide, so its centre lies placeW / 4 from its edge.
  // With placeW = 80 the centre is at 40, the left edge at 20, and x, with a gap of 10, comes to
  // 70.
  place->setPosition(placeW / 4 + 20, midY);
  banner->addChild(place);
  float x = placeW / 4 + 20 + placeW / 4 + 10;

  eng::Sprite* marble = frameSpriteOrBlank(formatString("marble%d.png", seat));
  marble->setScale(layout().backScale);
  float marbleW = marble->getContentSize().width * layout().backScale;
  marble->setPosition(x + marbleW / 2, midY);
  banner->addChild(marble);
  x += marbleW + 10;

  eng::Label* who = eng::Label::create(name.empty() ? Settings::getUTF8LocaleString("msgNoName") : name,
                                       "Arial-BoldMT", 28);
  who->setAnchorPoint(eng::Point(0, 0.5f));
  who->setPosition(x, midY);
  banner->addChild(who);
  x += who->getContentSize().width + 15;

  eng::Label* done = eng::Label::create(Settings::getUTF8LocaleString("msgDone"), "Arial-BoldMT", 28);
  done->setAnchorPoint(eng::Point(0, 0.5f));
  done->setPosition(x, midY);
  banner->addChild(done);

  // The anchor is the top edge, which starts at 1.2 of the window height and stops 10 above the
  // window. After two seconds the banner fades and removes itself, so no list needs to track it.
  banner->runAction(eng::Sequence::createWith(eng::MoveTo::create(0.5f, eng::Point(0.5f * W, H + 10)),
                                              eng::DelayTime::create(2), eng::FadeOut::create(0.5f),
                                              eng::RemoveSelf::create()));
}

void CommonLayer::finishMoveMarble(eng::Node*) { delegate_->finishMoveMarbleEvent(); }

void CommonLayer::holdMoves(bool hold) {
  eng::ActionManager* actions = getActionManager();
  // The same walk serves both directions, so every hold needs a matching call with false, or the
  // marbles and the layer's own actions stay paused.
  auto apply = [&](eng::Node* n) { hold ? actions->pauseTarget(n) : actions->resumeTarget(n); };
  // The layer runs the end of the drop; every sprite on the board sits in its slot,
  // the moving one in its destination's.
  apply(this);
  for (eng::Sprite* s : marbleSprites)
    if (s) apply(s);
}

void CommonLayer::finishDropMarble() {
  repaintMoveCount();
  delegate_->finishDropMarbleEvent();
}

void CommonLayer::playEffectSound(eng::Node*, const char* name) { SoundApp::playEffect(name); }

// ---- touches ----

void CommonLayer::startHandle(const eng::Point& layerPoint) {
  // The touch arrives in layer coordinates, while holes and the pointer are measured in the
  // board's, hence the way through world space.
  eng::Point boardPoint = board_->convertToNodeSpace(convertToWorldSpace(layerPoint));
  updatePointerPos(boardPoint);
  if (OSNative::isIPad()) return;
  // Zoom in around the finger: anchor under it, so nothing moves at first.
  board_->stopAllActions();
  const eng::Size& size = board_->getContentSize();
  if (size.width <= 0 || size.height <= 0) return;
  // The anchor is a fraction of the picture's size: a touch at 300 on a board 600 wide gives 0.5.
  // Because it is worked out from the current transform, it also fits when a touch interrupts the
  // board while it is still shrinking.
  board_->setAnchorPoint(eng::Point(boardPoint.x / size.width, boardPoint.y / size.height));
  board_->setPosition(layerPoint);
  board_->runAction(
      eng::Sequence::createWith(eng::DelayTime::create(kZoomDelay), eng::ScaleTo::create(kZoomTime, 1.0f)));
}

void CommonLayer::updatePointerPos(const eng::Point& boardPoint) {
  int hole = fromPoint(BoardPoint{boardPoint.x, boardPoint.y});
  // Off the holes the pointer is parked even when touches are not accepted. Over a hole it moves
  // only while canTouch is set, and otherwise stays where it was.
  if (hole < 0) {
    pointer_->setPosition(kPointerAway);
  } else if (canTouch) {
    pointer_->setPosition(holeCentre(hole));
  }
}

void CommonLayer::touchedAt(const eng::Point& boardPoint) {
  if (!canTouch) return;
  int t = fromPoint(BoardPoint{boardPoint.x, boardPoint.y});
  movePath[1] = t;
  // A copy: the owner may play the move on its board from selectedMoveEvent.
  const proto::CheckersBoard position = board();
  // A marble, or any hole while nothing is picked, is treated as an attempt to pick. An empty hole
  // with a marble already picked falls to the else branch as a possible target.
  if (isHole(t) && (position[t] != 0 || movePath[0] < 0)) {
    if (position[t] != delegate_->getCurTurnSeat()) {
      movePath[1] = -1;  // another seat's marble, or an empty hole: nothing to pick
    } else {
      SoundApp::playEffect("click.m4a");
      outlineMoves(false);
      // Marks of the previous pick must go before the searches below add theirs, or its targets
      // would be accepted for the new marble.
      std::memset(hintMarks, 0, sizeof hintMarks);
      int parents[kHoleCount] = {};
      // A second tap on the picked marble puts it down: marks and outlines are already cleared, so
      // only the origin is left to reset.
      if (movePath[0] == t) {
        movePath[0] = -1;
      } else {
        movePath[0] = t;
        // Slides and jumps mark the same hintMarks array, so a target reached by either counts.
        // parents is required by both searches but not used afterwards.
        findAllSlides(t, hintMarks, position, parents);
        findAllJumps(t, hintMarks, position, parents, emptyJump);
        outlineMoves(true);
      }
      // Picking a marble never chooses a target, so the move check below is skipped for this tap.
      movePath[1] = -1;
    }
  } else {
    // Only a marked hole may stay in movePath[1]. A tap elsewhere cancels the target but keeps the
    // marble picked and its outlines shown.
    bool target = movePath[0] >= 0 && isHole(t) && hintMarks[t] != 0;
    if (!target) movePath[1] = -1;
  }
  if (isHole(movePath[0]) && isHole(movePath[1])) {
    uint8_t result = CNCheckersRule_Move(position, static_cast<uint8_t>(movePath[0]),
                                         static_cast<uint8_t>(movePath[1]), emptyJump);
    if (result & kMoveIllegal) return;
    // Cleared before the delegate is told, so further taps are ignored until canTouch is set
    // again.
    canTouch = 0;
    SoundApp::playEffect("click.m4a");
    delegate_->selectedMoveEvent();
  }
}

void CommonLayer::endHandle() {
  board_->stopAllActions();
  // Shrinks around the anchor left by startHandle. The anchor and position can be put back only
  // when the scale has reached backScale, or the board would jump.
  board_->runAction(eng::Sequence::createWith(eng::ScaleTo::create(kUnzoomTime, layout().backScale),
                                              eng::CallFunc::create(this, &CommonLayer::restoreBoardPos)));
}

void CommonLayer::restoreBoardPos() {
  board_->stopAllActions();
  board_->setAnchorPoint(eng::Point(0.5f, 0.5f));
  // Must match the resting position given in initWithDelegate. If the zoom began at rest, the
  // board already covers this place, and changing anchor and position together moves nothing on
  // screen.
  board_->setPosition(0.5f * win_.width, 0.53f * win_.height);
}

void CommonLayer::onTouchesBegan(const eng::TouchSet& touches) {
  if (touches.empty()) return;
  startHandle(convertToNodeSpace(touches.front()->getLocation()));
}

void CommonLayer::onTouchesMoved(const eng::TouchSet& touches) {
  if (touches.empty()) return;
  updatePointerPos(board_->convertToNodeSpace(touches.front()->getLocation()));
}

void CommonLayer::onTouchesEnded(const eng::TouchSet& touches) {
  if (touches.empty()) return;
  updatePointerPos(kTouchAway);
  // The finger's hole is worked out before endHandle starts to shrink the board. Cancelled touches
  // skip this step, so they never pick or move a marble.
  touchedAt(board_->convertToNodeSpace(touches.front()->getLocation()));
  endHandle();
}

void CommonLayer::onTouchesCancelled(const eng::TouchSet&) {
  updatePointerPos(kTouchAway);
  endHandle();
}
