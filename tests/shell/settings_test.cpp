/*
 * Exercises the stored switches, the language and its texts, the rating prompt and the sound calls
 * against the ShellTest fixture, which supplies an in-memory store, a fake host and recording
 * audio. Settings keeps its lasting values in the shared Preferences store and some state, such as
 * the text table and the rate counter, for one run only. A later launch is therefore played by
 * opening the same file again and calling Settings::resetRunState(). Where a flush matters, the
 * store is opened on a temporary file and read back from disk.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include "../engine/services/temp_dir.h"
#include "shell/sound_app.h"
#include "shell_fixture.h"

namespace {

using SettingsTest = ShellTest;

// Nothing is stored and checkFirstRun() has not been called. A missing number reads as 0, which
// means on for music and sound but off for the three game options.
TEST_F(SettingsTest, FreshInstallDefaults) {
  EXPECT_TRUE(Settings::isMusicOn());
  EXPECT_TRUE(Settings::isSoundOn());
  EXPECT_FALSE(Settings::allowEmptyJump());
  EXPECT_FALSE(Settings::isShowTips());
  EXPECT_FALSE(Settings::isShowFoots());
  for (int seat = 0; seat < 6; ++seat) EXPECT_EQ(Settings::getPlayer(seat), 0);
}

TEST_F(SettingsTest, StoredValuesReadByTheirRules) {
  using Getter = bool (*)();
  // Two rules are covered. Music and sound are off only for negative values, so 0 and 5 both read
  // as on; the other three are on only for positive values, so 0 and -1 both read as off.
  const struct {
    const char* key;
    Getter get;
    int stored;
    bool reads;
  } cases[] = {
      {Settings::kMusicKey, Settings::isMusicOn, 0, true},
      {Settings::kMusicKey, Settings::isMusicOn, -1, false},
      {Settings::kMusicKey, Settings::isMusicOn, -7, false},
      {Settings::kMusicKey, Settings::isMusicOn, 5, true},
      {Settings::kSoundKey, Settings::isSoundOn, -1, false},
      {Settings::kSoundKey, Settings::isSoundOn, 2, true},
      {Settings::kEmptyJumpKey, Settings::allowEmptyJump, 1, true},
      {Settings::kEmptyJumpKey, Settings::allowEmptyJump, 0, false},
      {Settings::kEmptyJumpKey, Settings::allowEmptyJump, -1, false},
      {Settings::kEmptyJumpKey, Settings::allowEmptyJump, 9, true},
      {Settings::kShowTipsKey, Settings::isShowTips, 3, true},
      {Settings::kShowTipsKey, Settings::isShowTips, -2, false},
      {Settings::kShowFootsKey, Settings::isShowFoots, 1, true},
      {Settings::kShowFootsKey, Settings::isShowFoots, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
    store().setInteger(c.key, c.stored);
    EXPECT_EQ(c.get(), c.reads);
  }
}

TEST_F(SettingsTest, SettersWriteTheTabledValuesAndFlush) {
  TempDir dir;
  const std::string path = dir.file("prefs.plist");
  store().open(path);
  using Setter = void (*)(bool);
  const struct {
    const char* key;
    Setter set;
    int on, off;
  } cases[] = {
      {Settings::kMusicKey, Settings::setMusicOn, 0, -1},
      {Settings::kSoundKey, Settings::setSoundOn, 0, -1},
      {Settings::kEmptyJumpKey, Settings::setEmptyJump, 1, 0},
      {Settings::kShowTipsKey, Settings::setShowTips, 1, 0},
      {Settings::kShowFootsKey, Settings::setShowFoots, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    c.set(false);
    // A new Preferences object reads the file, so this fails if the setter does not flush. The
    // default 99 tells a missing key from a stored 0.
    EXPECT_EQ(eng::Preferences(path).getInteger(c.key, 99), c.off);
    c.set(true);
    EXPECT_EQ(eng::Preferences(path).getInteger(c.key, 99), c.on);
  }
  // Each seat has its own key, set.player3.move for seat 3, and -1 is stored and returned as it
  // is.
  Settings::setPlayer(3, -1);
  Settings::setPlayer(5, 4);
  eng::Preferences reopened(path);
  EXPECT_EQ(reopened.getInteger("set.player3.move", 99), -1);
  EXPECT_EQ(reopened.getInteger("set.player5.move", 99), 4);
  EXPECT_EQ(Settings::getPlayer(3), -1);
  // Moves the shared store off the file before the temporary directory goes out of scope.
  store().openInMemory();
}

TEST_F(SettingsTest, FirstRunIsReportedOnceAndWritesTheDefaults) {
  TempDir dir;
  store().open(dir.file("prefs.plist"));
  EXPECT_TRUE(Settings::checkFirstRun());
  EXPECT_TRUE(Settings::allowEmptyJump());
  EXPECT_TRUE(Settings::isShowTips());
  EXPECT_TRUE(Settings::isShowFoots());
  // The first run gives each seat its own number, 0 to 5, whereas an untouched store reads 0 for
  // all six.
  for (int seat = 0; seat < 6; ++seat) EXPECT_EQ(Settings::getPlayer(seat), seat);
  EXPECT_EQ(store().getInteger(Settings::kFirstRunKey), -1);
  EXPECT_FALSE(Settings::checkFirstRun());

  // A later run of the app reads the flushed store.
  Settings::setShowTips(false);
  // Opening the file again drops what was only in memory, and the reset below makes Settings look
  // at the first-run mark afresh.
  store().open(dir.file("prefs.plist"));
  Settings::resetRunState();
  EXPECT_FALSE(Settings::checkFirstRun());
  EXPECT_FALSE(Settings::isShowTips());  // the defaults are not written again
  store().openInMemory();
}

TEST_F(SettingsTest, LanguageIndexAndSuffix) {
  // Only index 1 selects Chinese; values out of range, here 2 and -1, fall back to English, index
  // 0.
  const struct {
    int index, expectIndex;
    const char* suffix;
  } cases[] = {{0, 0, "_EN"}, {1, 1, "_CN"}, {2, 0, "_EN"}, {-1, 0, "_EN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    Settings::loadLanguageDefault(c.index);
    EXPECT_EQ(Settings::languageIndex(), c.expectIndex);
    EXPECT_EQ(store().getString(Settings::kLanguageSuffixKey), c.suffix);
    EXPECT_EQ(Settings::getLocalizedFileName("bg_title", "png"), std::string("bg_title") + c.suffix + ".png");
  }
  // The suffix is read from the store at every call.
  store().setString(Settings::kLanguageSuffixKey, "_XX");
  // The suffix is used as found, without checking that it belongs to a known language.
  EXPECT_EQ(Settings::getLocalizedFileName("strings", "xml"), "strings_XX.xml");
}

class LocaleTest : public ShellTest {
 protected:
  // ShellTest points the resource root at a missing directory with no search paths; this replaces
  // both, so a test sees just the files it writes under both/ or all/.
  void SetUp() override {
    ShellTest::SetUp();
    eng::FileUtils::shared().setResourceRoot(dir.path());
    eng::FileUtils::shared().setSearchPaths({"both", "all"});
  }
  static std::string table(const std::string& entries) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
  }
  TempDir dir;
};

TEST_F(LocaleTest, TextsOfTheLanguageFile) {
  dir.write("all/strings_EN.xml", table("<key>msgHello</key><string>Hello</string>"));
  dir.write("all/strings.xml", table("<key>msgHello</key><string>Common</string>"));
  Settings::loadLanguageDefault(0);
  EXPECT_EQ(Settings::getUTF8LocaleString("msgHello"), "Hello");
  // With a table loaded, an unknown key comes back as its own name; with no table at all the
  // result is empty, as EmptyWhileNoFileCanBeRead shows.
  EXPECT_EQ(Settings::getUTF8LocaleString("msgAbsent"), "msgAbsent");
  // Filled once per run: a later change of language keeps the table.
  dir.write("all/strings_CN.xml", table("<key>msgHello</key><string>\xe4\xbd\xa0\xe5\xa5\xbd</string>"));
  Settings::loadLanguageDefault(1);
  EXPECT_EQ(Settings::getUTF8LocaleString("msgHello"), "Hello");
}

TEST_F(LocaleTest, ChineseFallsBackToTheCommonFile) {
  dir.write("both/strings_EN.xml", table("<key>msgHello</key><string>Hello</string>"));
  dir.write("all/strings.xml", table("<key>msgHello</key><string>Common</string>"));
  Settings::loadLanguageDefault(1);
  // With no strings_CN.xml, the lookup goes to strings.xml and passes over the English file, which
  // is there to catch a wrong fallback.
  EXPECT_EQ(Settings::getUTF8LocaleString("msgHello"), "Common");
}

TEST_F(LocaleTest, EmptyWhileNoFileCanBeRead) {
  Settings::loadLanguageDefault(0);
  EXPECT_EQ(Settings::getUTF8LocaleString("msgHello"), "");
  dir.write("all/strings_EN.xml", "<plist><dict><key>msgHello</key>");  // cut short
  // A file that does not parse counts as no table and is not remembered as loaded, so the next
  // lookup reads again.
  EXPECT_EQ(Settings::getUTF8LocaleString("msgHello"), "");
  // Each lookup tries again, so a file that becomes readable is used.
  dir.write("all/strings_EN.xml", table("<key>msgHello</key><string>Hello</string>"));
  EXPECT_EQ(Settings::getUTF8LocaleString("msgHello"), "Hello");
}

class RateTest : public ShellTest {
 protected:
  // Number of the calls among the first `calls` that showed the prompt.
  std::vector<int> promptedCalls(int calls) {
    std::vector<int> out;
    for (int i = 1; i <= calls; ++i) {
      // The prompt shows up as a new entry in host.dialogs, so comparing the size before and after
      // tells which call raised it. Call numbers start at 1 in each use of this helper, not in
      // each run.
      size_t before = host.dialogs.size();
      Settings::showRate();
      if (host.dialogs.size() > before) out.push_back(i);
    }
    return out;
  }
};

TEST_F(RateTest, PromptOnTheThirdCallThenEveryFifth) {
  EXPECT_EQ(promptedCalls(18), (std::vector<int>{3, 8, 13, 18}));
  EXPECT_EQ(host.dialogs[0].button1, "");
  EXPECT_EQ(host.dialogs[0].button2, "");
  // Every call asks the host about the network, including the 14 that show no prompt, and always
  // with the flag off.
  EXPECT_EQ(host.networkFlags, std::vector<bool>(18, false));
  while (!host.dialogs.empty()) {
    host.answerLastDialog(1);
    host.dialogs.pop_back();
  }
}

TEST_F(RateTest, NoNetworkNeitherShowsNorCounts) {
  host.networkOpen = false;
  EXPECT_TRUE(promptedCalls(10).empty());
  // The counter starts a run at 2 and the ten offline calls leave it there. Three online calls
  // then bring it to 5, which is why the first prompt comes on the third and later ones five
  // apart.
  EXPECT_EQ(Settings::rateCounter(), 2);
  host.networkOpen = true;
  EXPECT_EQ(promptedCalls(3), std::vector<int>{3});
  host.answerLastDialog(1);
}

TEST_F(RateTest, RateNowOpensTheStoreAndNeverAsksAgain) {
  TempDir dir;
  store().open(dir.file("prefs.plist"));
  promptedCalls(3);
  // Button 0 is rate now and button 1 is later.
  host.answerLastDialog(0);
  EXPECT_EQ(audio->effectsPlayed(), std::vector<std::string>{"click.m4a"});
  EXPECT_EQ(host.urlsOpened, std::vector<std::string>{"market://details?id=com.quorvatek.sternhalma"});
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(Settings::hasRated());
  EXPECT_TRUE(store().getBool("com.quorvatek.sternhalma"));
  // Twenty calls would otherwise prompt at least four times, so an empty result shows that the
  // rated flag silences the prompt.
  EXPECT_TRUE(promptedCalls(20).empty());

  // Nor in a later run.
  store().open(dir.file("prefs.plist"));
  Settings::resetRunState();
  EXPECT_TRUE(promptedCalls(20).empty());
  store().openInMemory();
}

TEST_F(RateTest, RateLaterOnlyClicks) {
  promptedCalls(3);
  host.answerLastDialog(1);
  EXPECT_EQ(audio->effectsPlayed(), std::vector<std::string>{"click.m4a"});
  EXPECT_TRUE(host.urlsOpened.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(Settings::hasRated());
  // This is call 8 of the run: three calls led to the first prompt, and putting it off starts
  // another five.
  EXPECT_EQ(promptedCalls(5), std::vector<int>{5});
  host.answerLastDialog(1);
}

using SoundTest = ShellTest;

TEST_F(SoundTest, EffectsOnlyWhileSoundIsOn) {
  SoundApp::loadAllSounds();
  SoundApp::playEffect("click.m4a");
  Settings::setSoundOn(false);
  SoundApp::playEffect("ring.m4a");
  Settings::setSoundOn(true);
  SoundApp::playEffect("chat.m4a");
  // The seven preloads are recorded in their order along with the plays; ring.m4a is preloaded but
  // has no play line, as the sound was off then.
  EXPECT_EQ(audio->lines(),
            (std::vector<std::string>{
                "preloadEffect click.m4a", "preloadEffect chat.m4a", "preloadEffect awman.m4a",
                "preloadEffect ring.m4a", "preloadEffect marble.m4a", "preloadEffect woohoo.m4a",
                "preloadEffect illegal.wav", "playEffect click.m4a", "playEffect chat.m4a"}));
}

TEST_F(SoundTest, BackgroundMusicFollowsTheMusicSwitch) {
  SoundApp::playBackMusic("back.mp3");
  EXPECT_TRUE(eng::AudioEngine::shared().isBackgroundMusicPlaying());
  SoundApp::stopBackMusic();
  SoundApp::stopBackMusic();  // not playing: nothing to stop
  Settings::setMusicOn(false);
  SoundApp::playBackMusic("back.mp3");
  EXPECT_FALSE(eng::AudioEngine::shared().isBackgroundMusicPlaying());
  // The first play gives four lines, beginning with a stop although nothing was playing. The first
  // stopBackMusic() adds one and the second none, since it checks for playing music. With the
  // switch off, playBackMusic() still stops but goes no further, which gives the last line.
  EXPECT_EQ(audio->lines(), (std::vector<std::string>{
                                "stopBackgroundMusic",
                                "setBackgroundMusicVolume 0.5",
                                "playBackgroundMusic back.mp3 loop",
                                "setBackgroundMusicVolume 0.5",
                                "stopBackgroundMusic",
                                "stopBackgroundMusic",
                            }));
}

}  // namespace
