/*
 * Builds the whole conversation in memory, one encoded frame per entry. The opening frames (rooms,
 * users, table map, seats) come from fixed values. The moves come from a real local game:
 * conversation() lets LocalTurns play computer turns and turns each into the traces and waits a
 * client would receive. Since the client plays those moves on its own board, seats must agree
 * between kPlayers, the table map and the game info.
 */
#include "sternhalma/table_recording.h"

#include <array>
#include <string>

#include "board/kinds.h"
#include "board/players.h"
#include "board/turns.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"

namespace table_recording {
namespace {


constexpr uint8_t kPlaying = 4;  // the server's status of a user at a table in play
constexpr int kRounds = 4;

struct Player {
  uint32_t id;
  const char* nick;
  uint8_t seat;
  int32_t score;
};
constexpr std::array<Player, 4> kPlayers = {{{kSelfId, "Me", kSelfSeat, 120},
                                             {kSelfId + 1, "Annika", 2, 640},
                                             {kSelfId + 2, "Bo", 4, 35},
                                             {kSelfId + 3, "Evelyn", kTrustSeat, 1800}}};

// Only the game info frame passes b3, which there holds the table number; the rest leave it 0.
Bytes message(uint8_t subtype, const Bytes& payload, uint8_t b3 = 0) {
  return proto::gameMessage(kGameId, b3, subtype, payload);
}

Bytes room(uint8_t id, uint8_t fast) {
  proto::NormalRoomDes d;
  d.roomId = id;
  d.tableCount = 20;
  d.seatCount = 6;
  d.userLimit = 60;
  d.userCount = 14;
  d.privateOffset = 20;
  d.privateData = {fast};
  return message(kSubRoom, d.encode());
}

// Wins and losses follow from the score by whole division: 120 gives 12 wins and 4 losses.
Bytes user(uint32_t id, const std::string& nick, uint8_t table, uint8_t seat, uint8_t status, int32_t score) {
  proto::NormalUserDes d;
  d.userId = id;
  d.userName = "u" + std::to_string(id);
  d.nickName = nick;
  d.roomId = kRoom;
  d.tableId = table;
  d.seatId = seat;
  d.serverStatus = status;
  d.score = score;
  d.wins = score / 10;
  d.loses = score / 25;
  return message(kSubUserInfo, d.encode());
}

Bytes trace(uint8_t type, uint8_t seat, const Bytes& data) {
  return message(kSubGameTrace, proto::trace(kTable, type, seat, data).encode());
}

// Bit (seat - 1) of the mask marks a seat that is waited for, so seat 5 is 16.
Bytes wait(uint8_t status, uint16_t mask) {
  return message(kSubGameWait, proto::GameWait{kTable, status, 30, mask}.encode());
}

}  // namespace

std::vector<Bytes> conversation() {
  std::vector<Bytes> out = {room(1, 1), room(2, 0), user(kSelfId, "Me", 0, 0, 0, kPlayers[0].score)};
  proto::TableMap map;
  map.roomId = kRoom;
  map.seats = 6;
  // Ids stand in seat order with 0 for an empty seat; the second row must match the seats in
  // kPlayers (1, 2, 4 and 5).
  map.tables = {{1, false, {kSelfId + 10, 0, 0, kSelfId + 11, 0, 0}},
                {kTable, true, {kSelfId, kSelfId + 1, 0, kSelfId + 2, kSelfId + 3, 0}}};
  out.push_back(message(kSubTableMap, map.encode()));
  out.push_back(user(kSelfId + 10, "Kai", 1, 1, 1, 10));
  out.push_back(user(kSelfId + 11, "Lin", 1, 4, 1, 300));
  // The other players at the table, then the user's own record opens the table.
  for (size_t i = 1; i < kPlayers.size(); ++i)
    out.push_back(user(kPlayers[i].id, kPlayers[i].nick, kTable, kPlayers[i].seat, kPlaying, kPlayers[i].score));
  out.push_back(user(kSelfId, "Me", kTable, kSelfSeat, kPlaying, kPlayers[0].score));

  std::vector<uint8_t> seats;
  // Indexed by seat - 1; seats nobody takes stay kKindNone.
  std::array<int, 6> kinds;
  kinds.fill(kKindNone);
  loadplayers();
  for (const Player& p : kPlayers) {
    seats.push_back(p.seat);
    kinds[p.seat - 1] = kindByName("Jumper");
  }
  out.push_back(message(kSubGameInfo, proto::CheckersGameInfo::withSeats(seats).encode(), kTable));
  out.push_back(trace(kTraceBoardReady, kSelfSeat, {}));

  LocalTurns turns(kinds, true);
  int round = 0;
  for (;;) {
    LocalTurns::Turn turn = turns.playComputerTurn(kRounds);
    if (turn.stopped) break;
    // The round is announced ahead of its first move, and even when the turn that opens it has no
    // move.
    if (turn.round != round) {
      round = turn.round;
      out.push_back(trace(kTraceRound, uint8_t(turn.seat), {uint8_t(round)}));
    }
    if (!turn.move.valid()) continue;
    out.push_back(wait(4, uint16_t(1u << (turn.seat - 1))));
    out.push_back(trace(kTraceMove, uint8_t(turn.seat), {uint8_t(turn.move.from), uint8_t(turn.move.to)}));
    // Follows the move of seat 5 in round 2; the seat's later moves need no further trust frame.
    if (round == 2 && turn.seat == kTrustSeat) out.push_back(trace(kTraceTrustOn, kTrustSeat, {kTrustSeat}));
  }
  // Round 5 opens with a wait on mask 1 and no move after it, so the table is left on the user's
  // turn.
  out.push_back(trace(kTraceRound, kSelfSeat, {uint8_t(kRounds + 1)}));
  out.push_back(wait(4, uint16_t(1u << (kSelfSeat - 1))));
  return out;
}

}  // namespace table_recording
