// bare-relay: what the kernel costs for the game server's traffic, with no protocol and no
// game. A relay process of plain epoll loops and a client play tables of two on loopback:
// a member sends a small message, the relay writes it to both members, and the other member
// answers with the next one. The relay's CPU time over the moves it carried is the floor that
// the game server's CPU per relayed move is compared with (sternhalma-load --bare).
// An epoll relay's CPU a move depends on how busy it is (a busy loop reads many events a
// wake-up), so the comparison paces the client to the game server's rate (--rate) and puts
// the relay on the game server's cores (--relay-cpus).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A message: its length byte, the table, the sender's seat and a counter; about a move's size.
constexpr size_t kMessage = 12;
constexpr int kMaxEvents = 256;

struct Options {
  int tables = 300;
  int seconds = 10;
  int threads = 1;         // the relay's event loops
  int clientThreads = 4;   // the client's
  double rate = 0;         // moves a second over all tables; 0: as fast as the client can
  std::string relayCpus;   // the relay's cores as a taskset list; empty: the client's
};

// A taskset list ("0-7,9") into a set, or false.
bool cpuList(const std::string& text, cpu_set_t& set) {
  CPU_ZERO(&set);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int a = 0, b = 0;
    auto r = std::from_chars(p, end, a);
    if (r.ec != std::errc() || a < 0 || a >= CPU_SETSIZE) return false;
    p = r.ptr;
    b = a;
    if (p < end && *p == '-') {
      r = std::from_chars(p + 1, end, b);
      if (r.ec != std::errc() || b < a || b >= CPU_SETSIZE) return false;
      p = r.ptr;
    }
    for (int c = a; c <= b; ++c) CPU_SET(c, &set);
    if (p < end && *p++ != ',') return false;
  }
  return CPU_COUNT(&set) > 0;
}

bool number(const char* text, int least, int& out) {
  int v = 0;
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || p != end || v < least) return false;
  out = v;
  return true;
}

void raiseFileLimit(size_t need) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= need) return;
  lim.rlim_cur = std::max<rlim_t>(lim.rlim_cur, std::min<rlim_t>(need, lim.rlim_max));
  if (lim.rlim_cur < need) lim.rlim_cur = lim.rlim_max = need;  // allowed as root
  setrlimit(RLIMIT_NOFILE, &lim);
}

// ---- the relay ----

struct Link {
  int fd = -1;
  int partner = -1;  // index of the other member
  std::vector<uint8_t> in, out;
  bool dirty = false;
  bool waitingOut = false;
};

// One loop over its tables' connections; level-triggered, one read a ready event, one write a
// receiver an event.
void relayLoop(std::vector<Link>& links, std::vector<int> mine) {
  int ep = epoll_create1(0);
  for (int i : mine) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = uint32_t(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, links[size_t(i)].fd, &e);
  }
  epoll_event events[kMaxEvents];
  uint8_t buf[4096];
  std::vector<int> touched;
  size_t open = mine.size();
  while (open > 0) {
    int n = epoll_wait(ep, events, kMaxEvents, -1);
    if (n < 0) continue;
    for (int k = 0; k < n; ++k) {
      Link& l = links[events[k].data.u32];
      if (l.fd < 0) continue;
      if (events[k].events & EPOLLOUT) touched.push_back(int(events[k].data.u32));
      if (!(events[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) continue;
      ssize_t got = read(l.fd, buf, sizeof buf);
      if (got <= 0) {
        close(l.fd);
        l.fd = -1;
        --open;
        continue;
      }
      l.in.insert(l.in.end(), buf, buf + got);
      size_t at = 0;
      while (l.in.size() - at >= 1 && l.in[at] > 0 && l.in.size() - at >= l.in[at]) {
        const uint8_t* m = l.in.data() + at;
        size_t len = l.in[at];
        for (int to : {int(events[k].data.u32), l.partner}) {
          Link& r = links[size_t(to)];
          r.out.insert(r.out.end(), m, m + len);
          if (!r.dirty) touched.push_back(to);
          r.dirty = true;
        }
        at += len;
      }
      l.in.erase(l.in.begin(), l.in.begin() + long(at));
    }
    for (int i : touched) {
      Link& r = links[size_t(i)];
      r.dirty = false;
      if (r.fd < 0 || r.out.empty()) continue;
      ssize_t w = send(r.fd, r.out.data(), r.out.size(), MSG_NOSIGNAL);
      if (w > 0) r.out.erase(r.out.begin(), r.out.begin() + w);
      bool rest = !r.out.empty();
      if (rest != r.waitingOut) {
        r.waitingOut = rest;
        epoll_event e{};
        e.events = EPOLLIN | (rest ? EPOLLOUT : 0u);
        e.data.u32 = uint32_t(i);
        epoll_ctl(ep, EPOLL_CTL_MOD, r.fd, &e);
      }
    }
    touched.clear();
  }
  close(ep);
}

// Accepts both members of every table, then relays on `threads` loops; a table's members
// share a loop, as a room's users share one in the game server.
int runRelay(const Options& o, int portPipe) {
  int lst = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lst, 4096) != 0) return 1;
  socklen_t len = sizeof a;
  getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len);
  uint16_t port = ntohs(a.sin_port);
  if (write(portPipe, &port, sizeof port) != sizeof port) return 1;
  close(portPipe);
  std::vector<Link> links(size_t(o.tables) * 2);
  for (size_t i = 0; i < links.size(); ++i) {
    int fd = accept(lst, nullptr, nullptr);
    if (fd < 0) return 1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    links[i].fd = fd;
    links[i].partner = int(i ^ 1);  // the client connects a table's members one after the other
  }
  close(lst);
  std::vector<std::vector<int>> loops(size_t(o.threads));
  for (size_t i = 0; i < links.size(); ++i) loops[(i / 2) % loops.size()].push_back(int(i));
  std::vector<std::thread> threads;
  for (auto& mine : loops) threads.emplace_back([&links, mine] { relayLoop(links, mine); });
  for (auto& t : threads) t.join();
  return 0;
}

