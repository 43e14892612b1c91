/*
 * Passes the transport's calls on to game items, the hall controller and the shell, narrowing
 * types where the hall wants smaller ones. Calls on an item need a non-null item. Calls that go
 * through existingHallController() do nothing, or return null, when there is no hall.
 */
#include "net/hall_link.h"

#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "net/cocoa_data.h"
#include "net/game_module.h"
#include "net/shell_link.h"

namespace hall_link {

uint32_t gameId(TQGameGameItem* item) { return item->getItemId(); }

uint32_t serverId(TQGameGameItem* item) { return item->getServerId(); }

// The id is cut to 16 bits: 65537 would be stored as 1.
void setServerId(TQGameGameItem* item, uint32_t serverId) { item->setServerId(uint16_t(serverId)); }

uint32_t serverItemId(TQGameServerItem* item) { return item->getItemId(); }

eng::Ref* command(TQGameGameItem* item, int command, eng::Ref* object) {
  return item->gameControllerCommand(command, object);
}

void createController(TQGameGameItem* item, TQSocket* socket) {
  // The interface needs a hall to refer to, so this asks for the shared one instead of giving up
  // when none exists.
  TQHallController* hall = TQHallController::sharedHallController();
  TQHallInterface* hi = TQHallInterface::create(hiHallCommandProc, {item, socket, hall});
  item->createGameController(hi);
}

void deleteController(TQGameGameItem* item) { item->deleteGameController(); }

TQGameGameItem* hallGameItem(uint32_t gameId) {
  TQHallController* hall = TQHallController::existingHallController();
  return hall ? hall->getGameItems().get(gameId) : nullptr;
}

TQGameServerItem* serverItemFor(TQGameGameItem* item, uint32_t serverId) {
  // A child of that id that is not a server record counts as no match, just like a missing child.
  if (auto* server = dynamic_cast<TQGameServerItem*>(item->childItemForId(serverId))) return server;
  TQGameServerItem* server = TQGameServerItem::create();
  server->setItemId(serverId);
  server->setParent(item);
  server->setType(TQGameItemTypeServer);
  return server;
}

// Frames reach the hall that exists: a late frame on the socket of a purged hall must not call
// a new hall (with its own connections) into being.
void addGameItem(uint32_t gameId, const std::string& name) {
  if (TQHallController* hall = TQHallController::existingHallController()) hall->addGameItem(gameId, name);
}

void addServerItem(uint32_t gameId, uint32_t serverId, const std::string& address, uint16_t port,
                   const std::string& name, uint32_t users) {
  if (TQHallController* hall = TQHallController::existingHallController())
    hall->addServerItem(gameId, serverId, address, port, name, int(users));
}

// The content is read only when a hall exists, and must then not be null.
void receiveChat(CocoaData* content, uint8_t kind) {
  if (TQHallController* hall = TQHallController::existingHallController())
    hall->receiveChat(content->bytes(), content->length(), kind);
}

void requestRelogin(TQGameGameItem* item, TQSocket* socket) {
  if (TQHallController* hall = TQHallController::existingHallController()) hall->requestRelogin(item, socket);
}

void removeGameController(uint32_t gameId) {
  if (TQHallController* hall = TQHallController::existingHallController()) hall->removeGameController(gameId);
}

void purgeHallController() { TQHallController::purgeHallController(); }

std::string localized(const std::string& key) { return shell_link::localized(key); }

// The order matters: removeGameController() works only through an existing hall, so it has to run
// before the purge. The splash comes last, once scenes, game controller and hall have been dealt
// with.
void replaceWithSplash() {
  shell_link::popToRootScene();
  removeGameController(kSternhalmaGameId);
  purgeHallController();
  shell_link::replaceWithSplashScene();
}

}  // namespace hall_link
