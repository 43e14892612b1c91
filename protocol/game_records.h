#pragma once
// The records of a game connection after the login: the payloads of game-data frames (type
// 0x20) both ways, the broadcast frame (type 0x81), the trace head, the Sternhalma game
// information and the game-over record. Payloads start at frame byte 6; decoders take the
// payload (or the frame, where they say so) and never read past it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"

namespace proto {

// A game frame as a server sends it: header with the table (or 0) in b3, game id, payload,
// no trailing bytes. (MakeGameData adds two zeros, as the client's requests carry them.)
Bytes gameMessage(uint16_t gameId, uint8_t b3, uint8_t subtype, ByteSpan payload);
// The same frame of a fixed-size payload, built in place: what every move sends takes no heap.
template <size_t N>
std::array<uint8_t, kGameHeaderSize + N> gameMessage(uint16_t gameId, uint8_t b3, uint8_t subtype,
                                                     const std::array<uint8_t, N>& payload) {
  static_assert(kGameHeaderSize + N <= kMaxFrame);
  std::array<uint8_t, kGameHeaderSize + N> f;
  putGameHeader(f.data(), f.size(), gameId, b3, subtype, kFrameGameData);
  std::copy(payload.begin(), payload.end(), f.begin() + kGameHeaderSize);
  return f;
}

// Payloads of one byte (P[0]): the table of stood up, watching allowed and ended, player quit
// and of the leave-watching request; the room of the change-room request.
Bytes tablePayload(uint8_t table);
std::optional<uint8_t> decodeTable(ByteSpan payload);

// Table and seat (P[0], P[1]): the ready message, the sit-down and look-on requests.
struct TableSeat {
  uint8_t table = 0;
  uint8_t seat = 0;
  Bytes encode() const { return {table, seat}; }
  static std::optional<TableSeat> decode(ByteSpan payload);
  bool operator==(const TableSeat&) const = default;
};

// A user id (P[0..3], little-endian): watcher left and came, refusal, and the user-information
// and force-stand-up requests.
Bytes userIdPayload(uint32_t userId);
std::optional<uint32_t> decodeUserId(ByteSpan payload);

// The table-map request: room, first table, last table.
struct TableMapRequest {
  uint8_t room = 0;
  uint8_t first = 0;
  uint8_t last = 0;
  Bytes encode() const { return {room, first, last}; }
  static std::optional<TableMapRequest> decode(ByteSpan payload);
  bool operator==(const TableMapRequest&) const = default;
};

// The invitation request: user id (4 bytes), own table (1 byte).
struct InviteRequest {
  uint32_t userId = 0;
  uint8_t table = 0;
  Bytes encode() const;
  static std::optional<InviteRequest> decode(ByteSpan payload);
  bool operator==(const InviteRequest&) const = default;
};

// Chips (general frame of type 0x28, payload user id then amount, 4 bytes each): the client's
// purchase and the server's notice, which the client reads the amount of.
struct BuyChip {
  uint32_t userId = 0;
  uint32_t amount = 0;
  Bytes frame(uint8_t headerByte = 0) const;
  static std::optional<BuyChip> decodeFrame(ByteSpan frame);
  bool operator==(const BuyChip&) const = default;
};

// The 15-byte feature frame a client sends after its login.
inline constexpr std::array<uint8_t, 15> kFeatureFrame = {0x0F, kFrameFeature, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace proto

// Table map (game data subtype 3): room id, seats per table n, then records of 2 + 4n bytes
// until the payload ends: table id, playing flag, n user ids (seat 1 first, 0 for empty).
namespace proto {
struct TableMap {
  struct Table {
    uint8_t tableId = 0;
    bool playing = false;
    std::vector<uint32_t> userIds;  // one per seat
    bool operator==(const Table&) const = default;
  };
  uint8_t roomId = 0;
  uint8_t seats = 0;
  std::vector<Table> tables;
  // False when the last record was cut (it is left out).
  bool complete = true;

  size_t recordSize() const { return 2 + 4 * size_t(seats); }
  // Each table's user ids are padded or cut to `seats`.
  Bytes encode() const;
  // Nothing when the room id and seat count are missing.
  static std::optional<TableMap> decode(ByteSpan payload);
  bool operator==(const TableMap&) const = default;
};
}  // namespace proto

// Broadcast kinds and the user subtypes of kind 1.
enum TQBroadcastKind : uint8_t {
  kBroadcastNone = 0,
  kBroadcastUser = 1,
  kBroadcastExtraByte = 2,  // the subtype is the user's new extraByte5
  kBroadcastGame = 3,
  kBroadcastRoomUsers = 4,  // the subtype is a room id, the data its user count
};
enum TQBroadcastUser : uint8_t {
  kUserLeft = 2,
  kUserAbsent = 3,
  kUserPresent = 4,
  kUserSat = 5,  // data: table, seat
  kUserStoodUp = 6,
  kUserReady = 7,  // data: table, seat
  kUserGone = 8,
  kUserTableChanged = 11,  // data: table
  kUserScore = 13,
  kUserCounterB = 14,
  kUserCounterA = 15,
  kUserChips = 16,
};

// One change of a broadcast (10 bytes): user id, kind, subtype, four data bytes (table and
// seat, or a 32-bit little-endian value).
namespace proto {
struct BroadcastEntry {
  static constexpr size_t kSize = 10;
  uint32_t userId = 0;
  uint8_t kind = 0;
  uint8_t subtype = 0;
  std::array<uint8_t, 4> data{};

  uint8_t table() const { return data[0]; }
  uint8_t seat() const { return data[1]; }
  uint32_t value() const { return letoh4(data.data()); }
  static BroadcastEntry withValue(uint32_t userId, uint8_t kind, uint8_t subtype, uint32_t value);
  static BroadcastEntry withSeat(uint32_t userId, uint8_t subtype, uint8_t table, uint8_t seat);
  bool operator==(const BroadcastEntry&) const = default;
};
}  // namespace proto

// Broadcast frame (type 0x81): game id big-endian at 4-5, room id at 6, entry count at 7, then
// the entries.
namespace proto {
struct Broadcast {
  static constexpr size_t kHeadSize = 8;
  static constexpr size_t kMaxEntries = (kMaxFrame - kHeadSize) / BroadcastEntry::kSize;
  uint16_t gameId = 0;
  uint8_t roomId = 0;
  std::vector<BroadcastEntry> entries;
  // False when the count promised more entries than the bytes hold (only the whole ones are kept).
  bool complete = true;

  // At most kMaxEntries entries go into one frame; split longer lists.
  Bytes frame() const;
  // Nothing when the frame does not reach the entry count.
  static std::optional<Broadcast> decodeFrame(ByteSpan frame);
  bool operator==(const Broadcast&) const = default;
};
}  // namespace proto

// Game wait (subtype 88): table, status, time-out in seconds, seat mask (bit s-1 for seat s).
enum TQWaitStatus : uint8_t {
  kWaitStart = 1,     // for the players in the mask to press start
  kWaitIgnored = 3,   // ignored by the Sternhalma table
  kWaitMove = 4,      // for the seat in the mask to move
  kWaitNoMove = 5,    // for the seat in the mask, nobody moving
};
namespace proto {
struct GameWait {
  static constexpr size_t kSize = 6;
  uint8_t table = 0;
  uint8_t status = 0;
  uint16_t seconds = 0;
  uint16_t mask = 0;

  std::array<uint8_t, kSize> payload() const {
    return {table, status, uint8_t(seconds), uint8_t(seconds >> 8), uint8_t(mask), uint8_t(mask >> 8)};
  }
  Bytes encode() const;
  static std::optional<GameWait> decode(ByteSpan payload);
  bool operator==(const GameWait&) const = default;
};
}  // namespace proto

// The head of a game trace (subtype 254), both ways: table, trace type, seat, data length, data.
// A trace a client sends carries one more byte, 0, after the data.
namespace proto {
struct TraceHead {
  static constexpr size_t kHeadSize = 4;
  uint8_t tableId = 0;
  uint8_t traceType = 0;
  uint8_t seat = 0;
  Bytes data;  // at most 255 bytes
  // False when the length promised more data than arrived (what arrived is kept).
  bool complete = true;

  // Head, data, and the trailing zero.
  Bytes encode() const;
  // The same bytes for data of a fixed size, built in place.
  template <size_t N>
  static std::array<uint8_t, kHeadSize + N + 1> encode(uint8_t table, uint8_t type, uint8_t seat,
                                                       const std::array<uint8_t, N>& data) {
    static_assert(N <= 255);
    std::array<uint8_t, kHeadSize + N + 1> b{table, type, seat, uint8_t(N)};
    std::copy(data.begin(), data.end(), b.begin() + kHeadSize);
    b[kHeadSize + N] = 0;
    return b;
  }
  // Nothing when the head is cut.
  static std::optional<TraceHead> decode(ByteSpan payload);
  bool operator==(const TraceHead&) const = default;
};

// A received trace read in place: its data points into the bytes it was read from, so it
// lives no longer than they do.
struct TraceView {
  uint8_t tableId = 0;
  uint8_t traceType = 0;
  uint8_t seat = 0;
  ByteSpan data;
  bool complete = true;  // as in TraceHead
  static std::optional<TraceView> decode(ByteSpan payload);
};
}  // namespace proto

// Sternhalma trace types.
enum CNTraceType : uint8_t {
  kTraceBoardReady = 1,  // sent when the marbles have dropped in
  kTraceMove = 2,        // origin hole, destination hole
  kTraceUnused = 3,
  kTraceRound = 4,     // the round
  kTraceTrustOn = 5,   // the seat
  kTraceTrustOff = 6,  // the seat
};

// Header byte 3 of a trace frame that replays what was played before the receiver came (a
// looker, a player coming back): shown at once, not animated. Live traces carry 0, and a
// client that reads no byte 3 of traces animates the replay as it always did.
inline constexpr uint8_t kTracePast = 1;
// The reason byte of kSubServerStop.
inline constexpr uint8_t kStopShutdown = 0;

// One builder per trace type.
namespace proto {
inline TraceHead moveTrace(uint8_t table, uint8_t seat, uint8_t from, uint8_t to) {
  return {table, kTraceMove, seat, {from, to}};
}
// The move trace as a server relays it, built in place.
inline std::array<uint8_t, kGameHeaderSize + TraceHead::kHeadSize + 3> moveTraceMessage(uint8_t table, uint8_t seat,
                                                                                       uint8_t from, uint8_t to) {
  return gameMessage(kGameId, 0, kSubGameTrace, TraceHead::encode(table, kTraceMove, seat, std::array<uint8_t, 2>{from, to}));
}
inline TraceHead roundTrace(uint8_t table, uint8_t seat, uint8_t round) { return {table, kTraceRound, seat, {round}}; }
// The data names the seat again.
inline TraceHead trustTrace(uint8_t table, uint8_t seat, bool on) {
  return {table, on ? kTraceTrustOn : kTraceTrustOff, seat, {seat}};
}
// Any trace type with its data as the client's desktop sends it.
inline TraceHead trace(uint8_t table, uint8_t type, uint8_t seat, ByteSpan data) {
  return {table, type, seat, Bytes(data.begin(), data.end())};
}
// The data bytes a received trace of this type must carry to be read (0 for a type that
// reads none or is not known).
constexpr size_t traceDataSize(uint8_t type) {
  switch (type) {
    case kTraceMove:
      return 2;
    case kTraceRound:
    case kTraceTrustOn:
    case kTraceTrustOff:
      return 1;
    default:
      return 0;
  }
}
}  // namespace proto

// Sternhalma game information (subtype 23, 44 bytes): a 16-bit value, 2 reserved bytes, seven
// 32-bit values, then the seat list at 32 (entry 0 reserved, entries 1..count the seats of the
// game) with the count at 39, and 4 reserved bytes.
namespace proto {
struct CheckersGameInfo {
  static constexpr size_t kSize = 44;
  static constexpr size_t kSeatListAt = 32;
  static constexpr size_t kCountAt = 39;
  static constexpr uint8_t kMaxSeats = 6;
  uint16_t value0 = 0;
  std::array<uint32_t, 7> values{};
  // seatList[0] is the reserved byte 32; seatList[1..count] are seat numbers.
  std::array<uint8_t, 7> seatList{};
  uint8_t count = 0;
  // False when fewer than 44 bytes arrived; what arrived is taken, the rest is zero.
  bool complete = true;

  // The seats of the game: the first count (at most 6) of the list.
  std::vector<uint8_t> seats() const;
  std::array<uint8_t, kSize> toBytes() const;
  Bytes encode() const;
  static CheckersGameInfo decode(ByteSpan payload);
  static CheckersGameInfo withSeats(const std::vector<uint8_t>& seats);
  bool operator==(const CheckersGameInfo&) const = default;
};
}  // namespace proto

// Game-over record (subtype 86): entry count at 0, 3 reserved bytes, then 8-byte entries: seat,
// 3 reserved bytes, the signed 32-bit change of the seat's score (or chips).
namespace proto {
struct GameOver {
  static constexpr size_t kHeadSize = 4;
  static constexpr size_t kEntrySize = 8;
  struct Entry {
    uint8_t seat = 0;
    int32_t change = 0;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;  // in the order the result list shows them
  // False when the count promised more entries than the bytes hold.
  bool complete = true;

  Bytes encode() const;
  static GameOver decode(ByteSpan payload);
  bool operator==(const GameOver&) const = default;
};
}  // namespace proto
