#pragma once
// What the test cluster and the test hosts start: a program run to its end, and a watchdog
// child that cleans up after the test process however that one ends, crashes included.
#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace srvtest {

struct RunHow {
  std::string log;  // where its output goes (appended); empty: nowhere
  std::string dir;  // where it runs; empty: here
  uid_t uid = 0;    // as whom; 0: as the test
  gid_t gid = 0;
};

// Runs the program (looked up in PATH unless a path) and waits: its exit status, -1 when it
// did not exit or could not be started.
inline int runProgram(const std::vector<std::string>& args, const RunHow& how = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    int out = how.log.empty() ? open("/dev/null", O_WRONLY) : open(how.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    if (how.uid != 0 && (setgroups(0, nullptr), setgid(how.gid) != 0 || setuid(how.uid) != 0)) _exit(126);
    if (!how.dir.empty() && chdir(how.dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child, in a session of its own so that it outlives the test's signals, that reads what the
// test tells it until the test process's end closes the pipe, then runs `cleanUp` with it.
class Watchdog {
 public:
  bool start(const std::function<void(const std::string& told)>& cleanUp) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[1]);
      setsid();
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      std::string told;
      char buf[256];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) > 0) told.append(buf, size_t(n));
      cleanUp(told);
      _exit(0);
    }
    close(fds[0]);
    if (pid_ < 0) {
      close(fds[1]);
      return false;
    }
    pipe_ = fds[1];
    return true;
  }
  bool running() const { return pipe_ >= 0; }
  void tell(const std::string& text) {
    if (pipe_ >= 0 && write(pipe_, text.data(), text.size()) < 0) return;
  }
  ~Watchdog() {
    if (pipe_ >= 0) close(pipe_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int pipe_ = -1;
};

}  // namespace srvtest
