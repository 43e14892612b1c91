// A burst of 100,000 mixed frames that has arrived on a loopback connection, cut by the
// transport's reads. Reports frames per second and the longest read.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "net/frame_stream.h"
#include "protocol/frame.h"

namespace {

// One byte string of frames is built once, then sent whole through a real loopback socket in each
// iteration and cut back into frames by repeated receive calls on the other end. Building and
// sending stay outside the timed part, so the figures cover reading and cutting. The frame count
// worked out while building decides when an iteration is done.
constexpr int kFrames = 100000;

// The first byte of head is a placeholder: the frame's total size, itself included, replaces it.
// That size must fit in one byte; the longest frame here is 6 + 2 + 49 = 57.
void append(Bytes& out, std::initializer_list<uint8_t> head, size_t payload) {
  size_t start = out.size();
  out.insert(out.end(), head);
  out.resize(start + head.size() + payload, 0x5a);
  out[start] = uint8_t(out.size() - start);
}

// The mix per 100 frames: 50 game data, 15 broadcasts, 10 chat lines, 10 replies, 5 hall
// notices, 5 of an unknown type, 4 too short (passed over), 1 ping.
Bytes makeBurst(long& expectedFrames) {
  Bytes out;
  // The mix averages just under 23 bytes a frame, so 24 avoids regrowth.
  out.reserve(kFrames * 24);
  expectedFrames = 0;
  for (int i = 0; i < kFrames; ++i) {
    int k = i % 100;
    if (k < 45)
      append(out, {0, kFrameGameData, uint8_t(k), 1, 0x01, 0x07}, 2 + (i * 7) % 50);
    else if (k < 50)
      append(out, {0, kFrameGameData, 3, 1, 0x01, 0x2c}, 10);
    else if (k < 65)
      append(out, {0, kFrameBroadcast, 2, 0, 0x01, 0x07}, 12);
    else if (k < 75)
      append(out, {0, kFrameChat, 0, 2, 12, 0, 0, 0, 0, 5, 7, 1, 0xff, 0xff}, 20);
    else if (k < 85)
      append(out, {0, kFrameReply, 0, 0, 0}, 0);
    else if (k < 90)
      append(out, {0, kFrameHallNotice28, 0, 0}, 4);
    else if (k < 95)
      append(out, {0, 0x55, 0, 0}, 6);
    else if (k < 99)
      append(out, {0x04, kFrameReply, 0, 0}, 0);
    else
      append(out, {0x05, kFramePing, 0, 0, 0}, 0);
    // The four short frames in each hundred yield nothing, so 100,000 sent means 96,000 expected.
    if (k < 95 || k == 99) ++expectedFrames;
  }
  return out;
}

void BM_BurstOf100kFrames(benchmark::State& state) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 1);
  // The port was left at zero for the kernel to choose; read it back for the connect.
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

  net::FrameStream stream;
  stream.connect("127.0.0.1", ntohs(a.sin_port), std::chrono::seconds(5));
  int peer = ::accept(listener, nullptr, nullptr);
  // Nothing here reads until the writer is joined, so the socket buffers must hold the whole
  // burst, about 2.3 MB, or send blocks for good.
  int big = 8 << 20;
  setsockopt(stream.descriptor(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);

  long expected = 0;
  const Bytes burst = makeBurst(expected);
  double longestPass = 0;
  long passes = 0, bursts = 0;
  std::vector<Bytes> frames;

  for (auto _ : state) {
    state.PauseTiming();
    frames.clear();
    frames.reserve(size_t(expected));
    // The whole burst is written before the first read.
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

    // The frames pile up over the passes; a stream that closes early ends the loop with a short
    // count, reported below.
    while (long(frames.size()) < expected && stream.isOpen()) {
      auto t0 = std::chrono::steady_clock::now();
      stream.receive(frames);
      auto t1 = std::chrono::steady_clock::now();
      longestPass = std::max(longestPass, std::chrono::duration<double, std::milli>(t1 - t0).count());
      ++passes;
    }
    ++bursts;
    if (long(frames.size()) != expected) state.SkipWithError("frames were lost");
  }

  // Counts the short frames too, over wall time without the pauses.
  state.counters["frames_per_second"] =
      benchmark::Counter(double(kFrames) * double(bursts), benchmark::Counter::kIsRate);
  state.counters["longest_pass_ms"] = longestPass;
  state.counters["passes_per_burst"] = double(passes) / double(std::max(1L, bursts));

  stream.close();
  ::close(peer);
  ::close(listener);
}

BENCHMARK(BM_BurstOf100kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
