/*
 * Keeps the player's connection settings in the shared preferences and, on a detached thread, asks
 * a web address for a gate host and port. The work runs from checkNewServers through splitListUrl
 * to discover, which connects, sends one GET, reads until the peer closes and parses the body as
 * host:port. The thread does not touch the preferences: it leaves its result under AutoLock, and
 * getLastGateIp moves it into the store when next called, so getLastServerPort gives a discovered
 * port only after that call. A separate mutex and counter let callers wait for a discovery to end.
 */
#include "hall/line_settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>

#include "engine/preferences.h"
#include "engine/ref.h"
#include "hall/hall_text.h"
#include "net/auto_lock.h"
#include "shell/app_delegate.h"

#ifndef STERN_DEFAULT_SERVER_ADDRESS
#define STERN_DEFAULT_SERVER_ADDRESS "127.0.0.1"
#endif
#ifndef STERN_SERVER_LIST_URL
#define STERN_SERVER_LIST_URL "http://127.0.0.1:8880/games/vantrell.txt"
#endif

namespace {

eng::Preferences& store() { return eng::Preferences::shared(); }

// Flushes after every value, so the setters built on it need not.
void putString(const char* key, const std::string& value) {
  store().setString(key, value);
  store().flush();
}

// Build settings and their one-run overrides; set before any discovery starts.
std::string& defaultAddress() {
  static std::string address = STERN_DEFAULT_SERVER_ADDRESS;
  return address;
}
std::string& listUrl() {
  static std::string url = STERN_SERVER_LIST_URL;
  return url;
}

// Shared with the detached discovery threads, which may still run while the process exits:
// never destroyed.
struct Shared {
  // The discovery result waiting for the main thread; guarded by AutoLock.
  std::string gateHost;
  // Zero means that no result is waiting, whatever gateHost holds.
  uint16_t gatePort = 0;
  // Ended discoveries, for waiters (the command-line tool, tests).
  std::mutex finishedMutex;
  std::condition_variable finishedCond;
  // Failed discoveries count too: it says that a thread got to its end, not that it found a gate.
  unsigned finishedCount = 0;
};
Shared& shared() {
  static Shared* s = new Shared();
  return *s;
}

// Atomic because setDiscoveryTimeout may change it while a discovery thread reads it. A discovery
// loads it once at its start, so a change applies to later ones.
std::atomic<int> timeoutMs{10000};
// No chunk of a reply bounded at 64 KiB is larger; a size beyond it is garbage.
constexpr size_t kMaxChunk = LineSettings::kMaxReply;

void markFinished() {
  {
    std::lock_guard<std::mutex> lock(shared().finishedMutex);
    ++shared().finishedCount;
  }
  shared().finishedCond.notify_all();
}

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative time-out as "wait for ever". Past the deadline it
// gives 0, which makes poll look once and return.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Connects with a deadline; the descriptor (non-blocking) or -1.
int connectTo(const LineSettings::Discovery& d, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(d.port);
  if (getaddrinfo(d.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return -1;
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    freeaddrinfo(found);
    return -1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // From here on connect, send and recv return at once, and the waiting is left to poll, which
  // takes its time from the deadline.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  int rc = connect(fd, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  if (rc != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  if (rc != 0) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded. A poll
    // result of 0 (time-out) or -1 also gives the connection up.
    if (poll(&p, 1, msLeft(deadline)) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

// A send may take part of the text, so the loop goes on from what was accepted. A full socket
// buffer waits in poll for the time left, not for a fresh limit.
bool sendAll(int fd, const std::string& text, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < text.size()) {
    // Without MSG_NOSIGNAL, a peer that has closed its end would raise SIGPIPE and could end the
    // whole process instead of giving an error here.
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, msLeft(deadline)) != 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Reads until the peer closes; false on a time-out, an error or a reply over the bound.
bool readAll(int fd, std::string& reply, Clock::time_point deadline) {
  char chunk[198];
  for (;;) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      // Tested before the append, so the reply never grows past the bound, however much the peer
      // sends.
      if (reply.size() + size_t(n) > LineSettings::kMaxReply) return false;
      reply.append(chunk, size_t(n));
      continue;
    }
    // The peer's close marks the end of the reply, which is why the request asks for "Connection:
    // close"; Content-Length is not looked at.
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, msLeft(deadline)) != 1) return false;
  }
}

void discover(const LineSettings::Discovery& d) {
  std::chrono::milliseconds limit(timeoutMs.load());
  int fd = connectTo(d, Clock::now() + limit);
  if (fd < 0) return;
  // splitListUrl took the brackets off an IPv6 address for getaddrinfo; the Host header needs them
  // again. "::1" with port 8880 becomes "[::1]:8880", while port 80 is left out as the default of
  // http.
  std::string hostHeader = d.host.find(':') != std::string::npos ? "[" + d.host + "]" : d.host;
  if (d.port != 80) hostHeader.append(":").append(std::to_string(d.port));
  std::string request = "GET " + d.dir + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n";
  std::string reply;
  // Sending and reading share a new deadline of the full limit; time spent connecting is not taken
  // from it.
  Clock::time_point deadline = Clock::now() + limit;
  bool whole = sendAll(fd, request, deadline) && readAll(fd, reply, deadline);
  close(fd);
  std::string host;
  uint16_t port = 0;
  // Parsed into locals first, so a failed discovery leaves an earlier waiting result as it was.
  if (!whole || !LineSettings::parseDiscoveryReply(reply, host, port)) return;
  // Host and port are stored under one lock, so a reader holding it sees a matching pair.
  AutoLock lock;
  shared().gateHost = host;
  shared().gatePort = port;
}

void* discoveryThread(void* arg) {
  auto* d = static_cast<LineSettings::Discovery*>(arg);
  {
    eng::AutoreleasePool pool;  // the thread's own, for its life
    discover(*d);
  }
  delete d;
  // Comes last, after the result is stored and the pool is gone, so a waiter that wakes finds the
  // result in place. It is reached on failure too, as discover simply returns.
  markFinished();
  return nullptr;
}

}  // namespace

