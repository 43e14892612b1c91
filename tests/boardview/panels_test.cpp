// The pause, game-over and player-information panels, and the level names.
#include "board_fixture.h"
#include "boardview/data_handler.h"

namespace {

// Opens panels the way a player or the owner would and checks what they show, what they store and
// what they tell the scripted owner_. The pause and game-over panels are children of the board
// layer found by tag, while the player-information panel hangs on the board picture under a tag
// that includes the seat. Menu items are reached by their place in a panel's first child, so the
// order in which a panel adds its children matters here. Tests step the clock after opening a
// panel and before tapping its items, because panels move or grow into place.
class PanelsTest : public BoardLayerTest {
 protected:
  eng::Node* pausePanel() const { return board_->getChildByTag(kTagPausePanel); }
  eng::Node* overPanel() const { return board_->getChildByTag(kTagOverPanel); }
  void tapPause() { h().tap(eng::Point(0.08f * h().winSize().width, 0.95f * h().winSize().height)); }
  // The pause panel's items, in the order they were added: back, music, sound, continue.
  eng::MenuItem* pauseItem(int index) const {
    // Needs an open pause panel. The result is null if the child at that index is not a menu item.
    auto* menu = dynamic_cast<eng::Menu*>(pausePanel()->getChildren().front());
    return dynamic_cast<eng::MenuItem*>(menu->getChildren()[index]);
  }
  // getChildByTag returns only the first match and would hide a second panel stacked on it, so the
  // children are counted.
  int childrenWithTag(int tag) const {
    int n = 0;
    for (eng::Node* child : board_->getChildren()) n += child->getTag() == tag;
    return n;
  }
  static bool shows(eng::Node* node, const std::string& frame) {
    // A null node or one that is not a sprite gives false, since dynamic_cast yields null for
    // both.
    auto* sprite = dynamic_cast<eng::Sprite*>(node);
    return sprite && sprite->isFrameDisplayed(eng::SpriteFrameCache::getInstance()->spriteFrameByName(frame));
  }
};

TEST_F(PanelsTest, PauseTakesTheBoardAwayOnceAndContinueGivesItBack) {
  place(kChainBoard);
  board_->canTouch = 1;
  clearSounds();
  tapPause();
  // The second tap finds the panel already up and must add no panel, click or pause report.
  tapPause();
  EXPECT_EQ(childrenWithTag(kTagPausePanel), 1);
  EXPECT_EQ(count("click.m4a"), 1);
  EXPECT_EQ(owner_.pauses, std::vector<bool>{true});
  h().step(0.6);
  EXPECT_EQ(pausePanel()->getPosition(), eng::Point(0.5f * h().winSize().width, 0.5f * h().winSize().height));

  tap(0);  // the board takes no touches under the panel
  EXPECT_EQ(board_->movePath[0], -1);

  h().tapNode(pauseItem(3));
  EXPECT_EQ(pausePanel(), nullptr);
  EXPECT_EQ(owner_.pauses, (std::vector<bool>{true, false}));
  // The tap that did nothing under the panel now selects hole 0, so touches are back.
  tap(0);
  EXPECT_EQ(board_->movePath[0], 0);
}

TEST_F(PanelsTest, AnOwnerThatHoldsNothingKeepsItsMovesGoingBehindThePanel) {
  // The online table: the server's clock runs on, and so do the moves it sends.
  owner_.online = true;
  place(kChainBoard);
  board_->findTheShortestPath(6, 15);
  // The slide starts before the pause, and the two seconds below are well beyond its single hop.
  // It must report even though the panel is still open.
  board_->moveMarble(6, 1);
  tapPause();
  h().step(2);
  EXPECT_EQ(owner_.moved, 1);
  EXPECT_NE(pausePanel(), nullptr);
}

TEST_F(PanelsTest, SwitchesStoreTheOppositeSettingAndShowIt) {
  // Both settings start on, so index 0 stands for on and index 1 for off in the checks below.
  Settings::setMusicOn(true);
  Settings::setSoundOn(true);
  tapPause();
  h().step(0.6);
  auto* music = dynamic_cast<eng::MenuItemToggle*>(pauseItem(1));
  auto* sound = dynamic_cast<eng::MenuItemToggle*>(pauseItem(2));
  ASSERT_NE(music, nullptr);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(music->getSelectedIndex(), 0u);

  h().tapNode(music);
  EXPECT_FALSE(Settings::isMusicOn());
  EXPECT_EQ(music->getSelectedIndex(), 1u);
  h().tapNode(music);
  EXPECT_TRUE(Settings::isMusicOn());

  clearSounds();
  h().tapNode(sound);  // the second click is not heard with sound now off
  EXPECT_FALSE(Settings::isSoundOn());
  EXPECT_EQ(count("click.m4a"), 1);
  EXPECT_EQ(sound->getSelectedIndex(), 1u);
  clearSounds();
  // Switching back on is also heard once: the click before the switch is silent and the one after
  // it sounds, the reverse of switching off.
  h().tapNode(sound);
  EXPECT_TRUE(Settings::isSoundOn());
  EXPECT_EQ(count("click.m4a"), 1);

  // A new panel shows the stored settings.
  h().tapNode(pauseItem(3));
  // Changed while no panel is open, so index 1 on the next one can only come from the stored
  // setting.
  Settings::setMusicOn(false);
  tapPause();
  EXPECT_EQ(dynamic_cast<eng::MenuItemToggle*>(pauseItem(1))->getSelectedIndex(), 1u);
}

TEST_F(PanelsTest, BackClosesThePanelAndTellsTheOwnerAHundredthLater) {
  tapPause();
  h().step(0.6);
  h().tapNode(pauseItem(0));
  // The report must not happen inside the tap itself. It arrives with the next frame, when the
  // panel is already gone.
  EXPECT_EQ(owner_.backs, 0);
  h().stepFrames(1);
  EXPECT_EQ(owner_.backs, 1);
  EXPECT_EQ(pausePanel(), nullptr);
  // Leaving by back also ends the pause, so the owner gets the same pair of reports as with
  // continue.
  EXPECT_EQ(owner_.pauses, (std::vector<bool>{true, false}));
  EXPECT_TRUE(board_->isTouchEnabled());
}

TEST_F(PanelsTest, GameOverRowsShareEqualScoresAndSkipSeatsNotInGame) {
  owner_.selfSeats = {4};
  place({{0, 1}, {1, 2}, {2, 4}, {3, 5}});  // seats 1, 2, 4, 5 in game; 3 is not
  board_->canTouch = 1;
  // Each line is a seat and its score, best first. Scores 5, 5, 7, 9, 9 give ranks 1, 1, 3, 4, 4.
  // Seat 3 is not in game and its row is left blank, but it still takes its place in the count, so
  // seat 5 shows rank 4 at the fifth height, 320.
  const std::vector<ResultLine> record{{1, 5}, {4, 5}, {2, 7}, {3, 9}, {5, 9}};
  board_->showOverPanel(record, "msgMoves");
  // The repeated call must not stack a second panel on the first.
  board_->showOverPanel(record, "msgMoves");
  EXPECT_EQ(childrenWithTag(kTagOverPanel), 1);
  EXPECT_EQ(board_->canTouch, 0);
  EXPECT_EQ(board_->gameStarted, 2);

  struct Row {
    float y;
    std::string name, score, rank, marble;
  };
  const Row rows[] = {{640, "P1", "5", "rank1.png", "marble1.png"},
                      {560, "P4", "5", "rank1.png", "marble4.png"},
                      {480, "P2", "7", "rank3.png", "marble2.png"},
                      {320, "P5", "9", "rank4.png", "marble5.png"}};
  eng::Node* panel = overPanel();
  // Collects each child at exactly this position, so a size of 1 also rules out two nodes drawn
  // over each other.
  auto at = [&](float x, float y) {
    std::vector<eng::Node*> found;
    for (eng::Node* child : panel->getChildren()) {
      if (child->getPosition() == eng::Point(x, y)) found.push_back(child);
    }
    return found;
  };
  for (const Row& row : rows) {
    auto names = at(160, row.y);
    ASSERT_EQ(names.size(), 1u) << row.y;
    EXPECT_EQ(dynamic_cast<eng::Label*>(names[0])->getString(), row.name);
    ASSERT_EQ(at(410, row.y).size(), 1u);
    EXPECT_EQ(dynamic_cast<eng::Label*>(at(410, row.y)[0])->getString(), row.score);
    ASSERT_EQ(at(300, row.y).size(), 1u);
    EXPECT_TRUE(shows(at(300, row.y)[0], row.rank)) << row.y;
    ASSERT_EQ(at(520, row.y).size(), 1u);
    EXPECT_TRUE(shows(at(520, row.y)[0], row.marble)) << row.y;
  }
  EXPECT_TRUE(at(160, 400).empty());  // seat 3's row stays empty
  float w = panel->getContentSize().width;
  ASSERT_EQ(at(0.5f * w, 560).size(), 1u);  // the device's own seat is marked
  EXPECT_TRUE(shows(at(0.5f * w, 560)[0], "bg_selfTitle.png"));
  EXPECT_TRUE(at(0.5f * w, 640).empty());

  h().step(0.6);
  auto* menu = dynamic_cast<eng::Menu*>(panel->getChildren().front());
  h().tapNode(menu->getChildren().front());
  EXPECT_EQ(overPanel(), nullptr);
  // The panel's first menu item closes it and asks the owner for a new start.
  EXPECT_EQ(owner_.starts, 1);
}

TEST_F(PanelsTest, PlayerInformationOpensFromTheAvatarAndClosesItself) {
  owner_.info = {"42", "name", "level", "score", "50.00%", "1", "1"};
  place(kChainBoard);
  board_->resetPlayersInfo();
  // Only seat 4 is repainted after the reset, so the avatar of seat 1 stays hidden although it has
  // marbles on the board.
  board_->repaintPlayerInfo(4);
  EXPECT_TRUE(board_->nameLabel(4)->isVisible());
  EXPECT_EQ(board_->nameLabel(4)->getString(), "P4");
  EXPECT_FALSE(board_->avatarButton(1)->isVisible());

  h().tapNode(board_->avatarButton(4));
  h().tapNode(board_->avatarButton(4));
  eng::Node* panel = board_->boardPicture()->getChildByTag(kTagPlayerInfoBase + 4);
  ASSERT_NE(panel, nullptr);
  // The owner is handed the panel's own menu, its first child.
  EXPECT_EQ(owner_.friendMenu, panel->getChildren().front());
  h().step(0.3);
  EXPECT_FLOAT_EQ(panel->getScale(), 1.5f);
  std::vector<std::string> texts;
  for (eng::Node* child : panel->getChildren()) {
    // The values stand in the column at x 165; the filter leaves out labels placed elsewhere. They
    // are compared in the order they were added.
    if (auto* label = dynamic_cast<eng::Label*>(child); label && child->getPositionX() == 165) {
      texts.push_back(label->getString());
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"42", "name4", "level", "score", "50.00%", "1", "1"}));
  // The panel has been open for 10.3 s here and is still up; by 10.6 s it has closed itself.
  h().step(10);
  EXPECT_NE(board_->boardPicture()->getChildByTag(kTagPlayerInfoBase + 4), nullptr);
  h().step(0.3);
  EXPECT_EQ(board_->boardPicture()->getChildByTag(kTagPlayerInfoBase + 4), nullptr);

