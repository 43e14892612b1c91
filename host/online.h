#pragma once
// The online side of the desktop program's start-up: this run's server
// overrides, the title's routes and the game hall's screens.
#include <string>

#include "host/installed.h"
#include "host/options.h"
#include "shell/title_routes.h"

namespace host {

// Whether `address` is a host name, a dotted IPv4 address or an IPv6 address
// (without brackets or a port).
bool validServerAddress(const std::string& address);
// Whether `url` is a server-list URL discovery can fetch (http://HOST[:PORT]/PATH).
bool validListUrl(const std::string& url);

// Where the title leads in this program: the local game and the game hall (entering the title
// ends any online connection).
TitleRoutes titleRoutes();

// Applies --server-address and --list-url and installs the game hall's screens. The settings
// are this run's: the returned holder puts back what was there before.
[[nodiscard]] Installed setUpOnline(const Options& options);

}  // namespace host
