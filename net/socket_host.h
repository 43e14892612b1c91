#pragma once
// What the online client reports that the transport and the controllers cannot decide
// themselves: the texts of its alerts and the way back to the splash scene (the hall installs it).
#include <cstdint>
#include <string>

#include "engine/ref.h"
#include "protocol/bytes.h"

// One is installed for the whole run; until then a default one drops every report and gives
// message keys as their own texts.
class TQSocketHost {
 public:
  virtual ~TQSocketHost() = default;

  // The text of a message key, for an alert.
  virtual std::string localized(const std::string& key) = 0;
  // The online session is over (the connection failed, or the login was refused): back to the
  // splash scene.
  virtual void returnToSplash() = 0;

  // The installed host (the default one when none is); install(nullptr) brings the default back.
  static TQSocketHost& installed();
  static void install(TQSocketHost* host);
};
