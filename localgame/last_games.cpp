/*
 * Shows the kept games as a scrolling list in a panel and starts the replay of the one tapped.
 * LastGamesLayer reads the records once in init and then serves as both data source and delegate
 * of its table: the table asks it for cells, gameListLines turns a record into three texts, and a
 * tap goes through openReplay to showLocalReplay. The names on the rows and on the replay both
 * come from localPlayerNames, so they agree. A row's index is its position in games_, which does
 * not change after init.
 */
#include "localgame/last_games.h"

#include <cstdio>

#include "board/kinds.h"
#include "board/players.h"
#include "engine/action.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "localgame/game_store.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"

namespace {

// Lower numbers are served first: the layer holds back touches at this value, while its close
// button and table sit one lower and so still respond.
constexpr int kListTouchPriority = eng::kScrollHandlerPriority - 1;  // before the title's menus
constexpr float kListWidth = 540;
constexpr float kListHeight = 600;
constexpr int kTagRowDate = 1, kTagRowSeats = 2, kTagRowResult = 3;

std::string playerName(const GameRecord& record, int seat) {
  return localPlayerNames(record)[isValidSeat(seat) ? seat : 0];
}

}  // namespace

// The kinds are loaded first because players[kind].name is read below. A kind named "Human" gives
// the text key "msgHuman". Seats with an invalid number are skipped, and seats the record does not
// list keep their default entry.
ReplayLayer::Names localPlayerNames(const GameRecord& record) {
  loadplayers();
  ReplayLayer::Names names;
  for (const GameRecord::Seat& s : record.seats) {
    if (!isValidSeat(s.seat)) continue;
    const int kind = kindByName(s.player.c_str());
    names[s.seat] = isValidPlayer(kind) ? Settings::getUTF8LocaleString(formatString("msg%s", players[kind].name))
                                        : s.player;
  }
  return names;
}

// The replay is built before anything is put on the screen, so a record that fails leaves `screen`
// as it was.
ReplayLayer* showLocalReplay(eng::Node* screen, const GameRecord& record) {
  std::string error;
  std::optional<GameReplay> replay = GameReplay::fromRecord(record, error);
  if (!replay) {
    std::fprintf(stderr, "sternhalma: the game of %s cannot be replayed (%s)\n", record.date.c_str(), error.c_str());
    return nullptr;
  }
  return ReplayLayer::showOver(screen, std::move(*replay), localPlayerNames(record));
}

// A date shorter than 16 characters is shown unchanged, since the two cuts below reach up to the
// 16th character.
GameListLines gameListLines(const GameRecord& record) {
  GameListLines lines;
  // "YYYY-MM-DDTHH:MM:SSZ" as "YYYY-MM-DD HH:MM" (UTC).
  lines.date = record.date.size() >= 16 ? record.date.substr(0, 10) + " " + record.date.substr(11, 5) : record.date;
  const ReplayLayer::Names names = localPlayerNames(record);
  const std::string vs = " " + Settings::getUTF8LocaleString("msgReplayVs") + " ";
  for (const GameRecord::Seat& s : record.seats) {
    if (!lines.seats.empty()) lines.seats += vs;
    lines.seats += isValidSeat(s.seat) ? names[s.seat] : s.player;
  }
  // Places as the results panel gives them: equal scores share one.
  int place = 0, row = 0;
  int32_t previous = 0;
  for (const ResultLine& r : record.result) {
    ++row;
    // Scores 10, 10, 7 give places 1, 1, 3, as the place takes the row number only when the score
    // changes. The first row is tested apart: a first score of 0 would equal the starting value of
    // previous and leave the place at 0. Equal scores must stand next to each other in the record.
    if (row == 1 || r.score != previous) place = row;
    previous = r.score;
    if (!lines.result.empty()) lines.result += "   ";
    lines.result += formatString("%d. %s %d", place, playerName(record, r.seat).c_str(), int(r.score));
  }
  return lines;
}

LastGamesLayer* LastGamesLayer::create() { return eng::createWith(&LastGamesLayer::init); }

