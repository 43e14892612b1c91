// An evening in one process: the desktop program in a real window under Xvfb plays
// games back to back, and its resident memory is printed after each game.
//
// Local: six computer players, game after game through the game-over panel's start
// button (the "games" scene: the set-up menu would refuse seats without a human;
// time runs ten times as fast). Online: a sternhalma-server on free
// loopback ports; the program goes to the game hall, and for each game takes a
// seat, starts, hands its moves to the server (auto-play) against the computer
// player that joins, sees the game-over panel and goes back to the room.
//
// The growth counter is the last game's figure less the first game's.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/host/window_tools.h"

namespace {

using namespace winbench;

constexpr int kGames = 20;
constexpr int kLocalSpeed = 10;
constexpr double kGameDeadline = 900;  // wall seconds for one game
constexpr double kStepDeadline = 60;   // wall seconds for a screen to come

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A generated picture, as 0xRRGGBB pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned> pixels;
  bool ok() const { return width > 0; }
};

Picture loadPicture(const std::string& name) {
  Picture out;
  SDL_Surface* s = IMG_Load((std::string(STERN_RESOURCE_DIR) + "/all/" + name).c_str());
  if (!s) return out;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!c) return out;
  out.width = c->w;
  out.height = c->h;
  for (int y = 0; y < c->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(c->pixels) + y * c->pitch);
    for (int x = 0; x < c->w; ++x) out.pixels.push_back(row[x] & 0xFFFFFF);
  }
  SDL_FreeSurface(c);
  return out;
}

double channelDistance(unsigned a, unsigned b) {
  double d = 0;
  for (int shift : {0, 8, 16})
    d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return d / 3;
}

// The window shows `pic` centred at a design point (a pixel either way), judged by
// the mean difference of its middle.
bool showsPicture(const Picture& pic, float designX, float designY) {
  ::Display* x = VirtualDisplay::shared().x();
  Found w;
  if (!pic.ok() || !findWindow(x, &w)) return false;
  const float scale = static_cast<float>(w.width) / 640;
  const int r = std::max(2, std::min(pic.width, pic.height) / 6);
  const int cx = static_cast<int>(std::lround(designX * scale)),
            cy = static_cast<int>(std::lround((960 - designY) * scale));
  XImage* img = XGetImage(x, w.window, cx - r - 1, cy - r - 1, 2 * r + 3, 2 * r + 3, AllPlanes, ZPixmap);
  if (!img) return false;
  double best = 1e9;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      double sum = 0;
      int n = 0;
      for (int py = -r; py <= r; ++py) {
        for (int px = -r; px <= r; ++px) {
          unsigned want = pic.pixels[(pic.height / 2 + py) * pic.width + pic.width / 2 + px];
          unsigned got = XGetPixel(img, r + 1 + px + dx, r + 1 + py + dy) & 0xFFFFFF;
          sum += channelDistance(want, got);
          ++n;
        }
      }
      best = std::min(best, sum / n);
    }
  }
  XDestroyImage(img);
  return best < 40;
}

// The whole virtual screen into a PNG, for a look after a failure.
void screenshot(const std::string& path) {
  pid_t pid = spawn({"/usr/bin/import", "-window", "root", path},
                    {"DISPLAY=" + VirtualDisplay::shared().name(), "PATH=/usr/bin:/bin"});
  if (pid > 0) ::waitpid(pid, nullptr, 0);
}

// Polls `test` every quarter second until it holds or `seconds` pass.
template <class Test>
bool waitFor(double seconds, Test test) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!test()) {
    if (Clock::now() > end) return false;
    sleepFor(0.25);
  }
  return true;
}

void report(benchmark::State& state, const std::vector<double>& rss, const char* name) {
  if (rss.empty()) return;
  state.counters[std::string(name) + "_first_MB"] = rss.front();
  state.counters[std::string(name) + "_last_MB"] = rss.back();
  state.counters[std::string(name) + "_max_MB"] = *std::max_element(rss.begin(), rss.end());
  state.counters[std::string(name) + "_growth_MB"] = rss.back() - rss.front();
}

