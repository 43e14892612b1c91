/*
 * Turns chat records into bytes and frames and back, sorts group ids into kinds, finds the game a
 * record belongs to and prepares text for display. Sending goes through encode() and frame();
 * receiving strips the frame header, decodes the record and can then ask routeGame(). Decoding
 * does not filter the text, so chatPlainText() has to be applied separately before it is shown.
 */
#include "protocol/chat.h"

#include <string_view>

#include "protocol/frame.h"

namespace {
struct GroupBytes {
  uint8_t b3, b2, b1, b0;
};
GroupBytes split(uint32_t g) { return {uint8_t(g >> 24), uint8_t(g >> 16), uint8_t(g >> 8), uint8_t(g)}; }
}  // namespace

// Both bytes of the game id and the room must be nonzero: 0x01070105 is game 263, room 1, table 5.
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
  // 12 is the record without its text: ten fixed bytes and two closing zeros.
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
  // One end at or below 9999999 is enough for the record's own game field to count.
  if (sender > kServerSourceMaxId && group > kServerSourceMaxId) return std::nullopt;
  return game;
}

namespace {

// The length of the UTF-8 sequence starting with `lead` and whether `s` holds it whole and
// well formed at `i`; 0 when it does not.
size_t sequenceAt(std::string_view s, size_t i) {
  const auto c = uint8_t(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < n; ++k) {
    const auto d = uint8_t(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not characters.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 AF decodes to 0x2F, below the 0x80 a two-byte form must reach, so it is refused.
  if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string chatPlainText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = sequenceAt(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is passed over, so E2 82 before an 'A' gives two U+FFFD and the 'A'
      // survives.
      ++i;
      continue;
    }
    const auto c = uint8_t(text[i]);
    const bool c0 = n == 1 && (c < 0x20 || c == 0x7F);
    // U+0080 to U+009F are coded as C2 80 to C2 9F; the pair becomes one space.
    const bool c1 = n == 2 && c == 0xC2 && uint8_t(text[i + 1]) < 0xA0;
    if (c0 || c1)
      out += ' ';
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

