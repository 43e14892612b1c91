/*
 * Checks the server address and list URL given on the command line, collects the routes out of the
 * title, and applies the online settings of a run. setUpOnline captures the current settings in a
 * holder before it changes them, so the holder can put them back. An option left empty or zero
 * changes nothing.
 */
#include "host/online.h"

#include <arpa/inet.h>

#include <cctype>

#include "chat/chat_box.h"
#include "hall/hall_controller.h"
#include "shell/line_settings.h"
#include "net/discovery.h"
#include "localgame/local_routes.h"
#include "lobby/login_scene.h"
#include "sternhalma/checkers_controller.h"

namespace host {

bool validServerAddress(const std::string& address) {
  if (address.empty() || address.size() > 253) return false;
  // A host name has no colon, so the text must parse as IPv6: "::1" passes, "[::1]" and "host:80"
  // do not.
  if (address.find(':') != std::string::npos) {
    in6_addr a;
    return inet_pton(AF_INET6, address.c_str(), &a) == 1;
  }
  // Dot-separated labels of letters, digits and inner hyphens (a dotted IPv4 address is one too).
  std::size_t start = 0;
  for (;;) {
    std::size_t end = address.find('.', start);
    if (end == std::string::npos) end = address.size();
    const std::size_t len = end - start;
    // An empty label covers a leading, doubled or trailing dot: for "host." the last pass starts
    // at the end with len 0. That test comes first, so address[end - 1] has a character of the
    // label to read.
    if (len == 0 || len > 63 || address[start] == '-' || address[end - 1] == '-') return false;
    for (std::size_t i = start; i < end; ++i) {
      unsigned char c = static_cast<unsigned char>(address[i]);
      if (!std::isalnum(c) && c != '-') return false;
    }
    if (end == address.size()) return true;
    start = end + 1;
  }
}

bool validListUrl(const std::string& url) {
  discovery::ListUrl d;
  return discovery::splitListUrl(url, d);
}

TitleRoutes titleRoutes() {
  TitleRoutes routes;
  addLocalGameRoutes(routes);
  addHallRoutes(routes);
  routes.chatBox = &ChatBox::createNode;
  return routes;
}

Installed setUpOnline(const Options& options) {
  Installed before([address = LineSettings::defaultServerAddress(), url = LineSettings::serverListUrl(),
                    keepAlive = TQHallController::keepAliveSeconds()] {
    TQHallController::setKeepAliveSeconds(keepAlive);
    LineSettings::overrideServerListUrl(url);
    LineSettings::overrideDefaultServerAddress(address);
  });
  if (!options.serverAddress.empty()) LineSettings::overrideDefaultServerAddress(options.serverAddress);
  if (!options.listUrl.empty()) LineSettings::overrideServerListUrl(options.listUrl);
  // Saved, not overridden, and not among the values captured above, so the name stays after the
  // run.
  if (!options.nick.empty()) LineSettings::saveNickName(options.nick);
  if (options.keepAlive > 0) TQHallController::setKeepAliveSeconds(options.keepAlive);
  // The game hall's Sternhalma module.
  CNCheckersMain::install();
  return before;
}

}  // namespace host
