/*
 * Works out where the window opens and stores its place in the preferences under separate keys for
 * each device shape. Opening starts from the device's own shape, shrunk to the first display, and
 * replaces it with the kept size and then the kept position as each passes its check. Keeping
 * writes the same keys, so the limits on both sides have to agree.
 */
#include "host/window_place.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/preferences.h"

namespace host {

namespace {

// A kept size outside these is a damaged file: the default is used.
constexpr int kMinSide = 160;
constexpr int kMaxSide = 16384;
// Of a kept place, at least this much must lie on a display, or the window is centred.
constexpr int kOnScreen = 64;
constexpr double kScreenShare = 0.92;

// Builds names such as "windowTallWidth". Reading and writing both go through here; changing the
// pattern loses the places already kept.
std::string key(Device device, const char* what) {
  const char* name = device == Device::kTall ? "Tall" : device == Device::kTablet ? "Tablet" : "Phone";
  return std::string("window") + name + what;
}

// The shared part must reach 64 both ways. On a display from 0 to 1920, a window at x = 1870
// shares 50 and fails; with no shared part the difference is negative and fails too.
bool overlaps(const SDL_Rect& r, int x, int y, int w, int h) {
  int left = std::max(r.x, x), right = std::min(r.x + r.w, x + w);
  int top = std::max(r.y, y), bottom = std::min(r.y + r.h, y + h);
  return right - left >= kOnScreen && bottom - top >= kOnScreen;
}

}  // namespace

WindowPlace windowPlaceFor(Device device, const SDL_Rect* bounds, int displays) {
  WindowPlace place;
  deviceFrame(device, &place.width, &place.height);
  if (displays > 0 && bounds[0].w > 0 && bounds[0].h > 0) {
    // The tighter side sets one factor for both, which keeps the shape: a 1136 high frame on a
    // 1000 high area gets about 0.81. The 1.0 stops small frames from growing.
    double s = std::min(1.0, std::min(bounds[0].h * kScreenShare / place.height, bounds[0].w * kScreenShare / place.width));
    place.width = static_cast<int>(place.width * s);
    place.height = static_cast<int>(place.height * s);
  }
  const eng::Preferences& prefs = eng::Preferences::shared();
  const int w = prefs.getInteger(key(device, "Width"), 0), h = prefs.getInteger(key(device, "Height"), 0);
  if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide) return place;
  place.width = w;
  place.height = h;
  place.maximized = prefs.getBool(key(device, "Maximized"), false);
  const int x = prefs.getInteger(key(device, "X"), 0), y = prefs.getInteger(key(device, "Y"), 0);
  for (int i = 0; i < displays; ++i) {
    if (overlaps(bounds[i], x, y, w, h)) {
      place.x = x;
      place.y = y;
      // One display is enough. If none matches, x and y stay centred while the kept size still
      // holds.
      break;
    }
  }
  return place;
}

WindowPlace openingPlace(Device device) {
  std::vector<SDL_Rect> bounds;
  const int n = std::max(0, SDL_GetNumVideoDisplays());
  for (int i = 0; i < n; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(i, &r) == 0) bounds.push_back(r);
  }
  return windowPlaceFor(device, bounds.data(), static_cast<int>(bounds.size()));
}

void keepWindowPlace(SDL_Window* window, Device device) {
  if (!window) return;
  const Uint32 flags = SDL_GetWindowFlags(window);
  eng::Preferences& prefs = eng::Preferences::shared();
  if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
  const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  prefs.setBool(key(device, "Maximized"), maximized);
  // The size now is the maximised one; leaving before it is written keeps the earlier size for
  // when the window is restored.
  if (maximized) return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  if (w < kMinSide || h < kMinSide) return;
  prefs.setInteger(key(device, "X"), x);
  prefs.setInteger(key(device, "Y"), y);
  prefs.setInteger(key(device, "Width"), w);
  prefs.setInteger(key(device, "Height"), h);
}

void toggleFullScreen(SDL_Window* window) {
  if (!window) return;
  // SDL's desktop full screen flag includes the plain full screen bit, so either kind leads back
  // to the window.
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace host
