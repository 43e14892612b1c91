/*
 * start() builds a chain: a surface, an SDL software renderer writing into it, the engine's
 * renderer over that, and the director drawing with it. A test adds nodes to the layer, calls
 * draw(), then reads colours with at() in design points or pixelOf() in surface pixels. A subclass
 * gets other sizes by calling start() from its own SetUp().
 */
#pragma once
// A headless director drawing through the SDL backend into a software surface,
// so tests can read the pixels a scene puts on screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/scene.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"
#include "engine/texture.h"

namespace host_test {

struct Rgba {
  int r, g, b, a;
};

// A null surface or a point outside it gives -1 in every channel, which no real pixel has.
inline Rgba pixelOf(SDL_Surface* s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {-1, -1, -1, -1};
  // Zeroed because a pixel of fewer than four bytes fills only part of it.
  Uint32 p = 0;
  SDL_LockSurface(s);
  const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
  std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
  SDL_UnlockSurface(s);
  Uint8 r, g, b, a;
  SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
  return {r, g, b, a};
}

// From 0 to 765 for a real pixel; alpha is left out.
inline int brightness(const Rgba& c) { return c.r + c.g + c.b; }

class RenderTest : public ::testing::Test {
 protected:
  // A frame of `frame` pixels showing the design area `design`.
  void start(eng::Size design, eng::Size frame) {
    harness = std::make_unique<eng::testing::Harness>(design, frame);
    surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(frame.width), static_cast<int>(frame.height),
                                             32, SDL_PIXELFORMAT_ARGB8888);
    sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr);
    renderer = std::make_unique<eng::sdl::SdlRenderer>(sdl, fonts);
    eng::Label::setTextMeasurer(&measurer);
    eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
    eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
    harness->director()->setRenderer(renderer.get());
    scene = eng::Scene::create();
    layer = eng::Layer::create();
    scene->addChild(layer);
    harness->runScene(scene);
  }
  void SetUp() override { start(eng::Size(640, 960), eng::Size(640, 960)); }
  // The order matters: the director lets go of the renderer first, the textures go while the
  // renderer can still drop its copies of them, and the surface goes last because the SDL renderer
  // draws into it.
  void TearDown() override {
    harness->director()->setRenderer(nullptr);
    harness.reset();
    eng::SpriteFrameCache::destroyInstance();
    eng::TextureCache::destroyInstance();
    eng::Label::setTextMeasurer(nullptr);
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  // Draws one frame (no time passes).
  void draw() {
    harness->advance(0);
    // SDL may batch its drawing, so the surface is read only after this.
    SDL_RenderPresent(sdl);
  }
  // The pixel at a design point.
  Rgba at(eng::Point design) {
    // Design y runs upwards and frame y downwards: at 640 x 960, (320, 800) reads pixel (320,
    // 160).
    eng::Point f = harness->director()->convertDesignToFrame(design);
    return pixelOf(surface, static_cast<int>(f.x), static_cast<int>(f.y));
  }

  // Declared before the measurer and the renderer, which both use it.
  eng::sdl::FontLibrary fonts;
  eng::sdl::SdlTextMeasurer measurer{fonts};
  std::unique_ptr<eng::testing::Harness> harness;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<eng::sdl::SdlRenderer> renderer;
  eng::Scene* scene = nullptr;
  eng::Layer* layer = nullptr;
};

}  // namespace host_test
