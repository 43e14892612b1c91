// A burst of 100,000 mixed frames that has arrived on a loopback connection, cut and dispatched
// by the socket's read passes. Reports frames per second and the longest pass.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/containers.h"
#include "engine/ref.h"
#include "engine/scheduler.h"
#include "net/client_request.h"
#include "net/socket.h"
#include "net/socket_host.h"
#include "net/timer_link.h"
#include "protocol/frame.h"

namespace {

constexpr int kFrames = 100000;

long events = 0;

class CountingGame : public TQHostedGame {
 public:
  explicit CountingGame(uint32_t id) : id_(id) {}
  uint32_t hostedGameId() const override { return id_; }
  uint16_t getServerId() const override { return serverId_; }
  void setServerId(uint16_t id) override { serverId_ = id; }
  void gameHosted(TQSocket*) override {}
  void gameUnhosted() override {}
  void frameReceived(ByteSpan) override { ++events; }
  void connectionLost() override {}
  bool hasOwnUser() override { return true; }

 private:
  uint32_t id_;
  uint16_t serverId_ = 0;
};

void countReply(ByteSpan, eng::Ref*) { ++events; }

void append(Bytes& out, std::initializer_list<uint8_t> head, size_t payload) {
  size_t start = out.size();
  out.insert(out.end(), head);
  out.resize(start + head.size() + payload, 0x5a);
  out[start] = uint8_t(out.size() - start);
}

// The mix per 100 frames: 50 game data, 15 broadcasts, 10 chat lines, 10 replies, 5 hall
// notices (for both hosted games), 5 of an unknown type, 4 too short, 1 ping.
Bytes makeBurst(long& expectedEvents, int& replies) {
  Bytes out;
  out.reserve(kFrames * 24);
  expectedEvents = 0;
  replies = 0;
  for (int i = 0; i < kFrames; ++i) {
    int k = i % 100;
    if (k < 45) {
      append(out, {0, kFrameGameData, uint8_t(k), 1, 0x01, 0x07}, 2 + (i * 7) % 50);
      ++expectedEvents;
    } else if (k < 50) {
      append(out, {0, kFrameGameData, 3, 1, 0x01, 0x2c}, 10);
      ++expectedEvents;
    } else if (k < 65) {
      append(out, {0, kFrameBroadcast, 2, 0, 0x01, 0x07}, 12);
      ++expectedEvents;
    } else if (k < 75) {
      append(out, {0, kFrameChat, 0, 2, 12, 0, 0, 0, 0, 5, 7, 1, 0xff, 0xff}, 20);
      ++expectedEvents;
    } else if (k < 85) {
      append(out, {0, kFrameReply, 0, 0, 0}, 0);
      ++expectedEvents;
      ++replies;
    } else if (k < 90) {
      append(out, {0, kFrameHallNotice28, 0, 0}, 4);
      expectedEvents += 2;
    } else if (k < 95) {
      append(out, {0, 0x55, 0, 0}, 6);
    } else if (k < 99) {
      append(out, {0x04, kFrameReply, 0, 0}, 0);
    } else {
      append(out, {0x05, kFramePing, 0, 0, 0}, 0);
    }
  }
  return out;
}

void BM_BurstOf100kFrames(benchmark::State& state) {
  eng::Scheduler scheduler;  // the passes are run by hand
  timer_link::setScheduler(&scheduler);

  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 1);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

  eng::RefPtr<TQSocket> socket = TQSocket::create(TQSocketTypeGame);
  socket->connectToServer("127.0.0.1", ntohs(a.sin_port));
  int peer = ::accept(listener, nullptr, nullptr);
  int big = 8 << 20;
  setsockopt(socket->getDescriptor(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);

  CountingGame sternhalma(kGameId), other(300);
  for (CountingGame* game : {&sternhalma, &other}) socket->insertGame(game, 7);

  long expected = 0;
  int replies = 0;
  const Bytes burst = makeBurst(expected, replies);
  double longestPass = 0, longestFrame = 0;
  long passes = 0, bursts = 0;

  for (auto _ : state) {
    state.PauseTiming();
    events = 0;
    for (int i = 0; i < replies; ++i)
      socket->appendRequest(TQClientRequest::request({}, countReply, nullptr));
    // The whole burst is written before the first pass.
    std::thread writer([&] {
      size_t done = 0;
      while (done < burst.size()) {
        ssize_t n = ::send(peer, burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += size_t(n);
      }
    });
    writer.join();
    state.ResumeTiming();

    while (events < expected && socket->isPolling()) {
      auto t0 = std::chrono::steady_clock::now();
      socket->readEvent(0.01f);
      auto t1 = std::chrono::steady_clock::now();
      eng::AutoreleasePool::current().drain();  // the end of the frame
      auto t2 = std::chrono::steady_clock::now();
      longestPass = std::max(longestPass, std::chrono::duration<double, std::milli>(t1 - t0).count());
      longestFrame = std::max(longestFrame, std::chrono::duration<double, std::milli>(t2 - t0).count());
      ++passes;
    }
    ++bursts;

    state.PauseTiming();
    if (events != expected) state.SkipWithError("frames were lost");
    std::vector<uint8_t> pongs(1 << 16);
    while (::recv(peer, pongs.data(), pongs.size(), MSG_DONTWAIT) > 0) {
    }
    state.ResumeTiming();
  }

  state.counters["frames_per_second"] =
      benchmark::Counter(double(kFrames) * double(bursts), benchmark::Counter::kIsRate);
  state.counters["longest_pass_ms"] = longestPass;
  state.counters["longest_frame_ms"] = longestFrame;
  state.counters["passes_per_burst"] = double(passes) / double(std::max(1L, bursts));

  socket->clear();
  ::close(peer);
  ::close(listener);
  eng::AutoreleasePool::current().drain();
  timer_link::setScheduler(nullptr);
}

BENCHMARK(BM_BurstOf100kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
