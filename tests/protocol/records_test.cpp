// Every record both ways: what is encoded decodes to the same record, and a record cut short
// is read only as far as its bytes go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/chat.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"

namespace {

// The first n bytes in a buffer of exactly that size, so that a read past it is caught by the
// sanitizer.
Bytes cut(const Bytes& b, size_t n) {
  // An n past the end is brought down to b.size(), so such a call returns all of b and no iterator
  // goes beyond the buffer.
  Bytes out(b.begin(), b.begin() + long(std::min(n, b.size())));
  out.shrink_to_fit();
  return out;
}

// The offsets follow from the field widths: the user name starts at 4 and takes 26 bytes and a
// NUL, so the nickname starts at 31; that takes 33 bytes and a NUL, so the game id starts at 65.
// The id travels high byte first, unlike the numbers in the game records below.
TEST(LoginRecord, LayoutAndRoundTrip) {
  proto::Login login{1, "alice", "Alice W.", kGameId, kDeviceAndroid};
  Bytes b = login.encode();
  ASSERT_EQ(b.size(), proto::Login::kSize);
  EXPECT_EQ(b[0], 1);
  // Reading up to the first NUL also shows that the encoder ends the name inside its field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "alice");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[31])), "Alice W.");
  EXPECT_EQ(b[65], 0x01);
  EXPECT_EQ(b[66], 0x07);
  EXPECT_EQ(b[67], kDeviceAndroid);
  EXPECT_EQ(proto::Login::decode(b), login);
  EXPECT_EQ(login.frame().size(), 73u);

  // Names longer than their fields: 26 and 33 bytes travel, each with its NUL.
  proto::Login longNames{1, std::string(30, 'u'), std::string(40, 'n'), kGameId, kDeviceOther};
  // Encoding shortens both names without failing. The id is checked too, because a name that ran
  // over its field would overwrite the bytes behind it.
  auto back = proto::Login::decode(longNames.encode());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->userName, std::string(26, 'u'));
  EXPECT_EQ(back->nickName, std::string(33, 'n'));
  EXPECT_EQ(back->gameId, kGameId);

  // The device byte at offset 67 is the one missing here. A login is decoded whole or not at all,
  // with no partly filled record.
  EXPECT_FALSE(proto::Login::decode(cut(b, 67)));
}

TEST(HallLists, EntriesRoundTrip) {
  // The second entry takes the edges: the largest id 16 bits can hold, and a name of no
  // characters.
  for (const proto::GameListEntry& e : {proto::GameListEntry{263, "Tornavel"}, proto::GameListEntry{0xFFFF, ""}}) {
    Bytes f = e.frame();
    EXPECT_EQ(f[1], kFrameGameList);
    EXPECT_EQ(proto::GameListEntry::decode(f), e) << e.name;
  }
  // The game id 263 is 0x0107, so its two bytes differ and a swapped order would show at offsets 5
  // and 6.
  proto::ServerListEntry s{263, 999, 13, {10, 0, 0, 7}, 5000, "Vantrell"};
  Bytes f = s.frame();
  EXPECT_EQ(f[1], kFrameServerList);
  EXPECT_EQ(f[5], 0x01);
  EXPECT_EQ(f[6], 0x07);
  EXPECT_EQ(f[14], 10);
  EXPECT_EQ(proto::ServerListEntry::decode(f), s);
  EXPECT_EQ(s.addressText(), "10.0.0.7");

  // A name without its NUL ends with the frame; frames cut before the fixed part give nothing.
  Bytes noNul = cut(f, f.size() - 2);
  // The cut takes two bytes, the NUL and the last letter, so "Vantrell" comes back as "Vantrel".
  EXPECT_EQ(proto::ServerListEntry::decode(noNul)->name, "Vantrel");
  EXPECT_FALSE(proto::ServerListEntry::decode(cut(f, 19)));
  // The fixed part is 20 bytes: a frame of exactly that size is an entry with an empty name, one
  // byte less is no entry.
  EXPECT_EQ(proto::ServerListEntry::decode(cut(f, 20))->name, "");
  EXPECT_FALSE(proto::GameListEntry::decode(cut(proto::GameListEntry{263, "x"}.frame(), 6)));
}

