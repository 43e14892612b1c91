/*
 * Runs a real nginx on a loopback port for tests that fetch over HTTP, and offers a port where
 * connections are refused. The NginxServer constructor builds a temporary directory, opens the
 * listening socket, writes the configuration, forks and then waits until a probe file is served.
 * Files can be added under the served root while it runs. The destructor ends the process before
 * it removes the directory, and pid_ tells whether there is a process to end.
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace {

// Every wait here ends as soon as its state is there; the deadline only bounds a broken run.
constexpr int kWaitMs = 30000;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

uint16_t boundPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  // 0 stands for failure, which the callers treat as having no port.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(a).sin6_port
                                       : reinterpret_cast<sockaddr_in&>(a).sin_port);
}

// Whether GET path on the port answers 200, waiting up to kWaitMs for the answer.
bool answers(uint16_t port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(port);
  std::string reply;
  // This succeeds even before nginx is up, because the inherited socket already listens: the
  // request waits in its queue. If the child dies instead, the connection breaks and the wait ends
  // early.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
      char chunk[512];
      // Twelve bytes are just enough for "HTTP/1.1 200", and they may arrive in pieces. The
      // deadline is set once, so a slow trickle cannot extend it.
      while (reply.size() < 12) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) != 1) break;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        reply.append(chunk, size_t(n));
      }
    }
  }
  close(fd);
  return reply.compare(0, 12, "HTTP/1.1 200") == 0;
}

}  // namespace

NginxServer::NginxServer() {
  char tmpl[] = "/tmp/hall-nginx-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  dir_ = tmpl;
  chmod(dir_.c_str(), 0755);  // the workers read the files as another user
  std::filesystem::create_directories(dir_ + "/www");
  chmod((dir_ + "/www").c_str(), 0755);
  putFile(".ready", "ready\n");

  // The listening socket is made here on port 0 and handed to nginx, which takes over
  // inherited sockets named in NGINX: no other process can get the port in between.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  // The socket above is made without SOCK_CLOEXEC, unlike the others here, because it has to
  // survive execve.
  sockaddr_in a = loopback(0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener, 16) != 0 || (port_ = boundPort(listener)) == 0) {
    if (listener >= 0) close(listener);
    return;
  }
  std::ofstream conf(dir_ + "/nginx.conf");
  // With "daemon off" nginx stays the very process that was forked, so pid_ is right for kill and
  // waitpid. The listen address must equal that of the inherited socket for nginx to take it over.
  conf << "daemon off;\nworker_processes 1;\npid " << dir_ << "/nginx.pid;\nerror_log " << dir_
       << "/error.log;\nevents { worker_connections 16; }\nhttp {\n  access_log off;\n"
       << "  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_ << "/proxy;\n"
       << "  fastcgi_temp_path " << dir_ << "/fcgi;\n  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
       << "  scgi_temp_path " << dir_ << "/scgi;\n  default_type text/plain;\n"
       << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << dir_ << "/www;\n  }\n}\n";
  conf.close();

  // Everything the child needs is made before fork: after it only exec-safe calls.
  const std::string confPath = dir_ + "/nginx.conf", errPath = dir_ + "/error.log";
  const char* argv[] = {"/usr/sbin/nginx", "-p", dir_.c_str(),    "-c",
                        confPath.c_str(),  "-e", errPath.c_str(), nullptr};
  std::vector<std::string> envStrings;
  // An NGINX variable from outside is dropped, so that only the descriptor added below is named,
  // as in "NGINX=7;".
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "NGINX=", 6) != 0) envStrings.emplace_back(*e);
  envStrings.push_back("NGINX=" + std::to_string(listener) + ";");
  std::vector<char*> envp;
  // These pointers lead into envStrings, which must not change from here on.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    // The server ends with the test process, even when that one crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would ever come, so the child checks
    // that its parent is still the same.
    if (getppid() != parent) _exit(127);
    execve(argv[0], const_cast<char**>(argv), envp.data());
    // _exit skips the exit handlers and buffered output copied from the test process.
    _exit(127);
  }
  // With this copy open, the port would go on listening after a failed start, and answers() would
  // wait out its whole deadline.
  close(listener);
  if (child < 0) return;
  pid_ = child;
  if (!answers(port_, "/.ready")) {
    std::ifstream log(errPath);
    std::fprintf(stderr, "nginx on port %u does not answer; its log:\n%s\n", unsigned(port_),
                 std::string(std::istreambuf_iterator<char>(log), {}).c_str());
    stop();
  }
}

void NginxServer::stop() {
  if (pid_ <= 0) return;
  int pidfd = int(syscall(SYS_pidfd_open, pid_, 0));
  kill(pid_, SIGTERM);
  // A pidfd becomes readable when its process ends, which gives a wait with a time limit; waitpid
  // has none.
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) != 1) kill(pid_, SIGKILL);
    close(pidfd);
  }
  waitpid(pid_, nullptr, 0);
  // Makes a second call harmless, as when the destructor follows a failed start.
  pid_ = -1;
}

NginxServer::~NginxServer() {
  stop();
  if (!dir_.empty()) {
    std::error_code ec;
    // The error_code overload reports failure without throwing, as a destructor must not throw.
    std::filesystem::remove_all(dir_, ec);
  }
}

void NginxServer::putFile(const std::string& path, const std::string& content) {
  // path must be relative here: an absolute right-hand side would replace the whole directory.
  // url(), by contrast, needs the leading slash.
  std::filesystem::path full = std::filesystem::path(dir_ + "/www") / path;
  std::filesystem::create_directories(full.parent_path());
  // Goes up from the file's directory to www and stops before dir_, so that the workers can enter
  // each level whatever the umask.
  for (auto p = full.parent_path(); p.string().size() > dir_.size(); p = p.parent_path())
    chmod(p.c_str(), 0755);
  std::ofstream(full, std::ios::binary) << content;
  chmod(full.c_str(), 0644);
}

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The socket is bound but never listens, so the kernel refuses connections to it, and holding it
// keeps other processes off the port.
RefusingPort::RefusingPort(bool ipv6) {
  fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int ok = -1;
  if (ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    ok = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a = loopback(0);
    ok = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (ok == 0) port_ = boundPort(fd_);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) close(fd_);
}
