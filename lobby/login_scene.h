#pragma once
// The screen between the title and the room scene: a new hall asks for the servers of
// Sternhalma, one server is chosen by a fixed rule as soon as the list is there and the login
// starts. It never stays longer than 12 s; without a network or a server list it goes back to
// the title.
#include <functional>
#include <utility>

#include "engine/label.h"
#include "engine/layer.h"
#include "engine/scene.h"
#include "hall/game_item.h"
#include "protocol/frame.h"
#include "shell/title_routes.h"

class TQHallController;

class LoginScene : public eng::Layer {
 public:
  static constexpr int kStatusTag = 0;
  static constexpr float kLimit = 12.0f;
  static constexpr int kNextCheck = 10;  // seconds between checks of the user name
  static constexpr int kBusy = 1000;     // servers with this many users are passed over
  static constexpr uint32_t kStandbyServerId = 13;
  static constexpr uint16_t kStandbyPort = kHallPort;
  static constexpr int kStandbyUsers = 200;

  // Back leads to the title with `routes`; the hall it makes keeps them for its way back.
  static eng::Scene* scene(const TitleRoutes& routes);
  static LoginScene* create();
  void setRoutes(const TitleRoutes& routes) { routes_ = routes; }
  // Whole seconds of the wall clock unless given another (tests give the engine's stepped one).
  void setClock(std::function<long long()> clock) { clock_ = std::move(clock); }

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void requestServerList();
  void tickFrame(float dt);
  void fakeGamesAndServers();
  // The remembered server when it has fewer than 1000 users.
  static TQGameServerItem* checkLastIp(const TQGameItem::Children* servers);
  // The busiest server below 1000 users (the first of equal ones); its address is remembered.
  static TQGameServerItem* checkLargestIp(const TQGameItem::Children* servers);
  void backToLine(eng::Ref* sender);

  eng::Label* getStatusLabel() const { return status_; }

 private:
  void say(const char* key);
  TQHallController* hall() const;
  long long now() const;

  TitleRoutes routes_;
  std::function<long long()> clock_;
  eng::Label* status_ = nullptr;  // a child
  long long nextCheck_ = 0;
};

// The title's roads into the game hall: this login scene and the room scene after it, the
// nickname box asked for before the first visit, and the end of the hall's connections each
// time the title is entered.
void addHallRoutes(TitleRoutes& routes);
