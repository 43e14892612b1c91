// Hall commands: discover, games, servers. Each runs one exchange with the real servers until it
// is done or --timeout passes.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli.h"
#include "net/auto_lock.h"
#include "net/discovery.h"
#include "online/hall_lists.h"
#include "protocol/frame.h"
#include "protocol/printable.h"

namespace {

using Clock = std::chrono::steady_clock;
using proto::printable;

struct HostPort {
  std::string host;
  uint16_t port = 0;
};

HostPort parseHostPort(const std::string& text, const std::string& what) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw cli::UsageError(what + " needs HOST:PORT, got '" + text + "'");
  HostPort hp;
  hp.host = text.substr(0, colon);
  // An IPv6 address stands in brackets, so that its own colons are not taken for the port's.
  if (hp.host.front() == '[') {
    if (hp.host.size() < 3 || hp.host.back() != ']')
      throw cli::UsageError(what + " needs HOST:PORT, got '" + text + "'");
    hp.host = hp.host.substr(1, hp.host.size() - 2);
  }
  hp.port = uint16_t(cli::parseInt(text.substr(colon + 1), 1, 65535, what + " port"));
  return hp;
}

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

int discover(const cli::Args& args) {
  double timeout = double(args.getIntOr("timeout", 1, 3600, 15));
  std::string url = args.get("list-url");
  discovery::ListUrl d;
  if (!discovery::splitListUrl(url, d)) throw cli::UsageError("bad --list-url '" + url + "'");
  discovery::setTimeout(std::chrono::milliseconds(std::min<long long>(10000, (long long)(timeout * 800))));
  unsigned before = discovery::finished();
  if (!discovery::start(url)) {
    std::fprintf(stderr, "discover: no discovery thread could be started\n");
    return 1;
  }
  bool ended = discovery::waitFor(before,
                                  std::chrono::duration_cast<std::chrono::milliseconds>(seconds(timeout)));
  if (!ended) {
    // The discovery thread is still out (a name look-up has no time-out): leave without
    // tearing down what it may still touch.
    std::fprintf(stderr, "discover: timed out\n");
    std::fflush(stdout);
    std::_Exit(1);
  }
  std::string gate;
  uint16_t port = 0;
  {
    AutoLock lock;  // one result, not half of two
    gate = discovery::pendingGateHost();
    port = discovery::pendingGatePort();
  }
  if (!discovery::usableGate(gate, port)) {
    std::fprintf(stderr, "discover: no usable gate server in the list\n");
    return 1;
  }
  std::printf("%s:%u\n", printable(gate).c_str(), unsigned(port));
  return 0;
}

// Runs one hall exchange to its end: true when its final reply came.
bool hallExchange(online::HallLists& lists, double timeout, const char* what) {
  // A server that refuses the connection is reported as the client's message box reports it.
  if (lists.why() == net::FrameStream::Drop::kRefused)
    std::fprintf(stderr, "message: msgConnectError: msgUnableConnectOnlineServer\n");
  const auto deadline = Clock::now() + seconds(timeout);
  while (!lists.done() && Clock::now() < deadline) {
    pollfd p{lists.descriptor(), POLLIN, 0};
    ::poll(&p, 1, 20);
    lists.poll();
  }
  if (lists.state() == online::HallLists::State::kDone) return true;
  std::fprintf(stderr, "%s: %s\n", what, lists.done() ? "connection failed" : "timed out");
  return false;
}

int games(const cli::Args& args) {
  double timeout = double(args.getIntOr("timeout", 1, 3600, 15));
  HostPort hall = parseHostPort(args.get("hall"), "--hall");
  online::HallLists lists;
  lists.requestGameList(hall.host, hall.port);
  if (!hallExchange(lists, timeout, "games")) return 1;
  // The client keeps only the game it plays.
  if (auto it = lists.games().find(kGameId); it != lists.games().end())
    std::printf("%u %s\n", unsigned(kGameId), printable(it->second.name).c_str());
  return 0;
}

int servers(const cli::Args& args) {
  double timeout = double(args.getIntOr("timeout", 1, 3600, 15));
  HostPort gate = parseHostPort(args.get("gate"), "--gate");
  uint32_t gameId = uint32_t(args.getIntOr("game", 1, 65535, kGameId));
  online::HallLists lists;
  lists.requestServerList(gate.host, gate.port, uint16_t(gameId));
  if (!hallExchange(lists, timeout, "servers")) return 1;
  if (gameId != kGameId) return 0;
  for (const auto& [id, s] : lists.servers()) {
    if (s.gameId != gameId) continue;
    char label[300];
    std::snprintf(label, sizeof label, "%s - %d", s.name.c_str(), int(s.users));
    std::printf("%u %s:%u %d %s\n", unsigned(id), s.addressText().c_str(), unsigned(s.port), int(s.users),
                printable(label).c_str());
  }
  return 0;
}

cli::Registrar discoverCommand({"discover",
                                "discover --list-url URL [--timeout S] [--server-address IP]",
                                {"list-url", "timeout", "server-address"},
                                {},
                                discover});
cli::Registrar gamesCommand({"games",
                             "games --hall HOST:PORT [--timeout S] [--server-address IP]",
                             {"hall", "timeout", "server-address"},
                             {},
                             games});
cli::Registrar serversCommand({"servers",
                               "servers --gate HOST:PORT [--game ID] [--timeout S] [--server-address IP]",
                               {"gate", "game", "timeout", "server-address"},
                               {},
                               servers});

}  // namespace
