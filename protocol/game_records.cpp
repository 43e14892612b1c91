/*
 * Encodes and decodes the payloads of game messages, and the whole frames of broadcasts and chip
 * purchases. Decoders of small fixed requests return nothing when bytes are missing, while those
 * of lists keep the entries that arrived whole and clear complete. Entry counts read from a
 * payload are limited by the bytes present before they drive a loop. gameMessage() puts a game
 * header before a finished payload.
 */
#include "protocol/game_records.h"

#include <algorithm>

using proto::ByteReader;
using proto::ByteWriter;

namespace proto {

// Drops the two trailing zeros MakeGameData() adds: a 3-byte payload gives 11 bytes there, cut to
// 9. The length byte must be rewritten after the cut, or a reader would take two bytes of the next
// frame.
Bytes gameMessage(uint16_t gameId, uint8_t b3, uint8_t subtype, ByteSpan payload) {
  Bytes frame = MakeGameData(gameId, b3, subtype, payload);
  frame.resize(frame.size() - 2);
  frame[0] = uint8_t(frame.size());
  return frame;
}

Bytes tablePayload(uint8_t table) { return {table}; }

std::optional<uint8_t> decodeTable(ByteSpan payload) {
  if (payload.empty()) return std::nullopt;
  return payload[0];
}

std::optional<TableSeat> TableSeat::decode(ByteSpan payload) {
  if (payload.size() < 2) return std::nullopt;
  return TableSeat{payload[0], payload[1]};
}

Bytes userIdPayload(uint32_t userId) { return ByteWriter(4).le4(userId).take(); }

std::optional<uint32_t> decodeUserId(ByteSpan payload) {
  ByteReader v(payload);
  if (!v.has(0, 4)) return std::nullopt;
  return v.le4(0);
}

std::optional<TableMapRequest> TableMapRequest::decode(ByteSpan payload) {
  if (payload.size() < 3) return std::nullopt;
  return TableMapRequest{payload[0], payload[1], payload[2]};
}

Bytes InviteRequest::encode() const { return ByteWriter(5).le4(userId).u8(table).take(); }

std::optional<InviteRequest> InviteRequest::decode(ByteSpan payload) {
  ByteReader v(payload);
  if (!v.has(0, 5)) return std::nullopt;
  return InviteRequest{v.le4(0), v.u8(4)};
}

Bytes BuyChip::frame(uint8_t headerByte) const {
  return MakeGeneralData(kFrameBuyChip, 0, headerByte, ByteWriter(8).le4(userId).le4(amount).take());
}

std::optional<BuyChip> BuyChip::decodeFrame(ByteSpan frame) {
  ByteReader v(frame);
  // The type is read only after has() has shown that the byte exists. Twelve bytes suffice, so the
  // trailing zero that frame() sends as the 13th is not required.
  if (!v.has(0, 12) || frame[1] != kFrameBuyChip) return std::nullopt;
  return BuyChip{v.le4(4), v.le4(8)};
}

}  // namespace proto

Bytes proto::TableMap::encode() const {
  ByteWriter w(2 + tables.size() * recordSize());
  w.u8(roomId).u8(seats);
  for (const Table& t : tables) {
    w.u8(t.tableId).u8(t.playing ? 1 : 0);
    // One id per seat keeps the records equally long: missing ids go out as 0 and ids beyond seats
    // are dropped.
    for (size_t s = 0; s < seats; ++s) w.le4(s < t.userIds.size() ? t.userIds[s] : 0);
  }
  return w.take();
}

std::optional<proto::TableMap> proto::TableMap::decode(ByteSpan payload) {
  ByteReader v(payload);
  if (!v.has(0, 2)) return std::nullopt;
  proto::TableMap m;
  m.roomId = v.u8(0);
  m.seats = v.u8(1);
  const size_t record = m.recordSize();
  size_t at = 2;
  // A record is read only when it is there whole. With two seats it takes 2 + 2 * 4 = 10 bytes, so
  // a 25-byte payload yields two tables, stops at 22 and is left incomplete.
  for (; v.has(at, record); at += record) {
    Table t;
    t.tableId = v.u8(at);
    t.playing = v.u8(at + 1) != 0;
    t.userIds.resize(m.seats);
    for (size_t s = 0; s < m.seats; ++s) t.userIds[s] = v.le4(at + 2 + 4 * s);
    m.tables.push_back(std::move(t));
  }
  m.complete = at == v.size();
  return m;
}

