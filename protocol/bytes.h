#pragma once
// Byte order and bounded access to received bytes. Numbers on the wire are little-endian;
// only 16-bit game ids (and a few fields the records name) are big-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using ByteSpan = std::span<const uint8_t>;
using Bytes = std::vector<uint8_t>;

enum ByteOrder { ByteOrderLittle = 0, ByteOrderBig = 1 };

bool isHostBigEndian();
uint32_t swap_32(uint32_t v);
uint16_t swap_16(uint16_t v);
uint32_t letoh4(const uint8_t* p);
uint32_t letoh4(uint32_t v);
uint16_t letoh2(const uint8_t* p);
uint16_t letoh2(uint16_t v);
void setle4(uint8_t* p, uint32_t v);
void setle2(uint8_t* p, uint16_t v);
// v as 4 (2) bytes in the given order; an order other than the two named ones gives the reverse
// of the host order.
std::array<uint8_t, 4> toBytes4(uint32_t v, int order);
std::array<uint8_t, 2> toBytes2(uint16_t v, int order);

namespace proto {

// Reads fields at offsets of a received record. A field that lies beyond the bytes reads as
// zero (text as empty) and marks the read as short; nothing past the end is ever touched.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(ByteSpan bytes) : bytes_(bytes) {}
  ByteReader(const uint8_t* data, size_t size) : bytes_(data && size ? ByteSpan(data, size) : ByteSpan()) {}

  size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }
  ByteSpan span() const { return bytes_; }
  // Bytes from off to the end (empty when off is past it).
  ByteSpan from(size_t off) const { return off < bytes_.size() ? bytes_.subspan(off) : ByteSpan(); }
  // Up to n bytes from off; fewer (and a short read) when the end comes first.
  ByteSpan range(size_t off, size_t n) const;
  bool has(size_t off, size_t n) const { return off <= bytes_.size() && n <= bytes_.size() - off; }

  uint8_t u8(size_t off) const;
  uint16_t le2(size_t off) const;
  uint16_t be2(size_t off) const;
  uint32_t le4(size_t off) const;
  int32_t le4s(size_t off) const { return int32_t(le4(off)); }
  // Text from off up to its NUL, never past off + field nor past the end. Reaching the end
  // without a NUL is not a short read: the text simply ends there.
  std::string cstr(size_t off, size_t field = SIZE_MAX) const;

  // Whether any read so far asked for bytes that were not there.
  bool shortRead() const { return short_; }

 private:
  ByteSpan bytes_;
  mutable bool short_ = false;
};

// Builds a record into a byte vector, little-endian unless the call says otherwise.
class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(size_t reserve) { out_.reserve(reserve); }

  ByteWriter& u8(uint8_t v);
  ByteWriter& le2(uint16_t v);
  ByteWriter& be2(uint16_t v);
  ByteWriter& le4(uint32_t v);
  ByteWriter& bytes(ByteSpan b);
  ByteWriter& zeros(size_t n);
  // Text in a field of `field` bytes, NUL-terminated: at most field - 1 bytes of it, cut at a
  // UTF-8 character boundary; the rest of the field is zero.
  ByteWriter& text(std::string_view s, size_t field);
  // Pads with zeros up to `size` bytes in all.
  ByteWriter& padTo(size_t size);

  size_t size() const { return out_.size(); }
  Bytes take() { return std::move(out_); }
  const Bytes& bytes() const { return out_; }

 private:
  Bytes out_;
};

// Bytes of `text` that fit in `limit`, not cutting a UTF-8 sequence in two.
size_t fitUtf8(std::string_view text, size_t limit);

}  // namespace proto
