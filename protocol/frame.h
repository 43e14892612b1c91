#pragma once
// The frame every message travels in, both directions, and the numbers both ends agree on.
//
// General frame: length, type, b2, b3, payload from byte 4, one trailing zero.
// Game frame:    length, type (0x20), subtype, b3, game id big-endian at 4-5, payload from
//                byte 6, two trailing zeros.
// The length byte counts the whole frame, itself included, so a frame is at most 255 bytes.
#include <array>
#include <cstdint>
#include <optional>

#include "protocol/bytes.h"

// The game this client and its servers speak, the name a game list shows it under, and the port
// of the hall server.
inline constexpr uint16_t kGameId = 263;
inline constexpr const char* kGameName = "Tornavel";
inline constexpr uint16_t kHallPort = 888;

// Frame types (header byte 1).
enum TQFrameType : uint8_t {
  kFrameGameList = 0x01,    // game-list request and entries
  kFrameLogin = 0x03,       // login record
  kFrameQuit = 0x04,        // leave a game: game id big-endian
  kFrameChat = 0x06,        // chat content record
  kFramePing = 0x07,        // ping from the server, pong from the client
  kFrameFeature = 0x10,     // the client's feature frame after a login
  kFrameServerList = 0x12,  // server-list request and entries
  kFrameGameData = 0x20,    // game data: subtype in byte 2
  kFrameBuyChip = 0x28,     // chips bought (also a hall notice)
  kFrameHallNotice28 = 0x28,
  kFrameAfterLogin = 0x33,  // sent after the login request (also a hall notice)
  kFrameHallNotice33 = 0x33,
  kFrameReply = 0x80,      // one reply per request; also the client's keep-alive
  kFrameBroadcast = 0x81,  // batch of user and room changes
};

// Game-data subtypes (header byte 2 of a type-0x20 frame), requests and messages.
enum TQGameSubtype : uint8_t {
  kSubUserInfo = 1,       // request: user id (0 = whole room); message: user description
  kSubRoom = 2,           // message: room description
  kSubTableMap = 3,       // request: room, first, last table; message: table map
  kSubSitDown = 4,        // request: table, seat
  kSubStandUp = 5,        // request: none; message: table
  kSubReady = 6,          // request: none; message: table, seat
  kSubChangeRoom = 7,     // request: room
  kSubStart = 16,         // request: none (start pressed)
  kSubLookOn = 17,        // request: table, seat; message: table (watching allowed)
  kSubLookOnEnd = 18,     // request: table (stop watching); message: table
  kSubInvite = 19,        // request: user id, table
  kSubSetup = 20,         // request: the 16-byte set-up
  kSubLeave = 21,         // request: none (a player leaves the table)
  kSubGameInfo = 23,      // message: game information (table in b3)
  kSubLookerOut = 26,     // message: user id (table in b3)
  kSubLookerIn = 27,      // message: user id (table in b3)
  kSubPlayerQuit = 28,    // message: table
  kSubMagicResult = 33,   // message: opaque
  kSubRefusal = 35,       // message: user id; request: force that user to stand up
  kSubForceStandUp = 35,  //
  kSubUseCard = 48,       // request: 16-byte card record
  kSubGameOver = 86,      // message: game-over record (table in b3)
  kSubGameWait = 88,      // message: table, status, seconds, seat mask
  kSubServerStop = 100,   // message: the server stops (reason byte); clients that know it not ignore it
  kSubGameTrace = 254,    // both ways: trace head and data
};

// Reply result codes (reply byte 4): below kResultFailure succeeds.
enum TQResultCode : uint8_t {
  kResultOk = 0,
  kResultFailure = 0x80,
  kResultServerBusy = 0x81,     // 129, a login while the server's store is out of reach
  kResultSetupConflict = 0x91,  // 145, taking a seat
  kResultBanned = 0x9A,         // 154, account or address barred
  kResultLackMoney = 0x9B,      // 155, taking a seat
  kResultLackChips = 0x9C,      // 156, taking a seat
};
inline constexpr uint8_t kReplyFailure = kResultFailure;
inline bool isFailure(uint8_t code) { return code >= kResultFailure; }

inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kGameHeaderSize = 6;
inline constexpr size_t kMaxFrame = 255;
// A connection writes at most this much of a request's frame.
inline constexpr size_t kMaxWrittenFrame = 240;
// Frames shorter than this are dropped by the reader of a connection.
inline constexpr size_t kMinFrame = 5;

// The header every frame starts with.
namespace proto {
struct FrameHeader {
  uint8_t length = 0;  // whole frame, this byte included
  uint8_t type = 0;
  uint8_t subtype = 0;  // game frames: the request or message subtype
  uint8_t param = 0;    // 0 in frames the client builds; often a table id from the server

  // Nothing when fewer than 4 bytes are given.
  static std::optional<FrameHeader> decode(ByteSpan frame);
  std::array<uint8_t, kHeaderSize> encode() const { return {length, type, subtype, param}; }
};
}  // namespace proto

namespace proto {
// The header of a game frame into its first kGameHeaderSize bytes; byte 0 = `length` (low 8 bits).
inline void putGameHeader(uint8_t* frame, size_t length, uint16_t gameId, uint8_t b3, uint8_t subtype, uint8_t type) {
  frame[0] = uint8_t(length);
  frame[1] = type;
  frame[2] = subtype;
  frame[3] = b3;
  frame[4] = uint8_t(gameId >> 8);
  frame[5] = uint8_t(gameId);
}
}  // namespace proto

// Header, payload, one trailing zero; byte 0 = payload length + 5 (low 8 bits).
Bytes MakeGeneralData(uint8_t type, uint8_t b2, uint8_t b3, ByteSpan payload);
// Header, big-endian game id, payload, two trailing zeros; byte 0 = payload length + 8.
Bytes MakeGameData(uint16_t gameId, uint8_t b3, uint8_t subtype, ByteSpan payload,
                   uint8_t type = kFrameGameData);

namespace proto {

// Parts of a received frame, bounded by the bytes given.
inline uint8_t frameType(ByteSpan f) { return f.size() > 1 ? f[1] : 0; }
inline uint8_t frameSubtype(ByteSpan f) { return f.size() > 2 ? f[2] : 0; }
inline uint8_t frameParam(ByteSpan f) { return f.size() > 3 ? f[3] : 0; }
// Game id of a game, broadcast or chat-routing frame (big-endian at bytes 4-5); 0 when short.
inline uint16_t frameGameId(ByteSpan f) { return f.size() > 5 ? uint16_t((f[4] << 8) | f[5]) : 0; }
// Payload of a general frame: from byte 4 to the end of the bytes.
inline ByteSpan generalPayload(ByteSpan f) { return f.size() > kHeaderSize ? f.subspan(kHeaderSize) : ByteSpan(); }
// Payload of a game frame: from byte 6 to the end of the bytes.
inline ByteSpan gamePayload(ByteSpan f) {
  return f.size() > kGameHeaderSize ? f.subspan(kGameHeaderSize) : ByteSpan();
}

// The fixed frames: the pong that answers a ping, the game connection's keep-alive, and the
// ping a server sends.
inline constexpr std::array<uint8_t, 5> kPongFrame = {0x05, kFramePing, 0, 0, 0};
inline constexpr std::array<uint8_t, 5> kPingFrame = {0x05, kFramePing, 0, 0, 0};
inline constexpr std::array<uint8_t, 5> kKeepAliveFrame = {0x05, kFrameReply, 0, 0, 0};

// A reply (type 0x80): the result code at byte 4.
struct Reply {
  static constexpr size_t kFrameSize = 6;
  uint8_t code = kResultOk;
  bool failed() const { return isFailure(code); }

  // Built in place: every request is answered with one.
  std::array<uint8_t, kFrameSize> frame() const { return {uint8_t(kFrameSize), kFrameReply, 0, 0, code, 0}; }
  Bytes encode() const;
  // Nothing unless the bytes are a reply frame that carries a code.
  static std::optional<Reply> decode(ByteSpan frame);
};
// Result code of a reply frame; a missing code counts as a failure.
uint8_t replyCode(ByteSpan frame);

}  // namespace proto
