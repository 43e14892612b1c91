/*
 * Turns received user and room descriptions into plain structs and writes a table set-up back into
 * its 16 bytes. A user description opens with the sizes of its base part, state block and set-up
 * block; layoutOf turns these into offsets, which decode and decodeSetup share. Field reads go
 * through ByteView's bounds check, so sizes that claim more than arrived give zeros.
 */
#include "hall/wire_records.h"

#include <algorithm>
#include <cstring>

namespace hallwire {

// The text ends at the first NUL, the end of the field or the end of the data, whichever comes
// first; a missing NUL is no error. With 10 bytes received, off 8 and field 28, at most 2 bytes
// are looked at.
std::string ByteView::cstr(size_t off, size_t field) const {
  if (off >= size_) return {};
  size_t limit = std::min(field, size_ - off);
  const uint8_t* start = data_ + off;
  const void* nul = std::memchr(start, 0, limit);
  size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : limit;
  return std::string(reinterpret_cast<const char*>(start), len);
}

}  // namespace hallwire

using hallwire::ByteView;

std::array<uint8_t, __tagGameNormalSetup::kSize> __tagGameNormalSetup::toBytes() const {
  // Zero-filled first, so bytes 3, 14 and 15, which no field uses, go out as 0.
  std::array<uint8_t, kSize> out{};
  out[0] = byteA;
  out[1] = flagB ? 1 : 0;
  out[2] = byteC;
  auto put4 = [&](size_t at, uint32_t v) {
    // Lowest byte first by shifting, whatever the host's byte order: 0x01020304 becomes 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  put4(4, uint32_t(intD));
  put4(8, uint32_t(intE));
  out[12] = uint8_t(shortF);
  out[13] = uint8_t(shortF >> 8);
  return out;
}

namespace {

// Where the state and set-up blocks start; both follow the base part at offset 4.
struct Layout {
  size_t stateAt, stateSize, setupAt, setupSize;
};

Layout layoutOf(const ByteView& v) {
  Layout l;
  // Size bytes 96, 28 and 16 put the state block at 100 and the set-up at 128.
  l.stateAt = 4 + size_t(v.u8(0));
  l.stateSize = v.u8(1);
  l.setupAt = l.stateAt + l.stateSize;
  l.setupSize = v.u8(2);
  return l;
}

__tagGameNormalSetup readSetup(const ByteView& v, const Layout& l) {
  __tagGameNormalSetup s;
  size_t at = l.setupAt;
  s.byteA = v.u8(at);
  s.flagB = v.u8(at + 1) != 0 ? 1 : 0;
  s.byteC = v.u8(at + 2);
  s.intD = int32_t(v.le4(at + 4));
  s.intE = int32_t(v.le4(at + 8));
  // Read only from a full 16-byte block; a 12-byte block ends just before this field, and the
  // bytes there would not belong to it.
  s.shortF = l.setupSize == 16 ? v.le2(at + 12) : 0;
  return s;
}

}  // namespace

__tagGameNormalSetup __tagNormalUserDes::decodeSetup(const uint8_t* des, size_t size) {
  ByteView v(des, size);
  return readSetup(v, layoutOf(v));
}

__tagNormalUserDes __tagNormalUserDes::decode(const uint8_t* des, size_t size) {
  ByteView v(des, size);
  Layout l = layoutOf(v);
  __tagNormalUserDes d;
  d.userId = v.le4(4);
  d.userName = v.cstr(8, kUserNameField);
  d.counterA = int32_t(v.le4(36));
  d.counterB = int32_t(v.le4(40));
  d.gender = v.u8(44);
  d.extraByte1 = v.u8(45);
  d.extraByte2 = v.u8(46);
  d.extraByte3 = v.u8(47);
  d.extraValue1 = int32_t(v.le4(48));
  d.extraShort1 = v.le2(52);
  d.breaks = int32_t(v.le4(56));
  d.breakBase = int32_t(v.le4(60));
  d.extraValue2 = int32_t(v.le4(64));
  d.extraByte4 = v.u8(68);
  d.extraByte5 = v.u8(69);
  d.presence = v.u8(70);
  d.extraByte6 = v.u8(71);
  d.extraValue3 = int32_t(v.le4(72));
  d.extraValue4 = int32_t(v.le4(76));
  d.extraValue5 = int32_t(v.le4(80));
  d.chips = int32_t(v.le4(84));
  // The nick name runs to the start of the state block; a base part too short for it has none.
  if (l.stateAt > kNickOffset) d.nickName = v.cstr(kNickOffset, l.stateAt - kNickOffset);

  size_t s = l.stateAt;
  d.score = int32_t(v.le4(s));
  d.wins = int32_t(v.le4(s + 4));
  d.loses = int32_t(v.le4(s + 8));
  d.extraShort2 = v.le2(s + 12);
  d.serverStatus = v.u8(s + 14);
  d.roomId = v.u8(s + 15);
  d.tableId = v.u8(s + 16);
  d.seatId = v.u8(s + 17);
  // Only a state block of exactly 28 bytes carries these fields; otherwise they stay 0.
  if (l.stateSize == 28) {
    d.draws = int32_t(v.le4(s + 20));
    d.extraByte7 = v.u8(s + 24);
    d.extraByte8 = v.u8(s + 25);
  }
  d.setup = readSetup(v, l);
  return d;
}

__tagNormalRoomDes __tagNormalRoomDes::decode(const uint8_t* payload, size_t size) {
  ByteView v(payload, size);
  __tagNormalRoomDes r;
  r.complete = v.size() >= kFixedSize;
  r.roomId = v.u8(0);
  r.tableCount = v.u8(1);
  r.seatCount = v.u8(2);
  r.roomFlags = v.u8(3);
  r.userLimit = v.u8(4);
  r.privateOffset = v.u8(5);
  r.userCount = v.le2(6);
  r.roomValue1 = int32_t(v.le4(8));
  r.roomValue2 = int32_t(v.le4(12));
  r.chipsMultiplier = v.u8(16);
  // A stated offset of 12 or less is replaced by the default: 5 becomes 8, while 20 is used as it
  // is. A start at or past the end leaves privateData empty.
  size_t start = r.privateOffset > 12 ? r.privateOffset : kDefaultPrivateOffset;
  if (start < v.size()) r.privateData.assign(v.data() + start, v.data() + v.size());
  return r;
}
