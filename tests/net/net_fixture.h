#pragma once
// The server side of the online client's tests: a scripted peer on loopback.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;

// The server side of one connection, on 127.0.0.1. Every wait ends as soon as its state is
// there; the deadline only bounds a broken run.
class Peer {
 public:
  Peer();
  ~Peer();
  uint16_t port() const { return port_; }
  bool accept(int timeoutMs = 30000);
  void send(const Bytes& bytes);
  // Whatever has arrived, without waiting.
  Bytes drain();
  // Exactly n bytes, or fewer when they do not come within the wait.
  Bytes read(size_t n, int timeoutMs = 30000);
  bool hasPending();
  // The next whole frame (its first byte is its length), or empty when none comes in the wait.
  Bytes readFrame(int timeoutMs = 2000);
  void closeConnection();
  void closeListener();

 private:
  int listener_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

}  // namespace nettest
