// Pictures of the game screen drawn by the SDL backend: at the start, mid-game
// with outlines and footprints, and with the game-over panel, on a phone and a
// tablet. Each picture is written beside the test binary and checked for what
// it must show.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/sdl/fonts.h"
#include "engine/sdl/sdl_renderer.h"
#include "tests/localgame/localgame_fixture.h"

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  int distance(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

Rgb pixelOf(SDL_Surface* surface, int x, int y) {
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

class ScreenshotTest : public LocalGameTest, public ::testing::WithParamInterface<LocalGameTest::Device> {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(0), 0);
    IMG_Init(IMG_INIT_PNG);
    start(GetParam());
    const float* frame = GetParam() == Device::kTablet ? FakeHost::kTablet : FakeHost::kPhone;
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(frame[0]), static_cast<int>(frame[1]), 32,
                                              SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface_, nullptr);
    sdl_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(sdl_, nullptr);
    fonts_ = std::make_unique<eng::sdl::FontLibrary>();
    measurer_ = std::make_unique<eng::sdl::SdlTextMeasurer>(*fonts_);
    eng::Label::setTextMeasurer(measurer_.get());
    renderer_ = std::make_unique<eng::sdl::SdlRenderer>(sdl_, *fonts_);
    h().director()->setRenderer(renderer_.get());
  }
  void TearDown() override {
    h().director()->setRenderer(nullptr);
    stop();
    eng::Label::setTextMeasurer(nullptr);
    renderer_.reset();
    measurer_.reset();
    fonts_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
    IMG_Quit();
    SDL_Quit();
  }
  const char* device() const { return GetParam() == Device::kTablet ? "tablet" : "phone"; }
  // Draws a frame and writes it out.
  void shoot(const std::string& name) {
    h().stepFrames(1);
    SDL_RenderPresent(sdl_);
    std::string path = std::string(STERN_SHOT_DIR) + "/game_" + name + "_" + device() + ".png";
    EXPECT_EQ(IMG_SavePNG(surface_, path.c_str()), 0) << path;
  }
  Rgb at(const eng::Point& world) const {
    eng::Point p = h().director()->convertDesignToFrame(world);
    return pixelOf(surface_, static_cast<int>(p.x), static_cast<int>(p.y));
  }
  Rgb atHole(int hole) const { return at(layer()->holeToWorld(hole)); }
  // The pixels of a square around a hole's centre, a hole spacing wide.
  std::vector<Rgb> around(int hole) const {
    BoardPoint centre;
    toPoint(hole, &centre);
    std::vector<Rgb> out;
    for (int dy = -20; dy <= 20; dy += 2) {
      for (int dx = -20; dx <= 20; dx += 2) {
        eng::Point world =
            layer()->boardPicture()->convertToWorldSpace(eng::Point(centre.x + dx, centre.y + dy));
        out.push_back(at(world));
      }
    }
    return out;
  }
  static int largestChange(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, a[i].distance(b[i]));
    return most;
  }
  // The colour at a point of a picture of the resources, y up from its bottom.
  static Rgb inPicture(const std::string& file, float x, float y) {
    std::string path = eng::FileUtils::shared().fullPathForFilename(file);
    SDL_Surface* picture = IMG_Load(path.c_str());
    if (!picture) return {};
    Rgb c = pixelOf(picture, static_cast<int>(x), picture->h - 1 - static_cast<int>(y));
    SDL_FreeSurface(picture);
    return c;
  }
  eng::testing::Harness& h() const { return *harness_; }

  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<eng::sdl::FontLibrary> fonts_;
  std::unique_ptr<eng::sdl::SdlTextMeasurer> measurer_;
  std::unique_ptr<eng::sdl::SdlRenderer> renderer_;
};

constexpr int kTolerance = 60;

TEST_P(ScreenshotTest, StartShowsEveryMarbleInItsHome) {
  seats({0, -1, 3, 5, -1, 2});
  startGame();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  h().step(0.2);  // the last marble lands
  shoot("start");
  const Rgb empty = atHole(60);
  for (int seat : {1, 3, 4, 6}) {
    const Rgb marble = inPicture("marble" + std::to_string(seat) + ".png", 35, 35);
    for (int hole : {kOrigins[seat][0], kOrigins[seat][9]}) {
      EXPECT_LT(atHole(hole).distance(marble), kTolerance) << "seat " << seat << " hole " << hole;
      EXPECT_GT(atHole(hole).distance(empty), kTolerance) << "seat " << seat << " hole " << hole;
    }
  }
  EXPECT_LT(atHole(kOrigins[2][0]).distance(empty), kTolerance);  // nobody plays seat 2
}

TEST_P(ScreenshotTest, MidGameShowsOutlinesAndFootprints) {
  Settings::setShowTips(true);
  Settings::setShowFoots(true);
  seats({0, -1, -1, 5, -1, -1});
  startGame();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  tapHole(6);
  tapHole(15);
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 5));
  shoot("before_select");
  const std::vector<Rgb> emptyBefore = around(16);  // (5, 13): a slide of 7 once it is selected
  const std::vector<Rgb> farBefore = around(60);
  const Rgb footOrigin = atHole(6);
  tapHole(7);
  shoot("midgame");
  EXPECT_GT(largestChange(around(16), emptyBefore), kTolerance / 2) << "no outline on a destination";
  EXPECT_EQ(largestChange(around(60), farBefore), 0) << "an outline where no move goes";
  EXPECT_GT(footOrigin.distance(atHole(60)), kTolerance / 2) << "no footprint where the marble left";
  EXPECT_LT(atHole(15).distance(inPicture("marble1.png", 35, 35)), kTolerance) << "no marble where it landed";
}

TEST_P(ScreenshotTest, GameOverShowsThePanel) {
  seats({5, -1, -1, 4, -1, -1});
  startGame();
  h().director()->setRenderer(nullptr);  // drawn only at the end
  ASSERT_TRUE(stepUntil([&] { return overPanelShown(); }, 3600));
  h().director()->setRenderer(renderer_.get());
  h().step(0.6);
  shoot("over");
  eng::Node* panel = layer()->getChildByTag(kTagOverPanel);
  const eng::Size size = panel->getContentSize();
  // A plain part of the panel, above the column titles.
  eng::Point corner = panel->convertToWorldSpace(eng::Point(size.width * 0.5f, size.height * 0.96f));
  EXPECT_LT(at(corner).distance(inPicture("bg_FinalPanel.png", size.width * 0.5f, size.height * 0.96f)),
            kTolerance);
  // The start button, just left of its middle.
  eng::Point start = panel->convertToWorldSpace(eng::Point(size.width * 0.5f - 60, size.height * 0.105f));
  EXPECT_LT(at(start).distance(inPicture("btnStart_EN.png", 50, 30)), kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenshotTest,
                         ::testing::Values(LocalGameTest::Device::kPhone, LocalGameTest::Device::kTablet),
                         [](const auto& info) {
                           return std::string(info.param == LocalGameTest::Device::kTablet ? "Tablet"
                                                                                           : "Phone");
                         });

}  // namespace
