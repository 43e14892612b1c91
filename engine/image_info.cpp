/*
 * Reads a PNG's width and height from its first 24 bytes. The file version loads that header and
 * hands it to the byte version, which checks length, signature, first chunk and range before it
 * gives a size.
 */
#include "engine/image_info.h"

#include <cstdint>
#include <fstream>

namespace eng {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, chunk length, "IHDR", width, height.
constexpr size_t kHeaderBytes = 8 + 4 + 4 + 4 + 4;

// Needs four bytes from `at`, which the caller must have checked. Going through uint8_t stops a
// negative char from spreading its sign bits.
uint32_t bigEndian32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

std::nullopt_t fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> pngSizeFromBytes(std::string_view bytes, std::string* error) {
  if (bytes.size() < sizeof kSignature) return fail(error, "too short for a PNG signature");
  for (size_t i = 0; i < sizeof kSignature; ++i) {
    if (uint8_t(bytes[i]) != kSignature[i]) return fail(error, "not a PNG file");
  }
  // The reads below end at byte 23, so this one check covers them.
  if (bytes.size() < kHeaderBytes) return fail(error, "PNG header is cut short");
  if (bigEndian32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") {
    return fail(error, "PNG does not start with an IHDR chunk");
  }
  uint32_t w = bigEndian32(bytes, 16);
  uint32_t h = bigEndian32(bytes, 20);
  // The upper bound makes both casts to int exact.
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return fail(error, "PNG size out of range");
  return ImageSize{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<ImageSize> pngSizeOfFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot open file");
  char buf[kHeaderBytes];
  in.read(buf, sizeof buf);
  // gcount() is what was really read, so a short file is judged by its true length and the unset
  // rest of buf is left out.
  return pngSizeFromBytes(std::string_view(buf, static_cast<size_t>(in.gcount())), error);
}

}  // namespace eng
