#pragma once
// The screen of one game server after login: a title bar with four buttons, the rooms of the
// server, the table view of the current room and the chat box. The game controller creates it,
// fills it and retitles it; the scene lays things out and reacts to its buttons.
#include <string>

#include "engine/label.h"
#include "engine/menu.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/table_view.h"
#include "table/online_views.h"

class TQGameRoom;

class RoomScene : public TQRoomView, public eng::TableViewDataSource, public eng::TableViewDelegate {
 public:
  enum Tag { kRoomButtonTag = 0, kRoomListTag = 3 };
  // Children of a room row.
  enum RowTag { kRowPictureTag = 1, kRowNameTag = 2, kRowGameNameTag = 3 };
  static constexpr float kRowHeight = 76;
  static constexpr float kPillInset = 5;  // the row picture's rim, above and below
  static constexpr float kListWidth = 320, kListHeight = 540;
  static constexpr int kRoomMoveTag = 12288;
  static constexpr int kRoomTurnTag = 103044;
  static constexpr int kSeatsMoveTag = 16389;
  static constexpr float kSlideTime = 0.5f;

  // An empty scene holding one RoomScene layer with the tag kRoomLayerTag; back leads to the
  // title with `routes`.
  static eng::Scene* scene(const TitleRoutes& routes);
  static RoomScene* create();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void setRoutes(const TitleRoutes& routes) { routes_ = routes; }
  void setGameController(TQGameController* controller) override { controller_ = controller; }
  TQGameController* getGameController() const { return controller_; }
  void roomEntered(const std::string& title) override;
  void updateTitle(const std::string& text);
  void do_updateTitle();
  const std::string& getTitleText() const { return titleText_; }
  eng::Label* getTitleLabel() const { return titleLabel_; }
  void toggleRoomTree(eng::Ref* sender);
  // The button that opens and closes the room list; its tag is 0 while the list is shown.
  eng::MenuItem* getRoomButton() const { return roomButton_; }
  eng::MenuItem* getChatButton() const { return chatButton_; }
  eng::Node* getRoomContainer() const { return roomContainer_; }

  void backToMenu(eng::Ref* sender);
  void buttonAutoSeat(eng::Ref* sender);
  void toggleChatBox(eng::Ref* sender);
  void showRooms();
  void hideRooms();
  void showSeats();
  void hideSeats();
  void showChatBox(eng::Ref* sender);
  void hideChatBox(eng::Ref* sender);

  // ---- room list ----
  // The list, once it has been shown; null before.
  eng::TableView* getRoomList() const;
  unsigned numberOfCellsInTableView(eng::TableView* table) override;
  eng::Size cellSizeForTable(eng::TableView* table) override;
  eng::Size tableCellSizeForIndex(eng::TableView* table, unsigned idx) override;
  eng::TableViewCell* tableCellAtIndex(eng::TableView* table, unsigned idx) override;
  void updateCellInfo(eng::TableViewCell* cell, unsigned idx);
  static void stackInPill(eng::Label* name, eng::Label* gameName);
  void tableCellTouched(eng::TableView* table, eng::TableViewCell* cell) override;
  void clickRoomAt(unsigned idx);
  void tableCellHighlight(eng::TableView* table, eng::TableViewCell* cell) override;
  void tableCellUnhighlight(eng::TableView* table, eng::TableViewCell* cell) override;
  // The room of a row (row 0 heads the list and has none).
  TQGameRoom* roomAtRow(unsigned idx) const;

 private:
  void moveSeats(float y);

  TitleRoutes routes_;
  TQGameController* controller_ = nullptr;  // not owned: the controller owns the scene's contents
  eng::MenuItem* roomButton_ = nullptr;
  eng::MenuItem* chatButton_ = nullptr;
  eng::Node* roomContainer_ = nullptr;
  eng::Label* titleLabel_ = nullptr;
  std::string titleText_;
};
