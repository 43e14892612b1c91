#pragma once
// Replays of local games: the list of the last finished games over the title
// (newest first, with date, seats and result), and the replay of one game over
// any screen.
#include <string>
#include <vector>

#include "board/game_record.h"
#include "boardview/replay_layer.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/table_view.h"

// The names a local game's plates show: the localised kind ("Human", "Master"),
// or the player's text as it stands when it is no kind.
ReplayLayer::Names localPlayerNames(const GameRecord& record);
// The replay of `record` over `screen`; null (and a line on stderr) when its moves
// do not replay.
ReplayLayer* showLocalReplay(eng::Node* screen, const GameRecord& record);

// One line each of a kept game for the list: "2026-12-26 08:15", the seats, the result.
struct GameListLines {
  std::string date, seats, result;
};
GameListLines gameListLines(const GameRecord& record);

class LastGamesLayer : public eng::Layer, public eng::TableViewDataSource, public eng::TableViewDelegate {
 public:
  enum ItemTag { kTagPanel = 9100, kTagClose, kTagTitle, kTagList, kTagEmpty };
  static constexpr float kRowHeight = 104;

  static LastGamesLayer* create();
  bool init() override;

  const std::vector<GameRecord>& games() const { return games_; }
  eng::TableView* list() const { return list_; }
  // The replay of game k over the screen this list is on (the list stays below it).
  ReplayLayer* openReplay(size_t k);
  void close();

  bool keyBackClicked() override;

  // ---- list ----
  eng::Size cellSizeForTable(eng::TableView*) override;
  eng::TableViewCell* tableCellAtIndex(eng::TableView* table, unsigned idx) override;
  unsigned numberOfCellsInTableView(eng::TableView*) override { return unsigned(games_.size()); }
  void tableCellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

 private:
  std::vector<GameRecord> games_;
  eng::TableView* list_ = nullptr;
};
