/*
 * Brings the program up in a fixed order and pauses or resumes it as the host moves it between
 * background and foreground. Start-up passes the host's frame and a design size to the director,
 * loads settings, layout and sounds, and ends by running a splash scene that carries the stored
 * routes. The device language is kept for the whole process, outside any one delegate, so the host
 * can set it before a delegate exists.
 */
#include "shell/app_delegate.h"

#include <cstdlib>
#include <ctime>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "shell/help_layer.h"
#include "shell/layout.h"
#include "shell/os_native.h"
#include "shell/settings.h"
#include "shell/sound_app.h"
#include "shell/splash_scene.h"

namespace {

// Built on first use, so even a call made while other static objects are being set up finds a
// finished string.
std::string& languageOverride() {
  static std::string language;
  return language;
}

}  // namespace

void AppDelegate::setDeviceLanguage(const std::string& language) { languageOverride() = language; }

std::string AppDelegate::deviceLanguage() {
  if (!languageOverride().empty()) return languageOverride();
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as missing, and the next name is tried.
    if (value && *value) return value;
  }
  return "";
}

// rfind with position 0 tests only the start of the text: "zh_CN.UTF-8" gives 1, while "en_US" or
// an empty language gives 0.
int AppDelegate::deviceLanguageIndex() { return deviceLanguage().rfind("zh", 0) == 0 ? 1 : 0; }

const std::vector<std::string>& AppDelegate::resourceFolders() {
  static const std::vector<std::string> folders{"both", "all", "sounds"};
  return folders;
}

bool AppDelegate::applicationDidFinishLaunching() {
  eng::Director* director = eng::Director::getInstance();
  // 1. The host's view: its frame is what the design area is fitted into.
  float frameW = OSNative::host().frameWidth();
  float frameH = OSNative::host().frameHeight();
  // Unless both sides are positive, the director keeps the frame size it already had.
  if (frameW > 0 && frameH > 0) director->setFrameSize(frameW, frameH);
  // 2.
  fetchServerList();
  // 3.
  ::srand48(static_cast<long>(std::time(nullptr)));
  // 4.
  Settings::loadLanguageDefault(deviceLanguageIndex());
  // 5. Portrait design sizes by device kind.
  if (OSNative::isIPad()) {
    director->setDesignResolutionSize(768, 1024, eng::ResolutionPolicy::kShowAll);
  } else if (OSNative::isIPhone5()) {
    director->setDesignResolutionSize(640, 1136, eng::ResolutionPolicy::kShowAll);
  } else {
    director->setDesignResolutionSize(640, 960, eng::ResolutionPolicy::kShowAll);
  }
  // 6.
  eng::FileUtils::shared().setSearchPaths(resourceFolders());
  // 7.
  loadConstants(OSNative::isIPad(), OSNative::isIPhone5(), OSNative::isMac());
  // 8.
  SoundApp::loadAllSounds();
  // 9.
  director->setDisplayStats(false);
  // The 1.0 makes this a floating-point division; 1 / 30 in integers would be 0.
  director->setAnimationInterval(1.0 / 30);
  // 10. The help pages come first on a phone's first run; a tablet shows the
  // title (the first-run defaults are written either way).
  bool showHelp = Settings::checkFirstRun() && !OSNative::isIPad();
  eng::Scene* first = SplashScene::scene(routes_, showHelp ? &HelpLayer::scene : nullptr);
  // Without a first scene the director is never run, and the host learns of it by the false.
  if (!first) return false;
  director->runWithScene(first);
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  eng::Director::getInstance()->stopAnimation();
  auto& audio = eng::AudioEngine::shared();
  if (Settings::isMusicOn()) audio.pauseBackgroundMusic();
  audio.pauseAllEffects();
}

void AppDelegate::applicationWillEnterForeground() {
  eng::Director::getInstance()->startAnimation();
  auto& audio = eng::AudioEngine::shared();
  if (Settings::isMusicOn()) audio.resumeBackgroundMusic();
  audio.resumeAllEffects();
  fetchServerList();
}
