#pragma once
// The names the client logs in with, kept in whatever store the program has: the desktop's
// preferences, or a map that lives for one command-line run.
#include <string>

namespace online {

inline constexpr const char* kUserNameKey = "com.quorvatek.username";
inline constexpr const char* kNickNameKey = "com.quorvatek.nickname";

class NameStore {
 public:
  virtual ~NameStore() = default;
  virtual std::string get(const char* key) = 0;
  virtual void put(const char* key, const std::string& value) = 0;
};

// The device's own names, asked for only when the store holds no user name yet.
class DeviceNames {
 public:
  virtual ~DeviceNames() = default;
  virtual std::string id() = 0;
  virtual std::string name() = 0;
};

// The stored user name; the first call keeps the device id as the user name (and the device
// name as the nick unless one was chosen before).
std::string storedUserName(NameStore& store, DeviceNames& device);
// The stored nick, or empty when there is none of its own.
std::string storedNickName(NameStore& store, DeviceNames& device);

// What a device whose host tells no names is called.
inline constexpr const char* kUnknownDeviceId = "xx_android_xx";
inline constexpr const char* kUnknownDeviceName = "android";
// The real name of the user running the program, else his login; empty when neither is known.
std::string systemUserName();

}  // namespace online
