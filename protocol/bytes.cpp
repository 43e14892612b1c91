/*
 * Converts integers between host and wire byte order, and reads and builds records field by field.
 * The pointer forms work on single bytes with shifts, so neither alignment nor host order matters
 * to them. ByteReader's numeric reads all go through u8(), which does the bounds check and
 * remembers a short read. ByteWriter appends to one vector, and its calls chain.
 */
#include "protocol/bytes.h"

#include <algorithm>
#include <cstring>

bool isHostBigEndian() {
  const uint32_t one = 1;
  uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 0;
}

uint32_t swap_32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

uint16_t swap_16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

uint32_t letoh4(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t letoh4(uint32_t v) { return isHostBigEndian() ? swap_32(v) : v; }

uint16_t letoh2(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint16_t letoh2(uint16_t v) { return isHostBigEndian() ? swap_16(v) : v; }

void setle4(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void setle2(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

namespace {
// Tells whether the value must be swapped before setle4() or setle2() stores it. With big order,
// 0x01020304 becomes 0x04030201, whose little-endian bytes are 01 02 03 04.
bool wantsBig(int order) {
  if (order == ByteOrderLittle) return false;
  if (order == ByteOrderBig) return true;
  return !isHostBigEndian();
}
}  // namespace

std::array<uint8_t, 4> toBytes4(uint32_t v, int order) {
  std::array<uint8_t, 4> out;
  setle4(out.data(), wantsBig(order) ? swap_32(v) : v);
  return out;
}

std::array<uint8_t, 2> toBytes2(uint16_t v, int order) {
  std::array<uint8_t, 2> out;
  setle2(out.data(), wantsBig(order) ? swap_16(v) : v);
  return out;
}

namespace proto {

ByteSpan ByteReader::range(size_t off, size_t n) const {
  // Even a read of no bytes is short when off lies past the end; off equal to the size is still
  // allowed.
  if (!has(off, n)) short_ = true;
  if (off >= bytes_.size()) return {};
  return bytes_.subspan(off, std::min(n, bytes_.size() - off));
}

uint8_t ByteReader::u8(size_t off) const {
  if (off < bytes_.size()) return bytes_[off];
  short_ = true;
  return 0;
}

uint16_t ByteReader::le2(size_t off) const { return uint16_t(u8(off) | (u8(off + 1) << 8)); }

uint16_t ByteReader::be2(size_t off) const { return uint16_t((u8(off) << 8) | u8(off + 1)); }

// Bytes past the end count as zero: with 01 02 left, the result is 0x0201 and the read is marked
// short.
uint32_t ByteReader::le4(size_t off) const {
  return uint32_t(u8(off)) | (uint32_t(u8(off + 1)) << 8) | (uint32_t(u8(off + 2)) << 16) |
         (uint32_t(u8(off + 3)) << 24);
}

std::string ByteReader::cstr(size_t off, size_t field) const {
  if (off >= bytes_.size()) {
    // A field of zero bytes asks for nothing, so it is not a short read.
    if (field) short_ = true;
    return {};
  }
  size_t limit = std::min(field, bytes_.size() - off);
  const uint8_t* start = bytes_.data() + off;
  const void* nul = std::memchr(start, 0, limit);
  size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : limit;
  return std::string(reinterpret_cast<const char*>(start), len);
}

ByteWriter& ByteWriter::u8(uint8_t v) {
  out_.push_back(v);
  return *this;
}

ByteWriter& ByteWriter::le2(uint16_t v) {
  out_.push_back(uint8_t(v));
  out_.push_back(uint8_t(v >> 8));
  return *this;
}

ByteWriter& ByteWriter::be2(uint16_t v) {
  out_.push_back(uint8_t(v >> 8));
  out_.push_back(uint8_t(v));
  return *this;
}

ByteWriter& ByteWriter::le4(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::bytes(ByteSpan b) {
  out_.insert(out_.end(), b.begin(), b.end());
  return *this;
}

ByteWriter& ByteWriter::zeros(size_t n) {
  out_.insert(out_.end(), n, 0);
  return *this;
}

ByteWriter& ByteWriter::text(std::string_view s, size_t field) {
  if (field == 0) return *this;
  // One byte is kept back for the NUL: "abc" in a field of 8 gives 3 bytes and 5 zeros.
  size_t n = fitUtf8(s, field - 1);
  out_.insert(out_.end(), s.begin(), s.begin() + long(n));
  return zeros(field - n);
}

ByteWriter& ByteWriter::padTo(size_t size) {
  if (out_.size() < size) out_.resize(size, 0);
  return *this;
}

size_t fitUtf8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[n] is the first byte left out, and it exists because the text is longer than the limit.
  // While it is a continuation byte the cut moves back, to drop the whole character: for 61 C3 A9
  // and limit 2, n goes from 2 to 1.
  size_t n = limit;
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace proto
