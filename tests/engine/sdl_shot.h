#pragma once
// Drawing a headless director through the SDL backend into a software surface, for screenshot
// tests: the pixels at design points, the pixels of resource pictures, and the picture saved.
// Users link stern_engine_sdl.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/sdl_renderer.h"

namespace shot {

struct Rgb {
  int r = 0, g = 0, b = 0;
  int distance(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
  int brightness() const { return r + g + b; }
};

inline Rgb pixelOf(SDL_Surface* surface, int x, int y) {
  Rgb out;
  if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) return out;
  SDL_LockSurface(surface);
  const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
  uint32_t value = 0;
  std::memcpy(&value, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
  uint8_t r, g, b;
  SDL_GetRGB(value, surface->format, &r, &g, &b);
  SDL_UnlockSurface(surface);
  return {r, g, b};
}

// The colour at a point of a picture of the resources, y up from its bottom.
inline Rgb inPicture(const std::string& file, float x, float y) {
  SDL_Surface* picture = IMG_Load(eng::FileUtils::shared().fullPathForFilename(file).c_str());
  if (!picture) return {};
  Rgb c = pixelOf(picture, static_cast<int>(x), picture->h - 1 - static_cast<int>(y));
  SDL_FreeSurface(picture);
  return c;
}

// The director draws into a surface of the frame size with real fonts while this lives.
class SdlShot {
 public:
  // False when SDL could not make the surface or its renderer.
  bool start(int width, int height) {
    if (SDL_Init(0) != 0) return false;
    IMG_Init(IMG_INIT_PNG);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) return false;
    sdl_ = SDL_CreateSoftwareRenderer(surface_);
    if (!sdl_) return false;
    fonts_ = std::make_unique<eng::sdl::FontLibrary>();
    measurer_ = std::make_unique<eng::sdl::SdlTextMeasurer>(*fonts_);
    eng::Label::setTextMeasurer(measurer_.get());
    renderer_ = std::make_unique<eng::sdl::SdlRenderer>(sdl_, *fonts_);
    eng::Director::getInstance()->setRenderer(renderer_.get());
    return true;
  }
  // Call while the director still lives.
  void detach() {
    if (eng::Director::hasInstance()) eng::Director::getInstance()->setRenderer(nullptr);
  }
  void stop() {
    eng::Label::setTextMeasurer(nullptr);
    renderer_.reset();
    measurer_.reset();
    fonts_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
    sdl_ = nullptr;
    surface_ = nullptr;
    IMG_Quit();
    SDL_Quit();
  }
  // Drawing on and off (for long runs drawn only at the end).
  void pause() { eng::Director::getInstance()->setRenderer(nullptr); }
  void resume() { eng::Director::getInstance()->setRenderer(renderer_.get()); }
  // After a drawn frame: the picture to the file; true when written.
  bool save(const std::string& path) {
    SDL_RenderPresent(sdl_);
    return IMG_SavePNG(surface_, path.c_str()) == 0;
  }
  Rgb at(const eng::Point& design) const {
    eng::Point p = eng::Director::getInstance()->convertDesignToFrame(design);
    return pixelOf(surface_, static_cast<int>(p.x), static_cast<int>(p.y));
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<eng::sdl::FontLibrary> fonts_;
  std::unique_ptr<eng::sdl::SdlTextMeasurer> measurer_;
  std::unique_ptr<eng::sdl::SdlRenderer> renderer_;
};

}  // namespace shot
