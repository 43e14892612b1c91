/*
 * Plays the server end of one loopback TCP connection, so that a test can script the bytes itself.
 * The constructor already listens, which lets a client connect before accept() takes the
 * connection; sending, draining and reading then share that one descriptor, and readFrame is built
 * on read. Failures come back as false or as short data.
 */
#include "net_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


namespace nettest {

Peer::Peer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below, so several peers
  // can live side by side.
  a.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener_, 4);
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

Peer::~Peer() {
  closeConnection();
  closeListener();
}

bool Peer::accept(int timeoutMs) {
  pollfd p{listener_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return false;
  conn_ = ::accept(listener_, nullptr, nullptr);
  // Small frames go out at once, not held back until the client acknowledges the last ones.
  int one = 1;
  if (conn_ >= 0) ::setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return conn_ >= 0;
}

void Peer::send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(conn_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// A connection closed by the client also counts as pending, since poll reports end of stream as
// readable; drain then ends on recv's 0.
bool Peer::hasPending() {
  pollfd p{conn_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

Bytes Peer::drain() {
  Bytes out;
  uint8_t chunk[4096];
  while (hasPending()) {
    ssize_t n = ::recv(conn_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

Bytes Peer::read(size_t n, int timeoutMs) {
  Bytes out(n);
  size_t done = 0;
  while (done < n) {
    pollfd p{conn_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) break;
    ssize_t got = ::recv(conn_, out.data() + done, n - done, 0);
    if (got <= 0) break;
    done += size_t(got);
  }
  out.resize(done);
  return out;
}

Bytes Peer::readFrame(int timeoutMs) {
  Bytes head = read(1, timeoutMs);
  if (head.empty() || head[0] == 0) return head;
  // The length byte counts itself: 0x05 leaves four bytes to read. A length of 0 would wrap around
  // here, hence the return above.
  Bytes rest = read(size_t(head[0]) - 1, timeoutMs);
  head.insert(head.end(), rest.begin(), rest.end());
  return head;
}

void Peer::closeConnection() {
  if (conn_ >= 0) ::close(conn_);
  conn_ = -1;
}

void Peer::closeListener() {
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

}  // namespace nettest
