#include "hall/game_item.h"

#include <cstdio>

#include "engine/containers.h"
#include "net/game_module.h"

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

void TQGameGameItem::createGameController(TQHallInterface* hallInterface) {
  if (module_) module_->CreateGameController(hallInterface);
}

void TQGameGameItem::deleteGameController() {
  if (module_) module_->DeleteGameController();
}

eng::Ref* TQGameGameItem::gameControllerCommand(int command, eng::Ref* object) {
  if (module_) return module_->GameControllerCommand(command, object);
  return eng::String::create("");
}

TQGameServerItem* TQGameServerItem::create() {
  auto* item = new TQGameServerItem();
  item->setType(TQGameItemTypeServer);
  item->autorelease();
  return item;
}

TQGameServerItem::~TQGameServerItem() {
  if (parent_) parent_->release();
}

void TQGameServerItem::setParent(TQGameGameItem* parent) { eng::assignRetained(parent_, parent); }

std::string TQGameServerItem::description() const {
  char text[512];
  std::snprintf(text, sizeof text, "name = %s, ip=%s, port=%d, numberOfUsers=%d", name_.c_str(), ip_.c_str(),
                int(port_), numberOfUsers_);
  return text;
}
