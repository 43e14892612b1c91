/*
 * Converts table set-ups, user descriptions and room descriptions between structs and
 * little-endian bytes. A user description opens with three block sizes, from which layoutOf()
 * derives where the state and set-up blocks start; full decoding and decodeSetup() share that
 * arithmetic. Encoding a user cuts or zero-fills each block to the sizes stored in the struct, so
 * a decoded description goes out with the block sizes it came with. Field offsets are spelled out
 * separately for encoding and decoding, so both must change together.
 */
#include "protocol/descriptions.h"

#include <algorithm>

using proto::ByteReader;
using proto::ByteWriter;

// Bytes 3, 14 and 15 belong to no field and keep the zero from the initialiser.
std::array<uint8_t, proto::GameNormalSetup::kSize> proto::GameNormalSetup::toBytes() const {
  std::array<uint8_t, kSize> out{};
  out[0] = byteA;
  out[1] = flagB ? 1 : 0;
  out[2] = byteC;
  setle4(&out[4], uint32_t(intD));
  setle4(&out[8], uint32_t(intE));
  setle2(&out[12], shortF);
  return out;
}

Bytes proto::GameNormalSetup::encode() const {
  auto b = toBytes();
  return Bytes(b.begin(), b.end());
}

proto::GameNormalSetup proto::GameNormalSetup::decode(ByteSpan block, size_t blockSize) {
  ByteReader v(block);
  proto::GameNormalSetup s;
  s.byteA = v.u8(0);
  s.flagB = v.u8(1) != 0;
  s.byteC = v.u8(2);
  s.intD = v.le4s(4);
  s.intE = v.le4s(8);
  // readSetup() passes the size stated in the head, so a stated 12 leaves shortF at 0 even if more
  // bytes follow.
  s.shortF = blockSize == kSize ? v.le2(12) : 0;
  return s;
}

void GetSettingGameSetup(const std::string&, uint8_t& a, bool& b, uint8_t& c, int& d, int& e, uint16_t& f) {
  a = 0;
  b = false;
  c = 0;
  d = 0;
  e = 0;
  f = 0;
}

namespace {

// Where the state and set-up blocks start; both follow the base part at offset 4.
struct Layout {
  size_t stateAt, stateSize, setupAt, setupSize;
};

// Each start is the sum of what precedes it: sizes 118, 28 and 16 put the state block at 122, the
// set-up block at 150 and the end at 166.
Layout layoutOf(const ByteReader& v) {
  Layout l;
  l.stateAt = 4 + size_t(v.u8(0));
  l.stateSize = v.u8(1);
  l.setupAt = l.stateAt + l.stateSize;
  l.setupSize = v.u8(2);
  return l;
}

proto::GameNormalSetup readSetup(const ByteReader& v, const Layout& l) {
  return proto::GameNormalSetup::decode(v.from(l.setupAt), l.setupSize);
}

}  // namespace

proto::GameNormalSetup proto::NormalUserDes::decodeSetup(ByteSpan des) {
  ByteReader v(des);
  return readSetup(v, layoutOf(v));
}

proto::NormalUserDes proto::NormalUserDes::decode(ByteSpan des) {
  ByteReader v(des);
  Layout l = layoutOf(v);
  proto::NormalUserDes d;
  d.baseSize = v.u8(0);
  d.stateSize = v.u8(1);
  d.setupSize = v.u8(2);
  d.userId = v.le4(4);
  d.userName = v.cstr(8, kUserNameField);
  d.counterA = v.le4s(36);
  d.counterB = v.le4s(40);
  d.gender = v.u8(44);
  d.extraByte1 = v.u8(45);
  d.extraByte2 = v.u8(46);
  d.extraByte3 = v.u8(47);
  d.extraValue1 = v.le4s(48);
  d.extraShort1 = v.le2(52);
  d.breaks = v.le4s(56);
  d.breakBase = v.le4s(60);
  d.extraValue2 = v.le4s(64);
  d.extraByte4 = v.u8(68);
  d.extraByte5 = v.u8(69);
  d.presence = v.u8(70);
  d.extraByte6 = v.u8(71);
  d.extraValue3 = v.le4s(72);
  d.extraValue4 = v.le4s(76);
  d.extraValue5 = v.le4s(80);
  d.chips = v.le4s(84);
  // The nick name runs to the start of the state block; a base part too short for it has none.
  if (l.stateAt > kNickOffset) d.nickName = v.cstr(kNickOffset, l.stateAt - kNickOffset);

  size_t s = l.stateAt;
  d.score = v.le4s(s);
  d.wins = v.le4s(s + 4);
  d.loses = v.le4s(s + 8);
  d.extraShort2 = v.le2(s + 12);
  d.serverStatus = v.u8(s + 14);
  d.roomId = v.u8(s + 15);
  d.tableId = v.u8(s + 16);
  d.seatId = v.u8(s + 17);
  // Only the exact long size carries these fields; otherwise they keep their defaults, as the
  // bytes there may belong to the set-up block.
  if (l.stateSize == kLongStateSize) {
    d.draws = v.le4s(s + 20);
    d.extraByte7 = v.u8(s + 24);
    d.extraByte8 = v.u8(s + 25);
  }
  d.setup = readSetup(v, l);
  // Both tests are needed: with all three sizes 0 a 4-byte description satisfies has(), yet
  // reading userId at 4 runs past its end.
  d.complete = v.has(0, l.setupAt + l.setupSize) && !v.shortRead();
  return d;
}

