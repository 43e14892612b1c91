#pragma once
// What the online commands share: one game session to game 263 on one game server, polled on
// the descriptor's readiness (no engine, no frame loop), and its output.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "online/game_session.h"

namespace cli::online {

using Clock = std::chrono::steady_clock;

// HOST:PORT (an IPv6 host in brackets). Throws UsageError.
void parseHostPort(const std::string& text, std::string& host, uint16_t& port);
// --sit TABLE:SEAT, each 1..255. Throws UsageError.
void parseTableSeat(const std::string& text, uint8_t& table, uint8_t& seat);
Clock::time_point after(double seconds);
// Flushes the output and returns status.
int finish(int status);

// Prints what the commands print of the session's events; a command adds its own through
// the hooks.
class Driver : public ::online::SessionObserver {
 public:
  Driver();
  ::online::GameSession session{this};

  // Logs in with --user/--nick (or the stored names), with the keep-alive every --keep-alive
  // seconds (for a server that drops quiet connections sooner than the usual minute), and waits
  // for the own room's first table map, printing "login ok", the rooms and the users. False
  // after a refused login ("login failed CODE"), a lost connection or the time-out; the reason
  // went to stdout or stderr with `command` in front.
  bool login(const char* command, const std::string& host, uint16_t port, const Args& args,
             Clock::time_point deadline);
  // Polls until `until` or the connection ends, at most `until` - now.
  void pollFor(Clock::time_point until);
  void pollOnce(int waitMs);
  // Waits while requests wait for their replies (at most two seconds).
  void drainQueue();
  // Asks to leave and gives the server two seconds to see it.
  void quit();
  bool connected() const { return session.isOpen(); }

  // Printed by every command.
  void gameOpened(const ::online::Game& g) override;
  void loginRefused(uint8_t code) override;
  void loggedIn() override;
  // "panel TABLE SEAT" for each game opened, after the room listing (login and play).
  bool printPanels = true;
  // What play adds: the game as it goes.
  bool printGame = false;
  void gameStarted(const ::online::Game& g) override;
  void moved(const ::online::Game&, int seat, int from, int to) override;
  void roundChanged(const ::online::Game&, int round) override;
  void trustChanged(const ::online::Game&, int seat, bool on) override;
  void gameOver(const ::online::Game&, const proto::GameOver& record) override;
  void chatReceived(const proto::ChatContent& chat, uint8_t code) override;
  std::function<void(const proto::ChatContent&, uint8_t)> onChat;
  int ended = 0;

 private:
  void printRoomAndUsers();
  bool listed_ = false;
  std::vector<std::pair<uint8_t, uint8_t>> heldPanels_;
};

}  // namespace cli::online
