// Feeds arbitrary bytes to every record decoder, as frames or payloads a peer could send, and
// checks that what decodes encodes and decodes again to the same record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// A decoded record that was whole comes back the same from its own encoding.
template <class Record>
void roundTrip(const Record& r, Record (*decode)(ByteSpan)) {
  if (r.complete) check(decode(r.encode()) == r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An exact-size copy, so that a read past the received bytes is caught.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const ByteSpan in(bytes);
  switch (data[0] % 12) {
    case 0:
      // Names cut to their fields and blocks that overlap do not come back the same: only read.
      (void)proto::NormalUserDes::decode(proto::NormalUserDes::decode(in).encode());
      (void)proto::NormalUserDes::decodeSetup(in);
      break;
    case 1:
      (void)proto::NormalRoomDes::decode(in).encode();
      break;
    case 2:
      if (auto m = proto::TableMap::decode(in)) {
        if (m->complete) check(proto::TableMap::decode(m->encode()) == *m);
      }
      break;
    case 3:
      if (auto b = proto::Broadcast::decodeFrame(in)) {
        // One frame carries the first kMaxEntries of them.
        auto again = proto::Broadcast::decodeFrame(b->frame());
        size_t n = std::min(b->entries.size(), proto::Broadcast::kMaxEntries);
        check(again && std::equal(b->entries.begin(), b->entries.begin() + long(n), again->entries.begin(),
                                  again->entries.end()));
      }
      break;
    case 4:
      if (auto t = proto::TraceHead::decode(in)) {
        if (t->complete) check(proto::TraceHead::decode(t->encode()) == *t);
      }
      break;
    case 5:
      roundTrip(proto::CheckersGameInfo::decode(in), &proto::CheckersGameInfo::decode);
      (void)proto::CheckersGameInfo::decode(in).seats();
      break;
    case 6:
      roundTrip(proto::GameOver::decode(in), &proto::GameOver::decode);
      break;
    case 7:
      if (auto c = proto::ChatContent::decodeFrame(in)) {
        (void)c->routeGame();
        (void)c->frame();
      }
      (void)proto::ChatContent::decode(in);
      break;
    case 8:
      if (auto l = proto::Login::decode(in)) (void)l->encode();
      break;
    case 9:
      if (auto e = proto::GameListEntry::decode(in)) (void)e->frame();
      if (auto e = proto::ServerListEntry::decode(in)) (void)e->frame();
      break;
    case 10:
      (void)proto::FrameHeader::decode(in);
      (void)proto::Reply::decode(in);
      (void)proto::BuyChip::decodeFrame(in);
      (void)proto::serverListRequestGame(in);
      (void)proto::quitRequestGame(in);
      (void)proto::frameGameId(in);
      break;
    default: {
      ByteSpan p = proto::gamePayload(in);
      (void)proto::GameWait::decode(p);
      (void)proto::TableSeat::decode(p);
      (void)proto::TableMapRequest::decode(p);
      (void)proto::InviteRequest::decode(p);
      (void)proto::decodeUserId(p);
      (void)proto::decodeTable(p);
      break;
    }
  }
  return 0;
}
