#pragma once
// One room of a game server, built from its wire description.
#include <cstddef>
#include <cstdint>

#include "engine/ref.h"
#include "net/cocoa_data.h"
#include "protocol/descriptions.h"

class TQGameRoom : public eng::Ref {
 public:
  // From the room message's payload (`size` bytes received, i.e. frame length - 6).
  static TQGameRoom* create(const uint8_t* payload, size_t size);
  static TQGameRoom* create(const proto::NormalRoomDes& des);
  TQGameRoom();
  TQGameRoom(const TQGameRoom& other);  // copies the private data too
  TQGameRoom& operator=(const TQGameRoom&) = delete;

  virtual CocoaData* getPrivateRoom() const { return privateRoom_.get(); }
  virtual void setPrivateRoom(CocoaData* data) { privateRoom_ = data; }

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
  eng::RefPtr<CocoaData> privateRoom_;
};
