/*
 * Collects the bytes of one non-blocking connection in in_ and cuts them into frames, while
 * outgoing frames go straight to the descriptor. A failed receive() or send() goes through fail(),
 * which records the reason and closes, so fd_ is then -1 and both return false until connect()
 * succeeds again.
 */
#include "net/frame_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/deadline_io.h"
#include "protocol/frame_cut.h"

namespace net {
namespace {
int stallLimit = 10000;
constexpr size_t kReadChunk = 32 * 1024;
}  // namespace

void FrameStream::setStallLimitMs(int ms) { stallLimit = ms; }

bool FrameStream::connect(const std::string& host, uint16_t port, std::chrono::milliseconds wait) {
  // Drops an old descriptor together with its unread bytes, so half a frame from it cannot end up
  // in front of the new connection's first frame.
  close();
  why_ = Drop::kNone;
  errorText_.clear();
  deadline_io::ConnectFailure failure;
  fd_ = deadline_io::connectStream(host, port, deadline_io::Deadline::at(deadline_io::Clock::now() + wait), &failure);
  if (fd_ >= 0) return true;
  errorText_ = std::strerror(errno);
  why_ = failure == deadline_io::ConnectFailure::kNoAddress ? Drop::kNoAddress : Drop::kRefused;
  return false;
}

void FrameStream::fail(Drop why) {
  // errno is read before close(), whose system call could overwrite it.
  errorText_ = why == Drop::kError ? std::strerror(errno) : "";
  why_ = why;
  close();
}

bool FrameStream::receive(std::vector<Bytes>& frames) {
  if (fd_ < 0) return false;
  uint8_t chunk[kReadChunk];
  for (;;) {
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      in_.insert(in_.end(), chunk, chunk + got);
      // A read that does not fill the chunk has emptied the socket for now, which saves one more
      // recv(); a full 32768 bytes means more may be waiting.
      if (size_t(got) < sizeof chunk) break;
      continue;
    }
    if (got == 0) {
      fail(Drop::kClosed);
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    fail(Drop::kError);
    break;
  }
  // Frames that arrived before the end are still handed over.
  size_t at = 0;
  for (;;) {
    const proto::FrameCut cut = proto::cutFrame(ByteSpan(in_).subspan(at));
    if (cut.cut == proto::Cut::kNeedMore) break;
    if (cut.cut == proto::Cut::kTooShort) {
      // A too-short frame is skipped only once all its bytes are in; skipping earlier would take
      // its tail for the next frame's start.
      if (in_.size() - at < cut.length) break;
      at += cut.length;
      continue;
    }
    frames.emplace_back(in_.begin() + long(at), in_.begin() + long(at + cut.length));
    at += cut.length;
  }
  // Only the consumed bytes go: an incomplete frame moves to the front of in_ and is finished by a
  // later call.
  in_.erase(in_.begin(), in_.begin() + long(at));
  return fd_ >= 0;
}

bool FrameStream::send(ByteSpan frame) {
  if (fd_ < 0) return false;
  if (frame.empty()) return true;
  deadline_io::Deadline deadline = deadline_io::Deadline::afterFirstStall(std::chrono::milliseconds(stallLimit));
  ssize_t sent = deadline_io::sendAll(fd_, frame.data(), frame.size(), deadline);
  if (sent == 0) {
    fail(Drop::kClosed);
    return false;
  }
  if (sent < 0) {
    fail(Drop::kError);
    return false;
  }
  return true;
}

void FrameStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  in_.clear();
}

}  // namespace net
