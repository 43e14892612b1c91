/*
 * Turns the command line into a filled ServerOptions, and supplies the usage text and the path of
 * the default database file. Parsing is driven by a table that pairs each option's name with a
 * setter; the setters check a value's form and range and write into the caller's struct. The loop
 * over the arguments looks up each name, hands the next argument to its setter and stops at the
 * first error with a one-line message. Fields whose option is not given keep the value the caller
 * passed in.
 */
#include "server/options.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <functional>
#include <utility>

#include "protocol/printable.h"
#include "server/account_store.h"

namespace srv {
namespace {

// Takes plain decimal digits only, so a sign, a space or a suffix fails, while leading zeros pass.
// `out` is written only on success.
bool parseInt(const std::string& text, long lo, long hi, long& out) {
  // Nine digits reach at most 999999999, which fits a 32-bit long, so strtol cannot overflow and
  // needs no errno check.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// Shown in an error, kept to one short line.
std::string quoted(const std::string& v) {
  std::string s = "'";
  s += proto::printable(v.substr(0, 40));
  return s + "'";
}

}  // namespace

// Nothing ties this text to the table in parseOptions: a new option has to be added to both.
const char* usageText() {
  return "usage: sternhalma-server [--listen ADDRESS] [--http-port N] [--hall-port N] [--gate-port N]\n"
         "                         [--game-port N] [--db PATH|URI] [--bots-after S] [--log-level LEVEL]\n"
         "                         [--max-per-address N] [--max-frames-per-second N]\n"
         "                         [--max-output-kb N] [--new-accounts-per-minute N]\n"
         "                         [--new-account-burst N] [--reply-kb-per-second N]\n"
         "                         [--reply-kb-burst N] [--rooms N] [--threads N] [--tables N]\n"
         "                         [--seats N] [--bot-delay-ms N] [--move-seconds N]\n"
         "                         [--broadcast-ms N] [--idle-seconds N] [--role all|game|gate]\n"
         "                         [--server-id N] [--announce ADDRESS] [--log-format text|json]\n"
         "                         [--expert-rooms R1,R2,...]\n"
         "  A port of 0 takes a free port. LEVEL is error, warn, info or debug.\n"
         "  --db takes a SQLite file or postgresql://USER@HOST:PORT/DBNAME (password in ~/.pgpass).\n"
         "  The HTTP port also answers GET /metrics (Prometheus) and GET /healthz.\n"
         "  --expert-rooms: computer players in those rooms (1..32) are all \"Expert\".\n";
}

// Options take effect in order, so a repeated one keeps its last value, and after a failure `o`
// holds whatever was set before the bad argument.
bool parseOptions(const std::vector<std::string>& args, ServerOptions& o, std::string& error) {
  // The setter refers to the field of `o` itself, so it stays usable after this lambda has
  // returned.
  auto port = [](uint16_t& dst) {
    return [&dst](const std::string& v) {
      long n;
      if (!parseInt(v, 0, 65535, n)) return false;
      dst = static_cast<uint16_t>(n);
      return true;
    };
  };
  // `hi` must fit an int and have at most nine digits, or parseInt would refuse values inside the
  // range.
  auto number = [](int& dst, long lo, long hi) {
    return [&dst, lo, hi](const std::string& v) {
      long n;
      if (!parseInt(v, lo, hi, n)) return false;
      dst = static_cast<int>(n);
      return true;
    };
  };
  struct Opt {
    const char* name;
    std::function<bool(const std::string&)> set;
  };
  auto address = [](std::string& dst) {
    return [&dst](const std::string& v) {
      in_addr a{};
      // Only dotted IPv4 passes: host names, IPv6 and an empty string are refused. The parsed form
      // is dropped and the text kept.
      if (inet_pton(AF_INET, v.c_str(), &a) != 1) return false;
      dst = v;
      return true;
    };
  };
  // The ranges bind only what is typed, not the defaults: --threads starts at 1, so its default of
  // 0 (one a core) is had by leaving the option out.
  const Opt opts[] = {
      {"--listen", address(o.listen)},
      {"--announce", address(o.announce)},
      {"--role",
       [&](const std::string& v) {
         const std::pair<const char*, ServerRole> roles[] = {
             {"all", ServerRole::kAll}, {"game", ServerRole::kGame}, {"gate", ServerRole::kGate}};
         for (const auto& [name, role] : roles) {
           if (v == name) {
             o.role = role;
             return true;
           }
         }
         return false;
       }},
      {"--server-id",
       [&](const std::string& v) {
         long n;
         if (!parseInt(v, 1, 65535, n)) return false;
         o.serverId = static_cast<uint16_t>(n);
         return true;
       }},
      {"--http-port",
       [&, set = port(o.httpPort)](const std::string& v) {
         // Set even when the port given equals the default, since a game server alone opens this
         // listener only when asked.
         o.httpPortGiven = true;
         return set(v);
       }},
      {"--hall-port", port(o.hallPort)},
      {"--gate-port", port(o.gatePort)},
      {"--game-port", port(o.gamePort)},
      {"--db",
       [&](const std::string& v) {
         if (v.empty()) return false;
         o.dbPath = v;
         return true;
       }},
      {"--bots-after", number(o.botsAfter, 0, 86400)},
      {"--expert-rooms",
       [&](const std::string& v) {
         // Gathered apart from `o`, which changes only once the whole list is good. "1,3,32" sets
         // bits 0, 2 and 31, giving 0x80000005; a room named twice changes nothing.
         uint32_t rooms = 0;
         size_t pos = 0;
         while (true) {
           size_t comma = v.find(',', pos);
           long n;
           // An empty item, as in "1,,2" or after a trailing comma, reaches parseInt as an empty
           // string and fails the option.
           if (!parseInt(v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), 1, 32, n))
             return false;
           // The one is unsigned because room 32 shifts it by 31, into the sign bit of an int.
           rooms |= uint32_t{1} << (n - 1);
           if (comma == std::string::npos) break;
           pos = comma + 1;
         }
         o.expertRooms = rooms;
         return true;
       }},
      {"--log-level", [&](const std::string& v) { return parseLogLevel(v, o.logLevel); }},
      {"--log-format", [&](const std::string& v) { return parseLogFormat(v, o.logFormat); }},
      {"--max-per-address", number(o.maxPerAddress, 1, 100000)},
      {"--max-frames-per-second", number(o.maxFramesPerSecond, 1, 1000000)},
      // At least a room's entry (every user and table of a full room) must fit.
      {"--max-output-kb", number(o.maxOutputKb, 64, 1 << 20)},
      {"--new-accounts-per-minute", number(o.newAccountsPerMinute, 1, 100000000)},
      {"--new-account-burst", number(o.newAccountBurst, 1, 100000000)},
      {"--reply-kb-per-second", number(o.replyKbPerSecond, 1, 1 << 20)},
      {"--reply-kb-burst", number(o.replyKbBurst, 1, 1 << 20)},
      // Room ids are one byte on the wire.
      {"--rooms", number(o.rooms, 1, 255)},
      {"--threads", number(o.threads, 1, 256)},
      // Chat groups number tables 1..128; a room holds at most 128.
      {"--tables", number(o.tablesPerRoom, 1, 128)},
      {"--seats", number(o.seatsPerTable, 2, 6)},
      {"--bot-delay-ms", number(o.botDelayMs, 0, 60000)},
      {"--move-seconds", number(o.moveSeconds, 1, 600)},
      {"--broadcast-ms", number(o.broadcastMs, 0, 10000)},
      {"--idle-seconds", number(o.idleSeconds, 1, 86400)},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad argument later still makes the call fail.
      o.help = true;
      continue;
    }
    const Opt* found = nullptr;
    for (const Opt& opt : opts)
      if (a == opt.name) found = &opt;
    if (!found) {
      error = "unknown option " + quoted(a);
      return false;
    }
    if (i + 1 >= args.size()) {
      error = a + " needs a value";
      return false;
    }
    // The next argument is the value whatever it looks like: "--db --help" sets the path to
    // "--help". `a` still names the option for the message below.
    const std::string& v = args[++i];
    if (!found->set(v)) {
      error = "bad value " + quoted(v) + " for " + a;
      return false;
    }
  }
  // Checked apart: the message must not show the URI, which might hold a password.
  if (isPostgresUri(o.dbPath) && !checkPostgresUri(o.dbPath, error)) return false;
  return true;
}

std::string defaultDatabasePath() {
  // A systemd service's state folder (StateDirectory=), the first when it names several.
  const char* state = std::getenv("STATE_DIRECTORY");
  // Unset, empty or relative values are passed over, here and for XDG_DATA_HOME below.
  if (state && *state == '/') {
    std::string first(state);
    // "/var/lib/a:/var/lib/b" gives "/var/lib/a"; without a colon, find returns npos and the whole
    // string stays.
    first = first.substr(0, first.find(':'));
    return first + "/server.db";
  }
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // With HOME unset or empty the path becomes relative to the working directory. The folders are
    // only named here, not created.
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/sternhalma/server.db";
}

}  // namespace srv
