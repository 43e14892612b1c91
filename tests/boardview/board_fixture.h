/*
 * Runs a CommonLayer in a scene with a scripted delegate, so a test can tap holes and read back
 * what the layer reported. The delegate holds the position and the layer holds the sprites; a test
 * sets up both together through the fixture. Event callbacks count calls or store their arguments,
 * while queries answer from fields that the test sets beforehand.
 */
#pragma once
// The board layer alone in a scene, under a scripted owner.
#include <map>
#include <set>

#include "board/geometry.h"
#include "boardview/board_layout.h"
#include "boardview/common_layer.h"
#include "boardview/picture.h"
#include "engine/action.h"
#include "../table/table_fixture.h"

// Plays the owner's side: records what the layer reports.
struct BoardOwner : CommonDelegate {
  proto::CheckersBoard position{};
  bool online = false;
  int turnSeat = 1;
  // Returned from addWinEvent, so a test picks the answer the layer gets when a seat wins.
  bool cheer = false;
  std::set<int> selfSeats;
  int selected = 0, moved = 0, dropped = 0, backs = 0, starts = 0;
  std::vector<bool> pauses;  // what the pause panel reported, in order
  std::vector<int> winners;
  std::vector<std::string> info;  // empty: no player information
  // A plain pointer that is not retained here, so it is valid just as long as the menu itself.
  eng::Menu* friendMenu = nullptr;
  eng::Point friendPoint;

  bool isOnlineGame() override { return online; }
  int getCurTurnSeat() override { return turnSeat; }
  const proto::CheckersBoard& getBoard() override { return position; }
  // The owner plays the moves on its board.
  void play(int from, int to, int seat) {
    // Changes the position alone and leaves the sprites to the layer. No legality check is made.
    position[from] = 0;
    position[to] = static_cast<uint8_t>(seat);
  }
  bool isSelfSeat(int seat) override { return selfSeats.count(seat) != 0; }
  void finishDropMarbleEvent() override { ++dropped; }
  void selectedMoveEvent() override { ++selected; }
  void finishMoveMarbleEvent() override { ++moved; }
  bool addWinEvent(int seat) override {
    winners.push_back(seat);
    return cheer;
  }
  void clickBackEvent() override { ++backs; }
  void gamePausedEvent(bool paused) override { pauses.push_back(paused); }
  void clickStartEvent() override { ++starts; }
  bool getPlayerInfoData(int seat, std::vector<std::string>& lines) override {
    if (info.empty()) return false;
    lines = info;
    // Needs at least two entries in info, since the seat is appended to the second: "b" becomes
    // "b3" for seat 3. The stored info stays unchanged because lines is a copy.
    lines[1] += std::to_string(seat);
    return true;
  }
  void addPlayerFriend(eng::Menu* menu, const eng::Point& point) override {
    friendMenu = menu;
    friendPoint = point;
  }
  bool getPlayerName(int seat, std::string& name) override {
    name = "P";
    name += std::to_string(seat);
    return isValidSeat(seat);
  }
};

class BoardLayerTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    makeLayer();
  }
  void makeLayer() {
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("gamescene.plist");
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("popup.plist");
    eng::Scene* scene = eng::Scene::create();
    board_ = CommonLayer::createWithDelegate(&owner_);
    scene->addChild(board_);
    h().runScene(scene);
    // The start flag is set by hand before roundStart, once the layer is in the running scene.
    board_->gameStarted = 1;
    board_->roundStart();
  }
  // Puts exactly these marbles (hole -> seat) on the board and the screen.
  void place(const std::map<int, int>& marbles) {
    for (int hole = 0; hole < kHoleCount; ++hole) {
      // The sprite leaves its parent before the pointer is cleared; otherwise it would stay on
      // screen with nothing here to reach it.
      if (board_->marbleSprites[hole]) board_->marbleSprites[hole]->removeFromParent();
      board_->marbleSprites[hole] = nullptr;
      owner_.position[hole] = 0;
    }
    for (auto [hole, seat] : marbles) {
      // Seats are switched on but not off, so seats from an earlier call stay in the game.
      board_->seatInGame[seat] = 1;
      owner_.position[hole] = static_cast<uint8_t>(seat);
      // The loop above cleared every sprite pointer, so the setPosition below relies on this call
      // having created the sprite.
      board_->checkMarble(hole, seat);
      BoardPoint p;
      toPoint(hole, &p);
      board_->marbleSprites[hole]->setPosition(p.x, p.y);
    }
  }
  void tap(int hole) { h().tap(board_->holeToWorld(hole)); }
  // Holes under the outline sprites.
  std::set<int> outlined() const {
    std::set<int> holes;
    for (eng::Ref* r : board_->getHints()->data()) {
      auto* n = static_cast<eng::Node*>(r);
      // Turns each sprite's position back into a hole number. Two outlines on one hole count once
      // in the set.
      holes.insert(fromPoint(BoardPoint{n->getPositionX(), n->getPositionY()}));
    }
    return holes;
  }
  size_t foots(int seat) const { return board_->getFoots()->at<eng::Array>(seat)->count(); }
  int played(const std::string& effect) const { return count(effect); }
  eng::Point centre(int hole) const {
    BoardPoint p;
    toPoint(hole, &p);
    return eng::Point(p.x, p.y);
  }

  BoardOwner owner_;
  CommonLayer* board_ = nullptr;
};

// Seat 1 on 0, 1 and 6: from 0 a slide to 2, a jump to 3 and the chain 0-3-14.
inline const std::map<int, int> kChainBoard = {{0, 1}, {1, 1}, {6, 1}, {60, 4}};
