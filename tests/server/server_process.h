#pragma once
// A real sternhalma-server process on free loopback ports, and a small blocking client that
// speaks frames to it. Every wait has a generous deadline; the process is stopped when the
// test ends, passed or failed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/frame.h"

namespace srvtest {

inline constexpr double kDeadline = 30;

inline double clockNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class ServerProcess {
 public:
  // Starts the server with every port 0 plus `extra`; waits for its `listeners` listening
  // lines (four for a whole server, one for a game server alone, three for a gate alone).
  bool start(const std::vector<std::string>& extra, std::string& error, size_t listeners = 4) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> args = runPrefix;
    // Tests make many accounts from one address; a test of the limit sets it.
    for (const char* a : {STERN_SERVER, "--http-port", "0", "--hall-port", "0", "--gate-port", "0", "--game-port",
                          "0", "--log-level", "warn", "--new-account-burst", "100000"})
      args.push_back(a);
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The server ends with the test process, even when that one crashes.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    double end = clockNow() + kDeadline;
    std::string buf;
    while (ports_.size() < listeners && clockNow() < end) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c[256];
      ssize_t n = read(out_, c, sizeof c);
      if (n <= 0) break;
      buf.append(c, size_t(n));
      size_t nl;
      while ((nl = buf.find('\n')) != std::string::npos) {
        std::string line = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        char role[16];
        unsigned a, b, c2, d, port;
        if (sscanf(line.c_str(), "listening %15s %u.%u.%u.%u:%u", role, &a, &b, &c2, &d, &port) == 6)
          ports_[role] = uint16_t(port);
      }
    }
    if (ports_.size() < listeners) {
      error = "the server did not print its " + std::to_string(listeners) + " listeners";
      return false;
    }
    return true;
  }

  uint16_t port(const std::string& role) const { return ports_.count(role) ? ports_.at(role) : 0; }

  // What the server's command runs under (another test host's `ip netns exec NAME`), if anything.
  std::vector<std::string> runPrefix;

  // Sends the signal and waits for the exit status (-1 when it had to be killed).
  int stop(int sig = SIGTERM) {
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    int status = 0;
    double end = clockNow() + kDeadline;
    while (clockNow() < end) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return -1;
  }

  ~ServerProcess() {
    if (pid_ > 0) stop(SIGKILL);
    if (out_ >= 0) close(out_);
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
  std::map<std::string, uint16_t> ports_;
};

// One HTTP request on loopback; the whole reply (the server closes after it).
inline std::string httpGet(uint16_t port, const std::string& path) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(sock);
    return "";
  }
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
  send(sock, req.data(), req.size(), 0);
  std::string reply;
  char buf[4096];
  ssize_t n;
  while ((n = recv(sock, buf, sizeof buf, 0)) > 0) reply.append(buf, size_t(n));
  close(sock);
  return reply;
}

// The body of a whole HTTP reply.
inline std::string httpBody(const std::string& reply) {
  const size_t head = reply.find("\r\n\r\n");
  return head == std::string::npos ? std::string() : reply.substr(head + 4);
}

class FrameClient {
 public:
  // A small receive buffer makes a client that stops reading show soon.
  bool connect(uint16_t port, const char* address = "127.0.0.1", int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address, &a.sin_addr) != 1) return false;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
  ~FrameClient() {
    if (fd_ >= 0) close(fd_);
  }

  void send(const Bytes& frame) { sendRaw(frame.data(), frame.size()); }
  void sendRaw(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      ssize_t k = ::send(fd_, p, n, MSG_NOSIGNAL);
      if (k <= 0) return;
      p += k;
      n -= size_t(k);
    }
  }

  // The next frame, or nothing at the end of the stream or the deadline. Pings are answered.
  std::optional<Bytes> next(double seconds = kDeadline) {
    double end = clockNow() + seconds;
    for (;;) {
      if (!in_.empty() && in_.size() >= in_[0] && in_[0] > 0) {
        Bytes f(in_.begin(), in_.begin() + in_[0]);
        in_.erase(in_.begin(), in_.begin() + in_[0]);
        if (proto::frameType(f) == kFramePing) {
          send(Bytes(proto::kPongFrame.begin(), proto::kPongFrame.end()));
          continue;
        }
        return f;
      }
      double left = end - clockNow();
      if (left <= 0 || eof_) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
      uint8_t buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        eof_ = true;
        continue;
      }
      in_.insert(in_.end(), buf, buf + n);
    }
  }

  // Frames until one matches; the ones before it are kept in `skipped`.
  std::optional<Bytes> waitFor(const std::function<bool(const Bytes&)>& match, double seconds = kDeadline) {
    double end = clockNow() + seconds;
    while (auto f = next(end - clockNow())) {
      if (match(*f)) return f;
      skipped.push_back(*f);
    }
    return std::nullopt;
  }
  std::optional<Bytes> waitReply() {
    return waitFor([](const Bytes& f) { return proto::frameType(f) == kFrameReply; });
  }
  // True when the server closed the connection (within the deadline).
  bool waitClosed(double seconds = kDeadline) {
    double end = clockNow() + seconds;
    while (!eof_ && clockNow() < end) next(end - clockNow());
    return eof_;
  }

  // Ends the connection with a reset, as a client that vanishes does: the server's next write
  // to it fails.
  void reset() {
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd_);
    fd_ = -1;
  }

  std::vector<Bytes> skipped;

 private:
  int fd_ = -1;
  Bytes in_;
  bool eof_ = false;
};

}  // namespace srvtest
