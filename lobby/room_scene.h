#pragma once
// The screen of one game server after login: a title bar with four buttons, the rooms of the
// server, the table view of the current room and the chat box. The game controller creates it,
// fills it and retitles it; the scene lays things out and reacts to its buttons.
#include <string>

#include "engine/label.h"
#include "engine/menu.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "table/online_views.h"

class RoomScene : public TQRoomView {
 public:
  enum Tag { kRoomButtonTag = 0, kRoomListTag = 3 };
  static constexpr int kRoomMoveTag = 12288;
  static constexpr int kRoomTurnTag = 103044;
  static constexpr int kSeatsMoveTag = 16389;
  static constexpr float kSlideTime = 0.5f;

  // An empty scene holding one RoomScene layer with the tag kRoomLayerTag.
  static eng::Scene* scene();
  static RoomScene* create();
  // Makes the room scene the one the game controller creates.
  static void install();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void setGameController(TQGameController* controller) override { controller_ = controller; }
  TQGameController* getGameController() const { return controller_; }
  void updateTitle(const std::string& text) override;
  void do_updateTitle();
  const std::string& getTitleText() const { return titleText_; }
  eng::Label* getTitleLabel() const { return titleLabel_; }
  void toggleRoomTree(eng::Ref* sender) override;
  eng::MenuItem* getRoomButton() const override { return roomButton_; }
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

 private:
  void moveSeats(float y);

  TQGameController* controller_ = nullptr;  // not owned: the controller owns the scene's contents
  eng::MenuItem* roomButton_ = nullptr;
  eng::MenuItem* chatButton_ = nullptr;
  eng::Node* roomContainer_ = nullptr;
  eng::Label* titleLabel_ = nullptr;
  std::string titleText_;
};
