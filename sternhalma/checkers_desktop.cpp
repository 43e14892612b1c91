/*
 * Runs one online Sternhalma table on screen: it builds the board, clock and buttons, then follows
 * the server's messages. gameInfo starts a game and lays out the marbles, gameWait gives out
 * turns, gameTrace applies moves and auto-play switches, and gameOver shows the results. The
 * user's own moves and auto-play clicks are only requests; position_ and trustState_ change when
 * the server's traces arrive. Beside the live position the desktop keeps the starting position and
 * the list of moves, from which the replay is built.
 */
#include "sternhalma/checkers_desktop.h"

#include <algorithm>
#include <cstdio>

#include "boardview/board_layout.h"
#include "boardview/data_handler.h"
#include "boardview/replay_layer.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "table/game_room.h"
#include "table/game_user.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"
#include "table/canvas_timer.h"
#include "table/game_controller.h"
#include "table/game_panel.h"
#include "table/online_views.h"

namespace {
constexpr int kZClock = 6;
constexpr int kZMeMarker = 5;
constexpr int kZTrustBadge = 3;
constexpr int kZIndicator = 1;
// Six seats plus an entry 0 that belongs to no seat, so arrays can be indexed by seat number
// directly.
constexpr int kClockDirections = 7;

// Seat pointers of the clock: rotation and offset from the face's centre, by seat.
struct PointerPlace {
  float rotation;
  eng::Point offset;
};
// Indexed by seat. Opposite seats, such as 1 and 4, share a rotation and have mirrored or nearly
// mirrored offsets.
constexpr PointerPlace kPointers[7] = {{0, {0, 0}},  {0, {2, -78}},    {120, {80, -44}},  {-120, {80, 44}},
                                       {0, {2, 78}}, {120, {-76, 44}}, {-120, {-76, -44}}};

// The trust badge by the user's own seat (board-picture coordinates).
struct BadgePlace {
  eng::Point anchor;
  float rotation;
  eng::Point position;
};
// Entry 0 is for a user without a valid seat, such as a watcher.
constexpr BadgePlace kBadges[7] = {{{0.5f, 0.5f}, 0, {0, 0}}, {{1, 0}, 0, {600, 20}},
                                   {{1, 0}, 90, {1120, 450}}, {{1, 1}, -90, {1120, 840}},
                                   {{1, 0}, 0, {600, 1200}},  {{1, 0}, -90, {160, 840}},
                                   {{1, 1}, 90, {160, 450}}};

bool overPanelShown(CommonLayer* board) { return board && board->getChildByTag(kTagOverPanel) != nullptr; }
}  // namespace

CNCheckersDesktop* CNCheckersDesktop::create(TQGamePanel* panel, uint32_t a, uint32_t b) {
  auto* desktop = new CNCheckersDesktop();
  return eng::autoreleasedIf(desktop, desktop->initDesktop(panel, a, b));
}

CNCheckersDesktop::~CNCheckersDesktop() = default;