std::string LineSettings::defaultServerAddress() { return defaultAddress(); }
std::string LineSettings::serverListUrl() { return listUrl(); }
void LineSettings::overrideDefaultServerAddress(const std::string& address) { defaultAddress() = address; }
void LineSettings::overrideServerListUrl(const std::string& url) { listUrl() = url; }

// Reading has a side effect: a waiting discovery result is first written to the preferences,
// address and port together, and then cleared so that it is taken over once. With nothing stored,
// the default address is returned but not saved.
std::string LineSettings::getLastGateIp() {
  {
    AutoLock lock;
    // A host of four characters or fewer, or port 0, is not taken over; the stored address then
    // stays in use.
    if (shared().gatePort != 0 && shared().gateHost.size() > 4) {
      setLastGateIp(shared().gateHost);
      setLastServerPort(shared().gatePort);
      shared().gatePort = 0;
      shared().gateHost.clear();
    }
  }
  std::string ip = store().getString(kGateIpKey);
  return ip.empty() ? defaultAddress() : ip;
}

void LineSettings::setLastGateIp(const std::string& address) { putString(kGateIpKey, address); }

std::string LineSettings::getLastServerIp() {
  std::string ip = store().getString(kServerIpKey);
  return ip.empty() ? defaultAddress() : ip;
}

void LineSettings::setLastServerIp(const std::string& address) { putString(kServerIpKey, address); }

// A stored 0, or a value whose low 16 bits are 0, gives the default port.
uint16_t LineSettings::getLastServerPort() {
  uint16_t port = uint16_t(store().getInteger(kServerPortKey));
  return port == 0 ? kDefaultServerPort : port;
}

void LineSettings::setLastServerPort(uint16_t port) {
  store().setInteger(kServerPortKey, port);
  store().flush();
}