TEST(HallLists, Requests) {
  EXPECT_EQ(proto::gameListRequest(), (Bytes{5, 1, 0, 0, 0}));
  // The two bytes of the id are not neighbours in this request: 263 has its high byte 0x01 at
  // offset 2 and its low byte 0x07 at offset 4, with a zero between them. The quit request below
  // keeps them together at offsets 4 and 5.
  Bytes serverList = proto::serverListRequest(263);
  EXPECT_EQ(serverList, (Bytes{9, 0x12, 0x01, 0, 0x07, 0, 0, 0, 0}));
  EXPECT_EQ(proto::serverListRequestGame(serverList), 263);
  Bytes quit = proto::quitRequest(263);
  EXPECT_EQ(quit, (Bytes{7, 4, 0, 0, 1, 7, 0}));
  EXPECT_EQ(proto::quitRequestGame(quit), 263);
  // Five bytes still hold the high byte of the id but not the low one, so no game is read rather
  // than a wrong one.
  EXPECT_FALSE(proto::quitRequestGame(cut(quit, 5)));
  EXPECT_EQ(proto::afterLoginFrame(), (Bytes{5, 0x33, 0, 0, 0}));
}

TEST(ChatRecord, RoundTripAndFrame) {
  struct Case {
    proto::ChatContent chat;
  } cases[] = {
      {{10000001, makeChatGroup(263, 5, 0), kChatGroupGame, "hello"}},
      {{10000001, makeChatGroup(263, 5, 3), kChatGroupGame, ""}},
      {{7, 10000002, 263, "gr\xc3\xbc\xc3\x9f"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.chat.text);
    Bytes record = c.chat.encode();
    // Lengths count bytes, not characters: the last text has four characters in 6 bytes, giving a
    // record of 18, a frame of 23 and a 6 in frame[2].
    const size_t n = c.chat.text.size();
    EXPECT_EQ(record.size(), n + 12);
    EXPECT_EQ(record[8], c.chat.game >> 8);
    EXPECT_EQ(proto::ChatContent::decode(record), c.chat);
    Bytes frame = c.chat.frame();
    EXPECT_EQ(frame.size(), n + 17);
    EXPECT_EQ(frame[1], kFrameChat);
    EXPECT_EQ(frame[2], uint8_t(n));
    EXPECT_EQ(proto::ChatContent::decodeFrame(frame), c.chat);
  }
  // Too long a text is cut at a character boundary so the frame stays within 240 bytes.
  std::string longText = std::string(proto::ChatContent::kMaxText - 1, 'x') + "\xc3\xa9";
  // The text is one byte over kMaxText, and its last character takes two. Dropping only one byte
  // would leave half a character, so both go: 222 bytes of text and 17 around it make the 239
  // expected here.
  proto::ChatContent longChat{1, 2, 263, longText};
  EXPECT_EQ(longChat.frame().size(), 240u - 1);
  EXPECT_EQ(proto::ChatContent::decodeFrame(longChat.frame())->text, longText.substr(0, longText.size() - 2));
}

TEST(ChatRecord, TextEndsWithTheBytesAndShortRecordsAreDropped) {
  // The text starts at offset 10, behind the sender, group and game. Of "hey", 13 bytes keep all
  // three letters, 12 keep two and 10 keep none; with 9 the game id itself is cut and the record
  // is dropped.
  Bytes record = proto::ChatContent{1, 2, 263, "hey"}.encode();
  EXPECT_EQ(proto::ChatContent::decode(cut(record, 13))->text, "hey");  // no NUL at all
  EXPECT_EQ(proto::ChatContent::decode(cut(record, 12))->text, "he");
  EXPECT_EQ(proto::ChatContent::decode(cut(record, 10))->text, "");
  EXPECT_FALSE(proto::ChatContent::decode(cut(record, 9)));
  EXPECT_FALSE(proto::ChatContent::decodeFrame(Bytes{5, kFrameChat, 0, 0, 0}));
}

TEST(ChatRecord, Routing) {
  struct Case {
    uint32_t sender, group;
    uint16_t game;
    // Empty when the line belongs to no game and goes to the hall.
    std::optional<uint16_t> route;
  } cases[] = {
      {10000001, makeChatGroup(263, 5, 0), kChatGroupGame, 263},  // group record: the group's game
      {10000001, 10000002, 263, std::nullopt},                      // both above the sources: hall
      {9999999, 10000002, 263, 263},
      {10000001, 9999999, 300, 300},
  };
  // The parentheses around the whole expression keep the commas inside the braces from being taken
  // as separators of macro arguments.
  for (auto& c : cases) EXPECT_EQ((proto::ChatContent{c.sender, c.group, c.game, ""}.routeGame()), c.route);
}

TEST(TableMap, RoundTrip) {
  proto::TableMap twoSeats{2, 2, {{1, true, {11, 12}}, {5, false, {0, 13}}}, true};
  proto::TableMap sixSeats{7, 6, {{30, true, {1, 2, 3, 4, 5, 6}}}, true};
  proto::TableMap empty{3, 4, {}, true};
  for (const auto& m : {twoSeats, sixSeats, empty}) {
    // A record is a table byte, a flag byte and four bytes for each seat: 10 bytes with two seats,
    // 26 with six. A map without tables is just its two leading bytes.
    Bytes b = m.encode();
    EXPECT_EQ(b.size(), 2 + m.tables.size() * m.recordSize());
    EXPECT_EQ(proto::TableMap::decode(b), m);
  }
  // Seat 1 first, little-endian ids.
  EXPECT_EQ(twoSeats.encode(), (Bytes{2, 2, 1, 1, 11, 0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0, 0, 0, 13, 0, 0, 0}));
}

TEST(TableMap, CutLastRecordIsLeftOut) {
  proto::TableMap m{2, 2, {{1, true, {11, 12}}, {5, false, {0, 13}}}, true};
  Bytes b = m.encode();
  for (size_t n = 0; n < b.size(); ++n) {
    auto d = proto::TableMap::decode(cut(b, n));
    if (n < 2) {
      EXPECT_FALSE(d) << n;
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->tables.size(), (n - 2) / 10) << n;
    // The map carries no count of its tables, so a cut exactly between two records can't be told
    // from a shorter map and reads as complete. With n = 12 one table is read and complete is
    // true; with n = 15 it is still one table, but three stray bytes make complete false.
    EXPECT_EQ(d->complete, (n - 2) % 10 == 0) << n;
  }
}

TEST(Broadcast, RoundTrip) {
  proto::Broadcast b{263, 5,
                   {proto::BroadcastEntry::withSeat(11, kUserSat, 3, 2),
                    proto::BroadcastEntry::withValue(12, kBroadcastUser, kUserChips, uint32_t(-40)),
                    proto::BroadcastEntry::withValue(0, kBroadcastRoomUsers, 5, 77)},
                   true};
  Bytes f = b.frame();
  // Eight bytes come before the entries, the last of them the count at offset 7, and each entry
  // takes 10.
  EXPECT_EQ(f.size(), 8u + 30);
  EXPECT_EQ(f[0], f.size());
  EXPECT_EQ(f[1], kFrameBroadcast);
  EXPECT_EQ(proto::frameGameId(f), 263);
  EXPECT_EQ(f[7], 3);
  auto back = proto::Broadcast::decodeFrame(f);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, b);
  EXPECT_EQ(back->entries[0].table(), 3);
  EXPECT_EQ(back->entries[0].seat(), 2);
  // A negative value travels as its unsigned 32-bit pattern, and the cast back restores the sign.
  EXPECT_EQ(int32_t(back->entries[1].value()), -40);

  // More entries than a frame holds: the frame carries the first kMaxEntries.
  proto::Broadcast many{263, 1, std::vector<proto::BroadcastEntry>(40), true};
  Bytes full = many.frame();
  EXPECT_LE(full.size(), kMaxFrame);
  EXPECT_EQ(proto::Broadcast::decodeFrame(full)->entries.size(), proto::Broadcast::kMaxEntries);
}

