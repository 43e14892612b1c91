// A six-seat game of computer players on the real scene, headless, from the
// drop of the marbles to the game-over panel, by stepping the clock.
#include <benchmark/benchmark.h>

#include "board/geometry.h"
#include "boardview/common_layer.h"
#include "engine/file_utils.h"
#include "engine/preferences.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"
#include "engine/texture.h"
#include "localgame/game_scene.h"
#include "shell/layout.h"
#include "shell/settings.h"
#include "shell/testing/fake_host.h"

namespace {

void BM_SixComputerSeatsToGameOver(benchmark::State& state) {
  FakeHost host;
  eng::Preferences::shared().openInMemory();
  Settings::resetRunState();
  eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
  eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
  loadConstants(false, false, false);
  Settings::setShowFoots(true);
  const int kinds[6] = {1, 2, 3, 4, 5, 5};
  for (int i = 0; i < 6; ++i) Settings::setPlayer(i, kinds[i]);
  double frames = 0;
  for (auto _ : state) {
    eng::testing::Harness harness;
    if (state.range(0)) harness.recordDrawing();  // the frames that change drawn into a recording renderer
    eng::Scene* scene = GameScene::scene({});
    harness.runScene(scene);
    auto* game = static_cast<GameScene*>(scene->getChildren().front());
    while (!game->layer()->getChildByTag(kTagOverPanel)) {
      harness.stepFrames(1);
      ++frames;
    }
    benchmark::DoNotOptimize(game->layer()->finishes.count());
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
  eng::TextureCache::getInstance()->removeAllTextures();
}
BENCHMARK(BM_SixComputerSeatsToGameOver)->ArgName("drawn")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
