/*
 * Checks the byte level below the records: cutting frames from a stream, building them, taking
 * received ones apart, and the readers and writers underneath. Expected bytes are mostly written
 * out literally, so a change of layout shows up here even if builder and parser change together. A
 * frame starts with its own length in one byte, which sets the limits tested at both ends. Chat
 * group ids and the default game set-up are covered as well.
 */
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame_cut.h"

namespace {

TEST(Frame, CutterTakesWholeFramesAndNamesShortOnes) {
  struct Case {
    const char* name;
    Bytes in;
    // Five bytes is the shortest frame. A smaller length is reported as too short as soon as the
    // length byte is in, with the number of bytes to pass over; length 0 still counts as 1, since
    // otherwise the caller would never move on.
    proto::Cut cut;
    size_t length;
  } cases[] = {
      {"nothing yet", {}, proto::Cut::kNeedMore, 0},
      {"length byte only", {0x06}, proto::Cut::kNeedMore, 6},
      {"one byte missing", {0x06, 1, 2, 3, 4}, proto::Cut::kNeedMore, 6},
      {"exactly one frame", {0x05, 0x80, 0, 0, 0}, proto::Cut::kFrame, 5},
      {"a frame and more", {0x05, 0x80, 0, 0, 0, 0x09}, proto::Cut::kFrame, 5},
      {"longest frame, not all in", {0xff, 0x20}, proto::Cut::kNeedMore, 255},
      {"length 0 passes over one byte", {0x00, 0x05}, proto::Cut::kTooShort, 1},
      {"length 1", {0x01}, proto::Cut::kTooShort, 1},
      {"length 4, before its bytes", {0x04}, proto::Cut::kTooShort, 4},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const proto::FrameCut got = proto::cutFrame(c.in);
    EXPECT_EQ(got.cut, c.cut);
    EXPECT_EQ(got.length, c.length);
  }
}

TEST(Frame, BuildersByteForByte) {
  // With three payload bytes a general frame has 4 + 3 + 1 = 8 bytes and a game frame 6 + 3 + 2 =
  // 11. The ends are zero bytes, and the game id goes out high byte first, unlike the numbers in
  // the records.
  const Bytes payload = {0xaa, 0xbb, 0xcc};
  struct Case {
    const char* name;
    Bytes frame;
    Bytes bytes;
  } cases[] = {
      {"general, empty", MakeGeneralData(1, 0, 0, {}), {0x05, 0x01, 0, 0, 0}},
      {"general, parameters", MakeGeneralData(0x33, 7, 9, {}), {0x05, 0x33, 7, 9, 0}},
      {"general, payload", MakeGeneralData(6, 2, 0, payload), {0x08, 0x06, 2, 0, 0xaa, 0xbb, 0xcc, 0}},
      {"game, empty", MakeGameData(kGameId, 0, 6, {}, kFrameGameData), {0x08, 0x20, 6, 0, 0x01, 0x07, 0, 0}},
      {"game, payload, default type",
       MakeGameData(0xabcd, 0, 3, payload),
       {0x0b, 0x20, 3, 0, 0xab, 0xcd, 0xaa, 0xbb, 0xcc, 0, 0}},
      {"game, b3 before subtype", MakeGameData(1, 5, 9, {}, 0x81), {0x08, 0x81, 9, 5, 0, 1, 0, 0}},
      {"general, 251-byte payload wraps the length", MakeGeneralData(1, 0, 0, Bytes(251, 0)), {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty expectation marks the wrapping case: 4 + 251 + 1 = 256 does not fit the length
    // byte, which becomes 0 while the frame keeps all its bytes.
    if (c.bytes.empty()) {
      EXPECT_EQ(c.frame.size(), 256u);
      EXPECT_EQ(c.frame[0], 0);
    } else {
      EXPECT_EQ(c.frame, c.bytes);
    }
  }
}

TEST(Frame, HeaderAndPartsOfReceivedFrames) {
  const Bytes game = MakeGameData(kGameId, 4, kSubGameTrace, Bytes{1, 2});
  auto head = proto::FrameHeader::decode(game);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->length, game.size());
  EXPECT_EQ(head->type, kFrameGameData);
  EXPECT_EQ(head->subtype, kSubGameTrace);
  EXPECT_EQ(head->param, 4);
  auto encoded = head->encode();
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), Bytes(game.begin(), game.begin() + 4));
  EXPECT_EQ(proto::frameGameId(game), kGameId);
  // The two closing zero bytes are handed out with the payload, so a reader of it must put up with
  // two bytes more than were sent.
  EXPECT_EQ(Bytes(proto::gamePayload(game).begin(), proto::gamePayload(game).end()), (Bytes{1, 2, 0, 0}));

