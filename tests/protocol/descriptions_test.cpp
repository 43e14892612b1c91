/*
 * Checks how user, room and set-up records are read from bytes and written back. Hand-built byte
 * vectors pin down offsets, byte order and block sizes, and the round trips then check encode
 * against decode. A user record is a four-byte head with three sizes, followed by base part, state
 * block and set-up block, so each block is found by adding up the sizes before it. Records that
 * are cut short or declare wrong sizes must still decode, with missing fields empty or zero.
 */
#include "protocol/descriptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/frame.h"

namespace {

// A user description with a base part of `base` bytes (nick name from offset 88 up to
// 4 + base), a state block of `state` bytes and a set-up block of `setup` bytes.
struct UserDesBuilder {
  std::vector<uint8_t> bytes;
  size_t stateAt, setupAt;

  // Blocks lie back to back after the four-byte head. For sizes 100, 28 and 16 the state block
  // starts at 104, the set-up block at 132 and the record is 148 bytes long, all zero until filled
  // in.
  UserDesBuilder(uint8_t base, uint8_t state, uint8_t setup) {
    stateAt = 4 + base;
    setupAt = stateAt + state;
    bytes.assign(setupAt + setup, 0);
    bytes[0] = base;
    bytes[1] = state;
    bytes[2] = setup;
  }
  // Lowest byte first: 4711 is 0x1267 and is stored as 67 12 00 00. The checked at() throws if a
  // test writes outside the record.
  void put4(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = uint8_t(v >> (8 * i));
  }
  void put2(size_t at, uint16_t v) {
    bytes.at(at) = uint8_t(v);
    bytes.at(at + 1) = uint8_t(v >> 8);
  }
  // Only the starting offset is checked, so the caller picks a field with room for the text and
  // its NUL.
  void text(size_t at, const char* s, bool nul = true) {
    std::memcpy(&bytes.at(at), s, std::strlen(s) + (nul ? 1 : 0));
  }
};

UserDesBuilder fullUser(uint8_t state = 28, uint8_t setup = 16) {
  UserDesBuilder b(100, state, setup);  // nick name field: 88..103
  b.put4(4, 4711);
  b.text(8, "alice");
  b.put4(36, 11);
  b.put4(40, 12);
  b.bytes[44] = 2;
  b.put2(52, 0xBEEF);
  b.put4(56, 3);
  b.put4(60, 40);
  b.bytes[70] = 0x80;
  b.put4(84, 5000);
  b.text(88, "Alice W");
  // From here offsets count from the start of the state block, which moves with the base size.
  size_t s = b.stateAt;
  b.put4(s, 1234);
  b.put4(s + 4, 7);
  b.put4(s + 8, 2);
  b.bytes[s + 14] = 4;
  b.bytes[s + 15] = 5;
  b.bytes[s + 16] = 9;
  b.bytes[s + 17] = 3;
  // The last write reaches offset 25, so the block needs 26 bytes. In a 24-byte block, offsets 24
  // and 25 would already be the first two bytes of the set-up block.
  if (state >= 26) {
    b.put4(s + 20, 1);
    b.bytes[s + 24] = 0xA1;
    b.bytes[s + 25] = 0xA2;
  }
  size_t u = b.setupAt;
  b.bytes[u] = 6;
  b.bytes[u + 1] = 9;  // non-zero -> true
  b.bytes[u + 2] = 8;
  b.put4(u + 4, uint32_t(-5));
  b.put4(u + 8, 77);
  // The short occupies bytes 12 and 13; in a 12-byte block that is past the end of the record and
  // at() would throw.
  if (setup >= 14) b.put2(u + 12, 300);
  return b;
}

TEST(UserDescription, DecodesEveryFieldOfAWholeRecord) {
  auto b = fullUser();
  auto d = proto::NormalUserDes::decode(b.bytes.data(), b.bytes.size());
  EXPECT_EQ(d.userId, 4711u);
  EXPECT_EQ(d.userName, "alice");
  EXPECT_EQ(d.counterA, 11);
  EXPECT_EQ(d.counterB, 12);
  EXPECT_EQ(d.gender, 2);
  // A value with the top bit set shows that the field is read as unsigned.
  EXPECT_EQ(d.extraShort1, 0xBEEF);
  EXPECT_EQ(d.breaks, 3);
  EXPECT_EQ(d.breakBase, 40);
  EXPECT_EQ(d.presence, 0x80);
  EXPECT_EQ(d.chips, 5000);
  EXPECT_EQ(d.nickName, "Alice W");
  EXPECT_EQ(d.score, 1234);
  EXPECT_EQ(d.wins, 7);
  EXPECT_EQ(d.loses, 2);
  EXPECT_EQ(d.serverStatus, 4);
  EXPECT_EQ(d.roomId, 5);
  EXPECT_EQ(d.tableId, 9);
  EXPECT_EQ(d.seatId, 3);
  EXPECT_EQ(d.draws, 1);
  EXPECT_EQ(d.extraByte7, 0xA1);
  EXPECT_EQ(d.extraByte8, 0xA2);
  EXPECT_EQ(d.setup.byteA, 6);
  // The wire byte is 9; any non-zero value becomes true, which compares equal to 1.
  EXPECT_EQ(d.setup.flagB, 1);
  EXPECT_EQ(d.setup.byteC, 8);
  EXPECT_EQ(d.setup.intD, -5);
  EXPECT_EQ(d.setup.intE, 77);
  EXPECT_EQ(d.setup.shortF, 300);
}

TEST(UserDescription, OptionalTailsDependOnBlockSizes) {
  struct Case {
    uint8_t state, setup;
    int draws;
    uint8_t b7;
    uint16_t shortF;
  } cases[] = {
      {28, 16, 1, 0xA1, 300},
      {24, 16, 0, 0, 300},  // no draws: the block is too small to be the long form
      {28, 12, 1, 0xA1, 0},
      {24, 12, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The set-up block starts at 104 + 28 = 132 or at 104 + 24 = 128, so a decoder with a fixed
    // offset would fail in the rows with the short state block.
    auto b = fullUser(c.state, c.setup);
    auto d = proto::NormalUserDes::decode(b.bytes.data(), b.bytes.size());
    SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " setup " << int(c.setup));
    EXPECT_EQ(d.draws, c.draws);
    EXPECT_EQ(d.extraByte7, c.b7);
    EXPECT_EQ(d.setup.shortF, c.shortF);
    EXPECT_EQ(d.setup.intE, 77);  // the set-up block is found behind either state block
  }
}

TEST(UserDescription, StringsStayInsideTheirFields) {
  UserDesBuilder b(100, 28, 16);
  std::memset(&b.bytes[8], 'u', 28);   // user name without its NUL
  std::memset(&b.bytes[88], 'n', 16);  // nick name running into the state block
  // The state block starts right behind the nick name's 16 bytes (88 to 103), so reading one byte
  // too far would add an S to the name.
  b.bytes[b.stateAt] = 'S';
  auto d = proto::NormalUserDes::decode(b.bytes.data(), b.bytes.size());
  EXPECT_EQ(d.userName, std::string(28, 'u'));
  EXPECT_EQ(d.nickName, std::string(16, 'n'));
}

TEST(UserDescription, LyingSizesNeverReadPastTheFrame) {
  struct Case {
    const char* what;
    // The complete record has 148 bytes, so each of these lengths cuts something off its end.
    size_t keep;  // bytes of the full record that arrived
    uint8_t base, state, setup;
  } cases[] = {
      {"cut inside the user name", 12, 100, 28, 16},
      {"cut inside the nick name", 92, 100, 28, 16},
      {"state block beyond the end", 104, 100, 28, 16},
      {"sizes of 255 each", 140, 255, 255, 255},
      {"base part shorter than the nick name offset", 140, 10, 28, 16},
      {"nothing at all", 0, 100, 28, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto full = fullUser();
    // The sizes are overwritten after the record is built, so the head no longer agrees with the
    // bytes behind it.
    full.bytes[0] = c.base;
    full.bytes[1] = c.state;
    full.bytes[2] = c.setup;
    // An exact-size heap copy, so that a read past it is caught by the sanitizer.
    std::vector<uint8_t> cut(full.bytes.begin(), full.bytes.begin() + std::min(c.keep, full.bytes.size()));
    cut.shrink_to_fit();
    auto d = proto::NormalUserDes::decode(cut.data(), cut.size());
    // The user name starts at 8, so 12 bytes leave four of its letters.
    if (c.keep == 12) {
      EXPECT_EQ(d.userName, "alic");
    }
    if (c.keep == 92) {
      EXPECT_EQ(d.nickName, "Alic");
    }
    // The state block would start at 104, exactly where the data ends, so its fields read as zero.
    if (c.keep == 104) {
      EXPECT_EQ(d.score, 0);
    }
    // The base part ends at 4 + 10 = 14, well before offset 88. The name must stay empty although
    // text does lie at 88.
    if (c.base == 10) {
      EXPECT_EQ(d.nickName, "");
    }
  }
}

TEST(SetupRecord, WireLayout) {
  proto::GameNormalSetup s;
  s.byteA = 1;
  s.flagB = 1;
  s.byteC = 3;
  s.intD = 0x04030201;
  s.intE = -1;
  s.shortF = 0x0A0B;
  auto bytes = s.toBytes();
  // Numbers go out lowest byte first, so 0x0A0B becomes 0B 0A. Byte 3 and the last two bytes are
  // filler and stay zero.
  std::array<uint8_t, 16> want = {1, 1, 3, 0, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x0A, 0, 0};
  EXPECT_EQ(bytes, want);
}

TEST(RoomDescription, PrivateDataStartAndFixedPart) {
  struct Case {
    const char* what;
    size_t payload;
    uint8_t offset;
    // An offset of 12 or less means the private data starts at 8, a larger one is taken as it is,
    // and either is limited to the payload's length.
    size_t privStart;  // in the payload; == payload for none
    bool complete;
  } cases[] = {
      {"offset above 12", 34, 20, 20, true},
      {"offset 5 starts at 8", 34, 5, 8, true},
      {"offset 12 starts at 8", 34, 12, 8, true},
      {"offset 13 is honoured", 34, 13, 13, true},
      {"offset beyond the payload", 34, 200, 34, true},
      {"shorter than the fixed part", 10, 5, 8, false},
      {"only the room id", 1, 0, 1, false},
      {"empty", 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> p(c.payload);
    // Every byte differs from its neighbours, so private data taken from a wrong start cannot
    // match. Ten bytes with offset 5 give {9, 10}.
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i + 1);
    if (p.size() > 5) p[5] = c.offset;
    p.shrink_to_fit();
    auto r = proto::NormalRoomDes::decode(p.data(), p.size());
    EXPECT_EQ(r.complete, c.complete);
    std::vector<uint8_t> want(p.begin() + std::min(c.privStart, p.size()), p.end());
    EXPECT_EQ(r.privateData, want);
  }
}

TEST(RoomDescription, FixedFields) {
  // Byte 5 is the offset of the private data. Being 0 it selects the start at 8, so the private
  // data overlaps the fixed fields from roomValue1 on, and 18 - 8 = 10 bytes are expected.
  std::vector<uint8_t> p = {7, 20, 6, 0x84, 200, 0, 0x34, 0x12, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0xAA};
  auto r = proto::NormalRoomDes::decode(p.data(), p.size());
  EXPECT_EQ(r.roomId, 7);
  EXPECT_EQ(r.tableCount, 20);
  EXPECT_EQ(r.seatCount, 6);
  EXPECT_EQ(r.roomFlags, 0x84);
  EXPECT_EQ(r.userLimit, 200);
  EXPECT_EQ(r.userCount, 0x1234);
  EXPECT_EQ(r.roomValue1, 1);
  EXPECT_EQ(r.roomValue2, -2);
  EXPECT_EQ(r.chipsMultiplier, 3);
  EXPECT_EQ(r.privateData.size(), p.size() - 8);
}

TEST(UserDescription, RoundTrip) {
  // Both temporary builders live until the end of this statement, so the pointer stays valid
  // during the decode; only the length comes from the second one.
  proto::NormalUserDes full = proto::NormalUserDes::decode(fullUser().bytes.data(), fullUser().bytes.size());
  ASSERT_TRUE(full.complete);
  proto::NormalUserDes shortBlocks = full;
  shortBlocks.stateSize = 24;
  shortBlocks.setupSize = 12;
  // Fields that the smaller blocks do not carry must be zero here, or the decoded copy could not
  // equal the original.
  shortBlocks.draws = 0;
  shortBlocks.extraByte7 = shortBlocks.extraByte8 = 0;
  shortBlocks.setup.shortF = 0;
  proto::NormalUserDes fresh;
  fresh.userId = 9;
  fresh.userName = "bob";
  fresh.nickName = "Bobby";
  fresh.score = -3;
  fresh.serverStatus = 4;
  for (const auto& d : {full, shortBlocks, fresh}) {
    SCOPED_TRACE(d.userName);
    Bytes b = d.encode();
    EXPECT_EQ(b.size(), 4u + d.baseSize + d.stateSize + d.setupSize);
    EXPECT_EQ(proto::NormalUserDes::decode(b), d);
  }
  // A whole description still fits a game frame.
  EXPECT_LE(fresh.encode().size() + 8, kMaxFrame);
}

TEST(UserDescription, CutShortIsIncomplete) {
  proto::NormalUserDes d;
  d.userName = "carol";
  Bytes b = d.encode();
  // One cut for each stage: nothing, inside the four-byte head, inside the base part, and one byte
  // short of the end.
  for (size_t n : {size_t(0), size_t(3), size_t(50), b.size() - 1}) {
    Bytes part(b.begin(), b.begin() + long(n));
    EXPECT_FALSE(proto::NormalUserDes::decode(part).complete) << n;
  }
  EXPECT_TRUE(proto::NormalUserDes::decode(b).complete);
}

TEST(SetupRecord, RoundTripBothBlockSizes) {
  proto::GameNormalSetup s{1, true, 3, -7, 9, 0xABCD};
  EXPECT_EQ(proto::GameNormalSetup::decode(s.encode()), s);
  proto::GameNormalSetup noShortF = s;
  noShortF.shortF = 0;
  // With a size of 12 the decoder stops before shortF at offset 12, so it reads as zero even
  // though the bytes are there.
  EXPECT_EQ(proto::GameNormalSetup::decode(s.encode(), 12), noShortF);
}

TEST(RoomDescription, RoundTrip) {
  proto::NormalRoomDes late{3, 10, 6, 0x04, 200, 20, 17, 1, 2, 3, {1, 9, 9}, true};
  proto::NormalRoomDes atEight{4, 12, 2, 0, 50, 5, 3, -1, 7, 1, {}, true};
  // From offset 8 the private data holds the fixed fields first.
  Bytes fixed = atEight.encode();
  // The offset of 5 makes the decoder start private data at 8, so the expected value has to
  // contain the fixed fields from there on. The 0x5A after them stands for data beyond the fixed
  // part.
  atEight.privateData.assign(fixed.begin() + 8, fixed.end());
  atEight.privateData.push_back(0x5A);
  proto::NormalRoomDes bare{1, 1, 2, 0, 10, 0, 0, 0, 0, 0, {}, true};
  fixed = bare.encode();
  bare.privateData.assign(fixed.begin() + 8, fixed.end());
  for (const auto& r : {late, atEight, bare}) {
    SCOPED_TRACE(int(r.roomId));
    EXPECT_EQ(proto::NormalRoomDes::decode(r.encode()), r);
  }
  // Private data starts at offset 20 and has three bytes.
  EXPECT_EQ(late.encode().size(), 23u);
}

}  // namespace