TEST(Broadcast, CountBeyondTheBytesReadsOnlyWholeEntries) {
  proto::Broadcast b{263, 5, std::vector<proto::BroadcastEntry>(3, proto::BroadcastEntry::withSeat(9, kUserSat, 1, 1)), true};
  Bytes f = b.frame();
  for (size_t n = 0; n < f.size(); ++n) {
    auto d = proto::Broadcast::decodeFrame(cut(f, n));
    if (n < 8) {
      EXPECT_FALSE(d) << n;
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->entries.size(), (n - 8) / 10) << n;
    // Unlike a table map, a broadcast states its count, so even a cut between entries is noticed:
    // 18 bytes hold one whole entry, but the count still says 3.
    EXPECT_FALSE(d->complete) << n;
  }
  // The count is only a claim: the entries read are limited by the bytes that arrived, and the
  // mismatch shows in complete.
  f[7] = 200;  // a count far beyond the frame
  auto d = proto::Broadcast::decodeFrame(f);
  EXPECT_EQ(d->entries.size(), 3u);
  EXPECT_FALSE(d->complete);
}

TEST(GameData, SmallPayloadsRoundTrip) {
  proto::GameWait wait{4, kWaitMove, 30, 0x0009};
  // The 16-bit numbers go low byte first here, so 30 is 30, 0 and 0x0009 is 9, 0.
  EXPECT_EQ(wait.encode(), (Bytes{4, 4, 30, 0, 9, 0}));
  EXPECT_EQ(proto::GameWait::decode(wait.encode()), wait);
  EXPECT_FALSE(proto::GameWait::decode(cut(wait.encode(), 5)));

  proto::TableSeat ts{3, 2};
  EXPECT_EQ(proto::TableSeat::decode(ts.encode()), ts);
  EXPECT_FALSE(proto::TableSeat::decode(Bytes{3}));
  EXPECT_EQ(proto::decodeTable(proto::tablePayload(9)), 9);
  EXPECT_FALSE(proto::decodeTable({}));
  EXPECT_EQ(proto::decodeUserId(proto::userIdPayload(0x01020304)), 0x01020304u);
  EXPECT_FALSE(proto::decodeUserId(Bytes{1, 2, 3}));

  proto::TableMapRequest map{2, 5, 5};
  EXPECT_EQ(map.encode(), (Bytes{2, 5, 5}));
  EXPECT_EQ(proto::TableMapRequest::decode(map.encode()), map);
  proto::InviteRequest invite{4711, 3};
  EXPECT_EQ(proto::InviteRequest::decode(invite.encode()), invite);
  EXPECT_FALSE(proto::InviteRequest::decode(Bytes{1, 2, 3, 4}));
  proto::BuyChip chip{4711, 500};
  EXPECT_EQ(proto::BuyChip::decodeFrame(chip.frame()), chip);
  EXPECT_FALSE(proto::BuyChip::decodeFrame(cut(chip.frame(), 11)));

  // A server's game message has no trailing zeros: the payload is exactly what was given.
  Bytes msg = proto::gameMessage(263, 4, kSubGameWait, wait.encode());
  // Six bytes of header and the six of the wait record. An added zero would show here as a
  // thirteenth byte.
  EXPECT_EQ(msg.size(), 12u);
  EXPECT_EQ(msg[0], 12);
  EXPECT_EQ(proto::frameParam(msg), 4);
  EXPECT_EQ(proto::GameWait::decode(proto::gamePayload(msg)), wait);
}