proto::BroadcastEntry proto::BroadcastEntry::withValue(uint32_t userId, uint8_t kind, uint8_t subtype, uint32_t value) {
  proto::BroadcastEntry e{userId, kind, subtype, {}};
  setle4(e.data.data(), value);
  return e;
}

proto::BroadcastEntry proto::BroadcastEntry::withSeat(uint32_t userId, uint8_t subtype, uint8_t table, uint8_t seat) {
  return proto::BroadcastEntry{userId, kBroadcastUser, subtype, {table, seat, 0, 0}};
}

Bytes proto::Broadcast::frame() const {
  size_t n = std::min(entries.size(), kMaxEntries);
  ByteWriter w(kHeadSize + n * proto::BroadcastEntry::kSize);
  // The first zero holds the place of the length byte, which is set once the entries are written.
  w.u8(0).u8(kFrameBroadcast).u8(0).u8(0).be2(gameId).u8(roomId).u8(uint8_t(n));
  for (size_t i = 0; i < n; ++i) {
    const auto& e = entries[i];
    w.le4(e.userId).u8(e.kind).u8(e.subtype).bytes(e.data);
  }
  Bytes out = w.take();
  out[0] = uint8_t(out.size());
  return out;
}

std::optional<proto::Broadcast> proto::Broadcast::decodeFrame(ByteSpan frame) {
  ByteReader v(frame);
  if (!v.has(0, kHeadSize)) return std::nullopt;
  proto::Broadcast b;
  b.gameId = v.be2(4);
  b.roomId = v.u8(6);
  const size_t count = v.u8(7);
  // The head check above keeps this subtraction from wrapping. A 38-byte frame holds (38 - 8) / 10
  // = 3 entries; if it claims 5, those 3 are kept and complete is false.
  const size_t whole = (v.size() - kHeadSize) / proto::BroadcastEntry::kSize;
  b.complete = count <= whole;
  for (size_t i = 0; i < std::min(count, whole); ++i) {
    size_t at = kHeadSize + i * proto::BroadcastEntry::kSize;
    proto::BroadcastEntry e;
    e.userId = v.le4(at);
    e.kind = v.u8(at + 4);
    e.subtype = v.u8(at + 5);
    for (size_t k = 0; k < 4; ++k) e.data[k] = v.u8(at + 6 + k);
    b.entries.push_back(e);
  }
  return b;
}

Bytes proto::GameWait::encode() const {
  const auto p = payload();
  return Bytes(p.begin(), p.end());
}

std::optional<proto::GameWait> proto::GameWait::decode(ByteSpan payload) {
  ByteReader v(payload);
  if (!v.has(0, kSize)) return std::nullopt;
  return proto::GameWait{v.u8(0), v.u8(1), v.le2(2), v.le2(4)};
}

Bytes proto::TraceHead::encode() const {
  // The length travels in one byte, so longer data is cut to 255.
  size_t n = std::min<size_t>(data.size(), 255);
  ByteWriter w(kHeadSize + n + 1);
  w.u8(tableId).u8(traceType).u8(seat).u8(uint8_t(n)).bytes(ByteSpan(data).first(n)).u8(0);
  return w.take();
}

std::optional<proto::TraceView> proto::TraceView::decode(ByteSpan payload) {
  ByteReader v(payload);
  if (!v.has(0, TraceHead::kHeadSize)) return std::nullopt;
  proto::TraceView h;
  h.tableId = v.u8(0);
  h.traceType = v.u8(1);
  h.seat = v.u8(2);
  h.data = v.range(TraceHead::kHeadSize, v.u8(3));
  // Asked after range(), since that read runs past the payload when the length byte claims too
  // much.
  h.complete = !v.shortRead();
  return h;
}

