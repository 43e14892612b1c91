/*
 * Collects histogram observations from many threads and writes all metrics out in the Prometheus
 * text format. Each histogram is split into slots: a thread adds to the slot metricSlot gives it,
 * and the reading methods sum over all slots. renderMetrics passes the counters, gauges and
 * histograms through a Writer, which builds up the page. Reads are relaxed and take no lock, so
 * figures on one page may be a few events apart.
 */
#include "server/metrics.h"

#include <cstdio>

namespace srv {

// Threads take slots in turn at their first call and keep them, which keeps most writers off each
// other's counters. Beyond kMetricSlots threads the numbers wrap round and slots are shared, so
// the counters still have to be atomic.
size_t metricSlot() {
  static std::atomic<size_t> next{0};
  thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kMetricSlots;
  return slot;
}

void Histogram::observe(double seconds) {
  // Finds the first bound not below the value; a value equal to a bound belongs to that bound's
  // bucket, as "le" means less or equal. Past the last bound, i is kBounds.size(), the bucket for
  // everything larger.
  size_t i = 0;
  while (i < kBounds.size() && seconds > kBounds[i]) ++i;
  Slot& s = slots_[metricSlot()];
  s.buckets[i].fetch_add(1, std::memory_order_relaxed);
  s.count.fetch_add(1, std::memory_order_relaxed);
  // Whole nanoseconds, so that the sum is a plain integer add: 0.0015 s adds 1500000. Zero or less
  // adds nothing, as a negative value must not be cast to an unsigned type.
  s.sumNanos.fetch_add(seconds > 0 ? static_cast<uint64_t>(seconds * 1e9) : 0, std::memory_order_relaxed);
}

// Buckets are stored apart and added up only here: with 2, 3 and 1 in the first three,
// cumulative(1) is 5. An i of kBounds.size() takes in the last bucket too.
uint64_t Histogram::cumulative(size_t i) const {
  uint64_t n = 0;
  for (const Slot& s : slots_)
    for (size_t k = 0; k <= i && k < s.buckets.size(); ++k) n += s.buckets[k].load(std::memory_order_relaxed);
  return n;
}

uint64_t Histogram::count() const {
  uint64_t n = 0;
  for (const Slot& s : slots_) n += s.count.load(std::memory_order_relaxed);
  return n;
}

double Histogram::sum() const {
  uint64_t n = 0;
  for (const Slot& s : slots_) n += s.sumNanos.load(std::memory_order_relaxed);
  return static_cast<double>(n) * 1e-9;
}

// The result becomes a label value, so changing a name starts a new series for whoever reads the
// metrics. kCount is the number of reasons, not one of them.
const char* reasonName(LoginRefusal r) {
  switch (r) {
    case LoginRefusal::kMalformed:
      return "malformed";
    case LoginRefusal::kStore:
      return "store";
    case LoginRefusal::kFull:
      return "full";
    case LoginRefusal::kNewAccounts:
      return "new_accounts";
    case LoginRefusal::kCount:
      break;
  }
  return "other";
}

const char* reasonName(DropReason r) {
  switch (r) {
    case DropReason::kMalformed:
      return "malformed";
    case DropReason::kTooFast:
      return "too_fast";
    case DropReason::kSlowReader:
      return "slow_reader";
    case DropReason::kIdle:
      return "idle";
    case DropReason::kPerAddress:
      return "per_address";
    case DropReason::kCount:
      break;
  }
  return "other";
}

namespace {

// Builds the page in one string; head has to come before the samples of its metric, and every
// sample carries the server id as its first label.
class Writer {
 public:
  explicit Writer(uint16_t serverId) : id_("server_id=\"" + std::to_string(serverId) + "\"") {}
  void head(const char* name, const char* type, const char* help) {
    out_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void sample(const std::string& name, const std::string& labels, double value) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", value);
    out_ += name + "{" + id_ + (labels.empty() ? "" : "," + labels) + "} " + number + "\n";
  }
  // Counts have an overload of their own to keep every digit: "%.9g" would print 12345678901 as
  // 1.23456789e+10.
  void sample(const std::string& name, const std::string& labels, uint64_t value) {
    out_ += name + "{" + id_ + (labels.empty() ? "" : "," + labels) + "} " + std::to_string(value) + "\n";
  }
  void histogram(const char* name, const char* help, const Histogram& h) {
    head(name, "histogram", help);
    const std::string base = name;
    for (size_t i = 0; i < Histogram::kBounds.size(); ++i) {
      char le[32];
      std::snprintf(le, sizeof le, "le=\"%g\"", Histogram::kBounds[i]);
      sample(base + "_bucket", le, h.cumulative(i));
    }
    sample(base + "_bucket", "le=\"+Inf\"", h.cumulative(Histogram::kBounds.size()));
    sample(base + "_sum", "", h.sum());
    sample(base + "_count", "", h.count());
  }
  // Moves the text out, so it is the last call on a Writer.
  std::string take() { return std::move(out_); }

