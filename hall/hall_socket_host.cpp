#include "hall/hall_socket_host.h"

#include <optional>

#include "hall/game_item.h"
#include "hall/game_module.h"
#include "hall/hall_controller.h"
#include "hall/shell_link.h"
#include "net/socket_host.h"

namespace {

// A late frame on the socket of a purged hall must not make a new hall, with connections of its
// own: every report goes to the hall that exists, if any.
TQHallController* hall() { return TQHallController::existingHallController(); }

class HallSocketHost : public TQSocketHost {
 public:
  std::string localized(const std::string& key) override { return shell_link::localized(key); }

  void returnToSplash() override {
    shell_link::popToRootScene();
    TQHallController* h = hall();
    // The hall's way back to the title, kept past its purge. Without a hall the session was
    // over already: the title, which purges the hall as it is entered, is there or on its way.
    const std::optional<TitleRoutes> routes = h ? std::optional<TitleRoutes>(h->titleRoutes()) : std::nullopt;
    if (h) h->removeGameController(kGameId);
    TQHallController::purgeHallController();
    if (routes) shell_link::replaceWithSplashScene(*routes);
  }

};

}  // namespace

void installHallSocketHost() {
  static HallSocketHost host;
  TQSocketHost::install(&host);
}