bool CNCheckersDesktop::initDesktop(TQGamePanel* panel, uint32_t a, uint32_t b) {
  if (!init(panel, a, b)) return false;
  // The sheets come first, because the sprites made below are looked up by frame name.
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("gamescene.plist");
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("popup.plist");
  notInGame_ = false;
  trustState_ = kTrustUnavailable;
  info_ = {};
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  W_ = win.width;
  H_ = win.height;

  board_ = CommonLayer::createWithDelegate(this);
  if (!board_) return false;
  board_->setPosition(0, 0);
  addChild(board_);
  TQGameRoom* room = panel ? panel->getGameRoom() : nullptr;
  // The room's private byte carries the empty-jump rule; without a room it is 0. clickReplayEvent
  // later replays by the same value.
  board_->emptyJump = room ? room->privateByte() : 0;

  makeClock();

  eng::MenuItemSprite* start = imageItem(Settings::getLocalizedFileName("btnStart", "png"),
                                         Settings::getLocalizedFileName("btnStart_hover", "png"));
  start->setTarget<TQGameDesktop>(this, &TQGameDesktop::ClickStart);
  start->setPosition(0.5f * W_, 0.5f * H_);
  board_->layerMenu()->addChild(start);
  startItem_ = start;
  showStartItem(true);

  // showTrust uses the trust state as the index of the item to show, so the order of these three
  // must match the kTrust constants.
  trustToggle_ = eng::MenuItemToggle::create({imageItem("btnTrust.png", "btnTrust_hover.png"),
                                              imageItem("btnTrustCancel.png", "btnTrustCancel_hover.png"),
                                              imageItem("btnTrust_off.png", "btnTrust_off.png")});
  trustToggle_->setTarget(this, &CNCheckersDesktop::clickTrust);
  trustToggle_->setPosition(0.23f * W_, 0.95f * H_);
  board_->layerMenu()->addChild(trustToggle_);

  chatButton_ = imageItem("btnChat.png", "btnChat_hover.png");
  chatButton_->setTarget(this, &CNCheckersDesktop::toggleChatBox);
  // Tag 0 means the chat box is closed, 1 that it is open; toggleChatBox reads and flips it.
  chatButton_->setTag(0);
  chatButton_->setPosition(0.9f * W_, 0.95f * H_);
  // Where the chat popup shows: x in the high 16 bits, y in the low 16 bits.
  const float popupY = (OSNative::isIPhone5() ? 0.89f : 0.93f) * H_;
  // In a 640 by 960 window on another device than the iPhone 5, x is 320 and y is 892 (892.8 cut
  // down), packed as 320 * 65536 + 892 = 20972412. y must stay below 65536 or it would spill into
  // x.
  chatButton_->setUserValue((std::intptr_t(int(0.5f * W_)) << 16) | std::intptr_t(int(popupY)));
  board_->layerMenu()->addChild(chatButton_);

  meMarker_ = frameSpriteOrBlank(Settings::getLocalizedFileName("title_Me", "png"));
  meMarker_->setVisible(false);
  // A child of the board picture, not of the board layer, so its position is counted in the
  // picture's coordinates.
  board_->boardPicture()->addChild(meMarker_, kZMeMarker);

  trustBadge_ = frameSpriteOrBlank(Settings::getLocalizedFileName("status_trust", "png"));
  trustBadge_->setVisible(false);
  board_->boardPicture()->addChild(trustBadge_, kZTrustBadge);
  placeTrustBadge();

  // Comes last, since it uses the start button, toggle, marker and badge without checking that
  // they exist.
  StaticInitDesktop();
  return true;
}

void CNCheckersDesktop::placeTrustBadge() {
  const int seat = selfSeat();
  const BadgePlace& place = kBadges[isValidSeat(seat) ? seat : 0];
  // Without a valid seat the sprite keeps its own anchor and takes only rotation and position from
  // entry 0.
  if (isValidSeat(seat)) trustBadge_->setAnchorPoint(place.anchor);
  trustBadge_->setRotation(place.rotation);
  trustBadge_->setPosition(place.position);
}

void CNCheckersDesktop::makeClock() {
  clock_ = TQCanvasTimer::create();
  // The table works without a clock; the other methods test clock_ before using it.
  if (!clock_) return;
  eng::Sprite* picture = board_->boardPicture();
  const eng::Size size = picture->getContentSize();
  clock_->setPosition(0.25f * size.width, 0.058f * size.height);
  clock_->setVisible(false);
  picture->addChild(clock_, kZClock);
  eng::Array* directions = clock_->getDirections();
  // Tops the timer's list up to seven hidden pointers, so that index and seat number agree.
  // Pointers already in the list are kept.
  while (directions->count() < kClockDirections) {
    eng::Sprite* pointer = frameSpriteOrBlank("indicator.png");
    pointer->setVisible(false);
    clock_->addChild(pointer, kZIndicator);
    directions->addObject(pointer);
  }
  const eng::Size face = clock_->getContentSize();
  const eng::Point centre(0.5f * face.width, 0.5f * face.height);
  for (int seat = 1; seat < kClockDirections; ++seat) {
    auto* pointer = directions->at<eng::Sprite>(size_t(seat));
    if (!pointer) continue;
    char name[32];
    std::snprintf(name, sizeof name, "pointer%u.png", unsigned(seat));
    // If the seat's own frame is missing, the pointer keeps the picture it has.
    if (eng::SpriteFrame* frame = eng::SpriteFrameCache::getInstance()->spriteFrameByName(name))
      pointer->setDisplayFrame(frame);
    pointer->setRotation(kPointers[seat].rotation);
    pointer->setPosition(centre + kPointers[seat].offset);
  }
}

