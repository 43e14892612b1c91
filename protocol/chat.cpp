#include "protocol/chat.h"

#include "protocol/frame.h"

namespace {
struct GroupBytes {
  uint8_t b3, b2, b1, b0;
};
GroupBytes split(uint32_t g) { return {uint8_t(g >> 24), uint8_t(g >> 16), uint8_t(g >> 8), uint8_t(g)}; }
}  // namespace

bool GroupIsTable(uint32_t group) {
  auto g = split(group);
  return g.b3 && g.b2 && g.b1 && g.b0 >= 1 && g.b0 <= kMaxGroupTable;
}

bool GroupIsRoom(uint32_t group) {
  auto g = split(group);
  return g.b3 && g.b2 && g.b1 && g.b0 == 0;
}

bool GroupIsAdmin(uint32_t group) {
  auto g = split(group);
  return g.b3 && g.b2 && g.b1 == 0 && g.b0 == kAdminGroupTable;
}

Bytes proto::ChatContent::encode() const {
  size_t n = proto::fitUtf8(text, kMaxText);
  proto::ByteWriter w(n + 12);
  w.le4(sender).le4(group).be2(game);
  w.bytes(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), n)).zeros(2);
  return w.take();
}

Bytes proto::ChatContent::frame(uint8_t headerByte) const {
  Bytes record = encode();
  return MakeGeneralData(kFrameChat, uint8_t(record.size() - 12), headerByte, record);
}

std::optional<proto::ChatContent> proto::ChatContent::decode(ByteSpan record) {
  proto::ByteReader v(record);
  if (!v.has(0, kFixedSize)) return std::nullopt;
  return proto::ChatContent{v.le4(0), v.le4(4), v.be2(8), v.cstr(kFixedSize)};
}

std::optional<proto::ChatContent> proto::ChatContent::decodeFrame(ByteSpan frame) {
  return decode(proto::generalPayload(frame));
}

std::optional<uint16_t> proto::ChatContent::routeGame() const {
  if (game == kChatGroupGame) return chatGroupGame(group);
  if (sender > kServerSourceMaxId && group > kServerSourceMaxId) return std::nullopt;
  return game;
}
