/*
 * Manages a byte buffer whose storage is one zero-filled block with a power of two as its
 * capacity. Appending and lengthening go through reserve, which calls reallocate when the block is
 * too small; prepareSize drops the contents and starts anew. Growing replaces the block, so
 * pointers taken from bytes() or mutableBytes() do not survive it. Impossible sizes leave the
 * contents alone without any report, so callers can tell only from the length.
 */
#include "net/cocoa_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint32_t CocoaData::getAllowedSize(uint32_t n) {
  // Above 2^31 the doubling would wrap to 0 and the loop would never end.
  if (n > 0x80000000u) return 0;
  uint32_t size = 1;
  while (size < n) size <<= 1;
  return size;
}

CocoaData* CocoaData::create() { return createWithCapacity(4); }

CocoaData* CocoaData::createWithCapacity(uint32_t n) {
  auto* data = new CocoaData();
  data->prepareSize(n);
  data->autorelease();
  return data;
}

CocoaData* CocoaData::createWithLength(uint32_t n) {
  auto* data = createWithCapacity(n);
  // A refused size leaves a capacity of 1, and the length must not pass the storage.
  data->length_ = std::min(n, data->capacity_);
  return data;
}

CocoaData* CocoaData::createWithBytes(const void* src, uint32_t n) {
  auto* data = createWithCapacity(n);
  data->appendBytes(src, n);
  return data;
}

CocoaData* CocoaData::createWithData(const CocoaData* other) {
  if (!other) return createWithCapacity(0);
  return createWithBytes(other->bytes_, other->length_);
}

CocoaData::CocoaData() = default;

// The base is built afresh, so the copy has its own reference count as well as its own bytes.
CocoaData::CocoaData(const CocoaData& other) : eng::Ref() {
  prepareSize(other.length_);
  appendBytes(other.bytes_, other.length_);
}

CocoaData& CocoaData::operator=(const CocoaData& other) {
  if (this != &other) setData(&other);
  return *this;
}

CocoaData::~CocoaData() { std::free(bytes_); }

void CocoaData::getBytes(void* dst, uint32_t n) const {
  uint32_t count = std::min(n, length_);
  if (count) std::memcpy(dst, bytes_, count);
}

void CocoaData::getBytesInRange(void* dst, uint32_t start, uint32_t end) const {
  end = std::min(end, length_);
  if (start < end) std::memcpy(dst, bytes_ + start, end - start);
}

CocoaData* CocoaData::subDataWithRange(uint32_t start, uint32_t end) const {
  end = std::min(end, length_);
  if (start >= end) return createWithCapacity(0);
  return createWithBytes(bytes_ + start, end - start);
}

void CocoaData::reallocate(uint32_t n) {
  uint32_t size = getAllowedSize(n);
  auto* fresh = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  if (!fresh) std::abort();  // out of memory: nothing sensible is left to do
  // A smaller size cuts the contents: 6 bytes moved to size 4 keep the first 4.
  uint32_t keep = std::min(length_, size);
  if (keep) std::memcpy(fresh, bytes_, keep);
  std::free(bytes_);
  bytes_ = fresh;
  capacity_ = size ? size : 1;
  length_ = keep;
}

bool CocoaData::reserve(uint32_t n) {
  if (bytes_ && n <= capacity_) return true;
  if (getAllowedSize(n) == 0) return false;
  reallocate(n);
  return true;
}

void CocoaData::appendBytes(const void* src, uint32_t n) {
  if (n == 0 || !src) return;
  // Keeps length_ + n from wrapping round to a small number that reserve would accept.
  if (n > UINT32_MAX - length_) return;
  // src may point into this very buffer, which growing moves.
  auto* from = static_cast<const uint8_t*>(src);
  // Appending a buffer of length 3 and capacity 4 to itself needs 6 bytes, so the block is
  // replaced by one of 8 and the old one freed; the offset finds the source again in the new
  // block.
  bool inside = bytes_ && from >= bytes_ && from < bytes_ + capacity_;
  std::size_t offset = inside ? static_cast<std::size_t>(from - bytes_) : 0;
  if (!reserve(length_ + n)) return;
  if (inside) from = bytes_ + offset;
  std::memmove(bytes_ + length_, from, n);
  length_ += n;
}

void CocoaData::appendData(const CocoaData* other) {
  if (!other || other->length_ == 0) return;
  appendBytes(other->bytes_, other->length_);
}

void CocoaData::setLength(uint32_t n) {
  if (!reserve(n)) return;
  length_ = n;
}

void CocoaData::increaseLengthBy(uint32_t n) {
  if (n > UINT32_MAX - length_ || !reserve(length_ + n)) return;
  // Spare storage may still hold bytes from before the length was reduced, so the added part is
  // zeroed here.
  std::memset(bytes_ + length_, 0, n);
  length_ += n;
}

void CocoaData::setData(const CocoaData* other) {
  // prepareSize frees the storage before the copy, so setting a buffer to itself would lose its
  // bytes.
  if (other == this) return;
  uint32_t n = other ? other->length_ : 0;
  prepareSize(n);
  if (n) appendBytes(other->bytes_, n);
}

void CocoaData::replaceBytes(uint32_t start, const void* src, uint32_t n) {
  if (!src || start >= length_) return;
  std::memmove(bytes_ + start, src, std::min(n, length_ - start));
}

void CocoaData::resetBytesInRange(uint32_t start, uint32_t end) {
  end = std::min(end, length_);
  if (start < end) std::memset(bytes_ + start, 0, end - start);
}

void CocoaData::clear() { prepareSize(1); }

void CocoaData::prepareSize(uint32_t n) {
  std::free(bytes_);
  bytes_ = nullptr;
  // The length must be 0 before reallocate, which would otherwise copy from the freed block.
  length_ = 0;
  capacity_ = 0;
  reallocate(n);
}

void CocoaData::moveToNewSize(uint32_t n) { reallocate(n); }

void CocoaData::cleanMyself() {
  std::free(bytes_);
  bytes_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}
