#include "net/wire.h"

#include <cstring>

#include "net/cocoa_data.h"

bool isHostBigEndian() {
  const uint32_t one = 1;
  uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 0;
}

uint32_t swap_32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24); }

static uint16_t swap_16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

uint32_t letoh4(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t letoh4(uint32_t v) { return isHostBigEndian() ? swap_32(v) : v; }

uint16_t letoh2(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint16_t letoh2(uint16_t v) { return isHostBigEndian() ? swap_16(v) : v; }

void setle4(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void setle2(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

static bool wantsBig(int order) {
  if (order == ByteOrderLittle) return false;
  if (order == ByteOrderBig) return true;
  return !isHostBigEndian();
}

CocoaData* htoa4(uint32_t v, int order) {
  uint8_t out[4];
  setle4(out, wantsBig(order) ? swap_32(v) : v);
  return CocoaData::createWithBytes(out, 4);
}

CocoaData* htoa2(uint16_t v, int order) {
  uint8_t out[2];
  setle2(out, wantsBig(order) ? swap_16(v) : v);
  return CocoaData::createWithBytes(out, 2);
}

CocoaData* MakeGeneralData(uint8_t type, uint8_t b2, uint8_t b3, const CocoaData* payload) {
  uint32_t n = payload ? payload->length() : 0;
  CocoaData* frame = CocoaData::createWithLength(n + 5);
  uint8_t* p = frame->mutableBytes();
  p[0] = uint8_t(n + 5);
  p[1] = type;
  p[2] = b2;
  p[3] = b3;
  if (n) payload->getBytes(p + 4, n);
  return frame;
}

CocoaData* MakeGameData(uint16_t gameId, uint8_t b3, uint8_t subtype, const CocoaData* payload,
                        uint8_t type) {
  uint32_t n = payload ? payload->length() : 0;
  CocoaData* frame = CocoaData::createWithLength(n + 8);
  uint8_t* p = frame->mutableBytes();
  p[0] = uint8_t(n + 8);
  p[1] = type;
  p[2] = subtype;
  p[3] = b3;
  p[4] = uint8_t(gameId >> 8);
  p[5] = uint8_t(gameId);
  if (n) payload->getBytes(p + 6, n);
  return frame;
}

namespace {
struct GroupBytes {
  uint8_t b3, b2, b1, b0;
};
GroupBytes split(uint32_t g) { return {uint8_t(g >> 24), uint8_t(g >> 16), uint8_t(g >> 8), uint8_t(g)}; }
}  // namespace

bool GroupIsTable(uint32_t group) {
  auto g = split(group);
  return g.b3 && g.b2 && g.b1 && g.b0 >= 1 && g.b0 <= 128;
}

bool GroupIsRoom(uint32_t group) {
  auto g = split(group);
  return g.b3 && g.b2 && g.b1 && g.b0 == 0;
}

bool GroupIsAdmin(uint32_t group) {
  auto g = split(group);
  return g.b3 && g.b2 && g.b1 == 0 && g.b0 == 251;
}

void GetSettingGameSetup(const std::string&, uint8_t& a, bool& b, uint8_t& c, int& d, int& e, uint16_t& f) {
  a = 0;
  b = false;
  c = 0;
  d = 0;
  e = 0;
  f = 0;
}

void DebugBuffer(const CocoaData*, int) {}
void DebugBuffer(const char*, int) {}
