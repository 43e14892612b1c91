#pragma once
// The desktop window as a desktop window: its size, place and maximised state kept between runs
// (one of each for every device shape), and full screen on F11. The phone screen inside is
// scaled to the window with its shape kept (the director letterboxes it).
#include <SDL.h>

#include "host/options.h"

namespace host {

struct WindowPlace {
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  int width = 0;
  int height = 0;
  bool maximized = false;
};

// Where a window of this device opens: the place kept from the last run when it still fits a
// display, else the device's shape as large as fits the first display (at most 1:1), centred.
// `bounds` are the displays' usable areas.
WindowPlace windowPlaceFor(Device device, const SDL_Rect* bounds, int displays);
// The same with the displays SDL reports.
WindowPlace openingPlace(Device device);
// Keeps the window's place for the next run (not while full screen or maximised: the size
// before is kept then, with the maximised state).
void keepWindowPlace(SDL_Window* window, Device device);
// F11: full screen on the desktop's resolution, or back to the window.
void toggleFullScreen(SDL_Window* window);

}  // namespace host
