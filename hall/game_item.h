#pragma once
// The hall tree: games and, under each game, its servers.
#include <cstdint>
#include <string>

#include "engine/ref.h"
#include "hall/ref_map.h"

class GameInterfaceDelegate;
struct TQGameLink;

enum TQGameItemType { TQGameItemTypeNone = 0, TQGameItemTypeGame = 2, TQGameItemTypeServer = 3 };

class TQGameItem : public eng::Ref {
 public:
  using Children = hall::RefMap<uint32_t, TQGameItem>;

  static TQGameItem* create();
  ~TQGameItem() override;

  virtual Children& getChildren() { return children_; }
  virtual void setChildren(const Children& children);
  virtual uint32_t getItemId() const { return itemId_; }
  virtual void setItemId(uint32_t id) { itemId_ = id; }
  virtual int getType() const { return type_; }
  virtual void setType(int type) { type_ = type; }

  // The child stored under id, or null.
  TQGameItem* childItemForId(uint32_t id) const { return children_.get(id); }

 protected:
  TQGameItem() = default;

 private:
  Children children_;
  uint32_t itemId_ = 0;
  int type_ = 0;
};

// One game of the hall (type 2); it has a controller while the user is logged in to it.
class TQGameGameItem : public TQGameItem {
 public:
  static TQGameGameItem* create();
  ~TQGameGameItem() override;

  virtual const std::string& getName() const { return name_; }
  virtual void setName(const std::string& name) { name_ = name; }
  virtual const std::string& getIconName() const { return iconName_; }
  virtual void setIconName(const std::string& name) { iconName_ = name; }

  // Id of the server the game is logged in to; 0 while not logged in.
  uint16_t getServerId() const { return serverId_; }
  void setServerId(uint16_t id) { serverId_ = id; }
  // The game module (not owned; modules live for the whole run).
  GameInterfaceDelegate* getModule() const { return module_; }
  void setModule(GameInterfaceDelegate* module) { module_ = module; }

  // Through the module; without a module nothing happens (and there is no own user).
  void createGameController(const TQGameLink& link);
  void deleteGameController();
  bool hasOwnUser();
  void loggedIn();

 protected:
  TQGameGameItem() = default;

 private:
  std::string name_;
  std::string iconName_;
  uint16_t serverId_ = 0;
  GameInterfaceDelegate* module_ = nullptr;
};

// One server of a game (type 3).
class TQGameServerItem : public TQGameItem {
 public:
  static TQGameServerItem* create();

  // The game this server serves. Not owned: the game owns its servers, and lets go of them
  // (and clears their parent) when it goes.
  virtual TQGameGameItem* getParent() const { return parent_; }
  virtual void setParent(TQGameGameItem* parent) { parent_ = parent; }
  virtual const std::string& getIP() const { return ip_; }
  virtual void setIP(const std::string& ip) { ip_ = ip; }
  virtual const std::string& getName() const { return name_; }
  virtual void setName(const std::string& name) { name_ = name; }
  virtual uint16_t getPort() const { return port_; }
  virtual void setPort(uint16_t port) { port_ = port; }
  virtual int getNumberOfUsers() const { return numberOfUsers_; }
  virtual void setNumberOfUsers(int users) { numberOfUsers_ = users; }

  // "name = %s, ip=%s, port=%d, numberOfUsers=%d"
  std::string description() const;

 protected:
  TQGameServerItem() = default;

 private:
  TQGameGameItem* parent_ = nullptr;
  std::string ip_;
  std::string name_;
  uint16_t port_ = 0;
  int numberOfUsers_ = 0;
};
