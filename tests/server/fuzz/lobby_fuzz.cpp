// Arbitrary client frames against game server connections: two players at a running game
// and one newcomer, each frame sent by the connection a byte picks, with time going by.
// Everything the server sends must stay a well-formed frame. Connections go away inside a
// send, as one that stops reading does: at a send the input picks, or when what waits unread
// passes a cap. Nothing may be sent to a connection after it went away.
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

// Small, so that a few requests that produce much reach it.
constexpr size_t kUnreadCap = 2048;

struct CheckedPeer : srv::Peer {
  srv::Lobby* lobby = nullptr;
  int session = 0;
  double* now = nullptr;
  bool open = true;
  bool reads = true;     // a reader empties what waits after each step
  size_t unread = 0;
  int dropAtSend = 0;    // goes away at this send from now (0: not)

  void send(ByteSpan f) override {
    if (!open) std::abort();  // the lobby was told the connection is gone
    if (f.size() < kMinFrame || f.size() > kMaxFrame || f[0] != f.size()) std::abort();
    unread += f.size();
    if (unread > kUnreadCap || (dropAtSend > 0 && --dropAtSend == 0)) drop();
  }
  // As a connection with nothing left to write: it ends at once.
  void close() override {
    if (open) drop();
  }
  void drop() {
    open = false;
    lobby->disconnect(session, *now);
  }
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
  double now = 0;
  for (auto& p : peers) {
    p.lobby = &lobby;
    p.now = &now;
    p.session = lobby.connect(&p, now);
  }
  for (int i = 0; i < 2; ++i) {
    proto::Login login;
    login.userName = "fuzz-" + std::to_string(i);
    login.gameId = kGameId;
    lobby.frame(peers[i].session, login.frame(), now);
    lobby.frame(peers[i].session, gameFrame(kSubSitDown, {1, uint8_t(1 + 3 * i)}), now);
    lobby.frame(peers[i].session, gameFrame(kSubReady, {}), now);
    lobby.frame(peers[i].session, gameFrame(kSubStart, {}), now);
  }
  // Each step: a byte picking the connection (and how much time passes), a byte for how that
  // connection behaves (low 6 bits: goes away at that send from now, 0 not; bit 6: stops
  // reading; bit 7: reads again), then one frame.
  ByteSpan in(data, size);
  while (in.size() >= 3) {
    uint8_t pick = in[0];
    uint8_t how = in[1];
    in = in.subspan(2);
    const proto::FrameCut cut = proto::cutFrame(in);
    if (cut.cut != proto::Cut::kFrame) break;
    const size_t len = cut.length;
    CheckedPeer& p = peers[pick % 3];
    if (how & 0x3F) p.dropAtSend = how & 0x3F;
    if (how & 0x40) p.reads = false;
    if (how & 0x80) p.reads = true;
    now += (pick >> 2) * 0.25;
    lobby.tick(now);
    if (p.open) lobby.frame(p.session, in.first(len), now);
    if ((pick & 0xC0) == 0xC0 && p.open) {
      p.open = false;
      lobby.disconnect(p.session, now);
    }
    for (auto& q : peers)
      if (q.reads) q.unread = 0;
    in = in.subspan(len);
  }
  lobby.tick(now + 60);
  lobby.shutdown();
  for (auto& p : peers)
    if (p.open) {
      p.open = false;
      lobby.disconnect(p.session, now);
    }
  return 0;
}