std::optional<proto::TraceHead> proto::TraceHead::decode(ByteSpan payload) {
  const auto v = TraceView::decode(payload);
  if (!v) return std::nullopt;
  // The bytes are copied, so the result does not depend on the payload staying alive.
  return proto::TraceHead{v->tableId, v->traceType, v->seat, Bytes(v->data.begin(), v->data.end()), v->complete};
}

std::vector<uint8_t> proto::CheckersGameInfo::seats() const {
  size_t n = std::min<size_t>(count, kMaxSeats);
  // Seats start at index 1 of seatList, where withSeats() stores them; a received count above
  // kMaxSeats is limited first.
  return std::vector<uint8_t>(seatList.begin() + 1, seatList.begin() + 1 + long(n));
}

std::array<uint8_t, proto::CheckersGameInfo::kSize> proto::CheckersGameInfo::toBytes() const {
  std::array<uint8_t, kSize> out{};
  setle2(&out[0], value0);
  for (size_t i = 0; i < values.size(); ++i) setle4(&out[4 + 4 * i], values[i]);
  std::copy(seatList.begin(), seatList.end(), out.begin() + kSeatListAt);
  out[kCountAt] = count;
  return out;
}

Bytes proto::CheckersGameInfo::encode() const {
  auto b = toBytes();
  return Bytes(b.begin(), b.end());
}

proto::CheckersGameInfo proto::CheckersGameInfo::decode(ByteSpan payload) {
  // Copied as far as it goes, the rest zero.
  std::array<uint8_t, kSize> b{};
  size_t n = std::min(payload.size(), kSize);
  std::copy_n(payload.begin(), n, b.begin());
  proto::CheckersGameInfo g;
  g.value0 = letoh2(&b[0]);
  for (size_t i = 0; i < g.values.size(); ++i) g.values[i] = letoh4(&b[4 + 4 * i]);
  std::copy_n(b.begin() + kSeatListAt, g.seatList.size(), g.seatList.begin());
  g.count = b[kCountAt];
  // A longer payload is cut to kSize and still counts as complete.
  g.complete = n == kSize;
  return g;
}

proto::CheckersGameInfo proto::CheckersGameInfo::withSeats(const std::vector<uint8_t>& seats) {
  proto::CheckersGameInfo g;
  // Seats {3, 5} give count 2, seatList[1] = 3 and seatList[2] = 5. The cap comes first because
  // count also bounds the copy.
  g.count = uint8_t(std::min<size_t>(seats.size(), kMaxSeats));
  std::copy_n(seats.begin(), g.count, g.seatList.begin() + 1);
  return g;
}

Bytes proto::GameOver::encode() const {
  size_t n = std::min<size_t>(entries.size(), 255);
  ByteWriter w(kHeadSize + n * kEntrySize);
  w.u8(uint8_t(n)).zeros(3);
  // An entry is 8 bytes: seat, three zeros, signed change. Two entries make 4 + 16 = 20 bytes, and
  // a change of -50 travels as 0xFFFFFFCE.
  for (size_t k = 0; k < n; ++k) w.u8(entries[k].seat).zeros(3).le4(uint32_t(entries[k].change));
  return w.take();
}

proto::GameOver proto::GameOver::decode(ByteSpan payload) {
  ByteReader v(payload);
  proto::GameOver r;
  const size_t count = v.u8(0);
  // Without the size test a 2-byte payload would wrap the unsigned subtraction and seem to hold a
  // huge number of entries.
  const size_t whole = v.size() >= kHeadSize ? (v.size() - kHeadSize) / kEntrySize : 0;
  r.complete = count <= whole && !v.shortRead();
  for (size_t k = 0; k < std::min(count, whole); ++k) {
    size_t at = kHeadSize + k * kEntrySize;
    r.entries.push_back({v.u8(at), v.le4s(at + 4)});
  }
  return r;
}
