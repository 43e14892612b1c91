/*
 * Checks what the shell learns from its host about the device, and the way of a dialog's answer
 * back to its target. A dialog goes out under a numeric handle and holds its target; the host
 * returns the handle with the button's number, the target is told, and the hold is given back
 * through the autorelease pool. The dialog tests therefore drain the pool before they check the
 * final count. A FakeHost answers for as long as it lives, and fallbacks serve for empty answers
 * or no host.
 */
#include "shell/os_native.h"

#include <gtest/gtest.h>

#include "engine/ref.h"
#include "shell/testing/fake_host.h"

namespace {

TEST(OSNative, DeviceKindFromTheFrameShape) {
  FakeHost host;
  const struct {
    float w, h;
    bool tablet, tall;
  } cases[] = {
      {640, 960, false, false},   {960, 640, false, false},  {768, 1024, true, false},
      {1536, 2048, true, false},  {1024, 768, true, false},  {640, 1136, false, true},
      {1080, 1920, false, true},  {800, 1280, false, false},  // 1.6: neither
      {1000, 1382, true, false},                              // 1.382: within 0.05 of 4:3
      {1000, 1390, false, false}, {0, 0, false, false},      {0, 960, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    host.width = c.w;
    host.height = c.h;
    EXPECT_EQ(OSNative::isIPad(), c.tablet);
    EXPECT_EQ(OSNative::isIPhone5(), c.tall);
  }
}

TEST(OSNative, HostAnswersAndFallbacks) {
  {
    // The host lives only in this inner block, so the checks after it run with none installed.
    FakeHost host;
    EXPECT_EQ(OSNative::getGamePackage(), "com.quorvatek.sternhalma");
    EXPECT_EQ(OSNative::getDeviceId(), "fake-device-id");
    EXPECT_EQ(OSNative::getDeviceName(), "FakePhone");
    host.deviceModel = "";
    // The device id is the login name: the name falls back to the system user's instead.
    EXPECT_NE(OSNative::getDeviceName(), "fake-device-id");
    EXPECT_FALSE(OSNative::getDeviceName().empty());
    host.package = host.deviceId = "";
    EXPECT_EQ(OSNative::getGamePackage(), "quorvatek");
    EXPECT_EQ(OSNative::getDeviceId(), "xx_android_xx");

    host.networkOpen = false;
    EXPECT_FALSE(OSNative::isNetworkOpen(true));
    host.networkOpen = true;
    EXPECT_TRUE(OSNative::isNetworkOpen(false));
    // The argument reaches the host unchanged but does not decide the answer: true gave false
    // above, and false gave true.
    EXPECT_EQ(host.networkFlags, (std::vector<bool>{true, false}));

    host.package = "com.example.game";
    OSNative::showRank();
    OSNative::showGames();
    EXPECT_EQ(host.urlsOpened, (std::vector<std::string>{"market://details?id=com.example.game",
                                                         "market://search?q=pub:Quorvatek Inc."}));
  }
  // No host installed: every method is missing.
  EXPECT_FALSE(OSNative::isNetworkOpen(true));
  EXPECT_EQ(OSNative::getGamePackage(), "quorvatek");
  EXPECT_FALSE(OSNative::isIPad());
  EXPECT_TRUE(OSNative::isAndroid());
  EXPECT_FALSE(OSNative::isMac());
  EXPECT_FALSE(OSNative::isLocalPlayerAuthed());
  EXPECT_EQ(OSNative::getGameCenterPlayerId(), "");
}

class Target : public eng::Ref, public DialogCallBack {
 public:
  Target() = default;
  // Counts through a pointer into the fixture, because the object itself is gone when a test asks.
  // The pointer must be set before the last release.
  ~Target() override { ++*destroyed; }
  void dialogCallBackWithReturnValue(int result) override { answers.push_back(result); }
  std::vector<int> answers;
  int* destroyed = nullptr;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target = new Target();
    target->destroyed = &destroyed;
  }
  void TearDown() override {
    // Once the target is destroyed the pointer is stale, and another release would touch freed
    // memory.
    if (destroyed == 0) target->release();
    eng::AutoreleasePool::current().drain();
  }
  // One object fills both roles, the counted reference that is held and the receiver of the
  // answer.
  void ask() { OSNative::showOptionDialog(target, target, "Title", "Body", "Yes", "No"); }

  FakeHost host;
  Target* target = nullptr;
  int destroyed = 0;
};

TEST_F(DialogTest, AnswerReachesTheTargetAndTheHoldIsGivenBack) {
  ask();
  ASSERT_EQ(host.dialogs.size(), 1u);
  const FakeHost::Dialog& d = host.dialogs[0];
  EXPECT_EQ(d.title, "Title");
  EXPECT_EQ(d.message, "Body");
  EXPECT_EQ(d.button1, "Yes");
  EXPECT_EQ(d.button2, "No");
  EXPECT_NE(d.handle, 0u);
  // One reference is the test's own from new, the other is the dialog's hold.
  EXPECT_EQ(target->retainCount(), 2u);
  EXPECT_EQ(target->targetRefCount, 1u);

  nativeShowOptionDialogResult(d.handle, 1);
  EXPECT_EQ(target->answers, std::vector<int>{1});
  // The dialog stops being outstanding at once, while its hold waits in the pool for the drain.
  EXPECT_EQ(OSNative::pendingDialogCount(), 0u);
  eng::AutoreleasePool::current().drain();
  EXPECT_EQ(target->retainCount(), 1u);
}

TEST_F(DialogTest, HandlesNotOutstandingDoNothing) {
  ask();
  uint64_t handle = host.dialogs[0].handle;
  // Handles are a counter, not addresses: none of these were handed out.
  for (uint64_t forged : {uint64_t(0), handle + 1, handle + 1000,
                          uint64_t(reinterpret_cast<uintptr_t>(target)), ~uint64_t(0)}) {
    nativeShowOptionDialogResult(forged, 0);
  }
  EXPECT_TRUE(target->answers.empty());
  EXPECT_EQ(target->retainCount(), 2u);

  nativeShowOptionDialogResult(handle, 0);
  nativeShowOptionDialogResult(handle, 1);  // answered already
  EXPECT_EQ(target->answers, std::vector<int>{0});
  eng::AutoreleasePool::current().drain();
  // The hold was given back once, not twice; a second time would have taken the test's own
  // reference.
  EXPECT_EQ(target->retainCount(), 1u);
}

TEST_F(DialogTest, TargetReleasedBeforeTheAnswerHearsNothing) {
  ask();
  target->release();  // its owner lets go; only the dialog holds it now
  EXPECT_EQ(destroyed, 0);
  host.answerLastDialog(0);
  // The target can still be read here, since the hold now in the pool keeps it alive until the
  // drain.
  EXPECT_TRUE(target->answers.empty());
  EXPECT_EQ(destroyed, 0);  // given back by autorelease, not at once
  eng::AutoreleasePool::current().drain();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(DialogTest, OutstandingDialogsAreIndependent) {
  ask();
  ask();
  ASSERT_EQ(host.dialogs.size(), 2u);
  EXPECT_NE(host.dialogs[0].handle, host.dialogs[1].handle);
  // Answered in reverse order, to show that the handle and not the order of asking picks the
  // dialog.
  nativeShowOptionDialogResult(host.dialogs[1].handle, 1);
  nativeShowOptionDialogResult(host.dialogs[0].handle, 0);
  EXPECT_EQ(target->answers, (std::vector<int>{1, 0}));
}

TEST_F(DialogTest, HostWithoutDialogsKeepsNoHold) {
  host.canShowDialogs = false;
  ask();
  // No answer will come from a host that shows nothing, so the hold has to be given back as part
  // of asking.
  EXPECT_EQ(OSNative::pendingDialogCount(), 0u);
  eng::AutoreleasePool::current().drain();
  EXPECT_EQ(target->retainCount(), 1u);
  OSNative::showOptionDialog(nullptr, target, "t", "m", "", "");
  EXPECT_EQ(OSNative::pendingDialogCount(), 0u);
}

}  // namespace