  // The close button shuts it at once, and the timed close does not come back.
  h().tapNode(board_->avatarButton(4));
  // Fetched again because the earlier panel has been removed and its pointer must not be used.
  panel = board_->boardPicture()->getChildByTag(kTagPlayerInfoBase + 4);
  h().step(0.3);
  auto* menu = dynamic_cast<eng::Menu*>(panel->getChildren().front());
  h().tapNode(menu->getChildren().front());
  h().step(0.3);
  EXPECT_EQ(board_->boardPicture()->getChildByTag(kTagPlayerInfoBase + 4), nullptr);

  owner_.info.clear();  // an owner without information (the local game)
  h().tapNode(board_->avatarButton(4));
  EXPECT_EQ(board_->boardPicture()->getChildByTag(kTagPlayerInfoBase + 4), nullptr);
}

TEST(DataHandlerTest, LevelsByThreshold) {
  // Pairs sit on both sides of a threshold: 9 and 10, 24 and 25, 9999 and 10000. Scores below zero
  // stay at level 0, and those past the last threshold stay at 9.
  const int cases[][2] = {{-5, 0}, {0, 0},    {9, 0},     {10, 1},   {24, 1},
                          {25, 2}, {9999, 8}, {10000, 9}, {99999, 9}};
  for (auto [score, level] : cases) EXPECT_EQ(DataHandler::findLevelRank(score), level) << score;
}

TEST_F(PanelsTest, LevelNamesClampTheLevel) {
  EXPECT_EQ(DataHandler::findLevelName(12), DataHandler::findLevelName(9));
  EXPECT_EQ(DataHandler::findLevelName(-3), DataHandler::findLevelName(0));
  // Without this, one fixed name for each level would pass the two clamping checks above.
  EXPECT_NE(DataHandler::findLevelName(0), DataHandler::findLevelName(9));
  EXPECT_FALSE(DataHandler::findLevelName(0).empty());
}

}  // namespace