TEST(Trace, RoundTripAndTruncation) {
  proto::TraceHead move{4, kTraceMove, 2, {10, 30}, true};
  Bytes b = move.encode();
  // The fourth byte counts the data bytes that follow it; the trailing zero is not counted. A
  // trace without data therefore still ends in two zeros, the count and the trailer.
  EXPECT_EQ(b, (Bytes{4, kTraceMove, 2, 2, 10, 30, 0}));  // one trailing zero
  EXPECT_EQ(proto::TraceHead::decode(b), move);
  EXPECT_EQ((proto::TraceHead{1, kTraceBoardReady, 3, {}, true}.encode()), (Bytes{1, 1, 3, 0, 0}));

  // Five bytes leave the count of 2 with one data byte behind it, so the 10 is kept and the trace
  // marked incomplete. Three bytes lose the count itself, and nothing is decoded.
  auto shortData = proto::TraceHead::decode(cut(b, 5));
  ASSERT_TRUE(shortData);
  EXPECT_EQ(shortData->data, Bytes{10});
  EXPECT_FALSE(shortData->complete);
  EXPECT_FALSE(proto::TraceHead::decode(cut(b, 3)));
}

// The frames every move sends are built in place; they must be the very bytes the general
// builders make.
TEST(Trace, InPlaceFramesMatchTheBuiltOnes) {
  // Copies a result into a Bytes within the same expression, while a temporary it may refer to
  // still exists, and gives both sides of the comparison one type.
  auto bytes = [](ByteSpan s) { return Bytes(s.begin(), s.end()); };
  struct Case {
    uint8_t table, seat, from, to;
  };
  // The rows reach the ends of a byte, 0 and 255, and the last two use four different values each,
  // so that swapped fields would show.
  for (const Case& c : {Case{1, 1, 0, 120}, Case{255, 6, 73, 4}, Case{7, 3, 255, 0}}) {
    SCOPED_TRACE(int(c.table));
    EXPECT_EQ(bytes(proto::moveTraceMessage(c.table, c.seat, c.from, c.to)),
              proto::gameMessage(kGameId, 0, kSubGameTrace, proto::moveTrace(c.table, c.seat, c.from, c.to).encode()));
  }
  // 0x1234 and 0xABCD have unlike halves, so a builder writing the high byte first would not
  // match.
  for (const proto::GameWait& w : {proto::GameWait{3, kWaitMove, 30, 0x20}, proto::GameWait{255, kWaitStart, 0x1234, 0xABCD}})
    EXPECT_EQ(bytes(proto::gameMessage(kGameId, 0, kSubGameWait, w.payload())),
              proto::gameMessage(kGameId, 0, kSubGameWait, w.encode()));
  EXPECT_EQ(bytes(proto::TraceHead::encode(9, kTraceRound, 2, std::array<uint8_t, 1>{200})),
            proto::roundTrace(9, 2, 200).encode());
  for (uint8_t code : {kResultOk, kResultFailure, kResultLackChips})
    EXPECT_EQ(bytes(proto::Reply{code}.frame()), MakeGeneralData(kFrameReply, 0, 0, Bytes{code}));

  // A trace read in place keeps to the bytes it was given.
  const Bytes b = proto::moveTrace(4, 2, 10, 30).encode();
  // The cut bytes need a name of their own: the view reads them in place, and a temporary would be
  // gone before its data is compared.
  const Bytes five = cut(b, 5);
  const auto cutView = proto::TraceView::decode(five);
  ASSERT_TRUE(cutView);
  EXPECT_EQ(bytes(cutView->data), Bytes{10});
  EXPECT_FALSE(cutView->complete);
  EXPECT_FALSE(proto::TraceView::decode(cut(b, 3)));
}

