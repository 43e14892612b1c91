/*
 * Supplies the game's host services on a POSIX desktop: a lasting device id, the machine model,
 * links opened in an outside program, and notices and dialogs passed on to callbacks. The id is
 * read from the config folder on first request, or made and written there, and then kept in the
 * object. Each started link opener leaves its process id in children_; openUrl clears out those
 * that have ended, and waitForChildren blocks until the rest are done.
 */
#include "host/desktop_services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/file_utils.h"

extern char** environ;

namespace host {

namespace {

// Accepts 8 to 64 lower-case hex digits. A stored id with capitals fails and is replaced by a new
// one.
bool isIdText(const std::string& s) {
  if (s.size() < 8 || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Creates every prefix in turn, so "/a/b" makes "/a" and then "/a/b"; starting at 1 skips the
// empty prefix before a leading slash. Results are ignored because existing folders fail too, and
// a folder that is really missing makes the later open fail.
void makeFolders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
  }
}

}  // namespace

namespace {

// $VARIABLE when it is an absolute path, else ~/HOMEPATH, with "sternhalma" below it.
std::string xdgFolder(const char* variable, const char* homePath) {
  const char* xdg = std::getenv(variable);
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = eng::joinPath(home, homePath);
  } else {
    base = "/tmp";
  }
  return eng::joinPath(base, "sternhalma");
}

}  // namespace

std::string configFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string stateFolder() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }

// The new id is returned even when it could not be stored; it then lasts only as long as the
// caller keeps it, and the next load makes another.
std::string loadOrMakeDeviceId(const std::string& file) {
  if (auto text = eng::FileUtils::readFile(file)) {
    std::string id = *text;
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    if (isIdText(id)) return id;
  }
  std::random_device rd;
  std::string id;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {  // 128 random bits
    unsigned v = rd();
    // Each word gives 8 digits, lowest first, so 0x12345678 becomes "87654321" and the whole id
    // has 32 digits.
    for (int k = 0; k < 4; ++k) id += kHex[(v >> (k * 8)) & 0xF], id += kHex[(v >> (k * 8 + 4)) & 0xF];
  }
  auto slash = file.find_last_of('/');
  if (slash != std::string::npos) makeFolders(file.substr(0, slash));
  // Written beside the target and renamed over it, so a reader finds either the old file or the
  // complete new one. The fsync comes before the rename so that the final name does not point at
  // data not yet on disk; on failure the old file stays.
  std::string tmp = file + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::string line = id + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) ::unlink(tmp.c_str());
  }
  return id;
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // A name with a slash is already a path and is not searched for.
  if (!path || name.empty() || name.find('/') != std::string::npos) return "";
  std::string all = path;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    // Empty entries, which shells take as the current folder, are skipped: "/usr/bin::/bin" tries
    // only the two named folders.
    if (!dir.empty()) {
      std::string candidate = eng::joinPath(dir, name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

DesktopServices::DesktopServices(float frameWidth, float frameHeight, bool online, std::string configDir)
    : width_(frameWidth), height_(frameHeight), online_(online), configDir_(std::move(configDir)) {
  opener_ = findOnPath("xdg-open");
}

std::string DesktopServices::getDeviceId() {
  if (deviceId_.empty()) deviceId_ = loadOrMakeDeviceId(eng::joinPath(configDir_, "device-id"));
  return deviceId_;
}

bool DesktopServices::isNetworkOpen(bool flag) {
  // The flag only decides whether the offline notice is raised; the answer is the same either way.
  if (!online_ && flag && offlineNotice_) offlineNotice_();
  return online_;
}

std::string DesktopServices::getDeviceModel() {
  struct utsname u;
  if (::uname(&u) != 0) return "";
  return std::string(u.sysname) + " " + u.machine;
}

void DesktopServices::openUrl(const std::string& url) {
  if (url.empty()) return;
  reapChildren();
  // An argument vector, never a shell: the link cannot become a command. A link
  // that starts with '-' would be read as an option, so it is only printed.
  if (opener_.empty() || url[0] == '-') {
    std::printf("open: %s\n", url.c_str());
    std::fflush(stdout);
    return;
  }
  std::string program = opener_;
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number instead of setting errno. When it fails, the link is
  // printed so the user can still open it by hand.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    std::printf("open: %s\n", url.c_str());
    std::fflush(stdout);
    return;
  }
  // Some desktops keep xdg-open running with the browser: reaped later, never waited for.
  children_.push_back(pid);
}

void DesktopServices::waitForChildren() {
  for (pid_t pid : children_) {
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; otherwise the child would be
    // forgotten while still running.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  children_.clear();
}

void DesktopServices::reapChildren() {
  for (auto it = children_.begin(); it != children_.end();) {
    int status = 0;
    pid_t r = ::waitpid(*it, &status, WNOHANG);
    // waitpid gives 0 for a child that is still running, which stays listed. ECHILD means there is
    // no such child left to wait for, so the entry goes as well.
    it = (r == *it || (r < 0 && errno == ECHILD)) ? children_.erase(it) : it + 1;
  }
}

bool DesktopServices::showOptionDialog(uint64_t handle, const std::string& title, const std::string& message,
                                       const std::string& button1, const std::string& button2) {
  // False tells the caller that no dialog was shown because no handler is installed.
  if (!dialogs_) return false;
  dialogs_(handle, title, message, button1, button2);
  return true;
}

}  // namespace host
