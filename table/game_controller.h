#pragma once
// The client's model of one game server connection: rooms, the users of the current room, the
// own user, the room scene with its table view and the chat box, every request the user makes
// at the tables, and the handling of everything the server says to the game.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "hall/game_room.h"
#include "hall/game_user.h"
#include "hall/ref_map.h"
#include "net/client_request.h"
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
class TQSocket;

class TQGameController : public eng::Ref, public TQUserOwner {
 public:
  using Rooms = hall::RefMap<uint32_t, TQGameRoom>;
  using Users = hall::RefMap<uint32_t, TQGameUser>;
  using UserItems = hall::RefMap<uint32_t, TQGameUserItem>;
  using Points = std::vector<eng::Point>;

  TQGameController(uint16_t gameId, const std::string& name, const TQGameLink& link);
  ~TQGameController() override;

  // ---- virtual operations ----
  virtual TQGameUser* createGameUser(const uint8_t* des, size_t size);
  virtual TQGameUser* createGameUserWithId(uint32_t userId);
  virtual TQGameUserItem* createGameUserItem(TQGameUser* user);
  virtual TQGamePanel* createGamePanel(TQGameController* controller, TQGameRoom* room,
                                       const std::vector<uint32_t>& tableUserIds, uint8_t tableId,
                                       uint8_t seatId);
  virtual eng::Size cellSize(unsigned seats);
  virtual Points seatOffsets(unsigned seats);
  virtual Points avatarOffsets(unsigned seats) { return seatOffsets(seats); }
  virtual void unknownBroadcastHandler(const uint8_t* /*entry*/) {}
  virtual std::string roomDescription(TQGameRoom*) { return "Room"; }
  virtual std::string translatedGameName() { return name_; }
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
  virtual void setUserCanvasView(TQCanvasView* view) { userCanvasView_ = view; }
  virtual Rooms& getRooms() { return rooms_; }
  virtual Users& getUsers() { return users_; }
  virtual UserItems& getUserItems() { return userItems_; }
  virtual TQGameUser* getSelfUser() const { return selfUser_.get(); }
  virtual void setSelfUser(TQGameUser* user) { selfUser_.reset(user); }
  virtual TQChatView* getChatBox() const { return chatBox_.get(); }
  virtual void setChatBox(TQChatView* box);

  // ---- TQUserOwner ----
  TQUserCanvas* userCanvas() override;
  uint32_t selfUserId() override;

  uint16_t getGameId() const { return gameId_; }
  const std::string& getName() const { return name_; }
  uint8_t getHeaderByte() const { return headerByte_; }
  bool isInRoom() const { return inRoom_; }
  uint8_t getLookOnSeat() const { return lookOnSeat_; }
  TQRoomView* getRoomScene() const { return roomScene_; }
  TQSocket* getSocket() const { return socket_.get(); }
  TQGameGameItem* getGameItem() const { return gameItem_.get(); }
  // Table maps of the own room handled so far.
  unsigned getTableMapsHandled() const { return tableMapsHandled_; }

  // ---- requests ----
  bool sendRequest(TQClientRequest* request, bool dropIfBusy);
  Bytes gameFrame(uint8_t subtype, ByteSpan payload) const;
  void requestUserInfo(uint32_t userId);
  void requestTableMap(uint8_t first, uint8_t last, uint8_t room = 0);
  void requestSitDown(uint8_t table, uint8_t seat);
  void requestStandUp();
  void requestReady();
  void requestChangeRoom(uint8_t room);
  void roomItemDoubleClicked(TQGameRoom* room);
  void requestLookOn(uint32_t userId);
  void sendSetup();
  void requestForceStandUp(uint32_t userId);
  void requestQuit();
  // A chat line; false when there is no connection to carry it.
  bool requestChat(const proto::ChatContent& chat);
  void sendFeature();

  // ---- the hall and the connection ----
  void removeAcl(const std::set<TQAclProc>& procedures);
  void quit();
  void changeNumberOfServerUsers();

