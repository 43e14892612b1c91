#pragma once
// The online client's hall: the game and server list exchanges, the game connections (one game
// session each, polled on the connections' scheduler), the tree of games and their servers, and
// the login.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "hall/game_item.h"
#include "hall/game_module.h"
#include "hall/ref_map.h"
#include "hall/shell_link.h"
#include "online/game_session.h"
#include "online/hall_lists.h"
#include "protocol/frame.h"
#include "shell/title_routes.h"

class TQHallController : public eng::Ref {
 public:
  using GameItems = hall::RefMap<uint32_t, TQGameGameItem>;

  static constexpr uint16_t kHallPort = ::kHallPort;

  // The instance, created under the global lock when there is none.
  static TQHallController* sharedHallController();
  // Autoreleases the instance (gone at the end of the frame unless retained) and forgets it.
  static void purgeHallController();
  // The instance when one exists, without creating one.
  static TQHallController* existingHallController();

  ~TQHallController() override;

  using GameSessions = std::vector<std::shared_ptr<online::GameSession>>;
  // The game connections, the newest last.
  GameSessions gameSessions() const;
  // How often a game connection says it is alive, for connections made from now on; 0 brings
  // the session's own period back.
  static void setKeepAliveSeconds(double seconds);
  static double keepAliveSeconds();
  virtual GameItems& getGameItems() { return gameItems_; }
  virtual void setGameItems(const GameItems& items);
  // The game-list or server-list exchange in progress, or null.
  const online::HallLists* hallExchange() const { return lists_.get(); }

  void getGameList();
  void refreshGameList() { getGameList(); }
  void requestGameList(const std::string& host, uint16_t port);
  void getServerList(TQGameGameItem* gameItem);
  void requestServerList(const std::string& host, uint16_t port, uint16_t gameId);
  // A hall request made while another exchange was running waits for its end.
  void runDeferredHallRequest();
  bool hasDeferredHallRequest() const { return bool(deferred_); }
  // Final replies of game-list and server-list exchanges received so far (for the command-line tool).
  static unsigned hallRepliesReceived();
  static void noteHallReply();
  // Result code of the last login reply, -1 before any (for the command-line tool).
  static int lastLoginCode();

  void addGameItem(uint32_t gameId, const std::string& name);
  void refreshGameItem(TQGameGameItem* gameItem);
  TQGameServerItem* addServerItem(uint32_t gameId, uint32_t serverId, const std::string& address,
                                  uint16_t port, const std::string& name, int users);
  void changeServerUsers(uint32_t gameId, uint32_t serverId, int users);
  void itemDoubleClicked(TQGameItem* item);

  void requestLogin(TQGameGameItem* gameItem, TQGameServerItem* serverItem);
  void removeGameController(uint32_t gameId);
  void clearLogin();

  bool isBanned() const { return banned_; }
  void setBanned();
  void clearBanned(float dt);

  const std::string& getUserName() const { return userName_; }
  const std::string& getNickName() const { return nickName_; }
  uint8_t getHeaderByte() const { return headerByte_; }

  // The 68-byte login record and the whole login frame.
  static std::vector<uint8_t> loginRecord(const std::string& userName, const std::string& nickName,
                                          uint16_t gameId, uint8_t deviceKind);
  static uint8_t deviceKind();

  // Where the online screens lead back to the title: given by the login scene that opens the
  // hall, handed to the screens the hall's games make and to the way back when a session ends.
  void setTitleRoutes(const TitleRoutes& routes) { titleRoutes_ = routes; }
  const TitleRoutes& titleRoutes() const { return titleRoutes_; }

  // Texts and the way back to the splash scene; the shell's own unless the owner gives another
  // (tests show message keys and keep the scenes).
  void setShellLink(ShellLink shell) { shell_ = std::move(shell); }
  const ShellLink& shellLink() const { return shell_; }
  // The online session is over (the connection failed, or the login was refused): back to the
  // root scene, the existing hall ends with its game, and the splash leads to the title.
  void returnToSplash();

  // The server list is not refreshed on its own in this client.
  void refreshServerList() {}

 protected:
  TQHallController();

 private:
  std::string text(const char* key) const;
  // A message box with the texts of the two keys.
  void message(const char* titleKey, const char* messageKey) const;
  void stopTimers();
  // Starts a list exchange (the lists ask on the greeting); the polls run on the connections'
  // scheduler until it is over.
  void startExchange(std::unique_ptr<online::HallLists> lists, bool ok, bool gameList);
  void pollExchange();
  // Stops the exchange's poll and hands the exchange over (null when there is none).
  std::unique_ptr<online::HallLists> endExchange();

  struct Connection {
    uint32_t gameId = 0;
    eng::RefPtr<TQGameGameItem> game;
    std::shared_ptr<online::GameSession> session;
    bool loginSeen = false;
  };
  // One poll of a game connection, and what its login's answer asks of the hall.
  void pollConnection(const std::shared_ptr<online::GameSession>& session);
  void loginAnswered(Connection connection);

  std::vector<Connection> connections_;
  GameItems gameItems_;
  std::unique_ptr<online::HallLists> lists_;
  bool listOfGames_ = false;  // the exchange asks for the game list (else a server list)
  bool banShown_ = false;
  std::string userName_;
  std::string nickName_;
  uint8_t headerByte_ = 0;
  bool banned_ = false;
  bool banTimer_ = false;
  std::function<void()> deferred_;
  bool destroying_ = false;
  TitleRoutes titleRoutes_;
  ShellLink shell_;
};