// Argument: renderer (0 software, 1 accelerated, 2 the program's default).
void BM_SoakLocalGames(benchmark::State& state) {
  state.SetLabel(kRendererNames[state.range(0)]);
  if (!VirtualDisplay::shared().ok()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const Picture start = loadPicture("btnStart_EN.png"), panel = loadPicture("bg_FinalPanel.png");
  if (!start.ok() || !panel.ok()) {
    state.SkipWithError("the generated resources are missing");
    return;
  }
  // The game-over panel's start button: the panel in the middle of the window.
  const float bx = 320, by = 480 - 0.5f * panel.height + 0.105f * panel.height;
  for (auto _ : state) {
    const std::string config = makeConfig("soak_local", {1, 2, 3, 4, 5, 5});
    pid_t pid = spawn(withRenderer({binary(), "--resources", STERN_RESOURCE_DIR, "--scene", "games", "--speed",
                                    std::to_string(kLocalSpeed)},
                                   state.range(0)),
                      environment(config));
    std::vector<double> rss;
    for (int game = 1; game <= kGames; ++game) {
      if (!waitFor(kGameDeadline, [&] { return !alive(pid) || showsPicture(start, bx, by); }) ||
          !alive(pid)) {
        stop(pid);
        state.SkipWithError(("game " + std::to_string(game) + " did not end").c_str());
        return;
      }
      sleepFor(1);  // the panel at rest
      rss.push_back(residentMB(pid));
      std::printf("local game %2d: %.1f MB\n", game, rss.back());
      std::fflush(stdout);
      if (game == kGames) break;
      // The panel's start button plays the same seats again.
      if (!waitFor(kStepDeadline, [&] {
            click(bx, by);
            return waitFor(3, [&] { return !showsPicture(start, bx, by); });
          })) {
        stop(pid);
        state.SkipWithError("the start button did not start the next game");
        return;
      }
    }
    stop(pid);
    report(state, rss, "rss");
  }
}
BENCHMARK(BM_SoakLocalGames)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

#ifdef STERN_SERVER_BINARY
// The server's standard error, read as it grows.
struct ServerLog {
  std::string path;
  int count(const std::string& what) const {
    std::ifstream f(path);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// Starts the server with its log in `logPath`; its list host's address, or "" when it did not come up.
std::string startServer(const std::string& dir, const std::string& logPath, pid_t* pid) {
  int out[2];
  if (::pipe(out) != 0) return "";
  std::vector<std::string> args{STERN_SERVER_BINARY,
                                "--http-port",
                                "0",
                                "--hall-port",
                                "0",
                                "--gate-port",
                                "0",
                                "--game-port",
                                "0",
                                "--db",
                                dir + "/server.db",
                                "--seats",
                                "2",
                                "--bots-after",
                                "1",
                                "--bot-delay-ms",
                                "100",
                                "--move-seconds",
                                "1",
                                "--log-level",
                                "debug"};
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  posix_spawn_file_actions_addopen(&files, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(pid, argv[0], &files, nullptr, argv.data(), environ) != 0) *pid = -1;
  posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  FILE* f = ::fdopen(out[0], "r");
  std::string port;
  char line[256];
  // "listening ROLE ADDRESS:PORT", one line for each listener.
  for (int i = 0; *pid > 0 && i < 4 && std::fgets(line, sizeof line, f); ++i) {
    char role[32], address[64];
    if (std::sscanf(line, "listening %31s %63s", role, address) == 2 && std::string(role) == "list")
      port = address;
  }
  std::fclose(f);
  return port;
}

// Argument: renderer.
void BM_SoakOnlineGames(benchmark::State& state) {
  state.SetLabel(kRendererNames[state.range(0)]);
  if (!VirtualDisplay::shared().ok()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const Picture start = loadPicture("btnStart_EN.png"), menu = loadPicture("btnMenu.png");
  for (auto _ : state) {
    const std::string config = makeConfig("soak_online", {0, 5});
    const ServerLog log{config + "/server.log"};
    pid_t server = -1;
    const std::string port = startServer(config, log.path, &server);
    if (port.empty()) {
      stop(server);
      state.SkipWithError("the server did not start");
      return;
    }
    pid_t pid = spawn(withRenderer({binary(), "--resources", STERN_RESOURCE_DIR, "--scene", "title",
                                    "--list-url", "http://" + port + "/games/vantrell.txt"},
                                   state.range(0)),
                      environment(config));
    auto fail = [&](const std::string& why) {
      screenshot(config + "/at-failure.png");
      std::printf("%s: the screen is in %s/at-failure.png, the server's log in %s\n", why.c_str(),
                  config.c_str(), log.path.c_str());
      stop(pid);
      stop(server);
      state.SkipWithError(why.c_str());
    };
    // The title's game-hall button, then the room.
    sleepFor(3);
    if (!waitFor(kStepDeadline, [&] {
          click(320, 0.45f * 960);
          return waitFor(5, [&] { return log.count("logged in") > 0; });
        }))
      return fail("no login");
    sleepFor(3);
    std::vector<double> room, table;
    for (int game = 1; game <= kGames; ++game) {
      room.push_back(residentMB(pid));
      const int sat = log.count("sat at table"), started = log.count("game starts"),
                over = log.count("game over");
      // Quick seat, then the table's start button.
      if (!waitFor(kStepDeadline, [&] {
            click(0.92f * 640, 0.95f * 960);
            return waitFor(5, [&] { return log.count("sat at table") > sat; });
          }))
        return fail("game " + std::to_string(game) + ": no seat");
      if (!waitFor(kStepDeadline, [&] { return showsPicture(start, 320, 480); }))
        return fail("game " + std::to_string(game) + ": no start button");
      if (!waitFor(kStepDeadline, [&] {
            click(320, 480);
            return waitFor(3, [&] { return log.count("game starts") > started; });
          }))
        return fail("game " + std::to_string(game) + ": did not start");
      sleepFor(1.5);
      click(0.23f * 640, 0.95f * 960);  // auto-play; unanswered moves are played after a second anyway
      if (!waitFor(kGameDeadline, [&] { return log.count("game over") > over; }))
        return fail("game " + std::to_string(game) + ": did not end");
      sleepFor(2);  // the game-over panel at rest
      table.push_back(residentMB(pid));
      std::printf("online game %2d: room %.1f MB, table %.1f MB\n", game, room.back(), table.back());
      std::fflush(stdout);
      // Pause, and its button back to the room.
      const float backX = 320 - 310 + 0.17f * 620, backY = 480 - 200 + 0.75f * 400;
      if (!waitFor(kStepDeadline,
                   [&] {
                     click(0.08f * 640, 0.95f * 960);
                     return waitFor(3, [&] { return showsPicture(menu, backX, backY); });
                   }) ||
          !waitFor(kStepDeadline, [&] {
            click(backX, backY);
            return waitFor(3, [&] { return !showsPicture(menu, backX, backY); });
          }))
        return fail("game " + std::to_string(game) + ": not back in the room");
      sleepFor(3);
    }
    room.push_back(residentMB(pid));
    std::printf("online: room after the last game %.1f MB\n", room.back());
    stop(pid);
    stop(server);
    // From after the first game on.
    report(state, std::vector<double>(room.begin() + 1, room.end()), "room");
    report(state, table, "table");
  }
}
BENCHMARK(BM_SoakOnlineGames)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);
#endif

}  // namespace
