#pragma once
// The growable byte buffer that carries every frame and payload of the online client.
#include <cstdint>

#include "engine/ref.h"

class CocoaData : public eng::Ref {
 public:
  // Next power of two of n, 0 counting as 1 (1 -> 1, 5 -> 8, 68 -> 128). Sizes above 2^31 give 0:
  // no buffer grows that far.
  static uint32_t getAllowedSize(uint32_t n);

  static CocoaData* create();  // empty, capacity 4
  static CocoaData* createWithCapacity(uint32_t n);
  static CocoaData* createWithLength(uint32_t n);  // n zero bytes
  static CocoaData* createWithBytes(const void* src, uint32_t n);
  static CocoaData* createWithData(const CocoaData* other);

  CocoaData();
  CocoaData(const CocoaData& other);
  CocoaData& operator=(const CocoaData& other);
  ~CocoaData() override;

  uint32_t length() const { return length_; }
  uint32_t getLength() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  const uint8_t* bytes() const { return bytes_; }
  uint8_t* mutableBytes() { return bytes_; }

  // Copies min(length, n) bytes from the start.
  void getBytes(void* dst, uint32_t n) const;
  // Copies bytes start..end-1, end clamped to the length; nothing when start >= end.
  void getBytesInRange(void* dst, uint32_t start, uint32_t end) const;
  // A new autoreleased buffer of bytes start..end-1 (end clamped), empty when start >= end.
  CocoaData* subDataWithRange(uint32_t start, uint32_t end) const;

  void appendBytes(const void* src, uint32_t n);
  void appendData(const CocoaData* other);
  void setLength(uint32_t n);
  void increaseLengthBy(uint32_t n);
  void setData(const CocoaData* other);
  // Overwrites bytes start..start+n-1 that lie within the length; the rest of src is ignored.
  void replaceBytes(uint32_t start, const void* src, uint32_t n);
  void replaceBytes(const void* src, uint32_t n) { replaceBytes(0, src, n); }
  // Zeroes bytes start..end-1 within the length.
  void resetBytesInRange(uint32_t start, uint32_t end);

  void clear();                    // capacity 1, length 0
  void prepareSize(uint32_t n);    // fresh zeroed storage, length 0
  void moveToNewSize(uint32_t n);  // reallocates, keeps what fits
  void cleanMyself();              // no storage at all

 private:
  // Makes room for n bytes in total; false when the size cannot be had (length is then unchanged).
  bool reserve(uint32_t n);
  void reallocate(uint32_t n);

  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  uint8_t* bytes_ = nullptr;
};
