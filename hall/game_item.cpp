/*
 * Builds the autoreleased items of the hall tree, stamps games and servers with their type, and
 * passes a game's controller calls on to its module, doing nothing while no module is set.
 */
#include "hall/game_item.h"

#include <cstdio>

#include "hall/game_module.h"

TQGameItem* TQGameItem::create() {
  auto* item = new TQGameItem();
  item->autorelease();
  return item;
}

TQGameItem::~TQGameItem() = default;

void TQGameItem::setChildren(const Children& children) { children_.assign(children); }

TQGameGameItem* TQGameGameItem::create() {
  auto* item = new TQGameGameItem();
  item->setType(TQGameItemTypeGame);
  item->autorelease();
  return item;
}

// A server retained elsewhere can outlive its game, so its unowned parent pointer is cleared. The
// parent check spares a server since given to another game.
TQGameGameItem::~TQGameGameItem() {
  for (auto& [id, child] : getChildren())
    if (auto* server = dynamic_cast<TQGameServerItem*>(child); server && server->getParent() == this)
      server->setParent(nullptr);
}

void TQGameGameItem::createGameController(const TQGameLink& link) {
  if (module_) module_->CreateGameController(link);
}

void TQGameGameItem::deleteGameController() {
  if (module_) module_->DeleteGameController();
}

bool TQGameGameItem::hasOwnUser() { return module_ && module_->hasOwnUser(); }

void TQGameGameItem::loggedIn() {
  if (module_) module_->loggedIn();
}

TQGameServerItem* TQGameServerItem::create() {
  auto* item = new TQGameServerItem();
  item->setType(TQGameItemTypeServer);
  item->autorelease();
  return item;
}

std::string TQGameServerItem::description() const {
  char text[512];
  // Longer text is cut to 511 characters and stays terminated.
  std::snprintf(text, sizeof text, "name = %s, ip=%s, port=%d, numberOfUsers=%d", name_.c_str(), ip_.c_str(),
                int(port_), numberOfUsers_);
  return text;
}
