#pragma once
// A real nginx on a free loopback port, serving the files of a temporary folder; stopped
// and removed when the object goes.
#include <cstdint>
#include <string>

class NginxServer {
 public:
  NginxServer();
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Writes a file below the served folder (creating its folders).
  void putFile(const std::string& path, const std::string& content);
  bool running() const { return pid_ > 0; }
  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;

 private:
  std::string dir_;
  uint16_t port_ = 0;
  int pid_ = -1;
};

// A loopback port that is free right now.
uint16_t freeLoopbackPort();
