#pragma once
// The records a game server describes users, rooms and table set-ups with. Decoding takes the
// bytes that actually arrived and never reads past them: a field that lies beyond them reads
// as zero (an empty string for text) and leaves the record marked incomplete.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/bytes.h"

// Table set-up (16 bytes, little-endian): byteA, flagB (0 or 1), byteC, 0, intD, intE, shortF, 0, 0.
namespace proto {
struct GameNormalSetup {
  static constexpr size_t kSize = 16;
  uint8_t byteA = 0;
  bool flagB = false;
  uint8_t byteC = 0;
  int32_t intD = 0;
  int32_t intE = 0;
  uint16_t shortF = 0;

  std::array<uint8_t, kSize> toBytes() const;
  Bytes encode() const;
  // A set-up block of `blockSize` bytes: shortF only when the block is 16 bytes.
  static GameNormalSetup decode(ByteSpan block, size_t blockSize = kSize);
  bool operator==(const GameNormalSetup&) const = default;
};
}  // namespace proto

// The six set-up values for a game; this client has no per-game set-up and gives zeros.
void GetSettingGameSetup(const std::string& name, uint8_t& a, bool& b, uint8_t& c, int& d, int& e,
                         uint16_t& f);

// A user's description: a 4-byte head of block sizes, the base part (id, names, counters; the
// nick name runs from offset 88 to the state block), the state block, the set-up block.
namespace proto {
struct NormalUserDes {
  static constexpr size_t kNickOffset = 88;
  static constexpr size_t kUserNameField = 28;
  static constexpr size_t kNickField = 34;
  static constexpr uint8_t kLongStateSize = 28;  // carries draws and two more bytes
  // serverStatus codes.
  static constexpr uint8_t kStatusIdle = 0;
  static constexpr uint8_t kStatusSeated = 1;
  static constexpr uint8_t kStatusReady = 2;
  static constexpr uint8_t kStatusPlaying = 4;
  // presence values.
  static constexpr uint8_t kPresent = 1;
  static constexpr uint8_t kAbsent = 0x80;

  // Block sizes as they travel; the defaults are what encode() writes.
  uint8_t baseSize = uint8_t(kNickOffset - 4 + kNickField);
  uint8_t stateSize = kLongStateSize;
  uint8_t setupSize = GameNormalSetup::kSize;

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
  GameNormalSetup setup;
  // False when the sizes point past the bytes that arrived.
  bool complete = true;

  // Names longer than their fields are cut at a character boundary.
  Bytes encode() const;
  static NormalUserDes decode(ByteSpan des);
  static NormalUserDes decode(const uint8_t* des, size_t size) { return decode(ByteReader(des, size).span()); }
  // Only the set-up block of a description.
  static GameNormalSetup decodeSetup(ByteSpan des);
  static GameNormalSetup decodeSetup(const uint8_t* des, size_t size) {
    return decodeSetup(ByteReader(des, size).span());
  }
  bool operator==(const NormalUserDes&) const = default;
};
}  // namespace proto

// A room's description (payload of game data subtype 2).
namespace proto {
struct NormalRoomDes {
  static constexpr size_t kFixedSize = 17;
  static constexpr size_t kDefaultPrivateOffset = 8;
  // roomFlags bits.
  static constexpr uint8_t kFlagChips = 0x04;               // a chips room
  static constexpr uint8_t kFlagSeatsFollowPlayers = 0x80;  // seats follow the players present

  uint8_t roomId = 0;  // 0: no room, ignored by the client
  uint8_t tableCount = 0;
  uint8_t seatCount = 0;
  uint8_t roomFlags = 0;  // kFlag* bits
  uint8_t userLimit = 0;
  uint8_t privateOffset = 0;  // above 12: where the private data starts; else it starts at 8
  uint16_t userCount = 0;
  int32_t roomValue1 = 0;
  int32_t roomValue2 = 0;
  uint8_t chipsMultiplier = 0;
  // From its start offset to the end of the payload. With an offset of 12 or less it starts at
  // 8 and so holds room values 1 and 2 and the multiplier first.
  Bytes privateData;
  // False when fewer bytes arrived than the fixed part holds (the missing fields read 0).
  bool complete = true;

  size_t privateStart() const { return privateOffset > 12 ? privateOffset : kDefaultPrivateOffset; }
  // The fixed part, then the private data at its start (an offset of 13 to 16 would overlap the
  // fixed part; the data then follows it at 17). With a start of 8 the first 9 bytes of the
  // private data are the fixed fields and only what follows them is written.
  Bytes encode() const;
  static NormalRoomDes decode(ByteSpan payload);
  static NormalRoomDes decode(const uint8_t* payload, size_t size) {
    return decode(ByteReader(payload, size).span());
  }
  bool operator==(const NormalRoomDes&) const = default;
};
}  // namespace proto
