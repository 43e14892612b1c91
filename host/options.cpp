/*
 * Turns the command-line words into an Options value or a one-line error. parseOptions goes
 * through the words once, left to right: a known option writes its field, so the last of a
 * repeated option wins, and the first bad word ends the parse with nothing returned. Addresses,
 * URLs and nicknames are checked with helpers of the online and protocol code, and text echoed
 * from the user passes through shown. usage gives the help text and deviceFrame the pixel size of
 * a device choice.
 */
#include "host/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/online.h"
#include "host/scenes.h"
#include "protocol/hall_records.h"
#include "protocol/printable.h"

namespace host {

std::string shown(std::string text) { return proto::printable(std::move(text)); }

void deviceFrame(Device device, int* width, int* height) {
  switch (device) {
    case Device::kTall:
      *width = 640;
      *height = 1136;
      return;
    case Device::kTablet:
      *width = 768;
      *height = 1024;
      return;
    // Breaks out instead of returning, so the sizes below also serve a value outside the enum and
    // both outputs are set on each path.
    case Device::kPhone:
      break;
  }
  *width = 640;
  *height = 960;
}

std::string usage() {
  std::string scenes;
  // The names come from sceneNames, so a scene added there shows up in the help too.
  for (const std::string& name : sceneNames()) scenes += (scenes.empty() ? "" : ", ") + name;
  return "usage: sternhalma [options]\n"
         "Chinese checkers in a window (needs a display; --screenshot works without one).\n"
         "  --device phone|tall|tablet   the screen shape played on (default phone)\n"
         "  --lang en|cn                 English or Chinese (default: the system's language)\n"
         "  --resources DIR              the pictures, sounds and texts (default: the installed ones)\n"
         "  --offline                    run without the network (the game hall stays closed)\n"
         "  --server-address HOST        the hall and gate server for this run\n"
         "  --list-url URL               where the server list is fetched for this run (http://...)\n"
         "  --nick NAME                  the name other players see in the game hall (kept)\n"
         "  --scene NAME                 start on one screen: " + scenes + "\n"
         "                               (games: game after game with the stored seats)\n"
         "  --renderer software|accelerated  SDL's software or GPU renderer (default: software where\n"
         "                               OpenGL is only a software rasteriser, else accelerated)\n"
         "  --screenshot FILE.png        draw without a window and save one picture, then exit\n"
         "  --after SECONDS              with --screenshot: the time played before it (default 1)\n"
         "  --speed FACTOR               time runs this many times as fast (1 to 20; for long test runs)\n"
         "  --keep-alive SECONDS         how often a quiet game connection tells its server it is there\n"
         "                               (1 to 60, default 60; for servers that drop quiet players sooner)\n"
         "  -h, --help                   this list\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  // Sets the message and yields the empty optional in one expression. error is written without a
  // null check, so the caller must pass a string.
  auto fail = [&](const std::string& why) {
    *error = why;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word and moves i past it, so the loop does not read it as an option. The word
    // is taken as it stands: in "--after -1" the -1 becomes the value and then fails the range
    // check. False means the option was the last word.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad word later in the line still gives an error instead
      // of the help.
      o.help = true;
    } else if (a == "--offline") {
      o.offline = true;
    } else if (a == "--device") {
      if (!value(&v)) return fail("--device needs a value");
      if (v == "phone") {
        o.device = Device::kPhone;
      } else if (v == "tall") {
        o.device = Device::kTall;
      } else if (v == "tablet") {
        o.device = Device::kTablet;
      } else {
        return fail("unknown device '" + shown(v) + "' (phone, tall or tablet)");
      }
    } else if (a == "--lang") {
      if (!value(&v)) return fail("--lang needs a value");
      if (v != "en" && v != "cn") return fail("unknown language '" + shown(v) + "' (en or cn)");
      o.lang = v;
    } else if (a == "--resources") {
      if (!value(&v) || v.empty()) return fail("--resources needs a folder");
      o.resources = v;
    } else if (a == "--server-address") {
      if (!value(&v)) return fail("--server-address needs a host");
      if (!validServerAddress(v))
        return fail("bad --server-address '" + shown(v) + "' (a host name or IP address)");
      o.serverAddress = v;
    } else if (a == "--list-url") {
      if (!value(&v)) return fail("--list-url needs a URL");
      if (!validListUrl(v)) return fail("bad --list-url '" + shown(v) + "' (http://HOST[:PORT]/PATH)");
      o.listUrl = v;
    } else if (a == "--nick") {
      if (!value(&v)) return fail("--nick needs a name");
      if (!proto::acceptableNickName(v))
        return fail("bad --nick '" + shown(v) + "' (1 to 33 bytes of UTF-8, not blank)");
      o.nick = v;
    } else if (a == "--renderer") {
      if (!value(&v)) return fail("--renderer needs a value");
      if (v == "software") {
        o.renderer = RendererOption::kSoftware;
      } else if (v == "accelerated") {
        o.renderer = RendererOption::kAccelerated;
      } else {
        return fail("unknown renderer '" + shown(v) + "' (software or accelerated)");
      }
    } else if (a == "--scene") {
      // An empty name is refused here; whether a scene of that name exists is not checked at this
      // point.
      if (!value(&v) || v.empty()) return fail("--scene needs a name");
      o.scene = v;
    } else if (a == "--screenshot") {
      if (!value(&v) || v.empty()) return fail("--screenshot needs a file name");
      o.screenshot = v;
    } else if (a == "--after") {
      if (!value(&v)) return fail("--after needs seconds");
      // strtod sets errno on a range error but does not clear it on success, so it is zeroed
      // first. end must reach the terminator: "1.5x" stops at the x and is refused. An empty text
      // also ends at the terminator, hence its own test, and isfinite catches nan, which would
      // slip through both comparisons.
      errno = 0;
      char* end = nullptr;
      double s = std::strtod(v.c_str(), &end);
      // An hour of stepped frames is plenty; more is a typo.
      if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(s) || s < 0 || s > 3600)
        return fail("bad --after '" + shown(v) + "' (seconds, 0 to 3600)");
      o.after = s;
    } else if (a == "--speed") {
      if (!value(&v)) return fail("--speed needs a factor");
      errno = 0;
      char* end = nullptr;
      double f = std::strtod(v.c_str(), &end);
      // Time can run faster but not slower: "1" and "20" pass, "0.5" does not.
      if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(f) || f < 1 || f > kMaxSpeed)
        return fail("bad --speed '" + shown(v) + "' (1 to " + std::to_string(static_cast<int>(kMaxSpeed)) +
                    ")");
      o.speed = f;
    } else if (a == "--keep-alive") {
      if (!value(&v)) return fail("--keep-alive needs seconds");
      errno = 0;
      char* end = nullptr;
      double k = std::strtod(v.c_str(), &end);
      // A 0 is refused although the field starts at 0: that value stands for "not given", on which
      // setUpOnline leaves the interval alone.
      if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(k) || k < 1 || k > kMaxKeepAlive)
        return fail("bad --keep-alive '" + shown(v) + "' (seconds, 1 to 60)");
      o.keepAlive = k;
    } else {
      return fail("unknown argument '" + shown(a) + "'");
    }
  }
  return o;
}

}  // namespace host
