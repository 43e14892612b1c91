// Where the window opens: the device's shape fitted to the display, or the place kept from the
// last run when it is sound and still on a display.
#include <gtest/gtest.h>

#include "engine/preferences.h"
#include "host/window_place.h"

namespace {

// One stored window place. The device text becomes part of the preference key, so "Phone" with x
// 1200 is written as windowPhoneX = 1200.
struct Kept {
  const char* device;  // key prefix
  int x, y, w, h;
  bool maximized;
};

// Each row writes its places to the preferences, calls windowPlaceFor and compares all five
// fields. The fitted phone size shows the rounding: 800 * 0.92 = 736 high, and 640 * 736 / 960 =
// 490.67 is cut to 490 wide.
TEST(WindowPlace, KeptPlacesAreUsedWhenSoundAndOnADisplay) {
  // The second display starts where the first ends, at x = 1000, so a place at x = 1200 lies on
  // the second alone.
  const SDL_Rect displays[] = {{0, 0, 1000, 800}, {1000, 0, 1920, 1080}};
  constexpr int C = SDL_WINDOWPOS_CENTERED;
  struct Case {
    const char* what;
    std::vector<Kept> kept;
    host::Device device;
    // How many entries of the display array the call may see. The corner row passes 1 because its
    // window, from x = 980 to 1480, would lie mostly on the second display; on the first it covers
    // just 20 x 10.
    int displays;
    host::WindowPlace want;
  } cases[] = {
      // 640 x 960 at 0.92 of 800 high: 0.7667.
      {"nothing kept: the shape fitted to the first display", {}, host::Device::kPhone, 2, {C, C, 490, 736, false}},
      {"no display known: 1:1", {}, host::Device::kTablet, 0, {C, C, 768, 1024, false}},
      {"kept on the second display", {{"Phone", 1200, 40, 900, 600, false}}, host::Device::kPhone, 2,
       {1200, 40, 900, 600, false}},
      {"kept maximised", {{"Phone", 10, 10, 500, 700, true}}, host::Device::kPhone, 2, {10, 10, 500, 700, true}},
      {"kept where no display is now: centred", {{"Phone", 5000, 3000, 500, 700, false}}, host::Device::kPhone, 2,
       {C, C, 500, 700, false}},
      {"only a corner on the display: centred", {{"Phone", 980, 790, 500, 700, false}}, host::Device::kPhone, 1,
       {C, C, 500, 700, false}},
      {"too small a kept size: the default", {{"Phone", 0, 0, 100, 700, false}}, host::Device::kPhone, 2,
       {C, C, 490, 736, false}},
      {"too large a kept size: the default", {{"Phone", 0, 0, 500, 70000, false}}, host::Device::kPhone, 2,
       {C, C, 490, 736, false}},
      {"another device's place is its own", {{"Tablet", 10, 10, 900, 700, false}}, host::Device::kPhone, 2,
       {C, C, 490, 736, false}},
  };
  for (const Case& c : cases) {
    eng::Preferences& prefs = eng::Preferences::shared();
    // Opened again for each row, before that row's places are written.
    prefs.openInMemory();
    for (const Kept& k : c.kept) {
      const std::string p = std::string("window") + k.device;
      prefs.setInteger(p + "X", k.x);
      prefs.setInteger(p + "Y", k.y);
      prefs.setInteger(p + "Width", k.w);
      prefs.setInteger(p + "Height", k.h);
      prefs.setBool(p + "Maximized", k.maximized);
    }
    host::WindowPlace got = host::windowPlaceFor(c.device, displays, c.displays);
    EXPECT_EQ(got.x, c.want.x) << c.what;
    EXPECT_EQ(got.y, c.want.y) << c.what;
    EXPECT_EQ(got.width, c.want.width) << c.what;
    EXPECT_EQ(got.height, c.want.height) << c.what;
    EXPECT_EQ(got.maximized, c.want.maximized) << c.what;
  }
  // The last row's places should not be left for tests that run later in the same process.
  eng::Preferences::shared().openInMemory();
}

}  // namespace
