#pragma once
// Stored preferences of the online client and the discovery of the gate server.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frame.h"

class LineSettings {
 public:
  static constexpr const char* kGateIpKey = "com.quorvatek.gate.ip";
  static constexpr const char* kServerIpKey = "com.quorvatek.server.ip";
  static constexpr const char* kServerPortKey = "com.quorvatek.server.port";
  static constexpr const char* kUserNameKey = "com.quorvatek.username";
  static constexpr const char* kNickNameKey = "com.quorvatek.nickname";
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

  // Starts one discovery thread; false when no thread could be started.
  static bool checkNewServers();
  // Hands checkNewServers to the application's start-up and foreground steps.
  static void installServerListFetch();

  // Build settings, and their one-run overrides (the desktop host and the command-line tool).
  static std::string defaultServerAddress();
  static std::string serverListUrl();
  static void overrideDefaultServerAddress(const std::string& address);
  static void overrideServerListUrl(const std::string& url);

  // Discovery internals, reachable for the command-line tool and tests.
  struct Discovery {
    std::string host;  // list host, without a port
    uint16_t port = 80;
    std::string dir;  // path
  };
  // Splits the list URL the way discovery does; false when it names no host.
  static bool splitListUrl(const std::string& url, Discovery& out);
  // Reads the gate host and port from a whole HTTP reply; false when it carries none.
  static bool parseDiscoveryReply(const std::string& reply, std::string& gateHost, uint16_t& gatePort);
  // Connect and read time-out (10 s unless changed) and the reply bound (64 KiB).
  static void setDiscoveryTimeout(std::chrono::milliseconds timeout);
  static constexpr size_t kMaxReply = 64 * 1024;
  // Number of discovery threads that have ended so far.
  static unsigned discoveriesFinished();
  // Waits until more than `finished` discoveries have ended or the time-out passes.
  static bool waitForDiscovery(unsigned finished, std::chrono::milliseconds timeout);
  // The pending result (empty / 0 when none), and dropping it.
  static std::string pendingGateHost();
  static uint16_t pendingGatePort();
  static void clearPending();
};
