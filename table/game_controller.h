#pragma once
// The screens of one game server connection: the room scene with its table view, the tables'
// panels and the chat box. The game session owns the connection and the model; the controller
// turns the session's events into what the screens show and the screens' requests into the
// session's requests. It keeps the view records the screens draw (rooms, users).
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "table/game_room.h"
#include "table/game_user.h"
#include "hall/ref_map.h"
#include "online/game_session.h"
#include "protocol/bytes.h"
#include "protocol/chat.h"

class TQCanvasView;
class TQCell;
class TQChatView;
class TQGameGameItem;
class TQGamePanel;
class TQHallController;
struct TQGameLink;
class TQRoomView;

class TQGameController : public eng::Ref, public TQUserOwner, public online::SessionObserver {
 public:
  using Rooms = hall::RefMap<uint32_t, TQGameRoom>;
  using Users = hall::RefMap<uint32_t, TQGameUser>;
  using Points = std::vector<eng::Point>;

  TQGameController(uint16_t gameId, const std::string& name, const TQGameLink& link);
  ~TQGameController() override;

  // ---- virtual operations ----
  virtual TQGamePanel* createGamePanel(TQGameController* controller, TQGameRoom* room,
                                       const std::vector<uint32_t>& tableUserIds, uint8_t tableId,
                                       uint8_t seatId);
  virtual eng::Size cellSize(unsigned seats);
  virtual Points seatOffsets(unsigned seats);
  virtual Points avatarOffsets(unsigned seats) { return seatOffsets(seats); }
  virtual std::string roomTitle();
  virtual std::string roomName(TQGameRoom* room) { return baseRoomName(room); }
  virtual std::string playingPixmap();
  virtual std::string selfReadyPixmap() { return "ready.png"; }
  virtual std::string tablePixmap(unsigned) { return "table.png"; }
  virtual std::string readyPixmap() { return "ready.png"; }
  // The level a score stands for, as the game names it; empty where it has none.
  virtual std::string levelName(int /*score*/) { return {}; }
  virtual std::vector<std::string> seatPixmaps(unsigned seats);
  virtual TQCanvasView* getUserCanvasView() const { return userCanvasView_; }
  virtual Rooms& getRooms() { return rooms_; }
  virtual Users& getUsers() { return users_; }
  virtual TQGameUser* getSelfUser() const { return selfUser_.get(); }
  virtual TQChatView* getChatBox() const { return chatBox_.get(); }
  virtual void setChatBox(TQChatView* box);

  // ---- TQUserOwner ----
  TQUserCanvas* userCanvas() override;
  uint32_t selfUserId() override;

  uint16_t getGameId() const { return gameId_; }
  const std::string& getName() const { return name_; }
  uint8_t getHeaderByte() const { return 0; }
  bool isInRoom() const { return inRoom_; }
  TQRoomView* getRoomScene() const { return roomScene_; }
  // The session of the game connection (null once the hall let the connection go).
  online::GameSession* getSession() const { return session_.get(); }
  TQGameGameItem* getGameItem() const { return gameItem_.get(); }
  // Table maps of the own room handled so far.
  unsigned getTableMapsHandled() const { return session_ ? session_->tableMapsHandled() : 0; }

  // ---- requests ----
  void requestUserInfo(uint32_t userId);
  void requestTableMap(uint8_t first, uint8_t last, uint8_t room = 0);
  void requestSitDown(uint8_t table, uint8_t seat);
  void requestStandUp();
  void requestReady();
  void requestChangeRoom(uint8_t room);
  void roomItemDoubleClicked(TQGameRoom* room);
  void requestLookOn(uint32_t userId);
  void requestQuit();
  // A chat line; false when there is no connection to carry it.
  bool requestChat(const proto::ChatContent& chat);

  // ---- the hall and the connection ----
  // Lets the connection go (the hall deletes this controller with it).
  void quit();
  void changeNumberOfServerUsers();

