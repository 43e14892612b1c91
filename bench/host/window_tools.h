#pragma once
// The desktop program under a virtual display of the benchmarks' own: starting
// and stopping it, its configuration, its window, clicks, CPU and memory.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace winbench {

using Clock = std::chrono::steady_clock;

inline std::string binary() {
  const char* b = std::getenv("STERN_BENCH_BINARY");
  return b && *b ? b : STERN_HOST_BINARY;
}

inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  std::vector<std::string> a = args, e = env;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  return rc == 0 ? pid : -1;
}

inline void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// One virtual display for the whole run, on a free display number.
class VirtualDisplay {
 public:
  static VirtualDisplay& shared() {
    static VirtualDisplay d;
    return d;
  }
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  ::Display* x() const { return x_; }
  ~VirtualDisplay() {
    if (x_) XCloseDisplay(x_);
    stop(pid_);
  }

 private:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // A black root: a window not drawn yet reads as black.
    std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                  "-screen",       "0",          "1400x1400x24",
                                  "-nolisten",     "tcp",        "-br"};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    ::close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    x_ = XOpenDisplay(name_.c_str());
    if (!x_) name_.clear();
    // A window read while it maps or goes may answer with an error: not a picture yet.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  pid_t pid_ = -1;
  std::string name_;
  ::Display* x_ = nullptr;
};

// A configuration folder with the first run behind it, sound off, and these
// seats (-1 empty, 0 a human, 1..5 the computer players).
inline std::string makeConfig(const std::string& tag, const std::vector<int>& seats) {
  std::string base = "/tmp/sternhalma_winbench_" + std::to_string(::getpid()) + "_" + tag;
  ::mkdir(base.c_str(), 0700);
  ::mkdir((base + "/sternhalma").c_str(), 0700);
  std::ofstream f(base + "/sternhalma/preferences.xml");
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  auto integer = [&](const std::string& key, int v) {
    f << "<key>" << key << "</key><integer>" << v << "</integer>\n";
  };
  integer("set.run.first", -1);
  f << "<key>com.quorvatek.sternhalma</key><true/>\n";  // rated: no prompt to rate after wins
  integer("com.quorvatek.silverfen.keyMusic.on", -1);
  integer("com.quorvatek.silverfen.keySound.on", -1);
  integer("com.quorvatek.vantrell.allowEmptyJump", 1);
  integer("com.quorvatek.vantrell.isShowTips", 1);
  integer("com.quorvatek.vantrell.isShowFoots", 1);
  for (std::size_t i = 0; i < 6; ++i)
    integer("set.player" + std::to_string(i) + ".move", i < seats.size() ? seats[i] : -1);
  f << "</dict>\n</plist>\n";
  return base;
}

inline std::vector<std::string> environment(const std::string& config) {
  return {"DISPLAY=" + VirtualDisplay::shared().name(), "HOME=" + config, "XDG_CONFIG_HOME=" + config,
          "PATH=/usr/bin:/bin"};
}

// Benchmark argument: 0 software, 1 accelerated, 2 the program's default.
inline const char* const kRendererNames[] = {"software", "accelerated", "default"};
inline std::vector<std::string> withRenderer(std::vector<std::string> args, int64_t renderer) {
  if (renderer == 0) args.insert(args.end(), {"--renderer", "software"});
  if (renderer == 1) args.insert(args.end(), {"--renderer", "accelerated"});
  return args;
}

// utime + stime of a process, in seconds.
inline double cpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Fields from the state on: state is 3, utime 14, stime 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

inline double residentMB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (f >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      f >> kb;
      return kb / 1024;
    }
    std::getline(f, key);
  }
  return -1;
}

inline bool alive(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

// The program's window (the one viewable top-level window): its id, its
// top-left corner on the screen and its size.
struct Found {
  Window window = 0;
  int left = 0, top = 0, width = 0, height = 0;
};
inline bool findWindow(::Display* x, Found* out) {
  Window root = DefaultRootWindow(x), parent = 0, *kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(x, root, &root, &parent, &kids, &n)) return false;
  bool found = false;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x, kids[i], &a) || a.map_state != IsViewable || a.width < 64 || a.height < 64)
      continue;
    Window child = 0;
    found = XTranslateCoordinates(x, kids[i], root, 0, 0, &out->left, &out->top, &child);
    out->window = kids[i];
    out->width = a.width;
    out->height = a.height;
  }
  if (kids) XFree(kids);
  return found;
}

// A click at a design point (640 x 960, y up), as a mouse would.
inline bool click(float designX, float designY) {
  Found w;
  if (!findWindow(VirtualDisplay::shared().x(), &w)) return false;
  const float scale = static_cast<float>(w.width) / 640;
  const int sx = w.left + static_cast<int>(designX * scale),
            sy = w.top + static_cast<int>((960 - designY) * scale);
  pid_t pid = spawn({"/usr/bin/xdotool", "mousemove", std::to_string(sx), std::to_string(sy), "mousedown",
                     "1", "sleep", "0.05", "mouseup", "1"},
                    {"DISPLAY=" + VirtualDisplay::shared().name(), "PATH=/usr/bin:/bin"});
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace winbench