// With no stored name, the device supplies both names: its name becomes the nickname, replacing a
// stored one, and its id the user name. Both are saved, so later calls find them.
std::string LineSettings::getUserName() {
  std::string name = store().getString(kUserNameKey);
  if (!name.empty()) return name;
  saveNickName(hallDeviceName());
  name = hallDeviceId();
  saveUserName(name);
  return name;
}

std::string LineSettings::getNickName() {
  std::string nick = store().getString(kNickNameKey);
  if (!nick.empty()) return nick;
  std::string user = getUserName();
  // Read again because getUserName may just have saved a nickname. It may also have found a user
  // name and saved nothing; the user name then stands in.
  nick = store().getString(kNickNameKey);
  return nick.empty() ? user : nick;
}

void LineSettings::saveUserName(const std::string& name) { putString(kUserNameKey, name); }
void LineSettings::saveNickName(const std::string& name) { putString(kNickNameKey, name); }

void LineSettings::setLinePendingChips(const std::vector<int>& chips) {
  putString(kPendingChipsKey, parseStringFromArray(chips));
}

std::vector<int> LineSettings::getLinePendingChips() {
  return parseArrayFromString(store().getString(kPendingChipsKey));
}

// Ends every number with a space: {5, 10} becomes "5 10 ", and an empty list an empty string.
std::string LineSettings::parseStringFromArray(const std::vector<int>& list) {
  std::string out;
  for (int v : list) out += std::to_string(v) + " ";
  return out;
}

// Stops at the first thing that is not an int and keeps what came before: "5 10 x 7" gives {5,
// 10}. Empty text gives an empty list.
std::vector<int> LineSettings::parseArrayFromString(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  int v;
  while (in >> v) out.push_back(v);
  return out;
}

bool LineSettings::splitListUrl(const std::string& url, Discovery& out) {
  static const char kScheme[] = "http://";
  if (url.size() <= 7 || url.compare(0, 7, kScheme) != 0) return false;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7F) return false;  // nothing that could end the request line
  size_t slash = url.find('/', 8);
  std::string hostPart = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
  out.dir = slash == std::string::npos ? "/" : url.substr(slash);
  out.port = 80;
  // A literal IPv6 address is written in brackets, its port after them.
  size_t colon = std::string::npos;
  if (!hostPart.empty() && hostPart[0] == '[') {
    size_t close = hostPart.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < hostPart.size()) {
      if (hostPart[close + 1] != ':') return false;
      colon = close + 1;
    }
  } else {
    colon = hostPart.rfind(':');
  }
  if (colon != std::string::npos) {
    std::string digits = hostPart.substr(colon + 1);
    // Five digits at most keep the sum below 100000, so it cannot overflow before the range test.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned long port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + unsigned(c - '0');
    }
    if (port == 0 || port > 65535) return false;
    out.port = uint16_t(port);
    hostPart.resize(colon);
  }
  // For "[::1]:8880" the port's colon is at 5 and the resize left "[::1]"; dropping the first and
  // last character gives "::1".
  if (!hostPart.empty() && hostPart[0] == '[') hostPart = hostPart.substr(1, hostPart.size() - 2);
  if (hostPart.empty()) return false;
  out.host = hostPart;
  return true;
}

