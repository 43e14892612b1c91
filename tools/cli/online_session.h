#pragma once
// What the online commands share: a login to game 263 on one game server through the real hall,
// game controller, module and scenes on a director that runs in real time, and their output.
#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "cli.h"
#include "protocol/printable.h"

class CNCheckersController;
class TQGamePanel;

namespace cli::online {

using Clock = std::chrono::steady_clock;

// HOST:PORT (an IPv6 host in brackets). Throws UsageError.
void parseHostPort(const std::string& text, std::string& host, uint16_t& port);

// --sit TABLE:SEAT, each 1..255. Throws UsageError.
void parseTableSeat(const std::string& text, uint8_t& table, uint8_t& seat);

CNCheckersController* controller();
// One frame, then a wait to the next frame of real time.
void step(Clock::time_point& next);
Clock::time_point after(double seconds);
// Purges the hall (closing the connection), flushes the output and returns status.
int finish(int status);

// Sets up the hall with the preferences in memory and --user/--nick, and asks for the login.
void startLogin(const std::string& host, uint16_t port, const Args& args);
// Steps until the own room's first table map, printing "login ok", the rooms and the users.
// False after a refused login ("login failed CODE"), a lost connection or the time-out; the
// reason went to stdout or stderr with `command` in front.
bool awaitRoom(const char* command, Clock::time_point deadline, Clock::time_point& next);
// Steps while requests wait for their replies (at most two seconds): a sit-down or a quit is
// dropped while another request waits.
void drainQueue(Clock::time_point& next);
// Prints "panel TABLE SEAT" for every game panel opened since the last call.
void reportPanels(std::set<const TQGamePanel*>& seen);
// Asks to quit and gives the server two seconds to see it.
void quit(Clock::time_point& next);
using proto::printable;

}  // namespace cli::online
