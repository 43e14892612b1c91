#pragma once
// What a test's client does on a game server: log in, and play a whole game at table 1 of the
// first room against the server's computer players.
#include <functional>
#include <optional>
#include <string>

#include "board/byte_rules.h"
#include "board/rand48.h"
#include "protocol/descriptions.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"
#include "server/bot_moves.h"
#include "tests/server/server_process.h"

namespace srvtest {

inline Bytes gameRequest(uint8_t subtype, Bytes payload = {}) {
  return MakeGameData(kGameId, 0, subtype, payload);
}
inline bool isGame(const Bytes& f, uint8_t subtype) {
  return proto::frameType(f) == kFrameGameData && proto::frameSubtype(f) == subtype;
}

// Logs in and returns the own user id (0 on failure, the reply's code in `code` when given);
// the room and user frames are skipped.
inline uint32_t loginClient(FrameClient& c, const std::string& name, const std::string& nick,
                            uint8_t* code = nullptr) {
  auto greeting = c.waitReply();
  if (!greeting || proto::replyCode(*greeting) != kResultOk) return 0;
  proto::Login l;
  l.userName = name;
  l.nickName = nick;
  l.gameId = kGameId;
  c.send(l.frame());
  auto r = c.waitReply();
  if (r && code) *code = proto::replyCode(*r);
  if (!r || proto::replyCode(*r) != kResultOk) return 0;
  c.send(proto::afterLoginFrame());
  auto self = c.waitFor([](const Bytes& f) { return isGame(f, kSubUserInfo); });
  if (!self) return 0;
  return proto::NormalUserDes::decode(proto::gamePayload(*self)).userId;
}

// The stored description of `id` as the server shows it.
inline std::optional<proto::NormalUserDes> userInfo(FrameClient& c, uint32_t id) {
  c.send(gameRequest(kSubUserInfo, proto::userIdPayload(id)));
  auto info = c.waitFor([&](const Bytes& f) {
    return isGame(f, kSubUserInfo) && proto::NormalUserDes::decode(proto::gamePayload(f)).userId == id;
  });
  if (!info) return std::nullopt;
  return proto::NormalUserDes::decode(proto::gamePayload(*info));
}

// Sits at seat 1 of table 1, starts, and moves with the automatic choice until the game is
// over (its frame returned) or the connection ends. `afterMove(n)` runs after the n-th move
// seen; `error` tells what went wrong.
inline std::optional<Bytes> playAgainstBots(FrameClient& c, std::string& error,
                                            const std::function<void(int)>& afterMove = {}) {
  for (uint8_t sub : {uint8_t(kSubSitDown), uint8_t(kSubReady), uint8_t(kSubStart)}) {
    c.send(sub == kSubSitDown ? gameRequest(sub, {1, 1}) : gameRequest(sub));
    auto r = c.waitReply();
    if (!r || proto::replyCode(*r) != kResultOk) {
      error = "subtype " + std::to_string(sub) + " refused";
      return std::nullopt;
    }
  }
  proto::CheckersBoard board{};  // as the traces draw it
  int moves = 0;
  Rand48 autoRandom(1);
  while (auto f = c.next()) {
    if (isGame(*f, kSubGameInfo)) {
      auto info = proto::CheckersGameInfo::decode(proto::gamePayload(*f));
      InitCNCheckersBoard(board, info.seatList.data(), info.count);
    } else if (isGame(*f, kSubGameTrace)) {
      auto t = proto::TraceHead::decode(proto::gamePayload(*f));
      if (t && t->traceType == kTraceMove) {
        board[t->data[1]] = board[t->data[0]];
        board[t->data[0]] = 0;
        if (afterMove) afterMove(++moves);
      }
    } else if (isGame(*f, kSubGameWait)) {
      auto w = proto::GameWait::decode(proto::gamePayload(*f));
      if (w && w->status == kWaitMove && w->mask == 0x01) {
        int from, to;
        srv::chooseAutoMove(board, 1, true, autoRandom, from, to);
        c.send(gameRequest(kSubGameTrace, proto::moveTrace(1, 1, uint8_t(from), uint8_t(to)).encode()));
      }
    } else if (proto::frameType(*f) == kFrameReply && proto::replyCode(*f) != kResultOk) {
      error = "a move was refused";
      return std::nullopt;
    } else if (isGame(*f, kSubGameOver)) {
      return f;
    }
  }
  error = "no game over after " + std::to_string(moves) + " moves";
  return std::nullopt;
}

// The change the game-over record gives seat 1.
inline int32_t seatOneChange(const Bytes& over) {
  for (const auto& e : proto::GameOver::decode(proto::gamePayload(over)).entries)
    if (e.seat == 1) return e.change;
  return 0;
}

}  // namespace srvtest
