#pragma once
// Whole transfers on non-blocking TCP descriptors, every wait bounded: what the socket and the
// discovery share.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace deadline_io {

using Clock = std::chrono::steady_clock;

// When waiting for a descriptor has to end: at a fixed time, or a limit after the first time
// the descriptor would block.
class Deadline {
 public:
  static Deadline at(Clock::time_point when);
  static Deadline afterFirstStall(std::chrono::milliseconds limit);
  // Waits until the descriptor is ready for `events` (poll flags); false on time-out (errno
  // ETIMEDOUT) or error (errno set).
  bool wait(int fd, short events);

 private:
  Deadline() = default;
  Clock::time_point when_{};
  std::chrono::milliseconds limit_{0};
  bool started_ = true;
};

enum class ConnectFailure {
  kNone,
  kNoAddress,     // the name did not resolve, or no descriptor could be made
  kNotConnected,  // refused, unreachable, or not connected by the deadline
};

// A non-blocking TCP stream to host:port (first resolved address, reuse-address set), connected
// by the deadline: the descriptor, or -1 with the reason in `why`.
int connectStream(const std::string& host, uint16_t port, Deadline deadline, ConnectFailure* why = nullptr);

// Sends all n bytes, waiting whenever the descriptor would block: n; 0 when a send moved nothing
// (the peer takes no more); -1 on an error or a time-out (errno set).
ssize_t sendAll(int fd, const uint8_t* bytes, size_t n, Deadline& deadline);
// Receives up to n bytes, waiting while none have come: the count; 0 at the end of the stream;
// -1 on an error or a time-out (errno set).
ssize_t receive(int fd, uint8_t* buffer, size_t n, Deadline& deadline);

}  // namespace deadline_io
