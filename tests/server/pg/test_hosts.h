#pragma once
// Test hosts for processes that should look like separate machines: under root, network
// namespaces each joined to this one by a veth pair (this side 10.X.N.1, the host 10.X.N.2, X
// taken from the process id so that test runs side by side do not share a network);
// elsewhere, distinct loopback addresses (127.0.0.N+1) of this machine. A watchdog removes the
// namespaces when the test process ends in any way.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/server/pg/child_process.h"

namespace srvtest {

class TestHosts {
 public:
  bool make(int count) {
    const std::string tag = std::to_string(getpid() % 100000);
    network_ = "10." + std::to_string(100 + getpid() % 150) + ".";
    if (getuid() == 0 && run({"ip", "netns", "add", "stern-probe-" + tag}) == 0) {
      run({"ip", "netns", "del", "stern-probe-" + tag});
      startWatchdog();
      for (int i = 1; i <= count; ++i) {
        const std::string ns = "stern-" + tag + "-" + std::to_string(i);
        const std::string here = "sth" + tag + "a" + std::to_string(i), there = "sth" + tag + "b" + std::to_string(i);
        const std::string net = network_ + std::to_string(i) + ".";
        names_.push_back(ns);
        announceDelete(ns);
        const std::vector<std::vector<std::string>> steps = {
            {"ip", "netns", "add", ns},
            {"ip", "link", "add", here, "type", "veth", "peer", "name", there},
            {"ip", "link", "set", there, "netns", ns},
            {"ip", "addr", "add", net + "1/24", "dev", here},
            {"ip", "link", "set", here, "up"},
            {"ip", "netns", "exec", ns, "ip", "addr", "add", net + "2/24", "dev", there},
            {"ip", "netns", "exec", ns, "ip", "link", "set", there, "up"},
            {"ip", "netns", "exec", ns, "ip", "link", "set", "lo", "up"},
        };
        for (const auto& step : steps)
          if (run(step) != 0) return false;
        addresses_.push_back(net + "2");
        near_.push_back(net + "1");
      }
      return true;
    }
    for (int i = 1; i <= count; ++i) addresses_.push_back("127.0.0." + std::to_string(i + 1));
    return true;
  }

  ~TestHosts() {
    for (const std::string& ns : names_) run({"ip", "netns", "del", ns});
  }

  bool namespaces() const { return !names_.empty(); }
  // The address host i (from 0) serves on and is reached at.
  const std::string& address(int i) const { return addresses_[size_t(i)]; }
  // This side's address of the link to host i, for a server here the hosts reach; empty on loopback.
  std::string nearAddress(int i) const { return near_.empty() ? std::string() : near_[size_t(i)]; }
  // The hosts' links together, for an access rule.
  std::string network() const { return network_ + "0.0/16"; }
  // What runs a command on host i.
  std::vector<std::string> prefix(int i) const {
    if (names_.empty()) return {};
    return {"ip", "netns", "exec", names_[size_t(i)]};
  }

 private:
  static int run(const std::vector<std::string>& args) { return runProgram(args); }

  // The watchdog is told the namespaces' names, one a line, and removes them at the end.
  void startWatchdog() {
    watchdog_.start([](const std::string& names) {
      size_t at = 0, nl;
      while ((nl = names.find('\n', at)) != std::string::npos) {
        run({"ip", "netns", "del", names.substr(at, nl - at)});
        at = nl + 1;
      }
    });
  }
  void announceDelete(const std::string& ns) { watchdog_.tell(ns + "\n"); }

  std::vector<std::string> names_, addresses_, near_;
  std::string network_;
  Watchdog watchdog_;
};

}  // namespace srvtest
