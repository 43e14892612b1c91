/*
 * Builds general and game frames and reads headers and reply codes. Frames are allocated zeroed at
 * their full size, so the trailing zeros need no writing of their own.
 */
#include "protocol/frame.h"

#include <algorithm>

std::optional<proto::FrameHeader> proto::FrameHeader::decode(ByteSpan frame) {
  if (frame.size() < kHeaderSize) return std::nullopt;
  return proto::FrameHeader{frame[0], frame[1], frame[2], frame[3]};
}

Bytes MakeGeneralData(uint8_t type, uint8_t b2, uint8_t b3, ByteSpan payload) {
  Bytes frame(payload.size() + 5, 0);
  // A payload of 250 bytes gives 255; one more wraps the length byte to 0.
  frame[0] = uint8_t(frame.size());
  frame[1] = type;
  frame[2] = b2;
  frame[3] = b3;
  std::copy(payload.begin(), payload.end(), frame.begin() + kHeaderSize);
  return frame;
}

Bytes MakeGameData(uint16_t gameId, uint8_t b3, uint8_t subtype, ByteSpan payload, uint8_t type) {
  Bytes frame(payload.size() + 8, 0);
  proto::putGameHeader(frame.data(), frame.size(), gameId, b3, subtype, type);
  std::copy(payload.begin(), payload.end(), frame.begin() + kGameHeaderSize);
  return frame;
}

namespace proto {

Bytes Reply::encode() const {
  const auto f = frame();
  return Bytes(f.begin(), f.end());
}

std::optional<Reply> Reply::decode(ByteSpan frame) {
  if (frame.size() < kMinFrame || frame[1] != kFrameReply) return std::nullopt;
  return Reply{frame[4]};
}

// 0xFF counts as a failure under isFailure(); unlike Reply::decode(), the frame type is not looked
// at.
uint8_t replyCode(ByteSpan frame) { return frame.size() > 4 ? frame[4] : 0xFF; }

}  // namespace proto
