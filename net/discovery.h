#pragma once
// Finding the gate server: a detached thread fetches the server-list file over HTTP and leaves
// the gate host and port it names, under the global lock, until the main thread takes them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace discovery {

// Where the list lives: host (without brackets or port), port, path.
struct ListUrl {
  std::string host;
  uint16_t port = 80;
  std::string dir;
};

// Splits an "http://" URL; false when it names no usable host or port.
bool splitListUrl(const std::string& url, ListUrl& out);
// Reads the gate host and port from a whole HTTP reply; false when it carries none.
bool parseReply(const std::string& reply, std::string& gateHost, uint16_t& gatePort);
// Replies longer than this are dropped unread.
constexpr size_t kMaxReply = 64 * 1024;

// Starts one discovery thread for the list at url; false when the url does not split or no
// thread could be started.
bool start(const std::string& url);
// Connect time-out, and time-out of the exchange after it (10 s unless changed).
void setTimeout(std::chrono::milliseconds timeout);

// The result waiting for the main thread (empty / 0 when none), and dropping it. Each takes the
// global lock; hold AutoLock around several to see one result.
std::string pendingGateHost();
uint16_t pendingGatePort();
void clearPending();
// Whether a result names a gate the client takes (a port, and a host longer than four letters).
inline bool usableGate(const std::string& host, uint16_t port) { return port != 0 && host.size() > 4; }

// Number of discovery threads that have ended so far, and waiting for one more than `finished`
// (false on time-out).
unsigned finished();
bool waitFor(unsigned finished, std::chrono::milliseconds timeout);

}  // namespace discovery
