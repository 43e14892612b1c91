#pragma once
// What the hall and gate servers exchange with a client: the game-list and server-list
// requests and entries, and the login record that opens a game connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/bytes.h"

// Device kinds in the last byte of the login record.
enum TQDeviceKind : uint8_t { kDeviceMac = 3, kDeviceOther = 5, kDeviceTablet = 6, kDeviceAndroid = 7 };

// The login record (payload of a type-3 frame), 68 bytes zero-filled: 1 (4 bytes), user name
// (27-byte field), nick name (34-byte field), game id big-endian at 65, device kind at 67.
namespace proto {
struct Login {
  static constexpr size_t kSize = 68;
  static constexpr size_t kUserNameField = 27;
  static constexpr size_t kNickNameField = 34;
  uint32_t version = 1;
  std::string userName;  // at most 26 bytes travel
  std::string nickName;  // at most 33 bytes travel
  uint16_t gameId = 0;
  uint8_t deviceKind = kDeviceOther;

  // Names longer than their fields are cut at a character boundary.
  Bytes encode() const;
  Bytes frame(uint8_t headerByte = 0) const;
  // Nothing when fewer than 68 bytes arrived.
  static std::optional<Login> decode(ByteSpan payload);
  bool operator==(const Login&) const = default;
};
}  // namespace proto

// One game of the hall's list (type 0x01 frame): game id big-endian at bytes 5-6, the name from
// byte 7 up to its NUL or the frame's end.
namespace proto {
struct GameListEntry {
  uint16_t gameId = 0;
  std::string name;

  Bytes frame() const;
  // Nothing unless the frame reaches the game id.
  static std::optional<GameListEntry> decode(ByteSpan frame);
  bool operator==(const GameListEntry&) const = default;
};
}  // namespace proto

// One server of a game (type 0x12 frame): game id big-endian at 5-6, users at 8-11, server id
// at 12-13, IPv4 address one byte per part at 14-17, port at 18-19, the name from byte 20.
namespace proto {
struct ServerListEntry {
  uint16_t gameId = 0;
  uint32_t users = 0;
  uint16_t serverId = 0;
  std::array<uint8_t, 4> address{};
  uint16_t port = 0;
  std::string name;

  std::string addressText() const;  // "%u.%u.%u.%u"
  Bytes frame() const;
  // Nothing unless the frame reaches the name.
  static std::optional<ServerListEntry> decode(ByteSpan frame);
  bool operator==(const ServerListEntry&) const = default;
};


// The requests of a hall connection.
Bytes gameListRequest(uint8_t headerByte = 0);                    // 05 01 00 00 00
Bytes serverListRequest(uint16_t gameId, uint8_t headerByte = 0);  // game id high in b2, low at 4
// Game id of a server-list request; nothing when it is not one.
std::optional<uint16_t> serverListRequestGame(ByteSpan frame);
Bytes afterLoginFrame(uint8_t headerByte = 0);                    // 05 33 00 00 00
// The leave-game request: general frame of type 4 carrying the game id big-endian.
Bytes quitRequest(uint16_t gameId, uint8_t headerByte = 0);
std::optional<uint16_t> quitRequestGame(ByteSpan frame);

// A nick a player may choose: 1 to 33 bytes of well-formed UTF-8 (what the login record
// carries), no control characters, not blank.
bool acceptableNickName(std::string_view nick);

}  // namespace proto
