#pragma once
// A real nginx on a loopback port of its own, serving the files of a temporary folder;
// stopped and removed when the object goes, and by the kernel if the test process dies.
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
  // True once nginx answers requests.
  bool running() const { return pid_ > 0; }
  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;

 private:
  void stop();

  std::string dir_;
  uint16_t port_ = 0;
  int pid_ = -1;
};

// A loopback port that refuses connections: bound, never listening, and held for the
// object's life so that nothing else takes it meanwhile.
class RefusingPort {
 public:
  explicit RefusingPort(bool ipv6 = false);
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};