// ---- state shown ----

bool CNCheckersDesktop::seatPlays(int seat) const {
  // The range check must come first, as seat is used as an index. initStartInterface fills
  // seatInGame.
  return isValidSeat(seat) && board_->seatInGame[seat] != 0;
}

// Keeps the remembered state and the toggle's picture together. clickTrust depends on this: it
// restores the picture from trustState_.
void CNCheckersDesktop::showTrust(uint8_t state, bool enabled) {
  trustState_ = state;
  trustToggle_->setSelectedIndex(state);
  trustToggle_->setEnabled(enabled);
}

// Brings the table back to the start of a round. The round is reset before the seats are read, and
// the players are painted last, when the seats are known.
void CNCheckersDesktop::StaticInitDesktop() {
  if (clock_ && startItem_) clock_->setVisible(startItem_->isVisible());
  showTrust(kTrustUnavailable, false);
  trustBadge_->setVisible(false);
  position_ = {};
  board_->roundStart();
  initStartInterface();
  RepaintCurrentStatus();
}

void CNCheckersDesktop::initStartInterface() {
  board_->seatInGame.fill(0);
  // Assume a watcher until the user's own seat turns up in the list.
  notInGame_ = true;
  seats_.clear();
  std::array<uint8_t, 7> list{};
  for (uint8_t seat : info_.seats()) {
    // Seat lists come from the server: only board seats, each once.
    if (!isValidSeat(seat) || board_->seatInGame[seat]) continue;
    board_->seatInGame[seat] = 1;
    seats_.push_back(seat);
    // Filled after the push, so entries start at index 1: seats 1, 4, 4 give seats_ {1, 4} and
    // list {0, 1, 4, 0, ...}. Seven entries are enough because no seat is taken twice.
    list[seats_.size()] = seat;
    if (seat == selfSeat()) notInGame_ = false;
  }
  // A board only while a game is on.
  if (board_->gameStarted == 1) {
    InitCNCheckersBoard(position_, list.data(), uint8_t(seats_.size()));
    // The replay starts from this copy, while position_ moves on with the game. Both it and the
    // move list must be reset together.
    seenFrom_ = position_;
    seenMoves_.clear();
  }
  board_->initBoard();
  if (notInGame_)
    showTrust(kTrustUnavailable, false);
  else
    showTrust(kTrustOff, true);
}

void CNCheckersDesktop::RepaintCurrentStatus() {
  meMarker_->setVisible(false);
  board_->resetPlayersInfo();
  for (int seat = 1; seat <= 6; ++seat) repaintPlayer(seat, false);
}

void CNCheckersDesktop::repaintPlayer(int seat, bool) {
  // Seats without a user are skipped, so the own-seat marker stays hidden until the user sits
  // there.
  if (!isValidSeat(seat) || !panel_ || panel_->userIdOfSeat(unsigned(seat)) == 0) return;
  if (seat == selfSeat()) {
    // posName has no entry for seat 0, hence the shift by one.
    meMarker_->setPosition(posName[seat - 1]);
    meMarker_->setVisible(true);
  }
  board_->repaintPlayerInfo(seat);
}

bool CNCheckersDesktop::isCloseable() {
  // Someone who does not play can close at once. A player can do so only while the table waits for
  // him to start; otherwise the panel asks first.
  if (notInGame_) return true;
  return tableStatus_ == kStatusWaitStart && isWaittingForMe();
}

void CNCheckersDesktop::PlayerStarted() { board_->closeOverPanel(); }

void CNCheckersDesktop::SetTurn2MoveACLStatus(bool flag) { board_->canTouch = flag ? 1 : 0; }

void CNCheckersDesktop::setTrustEnabled() { trustToggle_->setEnabled(true); }

// ---- game information and waits ----

