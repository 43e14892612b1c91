#pragma once
// One picture file decoded on a thread of its own, started before the window
// opens: the first frame's picture (the splash) is then ready when the first
// frame is drawn, instead of being read and decoded after SDL has started.
#include <SDL.h>

#include <string>
#include <thread>

namespace eng::sdl {

class PictureAhead {
 public:
  // Starts decoding the file at `path` (into ARGB8888, the renderer's format).
  explicit PictureAhead(std::string path);
  // Waits for the thread; a picture not taken is freed.
  ~PictureAhead();
  PictureAhead(const PictureAhead&) = delete;
  PictureAhead& operator=(const PictureAhead&) = delete;

  // The decoded picture of `path`, once, owned by the caller (waits for the
  // thread); null for any other path, a second time, or a file that could not
  // be read.
  SDL_Surface* take(const std::string& path);

 private:
  void finish();

  std::string path_;
  SDL_Surface* surface_ = nullptr;
  std::thread thread_;
  bool taken_ = false;
};

}  // namespace eng::sdl
