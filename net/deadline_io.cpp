/*
 * Puts time limits on socket calls by making the socket non-blocking and waiting in poll whenever
 * a call would block. Deadline::wait does the waiting; connectStream, sendAll and receive try
 * first and wait only if they must. sendAll and receive take the deadline by reference, so several
 * calls can share one limit.
 */
#include "net/deadline_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace deadline_io {

Deadline Deadline::at(Clock::time_point when) {
  Deadline d;
  d.when_ = when;
  return d;
}

// The clock starts at the first wait, so time spent before a call has to block is not counted.
Deadline Deadline::afterFirstStall(std::chrono::milliseconds limit) {
  Deadline d;
  d.limit_ = limit;
  d.started_ = false;
  return d;
}

bool Deadline::wait(int fd, short events) {
  if (!started_) {
    when_ = Clock::now() + limit_;
    started_ = true;
  }
  for (;;) {
    // Worked out anew each round, so an interrupted poll does not extend the limit: 500 ms with
    // 200 ms gone leaves 300.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when_ - Clock::now()).count();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd p{fd, events, 0};
    int ready = ::poll(&p, 1, int(left));
    // Errors and hang-ups also count as ready; the caller's next socket call then reports them.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

int connectStream(const std::string& host, uint16_t port, Deadline deadline, ConnectFailure* why) {
  auto fail = [why](ConnectFailure f) {
    if (why) *why = f;
    return -1;
  };
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    return fail(ConnectFailure::kNoAddress);
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    freeaddrinfo(found);
    return fail(ConnectFailure::kNoAddress);
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Without this connect would block past the deadline instead of returning EINPROGRESS.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  bool connected = ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
  freeaddrinfo(found);
  if (!connected && errno == EINPROGRESS && deadline.wait(fd, POLLOUT)) {
    // Writable also means the attempt failed (refused, unreachable): the socket error tells.
    int error = 0;
    socklen_t length = sizeof error;
    connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  if (!connected) {
    ::close(fd);
    return fail(ConnectFailure::kNotConnected);
  }
  if (why) *why = ConnectFailure::kNone;
  return fd;
}

ssize_t sendAll(int fd, const uint8_t* bytes, size_t n, Deadline& deadline) {
  size_t done = 0;
  while (done < n) {
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE, which
    // would by default end the process.
    ssize_t sent = ::send(fd, bytes + done, n - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += size_t(sent);
      continue;
    }
    if (sent == 0) return 0;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && deadline.wait(fd, POLLOUT)) continue;
    return -1;
  }
  return ssize_t(n);
}

// Returns after the first bytes to arrive, perhaps fewer than n; 0 means the other side has
// closed.
ssize_t receive(int fd, uint8_t* buffer, size_t n, Deadline& deadline) {
  for (;;) {
    ssize_t got = ::recv(fd, buffer, n, 0);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && deadline.wait(fd, POLLIN)) continue;
    return -1;
  }
}

}  // namespace deadline_io