  // Short frames: nothing is read past their end.
  const Bytes three = {3, kFrameGameData, 1};
  EXPECT_FALSE(proto::FrameHeader::decode(three));
  EXPECT_EQ(proto::frameParam(three), 0);
  EXPECT_EQ(proto::frameGameId(three), 0);
  EXPECT_TRUE(proto::gamePayload(three).empty());
  EXPECT_TRUE(proto::generalPayload(three).empty());
}

TEST(Frame, RepliesAndFixedFrames) {
  struct Case {
    // 0x7F is the highest code tested that still passes as success; 0xFF at the other end is a
    // failure.
    uint8_t code;
    bool failed;
  } cases[] = {{kResultOk, false}, {0x7F, false}, {kResultFailure, true}, {kResultBanned, true}, {0xFF, true}};
  for (auto c : cases) {
    Bytes frame = proto::Reply{c.code}.encode();
    EXPECT_EQ(frame, (Bytes{6, kFrameReply, 0, 0, c.code, 0}));
    auto reply = proto::Reply::decode(frame);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, c.code);
    EXPECT_EQ(reply->failed(), c.failed);
  }
  // The code sits at index 4, so a four-byte frame of the right type has none to decode.
  EXPECT_FALSE(proto::Reply::decode(Bytes{4, kFrameReply, 0, 0}));
  EXPECT_FALSE(proto::Reply::decode(proto::kPingFrame));
  EXPECT_EQ(proto::replyCode(Bytes{4, kFrameReply, 0, 0}), 0xFF);  // no code: a failure
  EXPECT_EQ(Bytes(proto::kPongFrame.begin(), proto::kPongFrame.end()), (Bytes{0x05, 0x07, 0, 0, 0}));
  EXPECT_EQ(Bytes(proto::kKeepAliveFrame.begin(), proto::kKeepAliveFrame.end()), (Bytes{0x05, 0x80, 0, 0, 0}));
}

