/*
 * Holds a user's record as the server describes it and reports changes to the view that draws
 * users. Descriptions enter through updateWithUserDesc, which overwrites the fields without
 * telling the view. reload, setTrinity and orTrinity first note the old table, seat and status,
 * then store the new ones and pass the old ones to the view. Without a view the changes are only
 * stored.
 */
#include "table/game_user.h"

#include "hall/hall_text.h"

TQGameSetup::TQGameSetup(const std::string& gameName) {
  GetSettingGameSetup(gameName, byteA, flagB, byteC, intD, intE, shortF);
}

void TQGameSetup::adoptUserDes(const uint8_t* des, size_t size) {
  adopt(proto::NormalUserDes::decodeSetup(des, size));
}

// The view is fetched once, here; if the owner's view changes later, the user keeps the old
// pointer until setCanvasView is called.
TQGameUser::TQGameUser(TQUserOwner* owner) : controller(owner) {
  if (owner) canvasView = owner->userCanvas();
}

TQGameUser* TQGameUser::create(uint32_t id, TQUserOwner* controller) {
  auto* user = new TQGameUser(controller);
  user->userId = id;
  user->userName = hallText("msgNoName");
  user->nickName = user->userName;
  user->autorelease();
  return user;
}

TQGameUser* TQGameUser::create(const uint8_t* des, size_t size, TQUserOwner* controller) {
  auto* user = new TQGameUser(controller);
  user->updateWithUserDesc(des, size);
  user->autorelease();
  return user;
}

TQGameUser* TQGameUser::create(const proto::NormalUserDes& des, TQUserOwner* controller) {
  auto* user = new TQGameUser(controller);
  user->updateWithUserDesc(des);
  user->autorelease();
  return user;
}

void TQGameUser::updateWithUserDesc(const uint8_t* des, size_t size) {
  updateWithUserDesc(proto::NormalUserDes::decode(des, size));
}

void TQGameUser::updateWithUserDesc(const proto::NormalUserDes& d) {
  userId = d.userId;
  userName = d.userName;
  nickName = d.nickName;
  counterA = d.counterA;
  counterB = d.counterB;
  gender = d.gender;
  extraByte1 = d.extraByte1;
  extraByte2 = d.extraByte2;
  extraByte3 = d.extraByte3;
  extraValue1 = d.extraValue1;
  extraShort1 = d.extraShort1;
  breaks = d.breaks;
  breakBase = d.breakBase;
  extraValue2 = d.extraValue2;
  extraByte4 = d.extraByte4;
  extraByte5 = d.extraByte5;
  presence = d.presence;
  extraByte6 = d.extraByte6;
  extraValue3 = d.extraValue3;
  extraValue4 = d.extraValue4;
  extraValue5 = d.extraValue5;
  chips = d.chips;
  score = d.score;
  wins = d.wins;
  loses = d.loses;
  extraShort2 = d.extraShort2;
  // The server's code is translated first, because the rest of the client works with status bits
  // in which each stage includes the one before: 1, 3, 7.
  status = gameStatusFromServer(d.serverStatus);
  roomId = d.roomId;
  tableId = d.tableId;
  seatId = d.seatId;
  draws = d.draws;
  extraByte7 = d.extraByte7;
  extraByte8 = d.extraByte8;
  setup.adopt(d.setup);
}

void TQGameUser::reload(const uint8_t* des, size_t size) {
  // Must be taken before the update overwrites the three values, or no move could be detected
  // below.
  Trinity old = trinity();
  updateWithUserDesc(des, size);
  if (canvasView) canvasView->reloadUser(this);
  setup.adoptUserDes(des, size);
  trinityChangedIfMoved(old);
}

void TQGameUser::setTrinity(uint8_t table, uint8_t seat, uint8_t newStatus) {
  Trinity old = trinity();
  tableId = table;
  seatId = seat;
  status = newStatus;
  trinityChangedIfMoved(old);
}

// At the same table and seat the new bits are added to the old: ready (3) combined with seated (1)
// stays 3. At another place the old bits are dropped, so the same call gives 1. Unlike setTrinity,
// it notifies the view even when nothing changed.
void TQGameUser::orTrinity(uint8_t table, uint8_t seat, uint8_t newStatus) {
  Trinity old = trinity();
  tableId = table;
  seatId = seat;
  status = (table == old.table && seat == old.seat) ? uint8_t(newStatus | old.status) : newStatus;
  trinityChanged(old.table, old.seat, old.status);
}

void TQGameUser::trinityChangedIfMoved(const Trinity& old) {
  if (tableId != old.table || seatId != old.seat || status != old.status)
    trinityChanged(old.table, old.seat, old.status);
}

void TQGameUser::trinityChanged(uint8_t oldTable, uint8_t oldSeat, uint8_t oldStatus) {
  if (canvasView) canvasView->changeContents(this, oldTable, oldSeat, oldStatus);
}

// False without a controller, since there is then no own id to compare with.
bool TQGameUser::isSelf() const { return controller && controller->selfUserId() == userId; }

uint8_t TQGameUser::gameStatusFromServer(uint8_t code) {
  switch (code) {
    case proto::NormalUserDes::kStatusSeated:
      return TQUserStatusSeated;
    case proto::NormalUserDes::kStatusReady:
      return TQUserStatusReady;
    case proto::NormalUserDes::kStatusPlaying:
      return TQUserStatusPlaying;
    // Codes not listed above count as idle.
    default:
      return TQUserStatusIdle;
  }
}

// Whole percent, rounded down: 1 break on a base of 3 gives 33. A zero base gives 0 instead of a
// division by zero.
unsigned TQGameUser::breakRate() const {
  if (breakBase == 0) return 0;
  return unsigned(breaks) * 100u / unsigned(breakBase);
}

// Draws count as games played: 2 wins, 1 loss and 1 draw give 200 / 4 = 50.
unsigned TQGameUser::winRate() const {
  unsigned games = unsigned(wins) + unsigned(loses) + unsigned(draws);
  if (games == 0) return 0;
  return unsigned(wins) * 100u / games;
}

const char* TQGameUser::avatarName() const {
  if (gender == 1) return "AvatarMale.png";
  if (gender == 2) return "AvatarFemale.png";
  return "AvatarSecret.png";
}

TQGameUserItem* TQGameUserItem::create(TQGameUser* user) {
  auto* item = new TQGameUserItem();
  item->user = user;
  item->autorelease();
  return item;
}

void TQGameUserItem::setContactUserType(int type) {
  static const uint8_t kColours[3][3] = {{0, 0, 0}, {255, 0, 0}, {166, 166, 166}};
  // Types other than 1 and 2 fall back to row 0, which keeps the index inside the table.
  const uint8_t* c = kColours[(type == 1 || type == 2) ? type : 0];
  for (int i = 0; i < 3; ++i) contactColour[i] = c[i];
}

// Both pointers are stored without a retain, so the user and the panel must outlive the item's use
// of them.
TQGamePlayerItem* TQGamePlayerItem::create(TQGameUser* user, TQGamePanel* panel) {
  auto* item = new TQGamePlayerItem();
  item->user = user;
  item->panel = panel;
  item->autorelease();
  return item;
}
