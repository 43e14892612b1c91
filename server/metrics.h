#pragma once
// What the server counts for its operators, written as Prometheus text on GET /metrics. Every
// figure is a relaxed atomic: event loops add to them without a lock, a scrape reads a moment's
// picture that need not be consistent between figures.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace srv {

class Counter {
 public:
  void add(uint64_t n = 1) { v_.fetch_add(n, std::memory_order_relaxed); }
  uint64_t get() const { return v_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> v_{0};
};

// Figures every event loop adds to at each move have a slot per thread (threads beyond
// kMetricSlots share): one shared cache line passed between the loops' cores cost a miss a move.
inline constexpr size_t kMetricSlots = 16;
size_t metricSlot();

class SpreadCounter {
 public:
  void add(uint64_t n = 1) { slots_[metricSlot()].v.fetch_add(n, std::memory_order_relaxed); }
  uint64_t get() const {
    uint64_t n = 0;
    for (const Slot& s : slots_) n += s.v.load(std::memory_order_relaxed);
    return n;
  }

 private:
  struct alignas(64) Slot {
    std::atomic<uint64_t> v{0};
  };
  std::array<Slot, kMetricSlots> slots_;
};

// Seconds, in fixed buckets from 50 µs to 2.5 s.
class Histogram {
 public:
  static constexpr std::array<double, 14> kBounds = {0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                     0.01,    0.025,  0.05,    0.1,    0.25,  1.0,    2.5};
  void observe(double seconds);
  // Observations at or below kBounds[i] (i == kBounds.size(): all of them).
  uint64_t cumulative(size_t i) const;
  uint64_t count() const;
  double sum() const;

 private:
  struct alignas(64) Slot {
    std::array<std::atomic<uint64_t>, kBounds.size() + 1> buckets{};  // the last: above every bound
    std::atomic<uint64_t> count{0};
    std::atomic<uint64_t> sumNanos{0};
  };
  std::array<Slot, kMetricSlots> slots_;
};

enum class LoginRefusal : uint8_t { kMalformed, kStore, kFull, kNewAccounts, kCount };
enum class DropReason : uint8_t { kMalformed, kTooFast, kSlowReader, kIdle, kPerAddress, kCount };
const char* reasonName(LoginRefusal r);
const char* reasonName(DropReason r);

struct ServerMetrics {
  Counter connectionsOpened;  // on the game port
  Counter connectionsClosed;
  Counter gamesStarted;
  Counter gamesFinished;
  SpreadCounter movesRelayed;
  Histogram relayLatency;  // a move frame read until its table's frames are written
  std::array<Counter, static_cast<size_t>(LoginRefusal::kCount)> loginsRefused;
  std::array<Counter, static_cast<size_t>(DropReason::kCount)> dropped;
  Histogram storeWriteLatency;
  Counter storeErrors;

  void refuse(LoginRefusal r) { loginsRefused[static_cast<size_t>(r)].add(); }
  void drop(DropReason r) { dropped[static_cast<size_t>(r)].add(); }
};

// What the lobby knows at the moment of a scrape.
struct MetricGauges {
  uint64_t loggedInUsers = 0;  // people, not computer players
  uint64_t tablesPlaying = 0;
};

// The Prometheus text format (version 0.0.4), every series labelled with the game server's id.
std::string renderMetrics(const ServerMetrics& m, const MetricGauges& gauges, uint16_t serverId);
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace srv