TEST(GameInfo, RoundTripAndShortCopies) {
  proto::CheckersGameInfo info = proto::CheckersGameInfo::withSeats({1, 4});
  info.value0 = 0x1234;
  info.values = {1, 2, 3, 4, 5, 6, 0xFFFFFFFF};
  Bytes b = info.encode();
  ASSERT_EQ(b.size(), proto::CheckersGameInfo::kSize);
  // The seat list starts at offset 32 with an entry that holds no seat; the first seat is in entry
  // 1, at offset 33. The count comes after the list, at 39.
  EXPECT_EQ(b[33], 1);
  EXPECT_EQ(b[34], 4);
  EXPECT_EQ(b[39], 2);
  EXPECT_EQ(proto::CheckersGameInfo::decode(b), info);
  EXPECT_EQ(info.seats(), (std::vector<uint8_t>{1, 4}));

  // Short information is copied as far as it goes, the rest zero.
  auto shortInfo = proto::CheckersGameInfo::decode(cut(b, 35));
  EXPECT_FALSE(shortInfo.complete);
  EXPECT_EQ(shortInfo.values[6], 0xFFFFFFFFu);
  EXPECT_EQ(shortInfo.seatList[2], 4);
  EXPECT_EQ(shortInfo.count, 0);
  EXPECT_TRUE(shortInfo.seats().empty());
  EXPECT_EQ(proto::CheckersGameInfo::decode({}), proto::CheckersGameInfo{.complete = false});

  // A count above 6 never yields more than the six list entries.
  b[39] = 200;
  // All six entries are returned, although only two seats were put in: the count decides how many,
  // up to the length of the list.
  EXPECT_EQ(proto::CheckersGameInfo::decode(b).seats().size(), 6u);
}

