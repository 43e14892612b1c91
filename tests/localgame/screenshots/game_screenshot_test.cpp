// Pictures of the game screen drawn by the SDL backend: at the start, mid-game
// with outlines and footprints, and with the game-over panel, on a phone and a
// tablet. Each picture is written beside the test binary and checked for what
// it must show.
#include <algorithm>
#include <vector>

#include "boardview/picture.h"
#include "tests/engine/sdl_shot.h"
#include "tests/localgame/localgame_fixture.h"

namespace {

using shot::inPicture;
using shot::Rgb;

class ScreenshotTest : public LocalGameTest, public ::testing::WithParamInterface<LocalGameTest::Device> {
 protected:
  void SetUp() override {
    start(GetParam());
    const float* frame = GetParam() == Device::kTablet ? FakeHost::kTablet : FakeHost::kPhone;
    ASSERT_TRUE(shot_.start(static_cast<int>(frame[0]), static_cast<int>(frame[1])));
  }
  void TearDown() override {
    shot_.detach();
    stop();
    shot_.stop();
  }
  const char* device() const { return GetParam() == Device::kTablet ? "tablet" : "phone"; }
  // Draws a frame and writes it out.
  void shoot(const std::string& name) {
    h().stepFrames(1);
    std::string path = std::string(STERN_SHOT_DIR) + "/game_" + name + "_" + device() + ".png";
    EXPECT_TRUE(shot_.save(path)) << path;
  }
  Rgb at(const eng::Point& world) const { return shot_.at(world); }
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
  eng::testing::Harness& h() const { return *harness_; }

  shot::SdlShot shot_;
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
  shot_.pause();  // drawn only at the end
  ASSERT_TRUE(stepUntil([&] { return overPanelShown(); }, 3600));
  shot_.resume();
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