// ---- the client ----

struct Member {
  int fd = -1;
  uint16_t table = 0;
  uint8_t seat = 0;  // 0 or 1
  uint32_t counter = 0;
  std::vector<uint8_t> in;
};

void sendMove(Member& m) {
  uint8_t msg[kMessage] = {uint8_t(kMessage)};
  std::memcpy(msg + 1, &m.table, 2);
  msg[3] = m.seat;
  ++m.counter;
  std::memcpy(msg + 4, &m.counter, 4);
  send(m.fd, msg, sizeof msg, MSG_NOSIGNAL);
}

// Paces a loop's moves to its share of the rate: a move is sent while fewer have gone than
// the rate allows since the start, else it waits its turn. A loop that fell behind catches
// up at once; the burst is bounded by its tables, each of which has one move on the way.
class Pace {
 public:
  explicit Pace(double rate) : rate_(rate), start_(now()) {}
  bool paced() const { return rate_ > 0; }
  bool take() {
    if (!paced()) return true;
    if (double(sent_) >= (now() - start_) * rate_) return false;
    ++sent_;
    return true;
  }
  // How long until the next move may go, for epoll_pwait2.
  timespec untilNext() const {
    const double s = std::max(0.0, start_ + double(sent_ + 1) / rate_ - now());
    timespec t{};
    t.tv_sec = time_t(s);
    t.tv_nsec = long((s - double(t.tv_sec)) * 1e9);
    return t;
  }

 private:
  static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  double rate_, start_;
  uint64_t sent_ = 0;
};

void clientLoop(std::vector<Member>& members, std::vector<int> mine, double rate, std::atomic<bool>& stop,
                std::atomic<uint64_t>& moves) {
  int ep = epoll_create1(0);
  for (int i : mine) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = uint32_t(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, members[size_t(i)].fd, &e);
  }
  Pace pace(rate);
  std::deque<int> waiting;  // members whose move waits for a token
  auto move = [&](int i) {
    if (waiting.empty() && pace.take())
      sendMove(members[size_t(i)]);
    else
      waiting.push_back(i);
  };
  for (int i : mine)
    if (members[size_t(i)].seat == 0) move(i);
  epoll_event events[kMaxEvents];
  uint8_t buf[4096];
  uint64_t local = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    while (!waiting.empty() && pace.take()) {
      sendMove(members[size_t(waiting.front())]);
      waiting.pop_front();
    }
    timespec wait{0, 100'000'000};
    if (!waiting.empty()) wait = pace.untilNext();
    int n = epoll_pwait2(ep, events, kMaxEvents, &wait, nullptr);
    for (int k = 0; k < n; ++k) {
      Member& m = members[events[k].data.u32];
      ssize_t got = read(m.fd, buf, sizeof buf);
      if (got <= 0) continue;
      m.in.insert(m.in.end(), buf, buf + got);
      size_t at = 0;
      bool answer = false;
      while (m.in.size() - at >= kMessage) {
        if (m.in[at + 3] != m.seat) answer = true;  // the other member's move: ours next
        at += kMessage;
      }
      m.in.erase(m.in.begin(), m.in.begin() + long(at));
      if (answer) {
        ++local;
        move(int(events[k].data.u32));
      }
    }
    moves.store(local, std::memory_order_relaxed);
  }
  close(ep);
}

double processCpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(line.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  if (fields.size() <= 12) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const char* usage =
      "usage: bare-relay [--tables N] [--seconds S] [--threads N] [--client-threads N] [--rate N]\n"
      "                  [--relay-cpus LIST]\n"
      "Plays tables of two through a bare epoll relay on loopback and prints its CPU per move.\n"
      "  --rate N            at most N moves a second over all tables (default 0: as fast as it can)\n"
      "  --relay-cpus LIST   the relay's cores, as taskset -c takes them (default: the client's)\n";
  for (int i = 1; i < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    bool ok = i + 1 < argc;
    if (!ok) {
    } else if (k == "--tables") {
      ok = number(argv[i + 1], 1, o.tables);
    } else if (k == "--seconds") {
      ok = number(argv[i + 1], 1, o.seconds);
    } else if (k == "--threads") {
      ok = number(argv[i + 1], 1, o.threads) && o.threads <= 256;
    } else if (k == "--client-threads") {
      ok = number(argv[i + 1], 1, o.clientThreads) && o.clientThreads <= 256;
    } else if (k == "--rate") {
      int r = 0;
      ok = number(argv[i + 1], 0, r);
      o.rate = r;
    } else if (k == "--relay-cpus") {
      cpu_set_t set;
      o.relayCpus = argv[i + 1];
      ok = cpuList(o.relayCpus, set);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "bare-relay: bad or missing value for %s\n%s", k.c_str(), usage);
      return 2;
    }
  }
  raiseFileLimit(size_t(o.tables) * 2 + 64);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 1;
  pid_t relay = fork();
  if (relay == 0) {
    close(pipeFds[0]);
    cpu_set_t set;
    if (!o.relayCpus.empty() && cpuList(o.relayCpus, set) && sched_setaffinity(0, sizeof set, &set) != 0) {
      std::fprintf(stderr, "bare-relay: cannot run on cores %s: %s\n", o.relayCpus.c_str(), std::strerror(errno));
      _exit(2);
    }
    _exit(runRelay(o, pipeFds[1]));
  }
  close(pipeFds[1]);
  uint16_t port = 0;
  if (read(pipeFds[0], &port, sizeof port) != sizeof port) {
    std::fprintf(stderr, "bare-relay: the relay did not start\n");
    return 1;
  }
  close(pipeFds[0]);
  std::vector<Member> members(size_t(o.tables) * 2);
  for (size_t i = 0; i < members.size(); ++i) {
    Member& m = members[i];
    m.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::fprintf(stderr, "bare-relay: connect failed: %s\n", std::strerror(errno));
      kill(relay, SIGKILL);
      return 1;
    }
    int one = 1;
    setsockopt(m.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m.table = uint16_t(i / 2);
    m.seat = uint8_t(i % 2);
  }
  std::vector<std::vector<int>> loops(size_t(o.clientThreads));
  for (size_t i = 0; i < members.size(); ++i) loops[(i / 2) % loops.size()].push_back(int(i));
  std::atomic<bool> stop{false};
  std::vector<std::atomic<uint64_t>> counts(loops.size());
  auto total = [&] {
    uint64_t n = 0;
    for (auto& c : counts) n += c.load(std::memory_order_relaxed);
    return n;
  };
  std::vector<std::thread> threads;
  for (size_t t = 0; t < loops.size(); ++t) {
    // Each loop its tables' share of the rate.
    const double share = o.rate * double(loops[t].size()) / double(members.size());
    threads.emplace_back([&, t, share] { clientLoop(members, loops[t], share, stop, counts[t]); });
  }
  // A second to get going, then the measured window.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const uint64_t moves0 = total();
  const double cpu0 = processCpu(relay);
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  const uint64_t moves = total() - moves0;
  const double cpu = processCpu(relay) - cpu0;
  stop = true;
  for (auto& t : threads) t.join();
  for (Member& m : members) close(m.fd);
  int status = 0;
  waitpid(relay, &status, 0);
  std::printf("bare relay: %d tables, %d loops, moves relayed %llu in %d s (%.0f a second)\n", o.tables, o.threads,
              static_cast<unsigned long long>(moves), o.seconds, double(moves) / o.seconds);
  if (o.rate > 0 || !o.relayCpus.empty())
    std::printf("bare relay paced to %.0f moves a second, on cores %s\n", o.rate,
                o.relayCpus.empty() ? "of the client" : o.relayCpus.c_str());
  std::printf("bare relay CPU: %.2f s, %.1f us per relayed move\n", cpu, moves ? cpu / double(moves) * 1e6 : 0.0);
  return moves > 0 ? 0 : 1;
}