Bytes proto::NormalUserDes::encode() const {
  ByteWriter base(kNickOffset + kNickField);
  base.u8(baseSize).u8(stateSize).u8(setupSize).u8(0);
  base.le4(userId).text(userName, kUserNameField);
  base.le4(uint32_t(counterA)).le4(uint32_t(counterB));
  base.u8(gender).u8(extraByte1).u8(extraByte2).u8(extraByte3);
  base.le4(uint32_t(extraValue1)).le2(extraShort1).zeros(2);
  base.le4(uint32_t(breaks)).le4(uint32_t(breakBase)).le4(uint32_t(extraValue2));
  base.u8(extraByte4).u8(extraByte5).u8(presence).u8(extraByte6);
  base.le4(uint32_t(extraValue3)).le4(uint32_t(extraValue4)).le4(uint32_t(extraValue5)).le4(uint32_t(chips));
  // With baseSize 118 the nick name gets 122 - 88 = 34 bytes; with baseSize 60 none is written and
  // the resize drops everything from offset 64, extraValue2 onwards.
  size_t stateAt = 4 + size_t(baseSize);
  if (stateAt > kNickOffset) base.text(nickName, stateAt - kNickOffset);
  Bytes out = base.take();
  out.resize(stateAt, 0);  // a base part shorter than its fields cuts them

  ByteWriter state(kLongStateSize);
  state.le4(uint32_t(score)).le4(uint32_t(wins)).le4(uint32_t(loses)).le2(extraShort2);
  state.u8(serverStatus).u8(roomId).u8(tableId).u8(seatId).zeros(2);
  state.le4(uint32_t(draws)).u8(extraByte7).u8(extraByte8).zeros(2);
  Bytes block = state.take();
  // The long form is built first and then cut, so a stateSize of 20 drops draws and the two bytes
  // after it.
  block.resize(stateSize, 0);
  out.insert(out.end(), block.begin(), block.end());

  block = setup.encode();
  block.resize(setupSize, 0);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

proto::NormalRoomDes proto::NormalRoomDes::decode(ByteSpan payload) {
  ByteReader v(payload);
  proto::NormalRoomDes r;
  r.complete = v.size() >= kFixedSize;
  r.roomId = v.u8(0);
  r.tableCount = v.u8(1);
  r.seatCount = v.u8(2);
  r.roomFlags = v.u8(3);
  r.userLimit = v.u8(4);
  r.privateOffset = v.u8(5);
  r.userCount = v.le2(6);
  r.roomValue1 = v.le4s(8);
  r.roomValue2 = v.le4s(12);
  r.chipsMultiplier = v.u8(16);
  ByteSpan priv = v.from(r.privateStart());
  r.privateData.assign(priv.begin(), priv.end());
  return r;
}

Bytes proto::NormalRoomDes::encode() const {
  ByteWriter w(kFixedSize + privateData.size());
  w.u8(roomId).u8(tableCount).u8(seatCount).u8(roomFlags).u8(userLimit).u8(privateOffset);
  w.le2(userCount).le4(uint32_t(roomValue1)).le4(uint32_t(roomValue2)).u8(chipsMultiplier);
  size_t start = privateStart();
  if (start >= kFixedSize) {
    // An offset of 20 fills bytes 17 to 19 before the data.
    w.padTo(start).bytes(privateData);
  } else if (start == kDefaultPrivateOffset) {
    // These 9 bytes were already written from the fields, so changing them in privateData has no
    // effect; 12 bytes of data add only their last 3.
    const size_t fixedInside = kFixedSize - kDefaultPrivateOffset;
    if (privateData.size() > fixedInside) w.bytes(ByteSpan(privateData).subspan(fixedInside));
  } else {
    w.bytes(privateData);
  }
  return w.take();
}