void CNCheckersDesktop::gameInfo(const proto::CheckersGameInfo& info) {
  info_ = info;
  // A new game at the table takes a replay of the last one away.
  eng::Node* screen = panel_ ? static_cast<eng::Node*>(panel_) : this;
  if (auto* replay = dynamic_cast<ReplayLayer*>(screen->getChildByTag(ReplayLayer::kTagReplay))) replay->back();
  // Must be set before StaticInitDesktop, because initStartInterface lays out marbles only when it
  // is 1. info_ has to be in place by then too, as the seats are read from it.
  board_->gameStarted = 1;
  StaticInitDesktop();
  if (watcher_) watcher_->gameStarted(seats_);
}

void CNCheckersDesktop::setClockTimeout(uint16_t mask, uint16_t seconds) {
  if (!clock_) return;
  // Pointer s points toward seat s.
  std::vector<int> pointers;
  for (int seat : mask2Seat(mask))
    if (isValidSeat(seat)) pointers.push_back(seat);
  clock_->setTimeout(seconds, pointers);
}

void CNCheckersDesktop::gameWait(uint16_t mask, uint8_t status, uint16_t seconds) {
  const std::vector<int> seats = mask2Seat(mask);
  // If the mask names several seats, the last one gets the turn plate; an empty mask gives 0,
  // which seatPlays rejects.
  const int lookedAt = seats.empty() ? 0 : seats.back();
  if (status == kStatusIgnored) return;
  const bool turn = status == kStatusMove || status == kStatusWaitSeat;
  // Turns run for the fixed kTurnSeconds, whatever time the message carried.
  if (turn) seconds = kTurnSeconds;
  TQGameDesktop::gameWait(mask, status, seconds);
  // The result panel is still open, so the start button stays hidden behind it.
  if (status == kStatusWaitStart && overPanelShown(board_)) showStartItem(false);
  if (!turn || !seatPlays(lookedAt)) return;
  board_->turnPlate(lookedAt)->setVisible(true);
  if (status == kStatusMove && isWaittingForMe()) {
    SoundApp::playEffect("ring.m4a");
    // The path of the previous move must go before touches are allowed, so the new choice starts
    // empty.
    board_->movePath.clear();
    board_->canTouch = 1;
  }
}

// ---- moves ----

void CNCheckersDesktop::selectedMoveEvent() {
  // The first two entries are the hole moved from and the hole moved to, each sent as one byte.
  const uint8_t data[2] = {uint8_t(board_->movePath[0] & 0xFF), uint8_t(board_->movePath[1] & 0xFF)};
  // A refusal gives the turn back (moveRefused). Accepted: the server's next wait decides, and
  // may have come first (the same seat again once the others have finished).
  if (panel_) panel_->requestMove(data[0], data[1]);
}

void CNCheckersDesktop::finishDropMarbleEvent() {
  // Tells the server that the marbles have been dropped into place; this trace carries no data.
  if (panel_) panel_->requestTrace(kTraceBoardReady, {});
}

bool CNCheckersDesktop::followsBoard(const proto::TraceHead& trace) const {
  // The size is checked before the two bytes are read, and the seat before it is compared. Empty
  // holes hold 0, which is no valid seat, so a move from an empty hole is refused.
  if (trace.data.size() < 2 || !isValidSeat(trace.seat)) return false;
  const int from = trace.data[0], to = trace.data[1];
  return isHole(from) && isHole(to) && position_[from] == trace.seat;
}

void CNCheckersDesktop::StaticGameTrace(const proto::TraceHead& trace) {
  if (trace.traceType != kTraceMove || !followsBoard(trace)) return;
  // The trace names only the two ends of the move; the board works out the way between them.
  board_->findTheShortestPath(trace.data[0], trace.data[1]);
}

