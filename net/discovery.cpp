#include "net/discovery.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>

#include "net/auto_lock.h"
#include "net/deadline_io.h"

namespace discovery {
namespace {

using deadline_io::Clock;
using deadline_io::Deadline;

// Shared with the detached discovery threads, which may still run while the process exits:
// never destroyed.
struct Shared {
  // The discovery result waiting for the main thread; guarded by AutoLock.
  std::string gateHost;
  uint16_t gatePort = 0;
  // Ended discoveries, for waiters (the command-line tool, tests).
  std::mutex finishedMutex;
  std::condition_variable finishedCond;
  unsigned finishedCount = 0;
};
Shared& shared() {
  static Shared* s = new Shared();
  return *s;
}

std::atomic<int> timeoutMs{10000};
// No chunk of a reply bounded at 64 KiB is larger; a size beyond it is garbage.
constexpr size_t kMaxChunk = kMaxReply;

void markFinished() {
  {
    std::lock_guard<std::mutex> lock(shared().finishedMutex);
    ++shared().finishedCount;
  }
  shared().finishedCond.notify_all();
}

// Reads until the peer closes; false on a time-out, an error or a reply over the bound.
bool readAll(int fd, std::string& reply, Deadline& deadline) {
  uint8_t chunk[198];
  for (;;) {
    ssize_t n = deadline_io::receive(fd, chunk, sizeof chunk, deadline);
    if (n == 0) return true;
    if (n < 0 || reply.size() + size_t(n) > kMaxReply) return false;
    reply.append(reinterpret_cast<const char*>(chunk), size_t(n));
  }
}

void discover(const ListUrl& d) {
  std::chrono::milliseconds limit(timeoutMs.load());
  int fd = deadline_io::connectStream(d.host, d.port, Deadline::at(Clock::now() + limit));
  if (fd < 0) return;
  std::string hostHeader = d.host.find(':') != std::string::npos ? "[" + d.host + "]" : d.host;
  if (d.port != 80) hostHeader.append(":").append(std::to_string(d.port));
  std::string request = "GET " + d.dir + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n";
  std::string reply;
  Deadline deadline = Deadline::at(Clock::now() + limit);
  bool whole = deadline_io::sendAll(fd, reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                                    deadline) == ssize_t(request.size()) &&
               readAll(fd, reply, deadline);
  ::close(fd);
  std::string host;
  uint16_t port = 0;
  if (!whole || !parseReply(reply, host, port)) return;
  AutoLock lock;
  shared().gateHost = host;
  shared().gatePort = port;
}

void* discoveryThread(void* arg) {
  auto* d = static_cast<ListUrl*>(arg);
  discover(*d);
  delete d;
  markFinished();
  return nullptr;
}

std::string lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the header lines (each ending in CRLF) name the chunked transfer coding.
bool isChunked(const std::string& head) {
  std::string h = lowered(head);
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
      if (size > kMaxChunk) return false;
      char c = char(std::tolower(static_cast<unsigned char>(body[i])));
      size = size * 16 + size_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (digits == 0) return false;
    if (size == 0) break;
    size_t data = lineEnd + 2;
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
bool splitListUrl(const std::string& url, ListUrl& out) {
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
  if (!hostPart.empty() && hostPart[0] == '[') hostPart = hostPart.substr(1, hostPart.size() - 2);
  if (hostPart.empty()) return false;
  out.host = hostPart;
  return true;
}

bool parseReply(const std::string& reply, std::string& host, uint16_t& port) {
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

bool start(const std::string& url) {
  ListUrl d;
  if (!splitListUrl(url, d)) return false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
    pthread_attr_destroy(&attr);
    return false;
  }
  auto* arg = new ListUrl(d);
  pthread_t thread;
  bool started = pthread_create(&thread, &attr, discoveryThread, arg) == 0;
  pthread_attr_destroy(&attr);
  if (!started) delete arg;
  return started;
}

void setTimeout(std::chrono::milliseconds timeout) { timeoutMs = int(timeout.count()); }

std::string pendingGateHost() {
  AutoLock lock;
  return shared().gateHost;
}

uint16_t pendingGatePort() {
  AutoLock lock;
  return shared().gatePort;
}

void clearPending() {
  AutoLock lock;
  shared().gateHost.clear();
  shared().gatePort = 0;
}

unsigned finished() {
  std::lock_guard<std::mutex> lock(shared().finishedMutex);
  return shared().finishedCount;
}

bool waitFor(unsigned finishedBefore, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(shared().finishedMutex);
  return shared().finishedCond.wait_for(lock, timeout,
                                        [&] { return shared().finishedCount > finishedBefore; });
}

}  // namespace discovery
