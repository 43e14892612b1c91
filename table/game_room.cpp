/*
 * Builds room records from decoded wire descriptions: the byte overload of create decodes the
 * payload and passes it on, and adoptDes copies the fields into an autoreleased object.
 */
#include "table/game_room.h"


TQGameRoom* TQGameRoom::create(const uint8_t* payload, size_t size) {
  return create(proto::NormalRoomDes::decode(payload, size));
}

TQGameRoom* TQGameRoom::create(const proto::NormalRoomDes& des) {
  auto* room = new TQGameRoom();
  room->adoptDes(des);
  room->autorelease();
  return room;
}

TQGameRoom::TQGameRoom() = default;

// The base is constructed afresh, so the copy starts with its own reference state. A new field
// must be listed both here and in adoptDes.
TQGameRoom::TQGameRoom(const TQGameRoom& other)
    : eng::Ref(),
      roomId(other.roomId),
      tableCount(other.tableCount),
      seatCount(other.seatCount),
      roomFlags(other.roomFlags),
      userLimit(other.userLimit),
      userCount(other.userCount),
      roomValue1(other.roomValue1),
      roomValue2(other.roomValue2),
      chipsMultiplier(other.chipsMultiplier),
      privateRoom_(other.privateRoom_) {}

void TQGameRoom::adoptDes(const proto::NormalRoomDes& des) {
  roomId = des.roomId;
  tableCount = des.tableCount;
  seatCount = des.seatCount;
  roomFlags = des.roomFlags;
  userLimit = des.userLimit;
  userCount = des.userCount;
  roomValue1 = des.roomValue1;
  roomValue2 = des.roomValue2;
  chipsMultiplier = des.chipsMultiplier;
  setPrivateRoom(des.privateData);
}
