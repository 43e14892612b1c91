#pragma once
// Stored preferences of the online client; a discovered gate server is taken into them when the
// gate address is asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "online/account_names.h"
#include "protocol/frame.h"

class LineSettings {
 public:
  static constexpr const char* kGateIpKey = "com.quorvatek.gate.ip";
  static constexpr const char* kServerIpKey = "com.quorvatek.server.ip";
  static constexpr const char* kServerPortKey = "com.quorvatek.server.port";
  static constexpr const char* kUserNameKey = online::kUserNameKey;
  static constexpr const char* kNickNameKey = online::kNickNameKey;
  static constexpr const char* kPendingChipsKey = "com.quorvatek.line.pending.chips";
  static constexpr uint16_t kDefaultServerPort = kHallPort;

  // Applies a pending discovery result first, then the stored gate address or the default.
  static std::string getLastGateIp();
  static void setLastGateIp(const std::string& address);
  static std::string getLastServerIp();
  static void setLastServerIp(const std::string& address);
  static uint16_t getLastServerPort();
  static void setLastServerPort(uint16_t port);
  static std::string getUserName();
  static std::string getNickName();
  static void saveUserName(const std::string& name);
  static void saveNickName(const std::string& name);
  static void setLinePendingChips(const std::vector<int>& chips);
  static std::vector<int> getLinePendingChips();

  static std::string parseStringFromArray(const std::vector<int>& list);
  static std::vector<int> parseArrayFromString(const std::string& text);
  // White, 0xRRGGBB.
  static uint32_t getNameColor() { return 0xFFFFFF; }

  // Starts one discovery of the gate server from the list URL; false when none could be started.
  static bool checkNewServers();

  // Build settings, and their one-run overrides (the desktop host and the command-line tool).
  static std::string defaultServerAddress();
  static std::string serverListUrl();
  static void overrideDefaultServerAddress(const std::string& address);
  static void overrideServerListUrl(const std::string& url);
};
