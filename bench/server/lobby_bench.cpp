// The game server's own work for one relayed move, without sockets: the trace taken, checked,
// sent to the table and the next wait sent, through the Lobby with frame-keeping peers; a
// game's end as a loop sees it (the store's writing is another thread's). The
// global operator new (bench/alloc_count.cpp) counts allocations, so the "allocs" counter shows what a move makes.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/alloc_count.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"
#include "server/account_store.h"
#include "server/bot_moves.h"
#include "server/lobby.h"
#include "server/log.h"

namespace {

struct CountingPeer : srv::Peer {
  Bytes last;
  uint8_t reply = 0;
  void send(ByteSpan f) override {
    if (f.size() > 4 && f[1] == kFrameReply) reply = f[4];
    if (f.size() > 2 && f[1] == kFrameGameData && f[2] == kSubGameWait) last.assign(f.begin(), f.end());
  }
  void close() override {}
};

// Finished games answered as the store's writer would, but at once and without a store: the
// loop's side of a game's end, which the server's loops pay, not the writer's.
struct AnsweringResults : srv::ResultSink {
  std::vector<Done> waiting;
  void record(std::vector<srv::GameResult>, GameRecord, Done done) override { waiting.push_back(std::move(done)); }
  void answer() {
    std::vector<Done> now;
    now.swap(waiting);
    for (Done& d : now) d(true, {});
  }
};

// Tables of two people each, playing whole games one move after another.
void BM_RelayMove(benchmark::State& state) {
  srv::setLogLevel(srv::LogLevel::kError);
  std::string error;
  auto store = srv::openSqliteStore(":memory:", error);
  srv::LobbyConfig config;
  config.rooms = 1;
  config.tablesPerRoom = static_cast<int>(state.range(0));
  config.seats = 2;
  config.botsAfter = 0;
  config.broadcastDelay = 0.25;
  AnsweringResults results;
  srv::LobbyPlace place;
  place.results = &results;
  srv::Lobby lobby(config, *store, place);
  const int tables = config.tablesPerRoom;
  std::vector<std::unique_ptr<CountingPeer>> peers;
  std::vector<int> sessions;
  std::vector<proto::CheckersBoard> boards(tables);
  double now = 1;
  for (int i = 0; i < 2 * tables; ++i) {
    peers.push_back(std::make_unique<CountingPeer>());
    sessions.push_back(lobby.connect(peers.back().get(), now));
    proto::Login l;
    l.userName = "bench-" + std::to_string(i);
    l.gameId = kGameId;
    lobby.frame(sessions.back(), l.frame(), now);
    Bytes ts = {uint8_t(i / 2 + 1), uint8_t(i % 2 + 1)};
    lobby.frame(sessions.back(), MakeGameData(kGameId, 0, kSubSitDown, ts), now);
    lobby.frame(sessions.back(), MakeGameData(kGameId, 0, kSubReady, {}), now);
  }
  auto startAll = [&] {
    for (int t = 0; t < tables; ++t) {
      for (int k = 0; k < 2; ++k)
        lobby.frame(sessions[2 * t + k], MakeGameData(kGameId, 0, kSubStart, {}), now);
      const uint8_t seats[] = {0, 1, 2};
      InitCNCheckersBoard(boards[t], seats, 2);
    }
  };
  startAll();
  Rand48 random(1);
  int t = 0;
  uint64_t moves = 0;
  long allocs = 0;
  for (auto _ : state) {
    // The seat the last wait of this table names moves.
    CountingPeer& p0 = *peers[2 * t];
    auto wait = proto::GameWait::decode(proto::gamePayload(p0.last));
    if (!wait || wait->status != kWaitMove) {
      state.PauseTiming();
      now += 1;  // players press start at a human pace, within their allowance of actions
      for (int k = 0; k < 2; ++k)
        lobby.frame(sessions[2 * t + k], MakeGameData(kGameId, 0, kSubStart, {}), now);
      const uint8_t seats[] = {0, 1, 2};
      InitCNCheckersBoard(boards[t], seats, 2);
      state.ResumeTiming();
      continue;
    }
    int seat = wait->mask == 1 ? 1 : 2;
    state.PauseTiming();
    int from, to;
    srv::chooseAutoMove(boards[t], seat, true, random, from, to);
    if (from < 0) {
      // A blocked seat: its clock runs out and the server passes the turn.
      now += config.moveSeconds + 1;
      lobby.tick(now);
      state.ResumeTiming();
      continue;
    }
    const proto::TraceHead trace = proto::moveTrace(uint8_t(t + 1), uint8_t(seat), uint8_t(from), uint8_t(to));
    Bytes frame = MakeGameData(kGameId, 0, kSubGameTrace, trace.encode());
    boards[t][to] = boards[t][from];
    boards[t][from] = 0;
    state.ResumeTiming();
    const long allocsBefore = allocationCount();
    lobby.frame(sessions[2 * t + seat - 1], frame, now);
    results.answer();  // on the loop as an event of its own, after the move's
    now += 0.001;
    lobby.tick(now);
    allocs += allocationCount() - allocsBefore;
    if (peers[2 * t + seat - 1]->reply == kResultOk) {
      ++moves;
    } else {
      state.SkipWithError("a move was refused");
      break;
    }
    t = (t + 1) % tables;
  }
  state.counters["moves"] = benchmark::Counter(double(moves));
  state.counters["allocs"] = benchmark::Counter(moves ? double(allocs) / double(moves) : 0.0);
}
BENCHMARK(BM_RelayMove)->Arg(1)->Arg(60);

}  // namespace

BENCHMARK_MAIN();
