// The desktop program in a real window under Xvfb: CPU seconds per second of wall
// time and resident memory on each screen, with the software, the accelerated
// and the default renderer (the program's own choice), and start-up to the first
// picture in the window.
//
// STERN_BENCH_BINARY runs another build of the program (a "before" figure).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/host/window_tools.h"

namespace {

using namespace winbench;

constexpr double kSettleSeconds = 5;  // start-up, drop-in animations, a computer's first move
constexpr double kMeasureSeconds = 10;

struct Screen {
  const char* name;
  const char* scene;
  std::vector<int> seats;
  // Design points clicked one after the other, once the scene has settled.
  std::vector<std::pair<float, float>> clicks;
};

const Screen kScreens[] = {
    {"title", "title", {0, 5}, {}},
    {"menu", "menu", {0, 5}, {}},
    {"game_human_to_move", "game", {0, -1, -1, 5}, {}},  // a human against "Master": the human's turn
    {"help", "help", {0, 5}, {}},
    {"game_computers_playing", "game", {1, 2, 3, 1, 2, 3}, {}},  // animated: marbles move all the time
    // The same game reached as a player does: the title, its button to the
    // set-up menu, the menu's start button.
    {"game_via_title_and_menu", "title", {0, -1, -1, 5}, {{320, 240}, {448, 86}}},
};

// Arguments: screen index, renderer.
void BM_WindowScreen(benchmark::State& state) {
  const Screen& screen = kScreens[state.range(0)];
  state.SetLabel(std::string(screen.name) + " " + kRendererNames[state.range(1)]);
  if (!VirtualDisplay::shared().ok()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  for (auto _ : state) {
    const std::string config = makeConfig(screen.name, screen.seats);
    pid_t pid = spawn(
        withRenderer({binary(), "--resources", STERN_RESOURCE_DIR, "--scene", screen.scene}, state.range(1)),
        environment(config));
    if (pid <= 0) {
      state.SkipWithError("cannot start the program");
      return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    for (const auto& [cx, cy] : screen.clicks) {
      if (!click(cx, cy)) {
        stop(pid);
        state.SkipWithError("cannot click in the window");
        return;
      }
      std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    }
    const double cpu0 = cpuSeconds(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
    const double cpu1 = cpuSeconds(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rss = residentMB(pid);
    const bool ran = alive(pid);
    stop(pid);
    if (!ran || cpu0 < 0 || cpu1 < 0) {
      state.SkipWithError("the program ended early");
      return;
    }
    state.SetIterationTime(wall);
    state.counters["cpu_per_s"] = (cpu1 - cpu0) / wall;
    state.counters["rss_MB"] = rss;
  }
}
BENCHMARK(BM_WindowScreen)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The program's window shows anything but black.
bool windowShowsAPicture(::Display* x) {
  Found w;
  if (!findWindow(x, &w)) return false;
  for (int gy = 1; gy <= 3; ++gy) {
    for (int gx = 1; gx <= 3; ++gx) {
      XImage* img = XGetImage(x, w.window, w.width * gx / 4, w.height * gy / 4, 1, 1, AllPlanes, ZPixmap);
      if (!img) continue;
      const bool lit = (XGetPixel(img, 0, 0) & 0xFFFFFF) != 0;
      XDestroyImage(img);
      if (lit) return true;
    }
  }
  return false;
}

// From starting the program to its first picture in the window (the splash),
// polled every millisecond.
void BM_WindowStartupToFirstFrame(benchmark::State& state) {
  state.SetLabel(kRendererNames[state.range(0)]);
  if (!VirtualDisplay::shared().ok()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  ::Display* x = VirtualDisplay::shared().x();
  const std::string config = makeConfig("startup", {0, 5});
  for (auto _ : state) {
    const auto t0 = Clock::now();
    pid_t pid = spawn(withRenderer({binary(), "--resources", STERN_RESOURCE_DIR}, state.range(0)),
                      environment(config));
    bool shown = false;
    while (pid > 0 && !shown && Clock::now() - t0 < std::chrono::seconds(30)) {
      shown = windowShowsAPicture(x);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    stop(pid);
    if (!shown) {
      state.SkipWithError("no picture in the window");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_WindowStartupToFirstFrame)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    // The machine's other work only ever adds time: the least is the figure.
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