void CNCheckersDesktop::gameTrace(const proto::TraceHead& head) {
  const proto::TraceHead* trace = &head;
  // The bytes each type reads must have come.
  if (trace->data.size() < proto::traceDataSize(trace->traceType)) return;
  if (watcher_) {
    if (trace->traceType == kTraceMove) watcher_->moved(trace->seat, trace->data[0], trace->data[1]);
    if (trace->traceType == kTraceRound) watcher_->roundChanged(trace->data[0]);
    if (trace->traceType == kTraceTrustOn || trace->traceType == kTraceTrustOff)
      watcher_->trustChanged(trace->seat, trace->traceType == kTraceTrustOn);
  }
  // Worked out once, before position_ changes: after the move the starting hole is empty and the
  // same test would fail.
  const bool moves = trace->traceType == kTraceMove && followsBoard(*trace);
  if (moves) StaticGameTrace(*trace);
  showStartItem(false);
  // Switching auto-play does not end a turn, so the clock keeps running for those two traces.
  // Others stop and hide it.
  if (trace->traceType != kTraceTrustOn && trace->traceType != kTraceTrustOff) {
    setClockTimeout(0, 0);
    if (clock_) clock_->setVisible(false);
  }
  const int seat = trace->seat;
  const bool own = isValidSeat(seat) && seat == selfSeat();
  switch (trace->traceType) {
    case kTraceMove:
      // Brings the board up to date before the new move is animated on it.
      adjustBoard();
      if (isValidSeat(seat)) board_->turnPlate(seat)->setVisible(false);
      // The turn is over for the user even when the move does not fit the board; the next gameWait
      // opens touches again.
      board_->canTouch = 0;
      if (own) board_->outlineMoves(false);
      if (moves) {
        // With seat 2 moving from hole 10 to hole 20, position_[10] becomes 0 and position_[20]
        // becomes 2. The move is also recorded for the replay.
        position_[trace->data[0]] = 0;
        position_[trace->data[1]] = uint8_t(seat);
        seenMoves_.push_back({seat, trace->data[0], trace->data[1]});
        // Uses the path that StaticGameTrace had the board find above, so that call has to come
        // first.
        board_->moveMarble(board_->movePath[0], seat);
        board_->isDone(seat, gameSeatCount());
      }
      break;
    case kTraceRound:
      board_->roundCount = trace->data[0];
      board_->repaintMoveCount();
      break;
    case kTraceTrustOn:
      // Auto-play of other seats is not shown here; only the watcher hears of it.
      if (own) {
        showTrust(kTrustOn, true);
        trustBadge_->setVisible(true);
      }
      break;
    case kTraceTrustOff:
      if (own) {
        showTrust(kTrustOff, true);
        trustBadge_->setVisible(false);
      }
      break;
    default:
      break;
  }
  // Comes after the switch so that no trace leaves the toggle usable for someone who does not
  // play.
  if (notInGame_) showTrust(kTrustUnavailable, false);
}

void CNCheckersDesktop::caughtUp(const proto::CheckersBoard& board) {
  // From here on followsBoard checks incoming moves against this position.
  position_ = board;
  showStartItem(false);
  adjustBoard();
}

void CNCheckersDesktop::adjustBoard() {
  // Show first, then test each seat that has no finishing place yet (0) for having finished.
  board_->showBoard();
  for (int seat : seats_)
    if (board_->finishes.placeOf(seat) == 0) board_->isDone(seat, gameSeatCount());
}

// ---- auto-play ----

void CNCheckersDesktop::clickTrust(eng::Ref*) {
  // An enabled start button means that no game is running, so auto-play cannot be switched.
  if (notInGame_ || (startItem_ && startItem_->isEnabled()) || trustState_ == kTrustUnavailable) {
    showTrust(kTrustUnavailable, false);
    trustBadge_->setVisible(false);
    return;
  }
  SoundApp::playEffect("click.m4a");
  const uint8_t seat = uint8_t(selfSeat());
  // The toggle has moved on already; it shows the state until the server switches it.
  trustToggle_->setSelectedIndex(trustState_);
  // Asks for the opposite of the current state. trustState_ itself changes in gameTrace, when the
  // server's trace for the own seat comes back.
  if (trustState_ == kTrustOn) {
    trustBadge_->setVisible(true);
    if (panel_) panel_->requestTrace(kTraceTrustOff, ByteSpan(&seat, 1));
  } else {
    trustBadge_->setVisible(false);
    if (panel_) panel_->requestTrace(kTraceTrustOn, ByteSpan(&seat, 1));
  }
}

