// Coming into a game that runs: a looker, a player who comes back after his connection went,
// and one who left of his own accord.
#include <gtest/gtest.h>

#include <map>

#include "board/byte_rules.h"
#include "server/bot_moves.h"
#include "tests/server/lobby_fixture.h"

namespace srvtest {
namespace {

bool isPast(ByteSpan f) { return proto::frameParam(f) == kTracePast; }

class MidGameTest : public LobbyTest {
 protected:
  // Plays until `until` holds or the game ends: the seats in `players` move with the rules'
  // choice when waited for, the others are left to the server's clock.
  template <class F>
  void play(const std::map<uint8_t, Client*>& players, F until) {
    Rand48 autoRandom(1);
    for (int guard = 0; guard < 4000 && !until(); ++guard) {
      Client& any = *players.begin()->second;
      if (!any.game(kSubGameOver).empty()) return;
      auto wait = any.lastWait();
      ASSERT_TRUE(wait);
      const uint8_t seat = seatOfMask(wait->mask);
      auto mover = players.find(seat);
      if (wait->status == kWaitMove && mover != players.end()) {
        int from, to;
        srv::chooseAutoMove(boardSeenBy(*mover->second), seat, true, autoRandom, from, to);
        ASSERT_GE(from, 0);
        trace(*mover->second, 1, kTraceMove, seat, {uint8_t(from), uint8_t(to)});
        ASSERT_EQ(mover->second->lastReply(), kResultOk);
      } else {
        advance(config.botDelay + 0.1);
      }
    }
  }
  void playMoves(const std::map<uint8_t, Client*>& players, size_t n) {
    Client& any = *players.begin()->second;
    const size_t goal = any.traces(kTraceMove).size() + n;
    play(players, [&] { return any.traces(kTraceMove).size() >= goal; });
  }
  // Frames from the n-th on.
  static std::vector<Bytes> since(const Client& c, size_t n) {
    return std::vector<Bytes>(c.peer.frames.begin() + long(n), c.peer.frames.end());
  }
};

TEST_F(MidGameTest, ALookerWhoComesMidGameGetsTheBoardAsItStandsThenLiveMoves) {
  auto [a, b] = startGameOfTwo();
  playMoves({{1, &a}, {4, &b}}, 6);
  trace(b, 1, kTraceTrustOn, 4, {4});
  Client& w = login("watcher");
  const size_t before = w.peer.frames.size();
  request(w, kSubLookOn, {1, 1});
  ASSERT_EQ(w.lastReply(), kResultOk);
  std::vector<Bytes> got = since(w, before);
  auto info = std::find_if(got.begin(), got.end(), [](const Bytes& f) { return proto::frameSubtype(f) == kSubGameInfo; });
  ASSERT_NE(info, got.end());
  std::vector<proto::TraceHead> past;
  for (auto f = info; f != got.end(); ++f) {
    if (proto::frameSubtype(*f) != kSubGameTrace) continue;
    EXPECT_TRUE(isPast(*f)) << "every trace before the live ones is marked";
    past.push_back(*proto::TraceHead::decode(proto::gamePayload(*f)));
  }
  ASSERT_EQ(std::count_if(past.begin(), past.end(), [](auto& t) { return t.traceType == kTraceMove; }), 6);
  EXPECT_TRUE(std::any_of(past.begin(), past.end(), [](auto& t) { return t.traceType == kTraceRound; }));
  EXPECT_TRUE(std::any_of(past.begin(), past.end(), [](auto& t) { return t.traceType == kTraceTrustOn && t.seat == 4; }))
      << "the seat the server plays";
  EXPECT_EQ(boardSeenBy(w), boardSeenBy(a));
  ASSERT_TRUE(w.lastWait()) << "whose turn it is";
  EXPECT_EQ(w.lastWait()->mask, a.lastWait()->mask);

  const size_t live = w.peer.frames.size();
  playMoves({{1, &a}}, 2);
  auto later = since(w, live);
  ASSERT_TRUE(std::any_of(later.begin(), later.end(), [](const Bytes& f) { return proto::frameSubtype(f) == kSubGameTrace; }));
  for (const Bytes& f : later) {
    if (proto::frameSubtype(f) == kSubGameTrace) {
      EXPECT_FALSE(isPast(f));
    }
  }
  EXPECT_EQ(boardSeenBy(w), boardSeenBy(a));
}

TEST_F(MidGameTest, APlayerWhoseConnectionWentIsBackAtHisSeatWithTheBoardAsItStands) {
  // How his connection goes; each lets him come back with a new login.
  enum How { kLost, kQuit, kLingers };
  for (How how : {kLost, kQuit, kLingers}) {
    SCOPED_TRACE(how);
    clients.clear();
    lobby = std::make_unique<srv::Lobby>(config, *store);
    auto [a, b] = startGameOfTwo();
    playMoves({{1, &a}, {4, &b}}, 3);
    if (how == kLost) lobby->disconnect(b.session, now);
    if (how == kQuit) lobby->frame(b.session, proto::quitRequest(kGameId), now);
    // kLingers: the new login takes over from the connection still open.
    playMoves({{1, &a}}, 4);  // seat 4 played by the server meanwhile

    Client& back = login("bob");
    ASSERT_EQ(back.userId, b.userId);
    auto self = back.lastInfoAbout(back.userId);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->tableId, 1);
    EXPECT_EQ(self->seatId, 4);
    EXPECT_EQ(self->serverStatus, proto::NormalUserDes::kStatusPlaying);
    EXPECT_EQ(boardSeenBy(back), boardSeenBy(a)) << "the moves so far, replayed";
    EXPECT_EQ(a.lastInfoAbout(back.userId)->seatId, 4) << "the others see him back";
    EXPECT_EQ(lobby->stats().users, 2u);

    // The server's hand leaves his seat when his turn comes, and he moves himself.
    const size_t offBefore = a.traces(kTraceTrustOff).size();
    play({{1, &a}}, [&] { return a.lastWait() && a.lastWait()->mask == 0x08 && a.lastWait()->status == kWaitMove; });
    ASSERT_EQ(a.traces(kTraceTrustOff).size(), offBefore + 1);
    EXPECT_EQ(a.traces(kTraceTrustOff).back().seat, 4);
    play({{1, &a}, {4, &back}}, [] { return false; });
    ASSERT_EQ(a.game(kSubGameOver).size(), 1u);
    srv::Account bob;
    ASSERT_TRUE(store->load(back.userId, bob));
    EXPECT_EQ(bob.breaks, 0) << "back before the end: no break";
  }
}

TEST_F(MidGameTest, APlayerWhoLeavesOfHisOwnAccordIsNotPutBackAndHisBreakCounts) {
  auto [a, b] = startGameOfTwo();
  playMoves({{1, &a}, {4, &b}}, 2);
  request(b, kSubLeave);
  ASSERT_EQ(b.lastReply(), kResultOk);
  EXPECT_EQ(a.traces(kTraceTrustOn).back().seat, 4);
  lobby->disconnect(b.session, now);
  Client& again = login("bob");
  EXPECT_EQ(again.lastInfoAbout(again.userId)->tableId, 0);
  play({{1, &a}}, [] { return false; });
  ASSERT_EQ(a.game(kSubGameOver).size(), 1u);
  srv::Account bob;
  ASSERT_TRUE(store->load(again.userId, bob));
  EXPECT_EQ(bob.breaks, 1);
}

TEST_F(MidGameTest, AGameEveryoneDroppedOutOfGoesOnUntilOneComesBack) {
  auto [a, b] = startGameOfTwo();
  playMoves({{1, &a}, {4, &b}}, 2);
  const uint32_t alice = a.userId;
  lobby->disconnect(a.session, now);
  lobby->disconnect(b.session, now);
  EXPECT_EQ(lobby->stats().runningGames, 1u);
  advance(5 * (config.botDelay + 0.1));
  Client& back = login("alice");
  ASSERT_EQ(back.userId, alice);
  EXPECT_EQ(back.lastInfoAbout(alice)->seatId, 1);
  EXPECT_GT(back.traces(kTraceMove).size(), 2u);
}

}  // namespace
}  // namespace srvtest
