#pragma once
// A room full of people without a game server: a loopback server inside the program plays a
// recorded conversation to the client's login, so the room scene of a logged-in controller can
// be shown and photographed (--scene room).
#include <cstdint>
#include <vector>

#include "engine/ref.h"
#include "shell/title_routes.h"

namespace eng {
class Scene;
}

namespace host {

using Frame = std::vector<uint8_t>;

// What a game server says to a user entering a filled room, after the login's answer: the
// rooms, the user's own description (first, in room 1), the other users of room 1 and the
// table maps (some tables with people seated or ready, table 3 playing).
std::vector<Frame> filledRoomConversation();

// One client on 127.0.0.1, at a free port. It greets the client, answers every request with
// success and, after answering the first one (the login), sends the recorded frames. Driven by
// poll() on the program's frame clock; never blocks.
class ReplayServer : public eng::Ref {
 public:
  static ReplayServer* create(std::vector<Frame> conversation);
  ~ReplayServer() override;
  uint16_t port() const { return port_; }
  // Accepts, reads what the client sent and writes what is due.
  void poll();
  bool connected() const { return conn_ >= 0; }
  unsigned requestsAnswered() const { return answered_; }

 private:
  ReplayServer() = default;
  bool listen();
  void send(const Frame& frame);
  void flush();

  std::vector<Frame> conversation_;
  std::vector<uint8_t> in_, out_;
  int listener_ = -1, conn_ = -1;
  uint16_t port_ = 0;
  unsigned answered_ = 0;
  bool closed_ = false;
};

// The room scene's stand-in until the login has been answered: it starts the replay server of
// `conversation` and the login of the built-in game to it; the game controller then brings its
// room scene (and, when the conversation seats the user at a table in play, its table), which
// leads back to the title with `routes`.
eng::Scene* replayedScene(std::vector<Frame> conversation, const TitleRoutes& routes);
eng::Scene* replayedRoomScene(const TitleRoutes& routes);
// A table in play: four seats, one on auto-play, the user's turn (--scene table).
eng::Scene* replayedTableScene(const TitleRoutes& routes);

}  // namespace host
