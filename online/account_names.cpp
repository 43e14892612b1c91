#include "online/account_names.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace online {

std::string storedUserName(NameStore& store, DeviceNames& device) {
  std::string name = store.get(kUserNameKey);
  if (!name.empty()) return name;
  // A nick chosen before the first login stays.
  if (store.get(kNickNameKey).empty()) store.put(kNickNameKey, device.name());
  name = device.id();
  store.put(kUserNameKey, name);
  return name;
}

std::string storedNickName(NameStore& store, DeviceNames& device) {
  std::string user = storedUserName(store, device);
  std::string nick = store.get(kNickNameKey);
  // The user name is the account's only credential and is never sent as a nick: with no
  // nick of its own the server shows "player ID".
  return nick == user ? std::string() : nick;
}

std::string systemUserName() {
  if (const passwd* pw = getpwuid(getuid())) {
    std::string real = pw->pw_gecos ? pw->pw_gecos : "";
    real = real.substr(0, real.find(','));
    if (!real.empty()) return real;
    if (pw->pw_name && *pw->pw_name) return pw->pw_name;
  }
  for (const char* var : {"USER", "LOGNAME"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return "";
}

}  // namespace online
