/*
 * Runs a local game as a chain of delayed actions and board callbacks. Entering the screen leads
 * through board_init to the marble drop, then preCheck starts the cycle: turnDone picks the next
 * seat, OneStep plays its move, and the end of the marble's animation comes back to turnDone. A
 * human seat halts the chain until the board layer reports a chosen move. LocalTurns holds the
 * board and the order, the layer holds what is drawn, and record_ grows by one entry for each
 * applied move. Seat numbers run from 1 to 6, while currentSeatIndex and seatKinds count from 0.
 */
#include "localgame/game_scene.h"

#include <ctime>

#include "board/expert.h"
#include "board/kinds.h"
#include "board/rules.h"
#include "engine/action.h"
#include "engine/action_manager.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "localgame/game_store.h"
#include "localgame/last_games.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"
#include "shell/splash_scene.h"

namespace {

constexpr float kDropWait = 0.1f;
constexpr float kTurnWait = 0.5f;

}  // namespace

eng::Scene* GameScene::scene(const TitleRoutes& routes) {
  eng::Scene* scene = eng::Scene::create();
  GameScene* layer = GameScene::create();
  if (!scene || !layer) return nullptr;
  layer->setRoutes(routes);
  scene->addChild(layer);
  return scene;
}

GameScene* GameScene::create() { return eng::createWith(&GameScene::init); }

eng::Scene* GameScene::resumeScene(const TitleRoutes& routes) {
  std::optional<GameRecord> record = LocalGameStore::loadCurrent();
  GameScene* layer = record ? createResumed(*record) : nullptr;
  if (!layer) return scene(routes);
  eng::Scene* scene = eng::Scene::create();
  if (!scene) return nullptr;
  layer->setRoutes(routes);
  scene->addChild(layer);
  return scene;
}

GameScene* GameScene::createResumed(const GameRecord& record) {
  return eng::createWith(&GameScene::initResumed, record);
}

bool GameScene::init() {
  std::array<int, 6> kinds;
  for (int i = 0; i < 6; ++i) kinds[i] = Settings::getPlayer(i);
  // initWith has to come first: newTurns reads seatKinds and the layer's emptyJump, which are set
  // there.
  if (!initWith(kinds, Settings::allowEmptyJump())) return false;
  newTurns();
  loadplayers();
  record_.date = recordDate(std::time(nullptr));
  record_.longJumps = layer_->emptyJump != 0;
  for (int i = 0; i < 6; ++i)
    if (isValidPlayer(seatKinds[i])) record_.seats.push_back({i + 1, players[seatKinds[i]].name});
  return true;
}

bool GameScene::initResumed(const GameRecord& record) {
  std::string error;
  // The turns are rebuilt before the layer is set up, since the seat kinds come from them and a
  // record that cannot go on must fail here.
  std::unique_ptr<LocalTurns> turns = resumeLocalTurns(record, error);
  if (!turns) return false;
  std::array<int, 6> kinds;
  for (int i = 0; i < 6; ++i) kinds[i] = turns->kindOf(i + 1);
  if (!initWith(kinds, record.longJumps)) return false;
  turns_ = std::move(turns);
  // The whole record is taken over, so later moves are appended to the ones already played.
  record_ = record;
  resumed_ = true;
  return true;
}

bool GameScene::initWith(const std::array<int, 6>& kinds, bool emptyJump) {
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("gamescene.plist");
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("popup.plist");
  if (!eng::Layer::init()) return false;
  currentSeatIndex = -1;
  playerCount = 0;
  seatKinds.fill(-1);
  loadplayers();

  layer_ = CommonLayer::createWithDelegate(this);
  if (!layer_) return false;
  layer_->setPosition(0, 0);
  addChild(layer_);
  layer_->emptyJump = emptyJump ? 1 : 0;
  layer_->seatInGame.fill(0);
  for (int i = 0; i < 6; ++i) {
    seatKinds[i] = kinds[i];
    if (isValidPlayer(seatKinds[i])) {
      ++playerCount;
      // seatInGame is indexed by seat number: a valid kind at index 2 marks entry 3.
      layer_->seatInGame[i + 1] = 1;
    }
  }

  // The hint beside the pause button.
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  hintButton_ = imageItem("btnHint.png", "btnHint_hover.png");
  hintButton_->setCallback([this](eng::Ref*) { showHint(); });
  hintButton_->setPosition(0.2f * win.width, 0.95f * win.height);
  layer_->layerMenu()->addChild(hintButton_);
  setKeypadEnabled(true);
  return true;
}

