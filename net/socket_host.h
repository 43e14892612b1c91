#pragma once
// What a socket hosts and whom it tells. The socket moves bytes and keeps connections; which
// games exist, what their frames mean and what the user sees is decided above it (the hall),
// through these two interfaces.
#include <cstdint>
#include <string>

#include "engine/ref.h"
#include "protocol/bytes.h"

class TQSocket;

// A game hosted on a game connection. The socket keeps it while it is hosted, records the
// server it is logged in to, and hands it the connection's frames and its end.
// Ref is a virtual base so that an implementer which is an engine object already (the hall's
// game item) stays one object with one count.
class TQHostedGame : public virtual eng::Ref {
 public:
  virtual uint32_t hostedGameId() const = 0;
  // The server whose connection hosts the game; 0 while it is hosted nowhere.
  virtual uint16_t getServerId() const = 0;
  virtual void setServerId(uint16_t id) = 0;
  // Put on `socket`: the game makes its controller. Taken off again: it drops it.
  virtual void gameHosted(TQSocket* socket) = 0;
  virtual void gameUnhosted() = 0;
  // A game-data, broadcast, chat or hall-notice frame for the game, exactly its bytes.
  virtual void frameReceived(ByteSpan frame) = 0;
  // The game connection ended.
  virtual void connectionLost() = 0;
  // Whether the game has received its own user since its login (asked at the 60-second check).
  virtual bool hasOwnUser() = 0;
};

// What every socket reports that it cannot decide itself. One is installed for the whole run;
// until then a default one drops every report and gives message keys as their own texts.
class TQSocketHost {
 public:
  virtual ~TQSocketHost() = default;

  // The text of a message key, for the socket's alerts.
  virtual std::string localized(const std::string& key) = 0;
  // The online session is over (the connection failed, or the login was refused): back to the
  // splash scene.
  virtual void returnToSplash() = 0;

  // Game data for a game that a game connection does not host, while it hosts others of the same
  // server: the game to host there first, or null to drop the frame.
  virtual TQHostedGame* gameToHost(uint32_t gameId) = 0;
  // At the 60-second check a logged-in game said it has not received its own user yet.
  virtual void reloginWanted(TQHostedGame* game, TQSocket* socket) = 0;

  // The installed host (the default one when none is); install(nullptr) brings the default back.
  static TQSocketHost& installed();
  static void install(TQSocketHost* host);
};
