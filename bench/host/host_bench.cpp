// Frames of a board screen through the SDL software renderer, and the desktop
// program's start-up and memory.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/geometry.h"
#include "boardview/picture.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/scene.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"
#include "engine/texture.h"

namespace {

// The board picture scaled by 5/9, 60 marbles in the home points of six seats
// and a few labels, drawn at 640 x 960 by the software renderer.
void BM_BoardScreenFrame(benchmark::State& state) {
  eng::testing::Harness harness(eng::Size(640, 960), eng::Size(640, 960));
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 960, 32, SDL_PIXELFORMAT_RGB888);
  // Draws into the surface's own pixels, so no window is needed and the surface has to outlive
  // this renderer.
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  {
    // The inner block makes the fonts, the measurer and the engine's renderer go away before the
    // SDL renderer they were given is destroyed below.
    eng::sdl::FontLibrary fonts;
    eng::sdl::SdlTextMeasurer measurer(fonts);
    eng::Label::setTextMeasurer(&measurer);
    eng::sdl::SdlRenderer renderer(sdl, fonts);
    eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
    eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
    harness.director()->setRenderer(&renderer);

    eng::Scene* scene = eng::Scene::create();
    eng::Layer* layer = eng::Layer::create();
    scene->addChild(layer);
    if (eng::Sprite* back = eng::Sprite::create("Default.png")) {
      back->setPosition(320, 480);
      layer->addChild(back);
    }
    eng::Sprite* board = eng::Sprite::create("CCBoard.png");
    // The background above may be missing, but without the board there is no parent for the
    // marbles, so the run ends with an error instead of timing an emptier screen.
    if (!board) {
      state.SkipWithError("the generated resources are missing");
      return;
    }
    // The marbles are added as children of this sprite, so they take on its scale and toPoint's
    // result is used unscaled, in the board's own coordinates.
    board->setScale(5.0f / 9.0f);
    board->setPosition(320, 0.53f * 960);
    layer->addChild(board, 1);
    for (int seat = 1; seat <= 6; ++seat) {
      for (int hole : kOrigins[seat]) {
        eng::Sprite* m = eng::Sprite::create("marble" + std::to_string(seat) + ".png");
        if (!m) continue;
        BoardPoint p;
        toPoint(hole, &p);
        m->setPosition(p.x, p.y);
        board->addChild(m, 2);
      }
    }
    eng::Label* moves = eng::Label::create("Moves: 0", "Arial-BoldMT", 40);
    moves->setColor(eng::Color3B{255, 255, 0});
    moves->setPosition(320, 930);
    layer->addChild(moves, 4);
    const char* names[] = {"Human", "Dull", "Jumper", "Radical", "Rational", "Master"};
    for (int i = 0; i < 6; ++i) {
      eng::Label* l = eng::Label::create(names[i], "Helvetica-Bold", 30);
      l->enableShadow(eng::Size(2, -2), 0.6f, 0);
      // Two columns and three rows: x is 80 or 560 and y is 150, 450 or 750, so label 3 stands at
      // (560, 450).
      l->setPosition(static_cast<float>(80 + (i % 2) * 480), static_cast<float>(150 + (i / 2) * 300));
      layer->addChild(l, 4);
    }
    harness.runScene(scene);
    // Counts from 1 in the loop: frame 30 sets "Moves: 1" and frame 60 "Moves: 2", so one frame in
    // thirty also carries the cost of a changed text.
    int frame = 0;
    for (auto _ : state) {
      // A move is made about once a second.
      if (++frame % 30 == 0) moves->setString("Moves: " + std::to_string(frame / 30));
      harness.director()->setNeedsDraw();  // every frame drawn, as while marbles move
      // The step is a fixed thirtieth of a second whatever the frame really took, so the amount of
      // game time per iteration does not depend on the machine.
      harness.director()->mainLoop(1.0f / 30);
      // SDL may queue drawing commands until the present, so it belongs inside the timed loop;
      // otherwise part of the drawing could go unmeasured.
      SDL_RenderPresent(sdl);
    }
    state.counters["errors"] = renderer.errors();
    // The director, the caches and the text measurer are process-wide, while the benchmark library
    // calls this function several times. Each call therefore takes them down, and does so while
    // the renderer and measurer they may point to still exist.
    harness.director()->setRenderer(nullptr);
    eng::Director::destroyInstance();
    eng::SpriteFrameCache::destroyInstance();
    eng::TextureCache::destroyInstance();
    eng::Label::setTextMeasurer(nullptr);
  }
  // The renderer goes before the surface because it draws into it.
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_BoardScreenFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Runs the program to a screenshot; wall time and the child's peak resident size.
bool runProgram(const std::vector<std::string>& extra, double* seconds, long* maxRssKb) {
  // The process id keeps benchmark processes running side by side apart. The same path serves as
  // the child's home and config directory and, with ".png" added, as the screenshot's name.
  std::string config = "/tmp/sternhalma_bench_" + std::to_string(::getpid());
  std::vector<std::string> args{STERN_HOST_BINARY, "--resources", STERN_RESOURCE_DIR, "--screenshot",
                                config + ".png"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must not be changed or resized from here
  // until the spawn. The closing null marks the end of the list; `envp` below works the same way.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // This is the child's whole environment, nothing is inherited. Pointing both home variables at
  // the temporary path keeps the user's own settings out of the measurement.
  std::vector<std::string> env{"XDG_CONFIG_HOME=" + config, "HOME=" + config, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawn returns an error number rather than -1, so any nonzero value is a failure; the two
  // outputs are then left as they were.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  int status = 0;
  // wait4 fills this for the one child it reaps. getrusage with RUSAGE_CHILDREN would give the
  // largest child so far, and an earlier run could hide this one's figure.
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *maxRssKb = usage.ru_maxrss;
  ::unlink((config + ".png").c_str());
  // A child ended by a signal has no exit code, hence the WIFEXITED test first. Time and memory
  // are already stored by now, even when the result is false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Start-up to the first frame: the start-up sequence, the splash drawn once,
// the picture written.
void BM_StartupToFirstFrame(benchmark::State& state) {
  // Overwritten by each run, so the counter at the end shows the last run's peak, not an average
  // or a maximum.
  long rss = 0;
  for (auto _ : state) {
    double s = 0;
    if (!runProgram({"--after", "0"}, &s, &rss)) {
      state.SkipWithError("the program failed");
      return;
    }
    // Reports the time taken around the spawn and the wait, which leaves out building the argument
    // lists and deleting the picture. It counts only because the registration asks for
    // UseManualTime.
    state.SetIterationTime(s);
  }
  // Linux gives ru_maxrss in kilobytes: 204800 becomes 200 MB.
  state.counters["maxRSS_MB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Peak memory of a board screen played for ten seconds of stepped time.
void BM_GameScreenMemory(benchmark::State& state) {
  long rss = 0;
  for (auto _ : state) {
    double s = 0;
    if (!runProgram({"--scene", "game", "--after", "10"}, &s, &rss)) {
      state.SkipWithError("no board screen in this build");
      return;
    }
    // The time covers the child's whole life, start-up and screenshot included, so it is not a
    // figure for the ten played seconds alone.
    state.SetIterationTime(s);
  }
  state.counters["maxRSS_MB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_GameScreenMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
