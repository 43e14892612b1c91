/*
 * Turns login, game-list, server-list and quit records into frames and back. Encoders lay fields
 * out through ByteWriter or a small array, and MakeGeneralData wraps the result with its payload
 * at frame byte 4. Decoders check the length first, then read at fixed offsets. Byte order differs
 * by field: game ids are mostly big-endian, while users, server id and port are little-endian.
 */
#include "protocol/hall_records.h"

#include <cstdio>

#include "protocol/chat.h"
#include "protocol/frame.h"

using proto::ByteReader;
using proto::ByteWriter;

namespace {
// Room for a name in a frame of at most 255 bytes after `fixed` bytes and its NUL.
std::string_view fitName(const std::string& name, size_t fixed) {
  return std::string_view(name).substr(0, proto::fitUtf8(name, kMaxFrame - fixed - 1));
}
}  // namespace

Bytes proto::Login::encode() const {
  ByteWriter w(kSize);
  // The field widths fix the later offsets: 4 + 27 + 34 = 65 for the game id, then 67 for the
  // device kind.
  w.le4(version).text(userName, kUserNameField).text(nickName, kNickNameField).be2(gameId).u8(deviceKind);
  return w.take();
}

Bytes proto::Login::frame(uint8_t headerByte) const {
  return MakeGeneralData(kFrameLogin, 0, headerByte, encode());
}

std::optional<proto::Login> proto::Login::decode(ByteSpan payload) {
  ByteReader v(payload);
  // This one check covers every fixed offset below; the version is returned as received, not
  // compared.
  if (!v.has(0, kSize)) return std::nullopt;
  proto::Login r;
  r.version = v.le4(0);
  r.userName = v.cstr(4, kUserNameField);
  r.nickName = v.cstr(4 + kUserNameField, kNickNameField);
  r.gameId = v.be2(65);
  r.deviceKind = v.u8(67);
  return r;
}

Bytes proto::GameListEntry::frame() const {
  ByteWriter w;
  std::string_view n = fitName(name, 5 + 3);
  w.u8(0).be2(gameId).bytes(ByteSpan(reinterpret_cast<const uint8_t*>(n.data()), n.size()));
  return MakeGeneralData(kFrameGameList, 0, 0, w.bytes());
}

std::optional<proto::GameListEntry> proto::GameListEntry::decode(ByteSpan frame) {
  ByteReader v(frame);
  // Seven bytes reach the end of the game id. The type byte is not checked here, so the caller
  // must pick the decoder by frame type.
  if (!v.has(0, 7)) return std::nullopt;
  return proto::GameListEntry{v.be2(5), v.cstr(7)};
}

std::string proto::ServerListEntry::addressText() const {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
  return text;
}

Bytes proto::ServerListEntry::frame() const {
  ByteWriter w;
  std::string_view n = fitName(name, 20);
  // With the 4-byte header these fields end at byte 20, where the name starts; decode's offsets
  // must change with them.
  w.u8(0).be2(gameId).u8(0).le4(users).le2(serverId).bytes(address).le2(port);
  w.bytes(ByteSpan(reinterpret_cast<const uint8_t*>(n.data()), n.size()));
  return MakeGeneralData(kFrameServerList, 0, 0, w.bytes());
}

std::optional<proto::ServerListEntry> proto::ServerListEntry::decode(ByteSpan frame) {
  ByteReader v(frame);
  if (!v.has(0, 20)) return std::nullopt;
  proto::ServerListEntry e;
  e.gameId = v.be2(5);
  e.users = v.le4(8);
  e.serverId = v.le2(12);
  for (size_t i = 0; i < 4; ++i) e.address[i] = v.u8(14 + i);
  e.port = v.le2(18);
  e.name = v.cstr(20);
  return e;
}

namespace proto {

Bytes gameListRequest(uint8_t headerByte) { return MakeGeneralData(kFrameGameList, 0, headerByte, {}); }

Bytes serverListRequest(uint16_t gameId, uint8_t headerByte) {
  // The id is split around the header byte: 0x1234 puts 0x12 in byte 2 and 0x34 in byte 4.
  const uint8_t payload[] = {uint8_t(gameId & 0xFF), 0, 0, 0};
  return MakeGeneralData(kFrameServerList, uint8_t(gameId >> 8), headerByte, payload);
}

std::optional<uint16_t> serverListRequestGame(ByteSpan frame) {
  if (frame.size() < 5 || frame[1] != kFrameServerList) return std::nullopt;
  return uint16_t((frame[2] << 8) | frame[4]);
}

Bytes afterLoginFrame(uint8_t headerByte) { return MakeGeneralData(kFrameAfterLogin, 0, headerByte, {}); }

Bytes quitRequest(uint16_t gameId, uint8_t headerByte) {
  // Unlike the server-list request, both id bytes sit in the payload, high first.
  const uint8_t payload[] = {uint8_t(gameId >> 8), uint8_t(gameId)};
  return MakeGeneralData(kFrameQuit, 0, headerByte, payload);
}

std::optional<uint16_t> quitRequestGame(ByteSpan frame) {
  if (frame.size() < 6 || frame[1] != kFrameQuit) return std::nullopt;
  return uint16_t((frame[4] << 8) | frame[5]);
}

}  // namespace proto

bool proto::acceptableNickName(std::string_view nick) {
  // The limit counts bytes, not characters, and leaves one for the NUL.
  if (nick.empty() || nick.size() > Login::kNickNameField - 1) return false;
  if (nick.find_first_not_of(" \t") == std::string_view::npos) return false;
  // A nick that chatPlainText would alter is refused, not repaired.
  return chatPlainText(nick) == nick;
}
