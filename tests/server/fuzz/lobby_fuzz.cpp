// Arbitrary client frames against game server connections: two players at a running game
// and one newcomer, each frame sent by the connection a byte picks, with time going by.
// Everything the server sends must stay a well-formed frame.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"
#include "server/account_store.h"
#include "protocol/frame_cut.h"
#include "server/lobby.h"
#include "server/log.h"

namespace {

struct CheckedPeer : srv::Peer {
  void send(ByteSpan f) override {
    if (f.size() < kMinFrame || f.size() > kMaxFrame || f[0] != f.size()) std::abort();
  }
  void close() override {}
};

Bytes gameFrame(uint8_t subtype, Bytes payload) {
  return MakeGameData(kGameId, 0, subtype, payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<srv::AccountStore> store = [] {
    srv::setLogLevel(srv::LogLevel::kError);
    std::string error;
    return srv::openSqliteStore(":memory:", error);
  }();
  srv::LobbyConfig config;
  config.rooms = 2;
  config.tablesPerRoom = 4;
  config.botsAfter = 2;
  config.botDelay = 0.5;
  srv::Lobby lobby(config, *store);
  CheckedPeer peers[3];
  int sessions[3];
  double now = 0;
  for (int i = 0; i < 3; ++i) sessions[i] = lobby.connect(&peers[i], now);
  for (int i = 0; i < 2; ++i) {
    proto::Login login;
    login.userName = "fuzz-" + std::to_string(i);
    login.gameId = kGameId;
    lobby.frame(sessions[i], login.frame(), now);
    lobby.frame(sessions[i], gameFrame(kSubSitDown, {1, uint8_t(1 + 3 * i)}), now);
    lobby.frame(sessions[i], gameFrame(kSubReady, {}), now);
    lobby.frame(sessions[i], gameFrame(kSubStart, {}), now);
  }
  // Each step: a byte picking the connection (and how much time passes), then one frame.
  ByteSpan in(data, size);
  bool open[3] = {true, true, true};
  while (in.size() >= 2) {
    uint8_t pick = in[0];
    in = in.subspan(1);
    const proto::FrameCut cut = proto::cutFrame(in);
    if (cut.cut != proto::Cut::kFrame) break;
    const size_t len = cut.length;
    int who = pick % 3;
    now += (pick >> 2) * 0.25;
    lobby.tick(now);
    if (open[who]) lobby.frame(sessions[who], in.first(len), now);
    if ((pick & 0xC0) == 0xC0 && open[who]) {
      lobby.disconnect(sessions[who], now);
      open[who] = false;
    }
    in = in.subspan(len);
  }
  lobby.tick(now + 60);
  lobby.shutdown();
  for (int i = 0; i < 3; ++i)
    if (open[i]) lobby.disconnect(sessions[i], now);
  return 0;
}