bool LastGamesLayer::init() {
  if (!eng::Layer::init()) return false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("linescene.plist");
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  // Read before the table is made, because the table's callbacks take the row count and the row
  // texts from games_.
  games_ = LocalGameStore::finishedGames();

  eng::Sprite* panel = frameSpriteOrBlank("bg_gamelist.png");
  panel->setPosition(0.5f * win.width, 0.5f * win.height);
  addChild(panel, 0, kTagPanel);
  const eng::Size size = panel->getContentSize();

  eng::Label* title = eng::Label::create(Settings::getUTF8LocaleString("msgLastGames"), "Arial-BoldMT", 36);
  title->setPosition(0.5f * size.width, size.height - 56);
  panel->addChild(title, 1, kTagTitle);

  eng::MenuItemSprite* closeItem = imageItem("btnClose.png", "btnClose_hover.png", [this](eng::Ref*) {
    SoundApp::playEffect("click.m4a");
    close();
  });
  const eng::Size closeSize = closeItem->getContentSize();
  closeItem->setPosition(size.width - 0.5f * closeSize.width - 8, size.height - 0.5f * closeSize.height - 8);
  closeItem->setTag(kTagClose);
  eng::Menu* menu = eng::Menu::create({closeItem});
  menu->setPosition(0, 0);
  menu->setTouchPriority(kListTouchPriority - 1);
  panel->addChild(menu, 2);

  // Without games no table is made, so list() stays null.
  if (games_.empty()) {
    eng::Label* none = eng::Label::create(Settings::getUTF8LocaleString("msgNoGames"), "Arial-BoldMT", 30);
    none->setPosition(0.5f * size.width, 0.5f * size.height);
    panel->addChild(none, 1, kTagEmpty);
  } else {
    list_ = eng::TableView::create(this, eng::Size(kListWidth, kListHeight));
    list_->setDelegate(this);
    list_->setVerticalFillOrder(eng::VerticalFillOrder::kTopDown);
    // Heights count from the panel's bottom, so this puts the list's upper edge 110 below the
    // panel's top.
    list_->setPosition(0.5f * (size.width - kListWidth), size.height - 110 - kListHeight);
    list_->setTouchPriority(kListTouchPriority - 1);
    panel->addChild(list_, 1, kTagList);
    list_->reloadData();
  }

  // The title below takes no touches and no keys while the list is up.
  takeTouchesBelow(kListTouchPriority);
  return true;
}

eng::Size LastGamesLayer::cellSizeForTable(eng::TableView*) { return eng::Size(kListWidth, kRowHeight); }

// Cells are reused while the list scrolls. The band and the three labels are built only for a new
// cell, but the texts are set on each call, since a reused cell still carries those of another
// game.
eng::TableViewCell* LastGamesLayer::tableCellAtIndex(eng::TableView* table, unsigned idx) {
  eng::TableViewCell* cell = table->dequeueCell();
  if (!cell) {
    cell = eng::TableViewCell::create();
    eng::Sprite* band = frameSpriteOrBlank("bg_gamerow.png");
    band->setPosition(0.5f * kListWidth, 0.5f * kRowHeight);
    cell->addChild(band);
    // Label centres counted from the bottom of the 104 high row: 80, 52 and 24.
    const float ys[] = {kRowHeight - 24, kRowHeight - 52, kRowHeight - 80};
    const int tags[] = {kTagRowDate, kTagRowSeats, kTagRowResult};
    const float sizes[] = {22, 24, 22};
    for (int i = 0; i < 3; ++i) {
      eng::Label* text = eng::Label::create("", "Arial-BoldMT", sizes[i]);
      text->setAnchorPoint(eng::Point(0, 0.5f));
      text->setPosition(20, ys[i]);
      cell->addChild(text, 1, tags[i]);
    }
  }
  if (idx < games_.size()) {
    const GameListLines lines = gameListLines(games_[idx]);
    // Six seats may not fit a row: the lines end in "..." then.
    const float width = kListWidth - 40;
    ellipsized(static_cast<eng::Label*>(cell->getChildByTag(kTagRowDate)), lines.date, width);
    ellipsized(static_cast<eng::Label*>(cell->getChildByTag(kTagRowSeats)), lines.seats, width);
    ellipsized(static_cast<eng::Label*>(cell->getChildByTag(kTagRowResult)), lines.result, width);
  }
  return cell;
}

void LastGamesLayer::tableCellTouched(eng::TableView*, eng::TableViewCell* cell) {
  if (!cell) return;
  SoundApp::playEffect("click.m4a");
  openReplay(cell->getIdx());
}

ReplayLayer* LastGamesLayer::openReplay(size_t k) {
  // The replay goes on the list's own parent, so a list that is on no screen opens nothing.
  if (k >= games_.size() || !getParent()) return nullptr;
  return showLocalReplay(getParent(), games_[k]);
}

// The layer is hidden and stops listening at once, but an action removes it later: close() is also
// called from the layer's own button, whose callback must end before the button goes.
void LastGamesLayer::close() {
  setVisible(false);
  setTouchEnabled(false);
  setKeypadEnabled(false);
  runAction(eng::Sequence::createWith(eng::DelayTime::create(0), eng::RemoveSelf::create()));
}

bool LastGamesLayer::keyBackClicked() {
  // A list already closing leaves the back key unhandled, so close() is not started a second time
  // from here.
  if (!isVisible()) return false;
  SoundApp::playEffect("click.m4a");
  close();
  return true;
}