bool GameScene::showHint() {
  // Cleared before the checks, so a refused request leaves no earlier hint behind.
  hint_ = {};
  const int seat = currentSeatIndex + 1;
  if (paused_ || !layer_->canTouch || !isSelfSeat(seat) || turns_->hasFinished(seat)) return false;
  int rotated[kHoleCount];
  // expertMove gets the board turned for this seat, and rotateMove then maps its path back to the
  // real holes; without that second step the outline could fall on the wrong holes.
  rotateBoard(currentSeatIndex, turns_->board(), rotated);
  MovePath path;
  expertMove(seat, rotated, path.data(), turns_->allowsEmptyJump(), ExpertBudget{});
  rotateMove(currentSeatIndex, path.data());
  if (path.length() < 2) return false;
  SoundApp::playEffect("click.m4a");
  // A marble picked before is let go: the outlines show only the hint.
  layer_->movePath.clear();
  layer_->outlineHint(path[0], path.last());
  hint_ = {path[0], path.last()};
  return true;
}

bool GameScene::keyLetterClicked(char letter) { return letter == 'h' && showHint(); }

void GameScene::onEnter() {
  eng::Layer::onEnter();
  // Coming back from a covering scene goes on with the same game.
  if (layer_->gameStarted != 0) return;
  layer_->gameStarted = 1;
  layer_->roundStart();
  repaintPlayersInfo();
  runAction(eng::Sequence::createWith(eng::DelayTime::create(kDropWait),
                                      eng::CallFunc::create(this, &GameScene::board_init)));
}

void GameScene::newTurns() {
  // The game keeps the empty-jump option it was made with.
  turns_ = std::make_unique<LocalTurns>(seatKinds, layer_->emptyJump != 0);
}

void GameScene::setUpPosition(const std::array<int, kHoleCount>& position) {
  turns_->setBoard(position);
  layer_->showBoard();
}

// The same array is refilled and returned on each call, so a reference kept from an earlier call
// shows the newest board.
const proto::CheckersBoard& GameScene::getBoard() {
  const int* board = turns_->board();
  for (int hole = 0; hole < kHoleCount; ++hole) shown_[hole] = static_cast<uint8_t>(board[hole]);
  return shown_;
}

// Takes only steps without a parameter; turnDone, which expects a node, is scheduled through
// CallFuncN instead.
void GameScene::after(float delay, void (GameScene::*step)()) {
  runAction(eng::Sequence::createWith(eng::DelayTime::create(delay), eng::CallFunc::create(this, step)));
}

void GameScene::repaintPlayersInfo() {
  layer_->resetPlayersInfo();
  for (int seat = 1; seat <= 6; ++seat) layer_->repaintPlayerInfo(seat);
}

void GameScene::board_init() {
  if (resumed_) {
    // The marbles drop where the game stood, with the places already won.
    layer_->roundCount = turns_->roundCount();
    layer_->finishes = turns_->finishes();
    for (int seat = 1; seat <= 6; ++seat) layer_->showPlaceBadge(seat);
  } else {
    // The turns start with every seat in game at home; a game kept from before is dropped.
    newTurns();
    LocalGameStore::discardCurrent();
  }
  layer_->initBoard();
}

void GameScene::finishDropMarbleEvent() { preCheck(nullptr); }

void GameScene::preCheck(eng::Node*) {
  if (resumed_) {
    // On from the seat that moved last.
    resumed_ = false;
    currentSeatIndex = turns_->currentSeatIndex();
  } else {
    // With -1, turnDone asks for the plate of seat 0, which is why it checks that plate for null.
    currentSeatIndex = -1;
    // A fresh turn order on the board just dropped.
    newTurns();
  }
  turnDone(nullptr);
}

void GameScene::turnDone(eng::Node*) {
  hint_ = {};
  if (eng::Sprite* plate = layer_->turnPlate(currentSeatIndex + 1)) plate->setVisible(false);
  layer_->movePath.clear();
  if (turns_->nextTurn() == 0) return;  // nobody plays
  currentSeatIndex = turns_->currentSeatIndex();
  layer_->roundCount = turns_->roundCount();
  const int seat = currentSeatIndex + 1;
  layer_->repaintMoveCount();
  layer_->turnPlate(seat)->setVisible(true);
  if (seatKinds[currentSeatIndex] == kKindHuman && !turns_->hasFinished(seat)) {
    // The chain stops here: nothing is scheduled until selectedMoveEvent calls OneStep.
    layer_->canTouch = 1;
    SoundApp::playEffect("ring.m4a");
    return;
  }
  // Computer seats come here, and so does a human seat that has finished; OneStep then passes for
  // it.
  after(kTurnWait, &GameScene::OneStep);
}

void GameScene::selectedMoveEvent() { OneStep(); }

