#include "nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

uint16_t freeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

NginxServer::NginxServer() {
  char tmpl[] = "/tmp/hall-nginx-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  dir_ = tmpl;
  chmod(dir_.c_str(), 0755);  // the workers read the files as another user
  std::filesystem::create_directories(dir_ + "/www");
  chmod((dir_ + "/www").c_str(), 0755);
  port_ = freeLoopbackPort();
  std::ofstream conf(dir_ + "/nginx.conf");
  conf << "daemon on;\nworker_processes 1;\npid " << dir_ << "/nginx.pid;\nerror_log " << dir_
       << "/error.log;\nevents { worker_connections 16; }\nhttp {\n  access_log off;\n"
       << "  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_ << "/proxy;\n"
       << "  fastcgi_temp_path " << dir_ << "/fcgi;\n  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
       << "  scgi_temp_path " << dir_ << "/scgi;\n  default_type text/plain;\n"
       << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << dir_ << "/www;\n  }\n}\n";
  conf.close();
  std::string confPath = dir_ + "/nginx.conf", errPath = dir_ + "/error.log";
  const char* argv[] = {"/usr/sbin/nginx", "-p", dir_.c_str(),    "-c",
                        confPath.c_str(),  "-e", errPath.c_str(), nullptr};
  pid_t child;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
  // With "daemon on" the started process exits once the listening socket is bound.
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return;
  std::ifstream pidFile(dir_ + "/nginx.pid");
  int pid = -1;
  if (pidFile >> pid) pid_ = pid;
}

NginxServer::~NginxServer() {
  if (pid_ > 0) {
    // Not our child once it has daemonized: wait for its end through a process descriptor.
    int pidfd = int(syscall(SYS_pidfd_open, pid_, 0));
    kill(pid_, SIGTERM);
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, 5000);
      close(pidfd);
    }
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

void NginxServer::putFile(const std::string& path, const std::string& content) {
  std::filesystem::path full = std::filesystem::path(dir_ + "/www") / path;
  std::filesystem::create_directories(full.parent_path());
  for (auto p = full.parent_path(); p.string().size() > dir_.size(); p = p.parent_path())
    chmod(p.c_str(), 0755);
  std::ofstream(full, std::ios::binary) << content;
  chmod(full.c_str(), 0644);
}

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}
