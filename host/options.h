#pragma once
// The command line of the desktop host.
#include <optional>
#include <string>
#include <vector>

#include "host/renderer_choice.h"

namespace host {

enum class Device { kPhone, kTall, kTablet };

struct Options {
  Device device = Device::kPhone;
  std::string screenshot;  // a PNG to write after `after` seconds of stepped time
  double after = 1.0;
  std::string scene;          // empty: the start-up sequence
  std::string lang;           // "en", "cn" or empty (the device's)
  std::string resources;      // empty: the built-in default
  std::string serverAddress;  // empty: the build's default hall and gate server
  std::string listUrl;        // empty: the build's server-list URL
  std::string nick;           // empty: the stored one
  RendererOption renderer = RendererOption::kAuto;
  double speed = 1;  // game time per wall-clock time
  double keepAlive = 0;  // seconds between a game connection's keep-alives; 0: the usual 60
  bool offline = false;
  bool help = false;
};

inline constexpr double kMaxSpeed = 20;
inline constexpr double kMaxKeepAlive = 60;

// The portrait frame of a device kind in pixels: 640 x 960, 640 x 1136, 768 x 1024.
void deviceFrame(Device device, int* width, int* height);

// Parses argv[1..]; on bad input returns nothing and sets `error` to one line.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error);

std::string usage();

// A value echoed in an error, control characters (a newline, a terminal's escapes)
// shown as '?' so the message stays one plain line.
std::string shown(std::string text);

}  // namespace host