TEST(Bytes, ByteOrder) {
  ASSERT_FALSE(isHostBigEndian());  // the machines this builds for
  EXPECT_EQ(swap_32(0x11223344u), 0x44332211u);
  EXPECT_EQ(toBytes4(1, ByteOrderLittle), (std::array<uint8_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(toBytes4(1, ByteOrderBig), (std::array<uint8_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(toBytes4(0x01020304, 7), (std::array<uint8_t, 4>{1, 2, 3, 4}));  // reverse of host
  EXPECT_EQ(toBytes2(0x0102, ByteOrderBig), (std::array<uint8_t, 2>{1, 2}));
  uint8_t b[4];
  setle4(b, 0xdeadbeef);
  EXPECT_EQ(letoh4(b), 0xdeadbeefu);
  EXPECT_EQ(b[0], 0xef);
  setle2(b, 0x1234);
  EXPECT_EQ(letoh2(b), 0x1234);
  EXPECT_EQ(b[0], 0x34);
  // Given a number instead of a pointer, the function converts from little-endian to host order,
  // which changes nothing on the little-endian host asserted above.
  EXPECT_EQ(letoh4(0x11223344u), 0x11223344u);
  EXPECT_EQ(letoh2(uint16_t(0x1122)), 0x1122);
}

TEST(Bytes, ReaderNeverReadsPastTheEndAndReportsIt) {
  // An exact-size heap copy, so that a read past it is caught by the sanitizer.
  const Bytes data = {0x01, 0x02, 0x03, 'a', 'b'};
  proto::ByteReader v(data);
  EXPECT_EQ(v.le2(0), 0x0201);
  EXPECT_EQ(v.be2(0), 0x0102);
  EXPECT_EQ(v.cstr(3), "ab");  // no NUL: the text ends with the bytes
  // The second argument limits the length of the text, here to one character.
  EXPECT_EQ(v.cstr(3, 1), "a");
  // Text that runs to the end without a NUL is not a short read; only a number or range with bytes
  // missing sets the flag.
  EXPECT_FALSE(v.shortRead());
  // Only 61 62 are left of the four bytes, so the result is 0x00006261.
  EXPECT_EQ(v.le4(3), uint32_t('a' | 'b' << 8));  // the missing bytes read as zero
  EXPECT_TRUE(v.shortRead());

  // A new reader, because the flag of the first one is already set.
  proto::ByteReader w(data);
  EXPECT_EQ(w.range(3, 10).size(), 2u);
  EXPECT_TRUE(w.shortRead());
  // A null pointer counts as no data, whatever length is given with it.
  EXPECT_TRUE(proto::ByteReader(nullptr, 9).range(0, 1).empty());
  EXPECT_EQ(proto::ByteReader(data).cstr(9), "");
  EXPECT_EQ(proto::ByteReader(data).u8(SIZE_MAX), 0);
  // Adding 2 to SIZE_MAX wraps round to 1, which would seem to fit in five bytes, so the check
  // must not depend on that sum.
  EXPECT_FALSE(proto::ByteReader(data).has(SIZE_MAX, 2));
}

TEST(Bytes, WriterTextFieldsCutAtCharacterBoundaries) {
  struct Case {
    const char* text;
    // The field always keeps one byte for the NUL: four bytes hold "abc" of "abcd". In three bytes
    // "a" leaves room for only one of the two bytes of é, so the character is dropped whole and
    // the rest is zero.
    size_t field;
    Bytes bytes;
  } cases[] = {
      {"ab", 4, {'a', 'b', 0, 0}},
      {"abcd", 4, {'a', 'b', 'c', 0}},
      {"a\xc3\xa9", 3, {'a', 0, 0}},  // é would not fit whole
      {"", 1, {0}},
  };
  for (auto& c : cases) EXPECT_EQ(proto::ByteWriter().text(c.text, c.field).take(), c.bytes) << c.text;
}

TEST(Chat, Groups) {
  struct Case {
    uint32_t id;
    // Tables 1 to 128 are table groups, table 0 is the whole room, and 251 is the admin group only
    // with room 0. Both bytes of the game id must be non-zero: 263 is 0x0107 and passes, while
    // 0x0007 and 0x0100 belong to no kind.
    bool table, room, admin;
  } cases[] = {
      {makeChatGroup(263, 5, 1), true, false, false},    {makeChatGroup(263, 5, 128), true, false, false},
      {makeChatGroup(263, 5, 129), false, false, false}, {makeChatGroup(263, 5, 0), false, true, false},
      {makeChatGroup(263, 0, 251), false, false, true},  {makeChatGroup(263, 5, 251), false, false, false},
      {makeChatGroup(0x0007, 5, 1), false, false, false},  // high byte of the game id is zero
      {makeChatGroup(0x0100, 5, 0), false, false, false},  // low byte is zero
      {makeChatGroup(0x0100, 0, 251), false, false, false},
  };
  EXPECT_EQ(chatGroupGame(makeChatGroup(263, 5, 128)), 263);
  EXPECT_EQ(chatGroupRoom(makeChatGroup(263, 5, 128)), 5);
  EXPECT_EQ(chatGroupTable(makeChatGroup(263, 5, 128)), 128);
  for (auto c : cases) {
    EXPECT_EQ(GroupIsTable(c.id), c.table) << std::hex << c.id;
    EXPECT_EQ(GroupIsRoom(c.id), c.room) << std::hex << c.id;
    EXPECT_EQ(GroupIsAdmin(c.id), c.admin) << std::hex << c.id;
  }
}

TEST(Setup, GameSetupIsAllZero) {
  // Everything starts out non-zero, so the zeros below show that the function has written each
  // output.
  uint8_t a = 1, c = 1;
  bool b = true;
  int d = 1, e = 1;
  uint16_t f = 1;
  GetSettingGameSetup("CNCheckers", a, b, c, d, e, f);
  EXPECT_EQ(a + c + d + e + f, 0);
  EXPECT_FALSE(b);
}

}  // namespace