bool CNCheckersDesktop::addWinEvent(int seat) {
  // Reacts only to the user's own seat in a running game: his marbles are home, so auto-play has
  // nothing left to do.
  if (!isSelfSeat(seat) || !seatPlays(seat)) return false;
  showTrust(kTrustUnavailable, false);
  return true;
}

// ---- game over ----

void CNCheckersDesktop::gameOver(const proto::GameOver& record) {
  // The result panel is already up, so a repeated message neither reports the score nor counts
  // toward the rate prompt again.
  if (overPanelShown(board_)) return;
  // Drops the finished game's data. seatPlays reads board_->seatInGame instead, so the loop below
  // still knows who played.
  info_ = {};
  showTrust(kTrustUnavailable, false);
  TQGameController* controller = panel_ ? panel_->getGameController() : nullptr;
  const uint32_t self = controller ? controller->selfUserId() : 0;
  for (const auto& entry : record.entries) {
    TQGameUser* user = panel_ ? panel_->userAtSeat(entry.seat) : nullptr;
    // The user's record has the game's change already (the session counted it).
    if (!user || !seatPlays(entry.seat)) continue;
    // An id of 0 stands for no known user and must not match a seat.
    if (self != 0 && user->userId == self) {
      OSNative::reportScore(user->score, kLeaderboard);
      // Asked only after a win or a draw, when the score did not fall. showRate itself decides
      // whether the dialog appears.
      if (entry.change >= 0) Settings::showRate();
    }
  }
  std::vector<ResultLine> results;
  // Every entry gets a line, even those the loop above skipped because the user has left.
  for (const auto& entry : record.entries) results.push_back({entry.seat, entry.change});
  board_->showOverPanel(results, "msgScore");
  if (watcher_) watcher_->gameEnded(record);
}

void CNCheckersDesktop::clickReplayEvent() {
  eng::Node* screen = panel_ ? static_cast<eng::Node*>(panel_) : this;
  // One replay at a time: a second click while it is open does nothing.
  if (screen->getChildByTag(ReplayLayer::kTagReplay)) return;
  GameReplay::Board start{};
  for (int hole = 0; hole < kHoleCount; ++hole) start[hole] = seenFrom_[hole];
  std::string error;
  // Checks the recorded moves under the table's own empty-jump rule while building the replay, and
  // gives nothing if they do not fit.
  std::optional<GameReplay> replay = GameReplay::fromPosition(start, seenMoves_, board_->emptyJump != 0, error);
  if (!replay) return;  // the table followed only moves the rules allow
  ReplayLayer::Names names;
  // The array is indexed by seat; an empty seat leaves an empty name, since getPlayerName clears
  // it first.
  for (int seat = 1; seat <= 6; ++seat) getPlayerName(seat, names[seat]);
  ReplayLayer::showOver(screen, std::move(*replay), names);
}

// ---- players ----

bool CNCheckersDesktop::getPlayerName(int seat, std::string& name) {
  name.clear();
  TQGameUser* user = isValidSeat(seat) && panel_ ? panel_->userAtSeat(unsigned(seat)) : nullptr;
  if (!user) return false;
  name = user->nickName;
  return true;
}

bool CNCheckersDesktop::getPlayerInfoData(int seat, std::vector<std::string>& lines) {
  TQGameUser* user = isValidSeat(seat) && panel_ ? panel_->userAtSeat(unsigned(seat)) : nullptr;
  if (!user) return false;
  // Cleared only once a user is found, so on false the caller's lines are unchanged. The order is
  // fixed: id, nickname, level, score, win rate, wins, losses.
  lines.clear();
  lines.push_back(formatString("%d", int(user->userId)));
  lines.push_back(user->nickName);
  const int rank = DataHandler::findLevelRank(user->score);
  lines.push_back(formatString("%s/%d", DataHandler::findLevelName(rank).c_str(), rank + 1));
  lines.push_back(formatString("%d", user->score));
  const int games = user->wins + user->loses + user->draws;
  // Draws count as games: 3 wins, 1 loss and 2 draws make 6 games and "50.00%". With no games the
  // division is avoided and 100% is shown.
  lines.push_back(games == 0 ? std::string("100%")
                             : formatString("%4.2f%%", double(user->wins) / double(games) * 100.0));
  lines.push_back(formatString("%d", user->wins));
  lines.push_back(formatString("%d", user->loses));
  return true;
}

