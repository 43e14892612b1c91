#pragma once
// Screenshot tests of the online screens: the scripted server's fixture on a phone, a tall phone
// and a tablet (the test's parameter), drawn by the SDL backend; pictures go beside the test
// binary as PREFIX_NAME_DEVICE.png. Users link stern_engine_sdl and define STERN_SHOT_DIR.
#include <string>

#include "online_fixture.h"
#include "tests/engine/sdl_shot.h"

namespace onlinetest {

class OnlineShotTest : public OnlineTest, public ::testing::WithParamInterface<ScreenTest::Device> {
 protected:
  explicit OnlineShotTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    OnlineTest::SetUp();
    const eng::Size frame = h().winSize();
    ASSERT_TRUE(shot_.start(int(frame.width), int(frame.height)));
  }
  void TearDown() override {
    shot_.detach();
    beforeTearDown();
    OnlineTest::TearDown();
    shot_.stop();
  }
  // What a test lets go of while the director still lives.
  virtual void beforeTearDown() {}
  Device device() const override { return GetParam(); }
  const char* deviceName() const {
    return GetParam() == Device::kTablet ? "tablet" : GetParam() == Device::kTall ? "tallphone" : "phone";
  }
  void shoot(const std::string& name) {
    h().stepFrames(1);
    std::string path = std::string(STERN_SHOT_DIR) + "/" + prefix_ + "_" + name + "_" + deviceName() + ".png";
    EXPECT_TRUE(shot_.save(path)) << path;
  }
  shot::Rgb at(const eng::Point& world) const { return shot_.at(world); }

  shot::SdlShot shot_;

 private:
  std::string prefix_;
};

inline std::string deviceTestName(const ::testing::TestParamInfo<ScreenTest::Device>& info) {
  return info.param == ScreenTest::Device::kTablet ? "Tablet"
         : info.param == ScreenTest::Device::kTall ? "TallPhone"
                                                   : "Phone";
}

#define STERN_ON_EVERY_DEVICE(Suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(Devices, Suite,                                                            \
                           ::testing::Values(ScreenTest::Device::kPhone, ScreenTest::Device::kTall, \
                                             ScreenTest::Device::kTablet),                           \
                           onlinetest::deviceTestName)

}  // namespace onlinetest
