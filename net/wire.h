#pragma once
// Wire encoding of the online protocol: byte order, the frame header and its builders, and the
// chat group tests.
#include <cstdint>
#include <string>

class CocoaData;

enum ByteOrder { ByteOrderLittle = 0, ByteOrderBig = 1 };

// The header every frame starts with, in both directions.
struct __tagTQGameProtocol {
  uint8_t length;  // whole frame, this byte included
  uint8_t type;
  uint8_t subtype;  // game frames: the request or message subtype
  uint8_t param;    // 0 in frames the client builds
};

// Frame types the client receives (byte 1).
enum TQFrameType : uint8_t {
  kFrameGameList = 0x01,
  kFrameChat = 0x06,
  kFramePing = 0x07,
  kFrameServerList = 0x12,
  kFrameGameData = 0x20,
  kFrameHallNotice28 = 0x28,
  kFrameHallNotice33 = 0x33,
  kFrameReply = 0x80,
  kFrameBroadcast = 0x81,
};

// Result codes of 0x80 and above in reply byte 4 are failures.
constexpr uint8_t kReplyFailure = 0x80;

bool isHostBigEndian();
uint32_t swap_32(uint32_t v);
uint32_t letoh4(const uint8_t* p);
uint32_t letoh4(uint32_t v);
uint16_t letoh2(const uint8_t* p);
uint16_t letoh2(uint16_t v);
void setle4(uint8_t* p, uint32_t v);
void setle2(uint8_t* p, uint16_t v);
// A new autoreleased 4-byte (2-byte) buffer holding v in the given order; an order other than
// the two named ones gives the reverse of the host order.
CocoaData* htoa4(uint32_t v, int order);
CocoaData* htoa2(uint16_t v, int order);

// Header, payload, one trailing zero; byte 0 = payload length + 5 (low 8 bits).
CocoaData* MakeGeneralData(uint8_t type, uint8_t b2, uint8_t b3, const CocoaData* payload);
// Header, big-endian game id, payload, two trailing zeros; byte 0 = payload length + 8.
CocoaData* MakeGameData(uint16_t gameId, uint8_t b3, uint8_t subtype, const CocoaData* payload,
                        uint8_t type = kFrameGameData);

// Chat group ids: game id in bits 16-31, room in 8-15, table (1..128, 0 = room, 251 = admins) in 0-7.
bool GroupIsTable(uint32_t group);
bool GroupIsRoom(uint32_t group);
bool GroupIsAdmin(uint32_t group);

// The six table set-up values for a game; this client has no per-game set-up and gives zeros.
void GetSettingGameSetup(const std::string& name, uint8_t& a, bool& b, uint8_t& c, int& d, int& e,
                         uint16_t& f);

// Diagnostic hooks; they print nothing.
void DebugBuffer(const CocoaData* data, int n);
void DebugBuffer(const char* text, int n);