void CNCheckersDesktop::addPlayerFriend(eng::Menu* menu, const eng::Point& point) {
  if (!menu) return;
  eng::MenuItemSprite* item = imageItem("btn_addfriends.png", "btn_addfriends_hover.png");
  item->setTarget<TQGameDesktop>(this, &TQGameDesktop::addFriends);
  item->setPosition(point);
  item->setScale(0.9f);
  menu->addChild(item);
}

// ---- chat ----

void CNCheckersDesktop::onEnter() {
  TQGameDesktop::onEnter();
  TQGameController* controller = panel_ ? panel_->getGameController() : nullptr;
  TQChatView* box = controller ? controller->getChatBox() : nullptr;
  if (!box) return;
  // The chat box belongs to the controller and outlives this desktop, so the button is registered
  // on entering and taken back in onExit.
  box->pushChatButton(chatButton_);
  // A line said at this table points at the speaker's seat.
  box->setSpeakerPlace(chatButton_, [this](uint32_t user) -> std::optional<eng::Point> {
    for (int seat = 1; seat <= 6 && panel_; ++seat) {
      eng::MenuItem* avatar = board_->avatarButton(seat);
      if (panel_->userIdOfSeat(unsigned(seat)) != user || !avatar || !avatar->isVisible()) continue;
      const eng::Size s = avatar->getContentSize();
      // The middle of the avatar's top edge: for an 80 by 80 button the point (40, 80), turned
      // into world coordinates. Speakers without a visible avatar give no point.
      return avatar->convertToWorldSpace(eng::Point(0.5f * s.width, s.height));
    }
    return std::nullopt;
  });
}

void CNCheckersDesktop::onExit() {
  // Takes the box off the board first, so that it does not go down with the board; the controller
  // still holds it for the next screen.
  if (eng::Node* box = board_->getChildByTag(TQChatView::kHostTag)) board_->removeChild(box, true);
  TQGameController* controller = panel_ ? panel_->getGameController() : nullptr;
  if (TQChatView* box = controller ? controller->getChatBox() : nullptr) box->popChatButton(chatButton_);
  TQGameDesktop::onExit();
}

void CNCheckersDesktop::toggleChatBox(eng::Ref* sender) {
  SoundApp::playEffect("click.m4a");
  auto* button = dynamic_cast<eng::Node*>(sender);
  if (!button || button->getTag() == 0)
    showChatBox(sender);
  else
    hideChatBox(sender);
  // Flipped after the call, so the next click does the opposite. A sender that is no node has no
  // tag and always shows the box.
  if (button) button->setTag(button->getTag() == 0 ? 1 : 0);
}

void CNCheckersDesktop::showChatBox(eng::Ref* sender) {
  TQGameController* controller = panel_ ? panel_->getGameController() : nullptr;
  auto* box = board_->getChildByTag<TQChatView>(TQChatView::kHostTag);
  if (!box && controller && controller->getChatBox()) {
    box = controller->getChatBox();
    // A node can have only one parent, so the box must leave its old one before it is added here.
    // It is moved without cleanup, because it will be used further.
    if (box->getParent()) box->removeFromParentAndCleanup(false);
    board_->addChild(box, TQChatView::kHostZ, TQChatView::kHostTag);
  }
  if (!box) return;
  auto* button = dynamic_cast<eng::Node*>(sender);
  box->show(button ? button->getPosition() : eng::Point(0.8f * W_, 0.95f * H_),
            eng::Point(0.5f * W_, 0.5f * H_));
  // Keeps touches meant for the chat from moving marbles; hideChatBox turns the board's touches on
  // again.
  board_->setTouchEnabled(false);
}

void CNCheckersDesktop::hideChatBox(eng::Ref* sender) {
  auto* box = board_->getChildByTag<TQChatView>(TQChatView::kHostTag);
  // With no box on the board there is nothing to hide, and the touch setting stays as it is.
  if (!box) return;
  auto* button = dynamic_cast<eng::Node*>(sender);
  box->hide(button ? button->getPosition() : eng::Point(0.8f * W_, 0.95f * H_));
  board_->setTouchEnabled(true);
}
