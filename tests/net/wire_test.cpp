/*
 * Checks that the frame builders returning a CocoaData buffer give the same bytes as those taking
 * a ByteSpan, and that htoa2 and htoa4 write an integer in the byte order asked for.
 */
#include "net/wire.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/cocoa_data.h"

namespace {

std::vector<uint8_t> contents(const CocoaData* d) { return {d->bytes(), d->bytes() + d->length()}; }

// The layouts are tested in protocol/; here only that the buffers carry the same bytes.
TEST(WireTest, BufferBuildersCarryTheProtocolFrames) {
  const uint8_t raw[] = {0xaa, 0xbb, 0xcc};
  CocoaData* payload = CocoaData::createWithBytes(raw, 3);
  EXPECT_EQ(contents(MakeGeneralData(6, 2, 0, payload)), MakeGeneralData(6, 2, 0, ByteSpan(raw)));
  // A null payload counts as empty: the frame is its header and a closing zero, five bytes in all.
  EXPECT_EQ(contents(MakeGeneralData(0x33, 7, 9, nullptr)), (std::vector<uint8_t>{0x05, 0x33, 7, 9, 0}));
  EXPECT_EQ(contents(MakeGameData(1, 5, 9, payload, 0x81)), MakeGameData(1, 5, 9, ByteSpan(raw), 0x81));
  // 263 is 0x0107, stored high byte first in bytes 4 and 5. Without a fifth argument the type byte
  // is 0x20.
  EXPECT_EQ(contents(MakeGameData(263, 0, 6, nullptr)), (std::vector<uint8_t>{0x08, 0x20, 6, 0, 0x01, 0x07, 0, 0}));
}

TEST(WireTest, ByteOrderBuffers) {
  EXPECT_EQ(contents(htoa4(1, ByteOrderLittle)), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(contents(htoa4(1, ByteOrderBig)), (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(contents(htoa4(0x01020304, 7)), (std::vector<uint8_t>{1, 2, 3, 4}));  // reverse of host
  EXPECT_EQ(contents(htoa2(0x0102, ByteOrderLittle)), (std::vector<uint8_t>{2, 1}));
  EXPECT_EQ(contents(htoa2(0x0102, ByteOrderBig)), (std::vector<uint8_t>{1, 2}));
}

}  // namespace
