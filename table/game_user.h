#pragma once
// The users a game server shows in its rooms, their table set-up, and two small view records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ref.h"
#include "protocol/descriptions.h"

class TQGameUser;
class TQGamePanel;

// What a user record asks of the view that draws users (the room's table view implements it).
class TQUserCanvas {
 public:
  virtual void reloadUser(TQGameUser* user) = 0;
  virtual void changeContents(TQGameUser* user, uint8_t oldTable, uint8_t oldSeat, uint8_t oldStatus) = 0;

 protected:
  ~TQUserCanvas() = default;
};

// What a user record asks of the game controller that owns it (TQGameController implements it).
class TQUserOwner {
 public:
  virtual TQUserCanvas* userCanvas() = 0;
  virtual uint32_t selfUserId() = 0;

 protected:
  ~TQUserOwner() = default;
};

// A user's table set-up: the wire record's six values, as a value class.
class TQGameSetup : public proto::GameNormalSetup {
 public:
  TQGameSetup() = default;
  explicit TQGameSetup(const std::string& gameName);  // values from GetSettingGameSetup
  TQGameSetup(const TQGameSetup&) = default;
  TQGameSetup& operator=(const TQGameSetup&) = default;
  virtual ~TQGameSetup() = default;

  // From the set-up block of a user description of `size` received bytes.
  void adoptUserDes(const uint8_t* des, size_t size);
  void adopt(const proto::GameNormalSetup& s) { proto::GameNormalSetup::operator=(s); }
  proto::GameNormalSetup toWire() const { return *this; }
};

// User status bits.
enum TQGameUserStatus : uint8_t {
  TQUserStatusIdle = 0,
  TQUserStatusSeated = 1,
  TQUserStatusReady = 3,
  TQUserStatusPlaying = 7,
};

class TQGameUser : public eng::Ref {
 public:
  // Only the id; names are the localized "msgNoName".
  static TQGameUser* create(uint32_t userId, TQUserOwner* controller);
  // From a description of `size` received bytes.
  static TQGameUser* create(const uint8_t* des, size_t size, TQUserOwner* controller);
  static TQGameUser* create(const proto::NormalUserDes& des, TQUserOwner* controller);

  void updateWithUserDesc(const uint8_t* des, size_t size);
  void updateWithUserDesc(const proto::NormalUserDes& d);
  void reload(const uint8_t* des, size_t size);
  void setTrinity(uint8_t table, uint8_t seat, uint8_t status);
  void orTrinity(uint8_t table, uint8_t seat, uint8_t status);
  void trinityChanged(uint8_t oldTable, uint8_t oldSeat, uint8_t oldStatus);
  bool isSelf() const;
  static uint8_t gameStatusFromServer(uint8_t code);
  unsigned breakRate() const;
  unsigned winRate() const;
  void deltaChips(int n) { chips += n; }
  void deltaScore(int n) { score += n; }
  void increaseWins() { ++wins; }
  void increaseLoses() { ++loses; }
  void increaseDraws() { ++draws; }
  const char* avatarName() const;

  TQUserCanvas* getCanvasView() const { return canvasView; }
  void setCanvasView(TQUserCanvas* view) { canvasView = view; }
  TQUserOwner* getController() const { return controller; }

  std::string userName;
  std::string nickName;
  uint32_t userId = 0;
  int counterA = 0, counterB = 0;
  uint8_t gender = 0, extraByte1 = 0, extraByte2 = 0, extraByte3 = 0;
  int extraValue1 = 0;
  uint16_t extraShort1 = 0;
  int breaks = 0, breakBase = 0, extraValue2 = 0;
  uint8_t extraByte4 = 0, extraByte5 = 0, presence = 0, extraByte6 = 0;
  int extraValue3 = 0, extraValue4 = 0, chips = 0, score = 0, wins = 0, loses = 0;
  uint16_t extraShort2 = 0;
  uint8_t status = 0, roomId = 0, tableId = 0, seatId = 0;
  int draws = 0;
  uint8_t extraByte7 = 0, extraByte8 = 0;
  int extraValue5 = 0;
  TQGameSetup setup;
  TQUserCanvas* canvasView = nullptr;  // not owned
  TQUserOwner* controller = nullptr;   // not owned

 protected:
  explicit TQGameUser(TQUserOwner* owner);

 private:
  struct Trinity {
    uint8_t table, seat, status;
  };
  Trinity trinity() const { return {tableId, seatId, status}; }
  // trinityChanged from `old`, when table, seat or status differ from it.
  void trinityChangedIfMoved(const Trinity& old);
};

class TQGameUserItem : public eng::Ref {
 public:
  static TQGameUserItem* create(TQGameUser* user);

  TQUserOwner* gameController() const { return user ? user->controller : nullptr; }
  // 1 red, 2 grey, anything else black; this client keeps no contact list, so every user is
  // kContactNone.
  static constexpr int kContactNone = 0;
  void setContactUserType(int type);

  int value = 0;
  uint8_t contactColour[3] = {0, 0, 0};
  TQGameUser* user = nullptr;  // not owned
};

// Per-seat record of a game panel; this client keeps no per-player display state.
class TQGamePlayerItem : public eng::Ref {
 public:
  static TQGamePlayerItem* create(TQGameUser* user, TQGamePanel* panel);

  void setName(const std::string&) {}
  void setNickName(const std::string&) {}
  void setSeat(int) {}
  void setPanelScore(int) {}
  void deltaPanelScore(int) {}
  void setPanelChips(int) {}
  void deltaPanelChips(int) {}
  void setDoorWind(int) {}
  void setRingWind(int) {}
  void setScore(int) {}
  void setChips(int) {}

  TQGameUser* user = nullptr;    // not owned
  TQGamePanel* panel = nullptr;  // not owned
};