 private:
  std::string id_;
  std::string out_;
};

}  // namespace

std::string renderMetrics(const ServerMetrics& m, const MetricGauges& g, uint16_t serverId) {
  Writer w(serverId);
  // The two are read one after the other, so a connection that opens and closes in between can
  // leave closed ahead. With 10 opened and 11 closed the gauge shows 0, where the unsigned
  // difference would wrap to a huge number.
  const uint64_t opened = m.connectionsOpened.get(), closed = m.connectionsClosed.get();
  w.head("sternhalma_connected_users", "gauge", "Connections open on the game port.");
  w.sample("sternhalma_connected_users", "", opened > closed ? opened - closed : 0);
  w.head("sternhalma_logged_in_users", "gauge", "People logged in (computer players not counted).");
  w.sample("sternhalma_logged_in_users", "", g.loggedInUsers);
  w.head("sternhalma_tables_playing", "gauge", "Tables with a game running.");
  w.sample("sternhalma_tables_playing", "", g.tablesPlaying);
  w.head("sternhalma_games_started_total", "counter", "Games started.");
  w.sample("sternhalma_games_started_total", "", m.gamesStarted.get());
  w.head("sternhalma_games_finished_total", "counter", "Games ended, counted or not.");
  w.sample("sternhalma_games_finished_total", "", m.gamesFinished.get());
  w.head("sternhalma_moves_relayed_total", "counter", "Moves played and sent to their table.");
  w.sample("sternhalma_moves_relayed_total", "", m.movesRelayed.get());
  w.histogram("sternhalma_relay_latency_seconds",
              "From a move frame read until its table's frames are written to the sockets.", m.relayLatency);
  w.head("sternhalma_logins_refused_total", "counter", "Logins refused, by reason.");
  // The index is the enum value. Reasons with a count of 0 are written too, so each series is
  // there from the start.
  for (size_t i = 0; i < m.loginsRefused.size(); ++i)
    w.sample("sternhalma_logins_refused_total",
             std::string("reason=\"") + reasonName(static_cast<LoginRefusal>(i)) + "\"", m.loginsRefused[i].get());
  w.head("sternhalma_connections_dropped_total", "counter", "Connections the server closed, by reason.");
  for (size_t i = 0; i < m.dropped.size(); ++i)
    w.sample("sternhalma_connections_dropped_total",
             std::string("reason=\"") + reasonName(static_cast<DropReason>(i)) + "\"", m.dropped[i].get());
  w.histogram("sternhalma_store_write_seconds", "Time of each write to the account store.", m.storeWriteLatency);
  w.head("sternhalma_store_errors_total", "counter", "Account store calls that failed.");
  w.sample("sternhalma_store_errors_total", "", m.storeErrors.get());
  return w.take();
}

}  // namespace srv