  // ---- lookups ----
  TQGameUser* gameUser(uint32_t userId) const { return users_.get(userId); }
  // A tap on another user's seat: at a table that plays, the offer to watch the game (unless
  // the user plays himself); elsewhere the user's record.
  void playerTapped(TQGameUser* user);
  void showPlayerInfo(TQGameUser* user);
  TQGameRoom* gameRoom(uint32_t roomId) const { return roomId ? rooms_.get(roomId) : nullptr; }
  uint8_t selfRoomId() const { return selfUser_ ? selfUser_->roomId : 0; }
  TQGameRoom* selfRoom() const { return gameRoom(selfRoomId()); }
  TQCell* cell(uint32_t tableId) const;
  std::vector<TQGamePanel*> allPanels() const;

  // ---- rooms and users ----
  void createRoom(TQGameRoom* room);
  void changeToRoom(TQGameRoom* room);
  void clearAllItemsInThisRoom();
  void addUserToCanvas(TQGameUser* user);
  void removeUserFromCanvas(TQGameUser* user);

  // ---- display ----
  static std::string baseSectionName(unsigned index);
  void showMessage(const std::string& text);
  void showMessageWithUInt8(uint8_t code);
  std::string baseRoomName(TQGameRoom* room);


  // Every panel made for this controller, alive or not yet gone from the screen.
  void panelMade(TQGamePanel* panel) { panels_.insert(panel); }
  void panelGone(TQGamePanel* panel) { panels_.erase(panel); }

  // ---- what the session tells ----
  void roomChanged(const online::Room& room) override;
  void userChanged(const online::User& user) override;
  void userDescribed(const online::User& user) override;
  void userLeft(uint32_t id) override;
  void tableChanged(uint8_t table) override;
  void sitDownRefused(uint8_t code) override;
  void gameOpened(const online::Game& game) override;
  void gameClosed(uint8_t table, bool aborted) override;
  void gameStarted(const online::Game& game) override;
  void waitFor(const online::Game& game) override;
  void lookerChanged(const online::Game& game, uint32_t userId, bool in) override;
  void moved(const online::Game& game, int seat, int from, int to) override;
  void caughtUp(const online::Game& game) override;
  void moveRefused() override;
  void roundChanged(const online::Game& game, int round) override;
  void trustChanged(const online::Game& game, int seat, bool on) override;
  void gameOver(const online::Game& game, const proto::GameOver& record) override;
  void playRefused(uint32_t userId) override;
  void chatReceived(const proto::ChatContent& chat, uint8_t code) override;
  void disconnected(online::Drop why) override;
  // One frame as if it had come over the connection; bytes beyond its length byte are not read.
  void handleFrame(ByteSpan frame);

 private:
  // The panel of a table's cell, or null.
  TQGamePanel* panelOf(uint32_t tableId) const;
  void deletePanel(uint32_t tableId);
  // The own user came into a room: its tables and title.
  void enterRoom(uint8_t roomId);
  void countUsers();
  // Back to the splash scene, the connection gone.
  void dropped(const std::string& title, const std::string& text);

  TQCanvasView* userCanvasView_ = nullptr;  // a child of the room scene
  TQRoomView* roomScene_ = nullptr;         // the running scene's layer while the room shows
  eng::RefPtr<eng::Scene> roomSceneHolder_;
  eng::RefPtr<TQCanvasView> canvasHolder_;    // only while there is no room scene
  std::shared_ptr<online::GameSession> session_;
  eng::RefPtr<TQGameGameItem> gameItem_;
  eng::RefPtr<TQHallController> hall_;
  uint16_t gameId_;
  std::string name_;
  bool inRoom_ = false;
  uint8_t shownRoom_ = 0;  // the room whose tables the view shows
  eng::RefPtr<eng::Ref> watchOffer_;  // the receiver of the open offer to watch
  Rooms rooms_;
  Users users_;
  eng::RefPtr<TQGameUser> selfUser_;
  eng::RefPtr<TQChatView> chatBox_;
  std::set<TQGamePanel*> panels_;  // not owned; each takes itself out when it goes
};

