/*
 * Checks a byte buffer that keeps a length apart from its capacity, which is rounded up to a power
 * of two. Growing past the capacity moves to larger storage and zero-fills what is new, while a
 * shorter length leaves the storage as it is. Ranges are cut to the length, not to the capacity,
 * and copies own their bytes.
 */
#include "net/cocoa_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> contents(const CocoaData* d) { return {d->bytes(), d->bytes() + d->length()}; }

TEST(CocoaDataTest, AllowedSizeIsNextPowerOfTwo) {
  struct Case {
    // Zero still gets one byte; above 0x80000000 the next power, 2^32, does not fit in 32 bits and
    // the answer is 0.
    uint32_t n, size;
  } cases[] = {{0, 1},          {1, 1},    {2, 2},     {3, 4},     {4, 4},
               {5, 8},          {68, 128}, {128, 128}, {129, 256}, {0x80000000u, 0x80000000u},
               {0x80000001u, 0}};
  for (auto c : cases) EXPECT_EQ(CocoaData::getAllowedSize(c.n), c.size) << c.n;
}

TEST(CocoaDataTest, FactoriesSetCapacityAndLength) {
  struct Case {
    const char* name;
    CocoaData* data;
    uint32_t capacity, length;
  } cases[] = {
      {"create", CocoaData::create(), 4, 0},
      {"capacity 9", CocoaData::createWithCapacity(9), 16, 0},
      {"length 0", CocoaData::createWithLength(0), 1, 0},
      {"length 5", CocoaData::createWithLength(5), 8, 5},
      {"bytes 3", CocoaData::createWithBytes("abc", 3), 4, 3},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.data->capacity(), c.capacity) << c.name;
    EXPECT_EQ(c.data->length(), c.length) << c.name;
    // The spare bytes between length and capacity must be zero too: for "abc" that is the one at
    // index 3.
    for (uint32_t i = c.length; i < c.capacity; ++i) EXPECT_EQ(c.data->bytes()[i], 0) << c.name;
  }
}

TEST(CocoaDataTest, GrowthKeepsBytesAndZeroFillsTheRest) {
  CocoaData* d = CocoaData::create();
  d->appendBytes("\x01\x02\x03\x04\x05", 5);
  EXPECT_EQ(d->capacity(), 8u);
  EXPECT_EQ(contents(d), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(d->bytes()[5], 0);
  d->increaseLengthBy(4);  // 9 bytes -> 16
  EXPECT_EQ(d->capacity(), 16u);
  EXPECT_EQ(contents(d), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0, 0}));
  d->setLength(2);  // shrinking keeps the storage and what was written
  EXPECT_EQ(d->capacity(), 16u);
  // The old bytes show again, so setLength(2) moved only the length and wiped nothing.
  d->setLength(5);
  EXPECT_EQ(contents(d), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  d->setLength(40);
  EXPECT_EQ(d->capacity(), 64u);
  EXPECT_EQ(d->bytes()[39], 0);
}

TEST(CocoaDataTest, AppendingItsOwnBytesAcrossAGrowth) {
  CocoaData* d = CocoaData::createWithBytes("abcd", 4);
  ASSERT_EQ(d->capacity(), 4u);
  // The source lies inside the buffer that has to grow, so it must stay readable until copied: 4 +
  // 3 bytes need capacity 8, then 7 + 7 need 16.
  d->appendBytes(d->bytes() + 1, 3);
  d->appendData(d);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->bytes()), d->length()), "abcdbcdabcdbcd");
}

TEST(CocoaDataTest, RangesClampToTheLength) {
  CocoaData* d = CocoaData::createWithBytes("\x0a\x0b\x0c\x0d\x0e", 5);
  // The numbers are a start and an end, not a start and a count: 2 to 100 is cut to 2 to 5, and 4
  // to 2, whose end comes first, is empty.
  EXPECT_EQ(contents(d->subDataWithRange(2, 100)), (std::vector<uint8_t>{0x0c, 0x0d, 0x0e}));
  EXPECT_EQ(d->subDataWithRange(5, 5)->length(), 0u);
  EXPECT_EQ(d->subDataWithRange(4, 2)->length(), 0u);

  uint8_t out[8] = {};
  d->getBytesInRange(out, 3, 50);
  EXPECT_EQ(out[0], 0x0d);
  EXPECT_EQ(out[1], 0x0e);
  EXPECT_EQ(out[2], 0);
  // Filled with 0xff so that a byte left alone differs from a copied or zeroed one.
  std::memset(out, 0xff, sizeof out);
  d->getBytes(out, 8);
  EXPECT_EQ(out[4], 0x0e);
  EXPECT_EQ(out[5], 0xff);  // only min(length, n) bytes are copied
}

TEST(CocoaDataTest, StorageResets) {
  CocoaData* d = CocoaData::createWithBytes("hello", 5);
  d->moveToNewSize(3);  // keeps what fits in the new capacity
  EXPECT_EQ(d->capacity(), 4u);
  EXPECT_EQ(d->length(), 4u);
  d->moveToNewSize(100);
  EXPECT_EQ(d->capacity(), 128u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->bytes()), d->length()), "hell");
  // Unlike moveToNewSize, this drops the contents: the length falls to 0 and the first byte reads
  // zero.
  d->prepareSize(10);
  EXPECT_EQ(d->capacity(), 16u);
  EXPECT_EQ(d->length(), 0u);
  EXPECT_EQ(d->bytes()[0], 0);
  d->clear();
  EXPECT_EQ(d->capacity(), 1u);
  EXPECT_EQ(d->length(), 0u);
  d->cleanMyself();
  EXPECT_EQ(d->capacity(), 0u);
  EXPECT_EQ(d->bytes(), nullptr);
  d->appendBytes("xy", 2);  // storage comes back on demand
  EXPECT_EQ(contents(d), (std::vector<uint8_t>{'x', 'y'}));
}

TEST(CocoaDataTest, CopiesAreIndependent) {
  CocoaData* a = CocoaData::createWithBytes("abc", 3);
  CocoaData b(*a);
  b.mutableBytes()[0] = 'z';
  EXPECT_EQ(a->bytes()[0], 'a');
  CocoaData c;
  c = b;
  // Assigning to itself must not free the bytes it is about to copy.
  c = c;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.bytes()), c.length()), "zbc");
  CocoaData* d = CocoaData::createWithData(a);
  d->setData(&c);
  EXPECT_EQ(contents(d), contents(&c));
  // From index 1 of 3 bytes only two of the four fit; the buffer does not grow.
  d->replaceBytes(1, "QQQQ", 4);  // only within the length
  EXPECT_EQ(contents(d), (std::vector<uint8_t>{'z', 'Q', 'Q'}));
  d->resetBytesInRange(0, 2);
  EXPECT_EQ(contents(d), (std::vector<uint8_t>{0, 0, 'Q'}));
}

}  // namespace
