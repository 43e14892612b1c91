#include "engine/sdl/picture_ahead.h"

#include <SDL_image.h>

#include <utility>

namespace eng::sdl {

PictureAhead::PictureAhead(std::string path) : path_(std::move(path)) {
  thread_ = std::thread([this] {
    SDL_Surface* read = IMG_Load(path_.c_str());
    if (read && read->format->format != SDL_PIXELFORMAT_ARGB8888) {
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(read);
      read = converted;
    }
    surface_ = read;
    // SDL keeps its error text per thread; a thread it did not start frees it itself.
    SDL_TLSCleanup();
  });
}

PictureAhead::~PictureAhead() {
  finish();
  if (surface_) SDL_FreeSurface(surface_);
}

void PictureAhead::finish() {
  if (thread_.joinable()) thread_.join();
}

SDL_Surface* PictureAhead::take(const std::string& path) {
  if (taken_ || path != path_) return nullptr;
  finish();
  taken_ = true;
  return std::exchange(surface_, nullptr);
}

}  // namespace eng::sdl
