// Cost of one frame of the main loop under the loads the screens make: marbles
// jumping, sockets polling, a board of sprites drawn, menus tapped.
#include <benchmark/benchmark.h>

#include "engine/action.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "engine/testing/harness.h"
#include "engine/texture.h"

namespace {

using eng::testing::Harness;

// Draws nothing, so only the engine's side of drawing is measured.
class NullRenderer : public eng::Renderer {
 public:
  // Hands the sprite's transform to the optimiser barrier, so the compiler must treat the value as
  // used although nothing is drawn with it.
  void drawSprite(const eng::SpriteCommand& c) override { benchmark::DoNotOptimize(c.transform); }
  void drawLabel(const eng::LabelCommand&) override {}
  void drawAtlas(const eng::AtlasCommand&) override {}
  void drawColorRect(const eng::ColorRectCommand&) override {}
};

// Puts one board sprite in the scene and hangs the `count` small sprites under it. The board has
// to stay the scene's first child, because BM_FrameWithJumpingSprites reaches the small sprites
// through getChildren()[0].
eng::Scene* sceneWithSprites(int count, eng::Texture2D* tex) {
  eng::Scene* scene = eng::Scene::create();
  eng::Sprite* board = eng::Sprite::createWithTexture(tex);
  board->setPosition({320, 500});
  scene->addChild(board);
  for (int i = 0; i < count; ++i) {
    eng::Sprite* s = eng::Sprite::createWithTexture(tex, eng::Rect(0, 0, 32, 32));
    // Rows of eleven, 40 apart: sprite 25 is in column 3 of row 2, at (120, 80).
    s->setPosition({static_cast<float>(i % 11) * 40, static_cast<float>(i / 11) * 40});
    // The second argument cycles through 0 to 9, so with 121 sprites the value 0 is used 13 times
    // and each other value 12 times, spread through the order of adding.
    board->addChild(s, i % 10);
  }
  return scene;
}

void BM_FrameWithJumpingSprites(benchmark::State& state) {
  Harness h;
  eng::Texture2D* tex = eng::Texture2D::create("marbles", 512, 512);
  eng::Scene* scene = sceneWithSprites(static_cast<int>(state.range(0)), tex);
  h.runScene(scene);
  for (eng::Node* s : scene->getChildren()[0]->getChildren()) {
    // One round lasts 0.15 + 0.16 + 0.16 = 0.47 s, and the second jump takes back the first one's
    // 40, so sprites do not drift however many frames the benchmark runs.
    s->runAction(eng::RepeatForever::create(
        eng::Sequence::create({eng::DelayTime::create(0.15f), eng::JumpBy::create(0.16f, {40, 0}, 16, 1),
                               eng::JumpBy::create(0.16f, {-40, 0}, 16, 1)})));
  }
  for (auto _ : state) h.advance(Harness::kFrame);
  // Counts sprites rather than frames, which makes the rates for 10, 121 and 1000 sprites
  // comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithJumpingSprites)->Arg(10)->Arg(121)->Arg(1000);

void BM_FrameDrawingSprites(benchmark::State& state) {
  Harness h;
  NullRenderer renderer;
  h.director()->setRenderer(&renderer);
  eng::Texture2D* tex = eng::Texture2D::create("marbles", 512, 512);
  h.runScene(sceneWithSprites(static_cast<int>(state.range(0)), tex));
  for (auto _ : state) {
    h.director()->setNeedsDraw();  // the scene stands still: a frame that draws all the same
    h.advance(Harness::kFrame);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The renderer is a local declared after the harness and is destroyed first, so the director
  // must let go of it here.
  h.director()->setRenderer(nullptr);
}
BENCHMARK(BM_FrameDrawingSprites)->Arg(121)->Arg(1000);

// Sockets poll every 0.01 s and keep a 60 s timer each.
void BM_FrameWithPollingTargets(benchmark::State& state) {
  Harness h;
  h.runScene(eng::Scene::create());
  struct Target {
    int polls = 0;
  };
  // Sized once and never grown: the callbacks below hold references to the elements, and the
  // elements' addresses serve as scheduler targets, so a reallocation would break both.
  std::vector<Target> targets(static_cast<std::size_t>(state.range(0)));
  eng::Scheduler* s = h.director()->getScheduler();
  for (Target& t : targets) {
    s->schedule([&t](float) { ++t.polls; }, &t, "read", 0.01f, false);
    // Shares its target with the poll above and differs by key. It does nothing when it fires, so
    // its load is the scheduler's own work.
    s->schedule([](float) {}, &t, "timer", 60.0f, false);
  }
  for (auto _ : state) h.advance(Harness::kFrame);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithPollingTargets)->Arg(2)->Arg(64);

void BM_TapThroughAMenu(benchmark::State& state) {
  Harness h;
  eng::Scene* scene = eng::Scene::create();
  eng::Texture2D* tex = eng::Texture2D::create("button", 60, 60);
  std::vector<eng::MenuItem*> items;
  int taps = 0;
  for (int i = 0; i < 20; ++i) {
    auto* item =
        eng::MenuItemSprite::create(eng::Sprite::createWithTexture(tex), eng::Sprite::createWithTexture(tex),
                                    [&taps](eng::Ref*) { ++taps; });
    // The last item, i = 19, lands at x = 40 + 570 = 610, the point tapped in the loop. Items are
    // 30 apart with a texture 60 wide.
    item->setPosition({40.0f + 30.0f * static_cast<float>(i), 300});
    items.push_back(item);
  }
  eng::Menu* menu = eng::Menu::createWithArray(items);
  // With the menu at the origin, item positions can be used directly as tap positions; moving it
  // means moving the tap too.
  menu->setPosition({0, 0});
  scene->addChild(menu);
  h.runScene(scene);
  for (auto _ : state) h.tap({610, 300});
  benchmark::DoNotOptimize(taps);
}
BENCHMARK(BM_TapThroughAMenu);

}  // namespace

BENCHMARK_MAIN();
