#pragma once
// Every call the transport makes into the hall (records and controller) and the shell goes
// through here, so the socket code does not depend on their details.
#include <cstdint>
#include <string>

#include "engine/ref.h"

class CocoaData;
class TQGameGameItem;
class TQGameServerItem;
class TQSocket;

namespace hall_link {

uint32_t gameId(TQGameGameItem* item);
uint32_t serverId(TQGameGameItem* item);
void setServerId(TQGameGameItem* item, uint32_t serverId);
uint32_t serverItemId(TQGameServerItem* item);
eng::Ref* command(TQGameGameItem* item, int command, eng::Ref* object);
// Builds the game's hall interface (game item, socket, hall controller) and has the item create
// its controller.
void createController(TQGameGameItem* item, TQSocket* socket);
void deleteController(TQGameGameItem* item);

// The hall controller's game item of that id, or null.
TQGameGameItem* hallGameItem(uint32_t gameId);
// The game item's child server of that id, or a new one (type 3, not added to the children).
TQGameServerItem* serverItemFor(TQGameGameItem* item, uint32_t serverId);

void addGameItem(uint32_t gameId, const std::string& name);
void addServerItem(uint32_t gameId, uint32_t serverId, const std::string& address, uint16_t port,
                   const std::string& name, uint32_t users);
void receiveChat(CocoaData* content, uint8_t kind);
void requestRelogin(TQGameGameItem* item, TQSocket* socket);
void removeGameController(uint32_t gameId);
void purgeHallController();

// Shell: localised text of a message key, and the return to the splash scene.
std::string localized(const std::string& key);
void replaceWithSplash();

}  // namespace hall_link
