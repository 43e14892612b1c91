#pragma once
// The three wire records the game server describes users, rooms and table set-ups with.
// Decoding takes the bytes that actually arrived and never reads past them: a field
// that lies beyond the received bytes reads as zero (an empty string for text).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hallwire {

// Bounded little-endian reads over received bytes.
class ByteView {
 public:
  ByteView(const uint8_t* data, size_t size) : data_(size ? data : nullptr), size_(data ? size : 0) {}
  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  uint8_t u8(size_t off) const { return off < size_ ? data_[off] : 0; }
  uint16_t le2(size_t off) const { return uint16_t(u8(off) | (u8(off + 1) << 8)); }
  uint16_t be2(size_t off) const { return uint16_t((u8(off) << 8) | u8(off + 1)); }
  uint32_t le4(size_t off) const {
    return uint32_t(u8(off)) | (uint32_t(u8(off + 1)) << 8) | (uint32_t(u8(off + 2)) << 16) |
           (uint32_t(u8(off + 3)) << 24);
  }
  // Text from off up to its NUL, never past off + field nor past the data.
  std::string cstr(size_t off, size_t field) const;

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace hallwire

// Table set-up as it travels (16 bytes, little-endian).
struct __tagGameNormalSetup {
  static constexpr size_t kSize = 16;
  uint8_t byteA = 0;
  uint8_t flagB = 0;  // 0 or 1
  uint8_t byteC = 0;
  int32_t intD = 0;
  int32_t intE = 0;
  uint16_t shortF = 0;

  std::array<uint8_t, kSize> toBytes() const;
};

// A user's description, decoded. Offsets are those of the record; see hall/wire_records.cpp.
struct __tagNormalUserDes {
  static constexpr size_t kNickOffset = 88;
  static constexpr size_t kUserNameField = 28;

  uint32_t userId = 0;
  std::string userName;
  int32_t counterA = 0, counterB = 0;
  uint8_t gender = 0, extraByte1 = 0, extraByte2 = 0, extraByte3 = 0;
  int32_t extraValue1 = 0;
  uint16_t extraShort1 = 0;
  int32_t breaks = 0, breakBase = 0, extraValue2 = 0;
  uint8_t extraByte4 = 0, extraByte5 = 0, presence = 0, extraByte6 = 0;
  int32_t extraValue3 = 0, extraValue4 = 0, extraValue5 = 0, chips = 0;
  std::string nickName;
  // state block
  int32_t score = 0, wins = 0, loses = 0;
  uint16_t extraShort2 = 0;
  uint8_t serverStatus = 0, roomId = 0, tableId = 0, seatId = 0;
  int32_t draws = 0;
  uint8_t extraByte7 = 0, extraByte8 = 0;
  // set-up block
  __tagGameNormalSetup setup;

  // Decodes `size` received bytes starting at the record.
  static __tagNormalUserDes decode(const uint8_t* des, size_t size);
  // Only the set-up block of a description.
  static __tagGameNormalSetup decodeSetup(const uint8_t* des, size_t size);
};

// A room's description (payload of the room message).
struct __tagNormalRoomDes {
  static constexpr size_t kFixedSize = 17;
  static constexpr size_t kDefaultPrivateOffset = 8;

  uint8_t roomId = 0;
  uint8_t tableCount = 0;
  uint8_t seatCount = 0;
  uint8_t roomFlags = 0;
  uint8_t userLimit = 0;
  uint8_t privateOffset = 0;
  uint16_t userCount = 0;
  int32_t roomValue1 = 0;
  int32_t roomValue2 = 0;
  uint8_t chipsMultiplier = 0;
  std::vector<uint8_t> privateData;
  // False when fewer bytes arrived than the fixed part holds (the missing fields read 0).
  bool complete = false;

  static __tagNormalRoomDes decode(const uint8_t* payload, size_t size);
};
