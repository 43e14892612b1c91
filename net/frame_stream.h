#pragma once
// One TCP connection that carries frames, without the engine: it connects within a bound, sends
// whole frames, and hands over the frames that have arrived, cut by the protocol's cutter. It
// never waits for bytes to come; a stalled write waits at most the stall limit.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/bytes.h"

namespace net {

class FrameStream {
 public:
  enum class Drop { kNone, kNoAddress, kRefused, kClosed, kError };

  FrameStream() = default;
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;
  ~FrameStream() { close(); }

  // False when the name does not resolve or nobody answers within `wait`; why() then says which.
  bool connect(const std::string& host, uint16_t port, std::chrono::milliseconds wait);
  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  Drop why() const { return why_; }
  // The system's words for the last error, for a message.
  const std::string& errorText() const { return errorText_; }

  // Takes what has arrived and appends each whole frame; frames shorter than the shortest one
  // are passed over. False once the peer has closed or the connection failed (it is then closed).
  bool receive(std::vector<Bytes>& frames);
  // False when the connection failed (it is then closed).
  bool send(ByteSpan frame);
  void close();

  // How long a stalled write may wait, in milliseconds (tests shorten it).
  static void setStallLimitMs(int ms);

 private:
  void fail(Drop why);

  int fd_ = -1;
  Drop why_ = Drop::kNone;
  std::string errorText_;
  Bytes in_;
};

}  // namespace net