TEST(GameOver, RoundTripAndCountBeyondTheBytes) {
  proto::GameOver over{{{1, 30}, {4, -30}, {2, 0}}, true};
  Bytes b = over.encode();
  EXPECT_EQ(b.size(), 4u + 3 * 8);
  // An entry is 8 bytes, with the seat first and the change four bytes later. The second one
  // starts at 4 + 8 = 12, so its change is at 16, where the low byte of -30 is 256 - 30 = 226, or
  // 0xE2.
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[4 + 8], 4);
  EXPECT_EQ(b[8 + 8], 0xE2);  // -30, little-endian
  EXPECT_EQ(proto::GameOver::decode(b), over);
  for (size_t n = 0; n < b.size(); ++n) {
    auto d = proto::GameOver::decode(cut(b, n));
    // This decoder returns a record even for no bytes at all, so complete is the only sign of a
    // cut. With n = 19, (19 - 4) / 8 gives one whole entry.
    EXPECT_EQ(d.entries.size(), n < 4 ? 0 : (n - 4) / 8) << n;
    EXPECT_FALSE(d.complete) << n;
  }
}

}  // namespace

// The limit is that of the login record's nickname field: 33 bytes pass and 34 do not, so an
// accepted name is never shortened on its way. Bytes that are not valid UTF-8 are refused as well
// as control characters.
TEST(NickNames, AcceptWhatTheLoginRecordCarriesAndNothingBlankOrControl) {
  const struct {
    std::string nick;
    bool ok;
  } cases[] = {
      {"Mei", true},
      {"小明", true},
      {std::string(33, 'x'), true},
      {std::string(34, 'x'), false},
      {"", false},
      {"   ", false},
      {"a\tb", false},
      {"a\nb", false},
      {"\x1b[2J", false},
      {"\xff\xfe", false},
      {"\xe5\xb0", false},  // a character cut in half
  };
  for (const auto& c : cases) EXPECT_EQ(proto::acceptableNickName(c.nick), c.ok) << c.nick;
}
