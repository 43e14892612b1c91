#include "net/wire.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/cocoa_data.h"

namespace {

std::vector<uint8_t> contents(const CocoaData* d) { return {d->bytes(), d->bytes() + d->length()}; }

TEST(WireTest, FrameBuildersByteForByte) {
  CocoaData* payload = CocoaData::createWithBytes("\xaa\xbb\xcc", 3);
  struct Case {
    const char* name;
    CocoaData* frame;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"general, empty", MakeGeneralData(1, 0, 0, CocoaData::create()), {0x05, 0x01, 0, 0, 0}},
      {"general, null payload", MakeGeneralData(0x33, 7, 9, nullptr), {0x05, 0x33, 7, 9, 0}},
      {"general, payload", MakeGeneralData(6, 2, 0, payload), {0x08, 0x06, 2, 0, 0xaa, 0xbb, 0xcc, 0}},
      {"game, empty", MakeGameData(263, 0, 6, CocoaData::create(), 32), {0x08, 0x20, 6, 0, 0x01, 0x07, 0, 0}},
      {"game, payload, default type",
       MakeGameData(0xabcd, 0, 3, payload),
       {0x0b, 0x20, 3, 0, 0xab, 0xcd, 0xaa, 0xbb, 0xcc, 0, 0}},
      {"game, b3 before subtype", MakeGameData(1, 5, 9, nullptr, 0x81), {0x08, 0x81, 9, 5, 0, 1, 0, 0}},
  };
  for (auto& c : cases) EXPECT_EQ(contents(c.frame), c.bytes) << c.name;
}

TEST(WireTest, ByteOrder) {
  ASSERT_FALSE(isHostBigEndian());  // the machines this builds for
  EXPECT_EQ(contents(htoa4(1, ByteOrderLittle)), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(contents(htoa4(1, ByteOrderBig)), (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(contents(htoa4(0x01020304, 7)), (std::vector<uint8_t>{1, 2, 3, 4}));  // reverse of host
  EXPECT_EQ(contents(htoa2(0x0102, ByteOrderLittle)), (std::vector<uint8_t>{2, 1}));
  EXPECT_EQ(contents(htoa2(0x0102, ByteOrderBig)), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(swap_32(0x11223344u), 0x44332211u);

  uint8_t b[4];
  setle4(b, 0xdeadbeef);
  EXPECT_EQ(letoh4(b), 0xdeadbeefu);
  EXPECT_EQ(b[0], 0xef);
  setle2(b, 0x1234);
  EXPECT_EQ(letoh2(b), 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(letoh4(0x11223344u), 0x11223344u);
  EXPECT_EQ(letoh2(uint16_t(0x1122)), 0x1122);
}

TEST(WireTest, ChatGroups) {
  auto group = [](uint32_t game, uint32_t room, uint32_t table) { return game << 16 | room << 8 | table; };
  struct Case {
    uint32_t id;
    bool table, room, admin;
  } cases[] = {
      {group(263, 5, 1), true, false, false},       {group(263, 5, 128), true, false, false},
      {group(263, 5, 129), false, false, false},    {group(263, 5, 0), false, true, false},
      {group(263, 0, 251), false, false, true},     {group(263, 5, 251), false, false, false},
      {group(0x0007, 5, 1), false, false, false},  // high byte of the game id is zero
      {group(0x0100, 5, 0), false, false, false},  // low byte is zero
      {group(0x0100, 0, 251), false, false, false},
  };
  for (auto c : cases) {
    EXPECT_EQ(GroupIsTable(c.id), c.table) << std::hex << c.id;
    EXPECT_EQ(GroupIsRoom(c.id), c.room) << std::hex << c.id;
    EXPECT_EQ(GroupIsAdmin(c.id), c.admin) << std::hex << c.id;
  }
}

TEST(WireTest, GameSetupIsAllZero) {
  uint8_t a = 1, c = 1;
  bool b = true;
  int d = 1, e = 1;
  uint16_t f = 1;
  GetSettingGameSetup("CNCheckers", a, b, c, d, e, f);
  EXPECT_EQ(a + c + d + e + f, 0);
  EXPECT_FALSE(b);
}

}  // namespace