void GameScene::OneStep() {
  // Touches are shut off first so that no second choice comes in while this move is worked out and
  // shown; within this step only a refused human move opens them again.
  layer_->canTouch = 0;
  const int seat = currentSeatIndex + 1;
  if (!isValidSeat(seat)) return;
  if (turns_->hasFinished(seat)) {
    // The end of the game is noticed only when the turn reaches a finished seat, so the move that
    // completes a place does not itself call gameOver.
    if (turns_->isGameOver()) {
      gameOver();
    } else {
      runAction(eng::Sequence::createWith(eng::DelayTime::create(kTurnWait),
                                          eng::CallFuncN::create(this, &GameScene::turnDone)));
    }
    return;
  }
  const bool human = seatKinds[currentSeatIndex] == kKindHuman;
  LocalMove move;
  if (human) {
    // The start and the target must be the first two entries of movePath by the time the choice is
    // reported.
    move = {layer_->movePath[0], layer_->movePath[1]};
    layer_->outlineMoves(false);
  } else {
    move = turns_->computeMove();
  }
  // The path is found on the board before the move.
  if (move.valid()) layer_->findTheShortestPath(move.from, move.to);
  // applyMove both judges and plays the move, so the turns' board has changed once this test is
  // passed; a refused computer move is treated like having none.
  if (!move.valid() || !turns_->applyMove(move)) {
    if (human) {
      // Not a move the rules allow: the human chooses again.
      layer_->canTouch = 1;
      return;
    }
    // A computer without a move passes, as a finished seat does.
    runAction(eng::Sequence::createWith(eng::DelayTime::create(kTurnWait),
                                        eng::CallFuncN::create(this, &GameScene::turnDone)));
    return;
  }
  // Recorded only after the rules accepted the move, and saved before the animation starts, so a
  // game left in mid-slide resumes with this move made.
  record_.moves.push_back({seat, move.from, move.to});
  LocalGameStore::saveCurrent(record_);
  layer_->moveMarble(move.from, seat);
  if (turns_->checkFinished(seat)) layer_->showFinisher(turns_->finishes(), seat);
}

void GameScene::finishMoveMarbleEvent() { turnDone(nullptr); }

void GameScene::gameOver() {
  // A record with a result has been through this block before, so a second call only shows the
  // panel.
  if (!record_.finished()) {
    // The result must be set before saving, because finishedGames leaves out a record that is not
    // finished.
    record_.result = turns_->finishes().resultLines();
    LocalGameStore::keepFinished(record_);
    LocalGameStore::discardCurrent();
  }
  layer_->showOverPanel(turns_->finishes().resultLines(), "msgMoves");
}

bool GameScene::isSelfSeat(int seat) { return isValidSeat(seat) && seatKinds[seat - 1] == kKindHuman; }

bool GameScene::addWinEvent(int seat) {
  if (!isSelfSeat(seat) || !layer_->seatInGame[seat]) return false;
  Settings::showRate();
  // The score is the round count, and the name it goes under ends in the number of seats, such as
  // rank3 for three.
  OSNative::reportScore(layer_->roundCount, formatString("grp.com.quorvatek.pellomar.rank%d", playerCount));
  return true;
}

bool GameScene::getPlayerName(int seat, std::string& name) {
  // Cleared first, so a false return leaves an empty name rather than the caller's old text.
  name.clear();
  if (!isValidSeat(seat) || !layer_->seatInGame[seat]) return false;
  const int kind = seatKinds[seat - 1];
  if (!isValidPlayer(kind)) return false;
  name = Settings::getUTF8LocaleString(formatString("msg%s", players[kind].name));
  return true;
}

void GameScene::leaveToMenu() {
  SoundApp::playEffect("click.m4a");
  if (eng::Scene* next = SplashScene::scene(routes_, routes_.menu)) eng::Director::getInstance()->replaceScene(next);
}

void GameScene::gamePausedEvent(bool paused) {
  // showHint reads this flag; pausing the actions alone would not stop a hint from being asked
  // for.
  paused_ = paused;
  // The turn loop waits in this layer's actions; the moves in the board's.
  if (paused) {
    getActionManager()->pauseTarget(this);
  } else {
    getActionManager()->resumeTarget(this);
  }
  layer_->holdMoves(paused);
}

void GameScene::clickReplayEvent() {
  // The tag check keeps a second press from stacking another replay over the first.
  if (!getChildByTag(ReplayLayer::kTagReplay)) showLocalReplay(this, record_);
}

void GameScene::clickBackEvent() { leaveToMenu(); }
void GameScene::clickStartEvent() { leaveToMenu(); }
