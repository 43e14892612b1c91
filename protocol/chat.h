#pragma once
// The chat content record, the one layout in which chat travels in both directions, and the
// 32-bit chat group ids.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/frame.h"

// Chat group ids: game id in bits 16-31, room in 8-15, table in 0-7 (1..128; 0 the room itself,
// 251 the administrators' group).
inline constexpr uint8_t kAdminGroupTable = 251;
inline constexpr uint8_t kMaxGroupTable = 128;
// The game field of a record sent to a group.
inline constexpr uint16_t kChatGroupGame = 0xFFFF;
// Sender ids up to this are the server's own sources.
inline constexpr uint32_t kServerSourceMaxId = 9999999;
// Server sources whose group records carry a prefix of their own.
inline constexpr uint32_t kSourcePanelTips = 253;
inline constexpr uint32_t kSourceRoomTips = 254;
// What a chat history shows before the line of a sender the client does not know.
inline constexpr const char* kUnknownSenderPrefix = "Unknown: ";

bool GroupIsTable(uint32_t group);
bool GroupIsRoom(uint32_t group);
bool GroupIsAdmin(uint32_t group);
inline uint32_t makeChatGroup(uint16_t gameId, uint8_t room, uint8_t table) {
  return (uint32_t(gameId) << 16) | (uint32_t(room) << 8) | table;
}
inline uint16_t chatGroupGame(uint32_t group) { return uint16_t(group >> 16); }
inline uint8_t chatGroupRoom(uint32_t group) { return uint8_t(group >> 8); }
inline uint8_t chatGroupTable(uint32_t group) { return uint8_t(group); }

// sender (4, little-endian), group (4, little-endian), game (2, big-endian), text, two zeros:
// text length + 12 bytes. On the wire it is the payload of a general frame of type 6.
namespace proto {
struct ChatContent {
  static constexpr size_t kFixedSize = 10;
  // The longest text whose frame the connection writes whole (240 bytes) and whose length
  // byte does not wrap.
  static constexpr size_t kMaxText = kMaxWrittenFrame - 5 - 12;

  uint32_t sender = 0;
  uint32_t group = 0;
  uint16_t game = kChatGroupGame;
  std::string text;

  // The text is cut to kMaxText bytes at a character boundary.
  Bytes encode() const;
  // Type 6, b2 the length of the text as sent (mod 256), b3 the sender's header byte.
  Bytes frame(uint8_t headerByte = 0) const;
  // The text runs to its NUL or the end of the bytes; nothing when the fixed part is cut.
  static std::optional<ChatContent> decode(ByteSpan record);
  // From a whole type-6 frame (the record from byte 4).
  static std::optional<ChatContent> decodeFrame(ByteSpan frame);
  // The game a received chat frame goes to: the group's game for a group record. Nothing when
  // both ends are ids above the server's sources (hall chat).
  std::optional<uint16_t> routeGame() const;
  bool operator==(const ChatContent&) const = default;
};
}  // namespace proto

// Other players' text as it is shown: malformed UTF-8 becomes U+FFFD and control characters a
// space, so that no label or terminal takes any of it as a line break or other control.
std::string chatPlainText(std::string_view text);
