#pragma once
// One room of a game server, built from its wire description.
#include <cstddef>
#include <cstdint>

#include "engine/ref.h"
#include "protocol/bytes.h"
#include "protocol/descriptions.h"

class TQGameRoom : public eng::Ref {
 public:
  // From the room message's payload (`size` bytes received, i.e. frame length - 6).
  static TQGameRoom* create(const uint8_t* payload, size_t size);
  static TQGameRoom* create(const proto::NormalRoomDes& des);
  TQGameRoom();
  TQGameRoom(const TQGameRoom& other);
  TQGameRoom& operator=(const TQGameRoom&) = delete;

  const Bytes& getPrivateRoom() const { return privateRoom_; }
  void setPrivateRoom(Bytes data) { privateRoom_ = std::move(data); }
  // The first byte of the private data, 0 without any (a Sternhalma room's empty-jump rule).
  uint8_t privateByte() const { return privateRoom_.empty() ? 0 : privateRoom_[0]; }

  void adoptDes(const proto::NormalRoomDes& des);

  uint8_t roomId = 0;
  uint8_t tableCount = 0;
  uint8_t seatCount = 0;
  uint8_t roomFlags = 0;  // proto::NormalRoomDes::kFlag* bits
  uint16_t userLimit = 0;
  uint16_t userCount = 0;
  int32_t roomValue1 = 0;
  int32_t roomValue2 = 0;
  uint8_t chipsMultiplier = 0;

 private:
  Bytes privateRoom_;
};
