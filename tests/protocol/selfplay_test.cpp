// A whole computer game carried over the wire records alone: one side plays with the rules,
// every move travels as a trace in a game frame, and a replica that sees only the decoded
// frames ends on the same board with the same results.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "board/turns.h"
#include "protocol/game_records.h"

namespace {

constexpr uint8_t kTable = 7;

// A frame as the client's reader hands it on: exactly its bytes.
Bytes overTheWire(uint8_t subtype, const Bytes& payload) {
  Bytes frame = proto::gameMessage(kGameId, kTable, subtype, payload);
  EXPECT_EQ(frame[0], frame.size());
  return frame;
}

TEST(SelfPlay, AGameTravelsAsTracesAndEndsWithItsGameOverRecord) {
  const std::array<int, 6> kinds = {4, -1, -1, 2, -1, -1};
  LocalTurns server(kinds, false);
  LocalTurns replica(kinds, false);

  std::vector<uint8_t> seats;
  for (uint8_t s = 1; s <= 6; ++s)
    if (server.inGame(s)) seats.push_back(s);
  Bytes infoFrame = overTheWire(kSubGameInfo, proto::CheckersGameInfo::withSeats(seats).encode());
  auto info = proto::CheckersGameInfo::decode(proto::gamePayload(infoFrame));
  ASSERT_TRUE(info.complete);
  EXPECT_EQ(info.seats(), seats);

  int moves = 0;
  for (int guard = 0; guard < 20000 && !server.isGameOver(); ++guard) {
    LocalTurns::Turn turn = server.playComputerTurn();
    ASSERT_FALSE(turn.rejected);
    if (!turn.move.valid()) continue;
    proto::TraceHead sent{kTable, kTraceMove, uint8_t(turn.seat),
                                 {uint8_t(turn.move.from), uint8_t(turn.move.to)}, true};
    Bytes frame = overTheWire(kSubGameTrace, sent.encode());
    ASSERT_EQ(proto::frameSubtype(frame), kSubGameTrace);
    auto trace = proto::TraceHead::decode(proto::gamePayload(frame));
    ASSERT_TRUE(trace && trace->complete);
    ASSERT_EQ(trace->data.size(), 2u);

    // The replica takes turns (finished seats pass) until the trace's seat moves.
    do ASSERT_NE(replica.nextTurn(), 0);
    while (replica.currentSeat() != trace->seat);
    ASSERT_TRUE(replica.applyMove({trace->data[0], trace->data[1]})) << "move " << moves;
    replica.checkFinished(trace->seat);
    ++moves;
  }
  ASSERT_TRUE(server.isGameOver());
  EXPECT_GT(moves, 20);
  EXPECT_TRUE(replica.isGameOver());
  EXPECT_TRUE(std::equal(server.board(), server.board() + kHoleCount, replica.board()));

  std::array<FinishRecord, 6> order{};
  int n = server.gameOverOrder(order);
  proto::GameOver over;
  for (int k = 0; k < n; ++k) over.entries.push_back({uint8_t(order[k].seat), order[k].round});
  Bytes overFrame = overTheWire(kSubGameOver, over.encode());
  auto back = proto::GameOver::decode(proto::gamePayload(overFrame));
  EXPECT_EQ(back, over);
  std::array<FinishRecord, 6> replicaOrder{};
  ASSERT_EQ(replica.gameOverOrder(replicaOrder), n);
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(back.entries[k].seat, replicaOrder[k].seat);
    EXPECT_EQ(back.entries[k].change, replicaOrder[k].round);
  }
}

}  // namespace