namespace {

std::string lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the header lines (each ending in CRLF) name the chunked transfer coding.
bool isChunked(const std::string& head) {
  std::string h = lowered(head);
  // Starting at the first CRLF skips the status line. The caller's head keeps the CRLF of its last
  // header, without which that line would be missed.
  for (size_t at = h.find("\r\n"); at != std::string::npos; at = h.find("\r\n", at + 2)) {
    size_t end = h.find("\r\n", at + 2);
    if (end == std::string::npos) break;
    std::string line = h.substr(at + 2, end - at - 2);
    if (line.compare(0, 18, "transfer-encoding:") == 0 && line.find("chunked") != std::string::npos)
      return true;
  }
  return false;
}

// Joins the chunks of a chunked body in place; false when it is not well formed.
bool unchunk(std::string& body) {
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t lineEnd = body.find("\r\n", at);
    if (lineEnd == std::string::npos) return false;
    size_t size = 0, digits = 0;
    for (size_t i = at; i < lineEnd && std::isxdigit(static_cast<unsigned char>(body[i])); ++i, ++digits) {
      // Checked before each further digit, so size stays below about 16 times the bound and a long
      // run of digits cannot overflow it.
      if (size > kMaxChunk) return false;
      char c = char(std::tolower(static_cast<unsigned char>(body[i])));
      size = size * 16 + size_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (digits == 0) return false;
    if (size == 0) break;
    size_t data = lineEnd + 2;
    // The CRLF was found, so data is at most body.size() and the subtraction cannot wrap. Adding
    // size to data is put off until it is known to fit.
    if (size > body.size() - data) return false;
    out.append(body, data, size);
    at = data + size;
    if (body.compare(at, 2, "\r\n") != 0) return false;
    at += 2;
  }
  body = std::move(out);
  return true;
}

}  // namespace

bool LineSettings::parseDiscoveryReply(const std::string& reply, std::string& host, uint16_t& port) {
  // "HTTP/1.x 200" and then the reason text (possibly empty).
  if (reply.size() < 13 ||
      (reply.compare(0, 12, "HTTP/1.1 200") != 0 && reply.compare(0, 12, "HTTP/1.0 200") != 0))
    return false;
  if (reply[12] != ' ' && reply[12] != '\r') return false;
  size_t sep = reply.find("\r\n\r\n");
  if (sep == std::string::npos) return false;
  std::string body = reply.substr(sep + 4);
  // The request speaks HTTP/1.1, so the body may come in chunks.
  if (isChunked(reply.substr(0, sep + 2)) && !unchunk(body)) return false;
  size_t colon = body.find(':');
  if (colon == std::string::npos) return false;
  host = body.substr(0, colon);
  uint32_t value = 0;
  for (size_t i = colon + 1; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i)
    value = (value * 10 + uint32_t(body[i] - '0')) & 0xFFFF;  // cut to 16 bits as it goes
  port = uint16_t(value);
  return true;
}

// True means that the thread was started, not that a gate was found. The URL is split here, on the
// caller's thread, so the new thread works on its own copy and never reads listUrl.
bool LineSettings::checkNewServers() {
  Discovery d;
  if (!splitListUrl(listUrl(), d)) return false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
    pthread_attr_destroy(&attr);
    return false;
  }
  // The thread owns this copy once started and deletes it; if it could not be started, it is
  // deleted here.
  auto* arg = new Discovery(d);
  pthread_t thread;
  bool started = pthread_create(&thread, &attr, discoveryThread, arg) == 0;
  pthread_attr_destroy(&attr);
  if (!started) delete arg;
  return started;
}

void LineSettings::installServerListFetch() {
  AppDelegate::setServerListFetch([] { checkNewServers(); });
}

void LineSettings::setDiscoveryTimeout(std::chrono::milliseconds timeout) {
  timeoutMs = int(timeout.count());
}

unsigned LineSettings::discoveriesFinished() {
  std::lock_guard<std::mutex> lock(shared().finishedMutex);
  return shared().finishedCount;
}

// Take discoveriesFinished() before starting the discovery and pass it in: with 3 the wait ends
// once the count is 4, even if that happened before this call. False means that the time ran out.
bool LineSettings::waitForDiscovery(unsigned finished, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(shared().finishedMutex);
  return shared().finishedCond.wait_for(lock, timeout, [&] { return shared().finishedCount > finished; });
}

// Shows the waiting host without taking it over, unlike getLastGateIp.
std::string LineSettings::pendingGateHost() {
  AutoLock lock;
  return shared().gateHost;
}

uint16_t LineSettings::pendingGatePort() {
  AutoLock lock;
  return shared().gatePort;
}

// Drops a result not yet taken over; the stored settings stay, and a discovery still running can
// leave a new one afterwards.
void LineSettings::clearPending() {
  AutoLock lock;
  shared().gateHost.clear();
  shared().gatePort = 0;
}