  // ---- lookups ----
  TQGameUser* gameUser(uint32_t userId) const { return users_.get(userId); }
  TQGameUserItem* gameUserItem(uint32_t userId) const { return userItems_.get(userId); }
  TQGameUserItem* userSelected(TQGameUser* user) const { return user ? gameUserItem(user->userId) : nullptr; }
  // A tap on another user's seat: at a table that plays, the offer to watch the game (unless
  // the user plays himself); elsewhere the user's record.
  void playerTapped(TQGameUser* user);
  void showPlayerInfo(TQGameUser* user);
  TQGameRoom* gameRoom(uint32_t roomId) const { return roomId ? rooms_.get(roomId) : nullptr; }
  uint8_t selfRoomId() const { return selfUser_ ? selfUser_->roomId : 0; }
  TQGameRoom* selfRoom() const { return gameRoom(selfRoomId()); }
  TQCell* cell(uint32_t tableId) const;
  std::vector<TQGamePanel*> allPanels() const;
  std::vector<uint8_t> allPanelTables() const;

  // ---- rooms and users ----
  void createRoom(TQGameRoom* room);
  void changeToRoom(TQGameRoom* room);
  void clearAllRooms() { rooms_.clear(); }
  void clearAllItemsInThisRoom();
  void addUserToCanvas(TQGameUser* user);
  void removeUserFromCanvas(TQGameUser* user);
  void removeUser(TQGameUser* user);
  void removeUserById(uint32_t userId);

  // ---- display ----
  static std::string baseSectionName(unsigned index);
  int indexOfSection(size_t index) const;
  std::string sectionName(size_t index) const;
  std::string serverDisplayName() const;
  eng::Size avatarSize() const { return eng::Size(75, 75); }
  void showMessage(const std::string& text);
  void showMessageWithUInt8(uint8_t code);
  void showMessageWithUser(TQGameUser* user);
  void issueMessage();
  std::string baseRoomName(TQGameRoom* room);


  // Every panel made for this controller, alive or not yet gone from the screen.
  void panelMade(TQGamePanel* panel) { panels_.insert(panel); }
  void panelGone(TQGamePanel* panel) { panels_.erase(panel); }

  // ---- server messages ----
  void loginOk();
  // The game connection ended.
  void connectionLost();
  // Each takes the frame's bytes, cut to its length byte.
  void handle_gamedata(ByteSpan frame);
  void handle_userinfo(ByteSpan frame);
  void handle_tableMap(ByteSpan frame);
  void handle_broadcast(ByteSpan frame);
  void handle_buychip(ByteSpan frame);
  void handle_getcards(ByteSpan) {}
  void handle_chat(ByteSpan frame);
  // One received frame; bytes beyond its length byte are not read.
  void handleFrame(ByteSpan frame);

 private:
  void handleAsUser(TQGameUser* parsed, ByteSpan des, bool asOwn);
  // The panel of a table's cell, or null.
  TQGamePanel* panelOf(uint32_t tableId) const;
  void deletePanel(uint32_t tableId);

  TQCanvasView* userCanvasView_ = nullptr;  // a child of the room scene
  TQRoomView* roomScene_ = nullptr;         // the running scene's layer while the room shows
  eng::RefPtr<eng::Scene> roomSceneHolder_;
  eng::RefPtr<TQCanvasView> canvasHolder_;    // only while there is no room scene
  eng::RefPtr<TQSocket> socket_;
  eng::RefPtr<TQGameGameItem> gameItem_;
  eng::RefPtr<TQHallController> hall_;
  uint16_t gameId_;
  std::string name_;
  uint8_t headerByte_ = 0;
  bool inRoom_ = false;
  bool serverStopped_ = false;  // the server said so: its games' end and the connection's say nothing new
  uint8_t lookOnSeat_ = 0;
  eng::RefPtr<eng::Ref> watchOffer_;  // the receiver of the open offer to watch
  Rooms rooms_;
  Users users_;
  UserItems userItems_;
  eng::RefPtr<TQGameUser> selfUser_;
  eng::RefPtr<TQChatView> chatBox_;
  std::vector<int> sectionIds_;
  std::vector<std::string> sectionNames_;
  std::vector<std::string> sectionNames2_, sectionNames3_, sectionNames4_;
  TQGameSetup setup_;
  unsigned tableMapsHandled_ = 0;
  std::set<TQGamePanel*> panels_;  // not owned; each takes itself out when it goes
};

// Reply procedures of the controller's requests; the parameters object is the controller.
void aclSitDownProc(ByteSpan reply, eng::Ref* controller);
void aclQuitGameProc(ByteSpan reply, eng::Ref* controller);
