/*
 * Keeps the online client's addresses, port, names and pending chips in the engine's preferences,
 * with a default for an empty address or a zero port. Each write to them is flushed at once. A
 * discovery leaves its gate pending, and that result moves into the preferences only when the gate
 * address is read, a step that replaces the stored server port as well. Ask for the gate address
 * before the port, or the port may still be the one from before the discovery.
 */
#include "shell/line_settings.h"

#include <sstream>

#include "engine/preferences.h"
#include "net/auto_lock.h"
#include "net/discovery.h"
#include "shell/os_native.h"

#ifndef STERN_DEFAULT_SERVER_ADDRESS
#define STERN_DEFAULT_SERVER_ADDRESS "127.0.0.1"
#endif
#ifndef STERN_SERVER_LIST_URL
#define STERN_SERVER_LIST_URL "http://127.0.0.1:8880/games/vantrell.txt"
#endif

namespace {

eng::Preferences& store() { return eng::Preferences::shared(); }

void putString(const char* key, const std::string& value) {
  store().setString(key, value);
  store().flush();
}

// Build settings and their one-run overrides; set before any discovery starts.
std::string& defaultAddress() {
  // Starts as the build's value and is handed out by reference, so an override assigns straight to
  // it. It lasts for this run only, as it is not written to the preferences.
  static std::string address = STERN_DEFAULT_SERVER_ADDRESS;
  return address;
}
std::string& listUrl() {
  static std::string url = STERN_SERVER_LIST_URL;
  return url;
}

// The account names live in the client's preferences, flushed at each change.
class PreferenceNames : public online::NameStore {
 public:
  std::string get(const char* key) override { return store().getString(key); }
  void put(const char* key, const std::string& value) override { putString(key, value); }
};

class ShellDevice : public online::DeviceNames {
 public:
  std::string id() override { return OSNative::getDeviceId(); }
  std::string name() override { return OSNative::getDeviceName(); }
};

}  // namespace

std::string LineSettings::defaultServerAddress() { return defaultAddress(); }
std::string LineSettings::serverListUrl() { return listUrl(); }
void LineSettings::overrideDefaultServerAddress(const std::string& address) { defaultAddress() = address; }
void LineSettings::overrideServerListUrl(const std::string& url) { listUrl() = url; }

std::string LineSettings::getLastGateIp() {
  {
    AutoLock lock;  // one result, not half of two
    std::string host = discovery::pendingGateHost();
    uint16_t port = discovery::pendingGatePort();
    if (discovery::usableGate(host, port)) {
      setLastGateIp(host);
      setLastServerPort(port);
      // Takes the result once. Left pending, it would be written again at each call and undo a
      // gate address set in between.
      discovery::clearPending();
    }
  }
  std::string ip = store().getString(kGateIpKey);
  // Empty counts as not set, so storing an empty address brings the default back.
  return ip.empty() ? defaultAddress() : ip;
}

void LineSettings::setLastGateIp(const std::string& address) { putString(kGateIpKey, address); }

std::string LineSettings::getLastServerIp() {
  std::string ip = store().getString(kServerIpKey);
  return ip.empty() ? defaultAddress() : ip;
}

void LineSettings::setLastServerIp(const std::string& address) { putString(kServerIpKey, address); }

uint16_t LineSettings::getLastServerPort() {
  // Narrowed to 16 bits before the zero test, so a stored 65536 becomes 0 and gives the default
  // port.
  uint16_t port = uint16_t(store().getInteger(kServerPortKey));
  return port == 0 ? kDefaultServerPort : port;
}

void LineSettings::setLastServerPort(uint16_t port) {
  store().setInteger(kServerPortKey, port);
  store().flush();
}

std::string LineSettings::getUserName() {
  // This local hides the store() function for the rest of the body; a name put through it still
  // reaches the preferences by putString().
  PreferenceNames store;
  ShellDevice device;
  return online::storedUserName(store, device);
}

std::string LineSettings::getNickName() {
  PreferenceNames store;
  ShellDevice device;
  return online::storedNickName(store, device);
}

void LineSettings::saveUserName(const std::string& name) { putString(kUserNameKey, name); }
void LineSettings::saveNickName(const std::string& name) { putString(kNickNameKey, name); }

void LineSettings::setLinePendingChips(const std::vector<int>& chips) {
  putString(kPendingChipsKey, parseStringFromArray(chips));
}

std::vector<int> LineSettings::getLinePendingChips() {
  return parseArrayFromString(store().getString(kPendingChipsKey));
}

std::string LineSettings::parseStringFromArray(const std::vector<int>& list) {
  std::string out;
  // Every number is followed by a space, the last one too: {3, 12} gives "3 12 ", and an empty
  // list gives empty text.
  for (int v : list) out += std::to_string(v) + " ";
  return out;
}

std::vector<int> LineSettings::parseArrayFromString(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  // Reading stops at the first piece that is not an int and keeps what came before: "3 12 x 5"
  // gives {3, 12}.
  int v;
  while (in >> v) out.push_back(v);
  return out;
}

bool LineSettings::checkNewServers() { return discovery::start(listUrl()); }
