/*
 * Reads and writes the stored preferences and builds localised names and texts from them. Each
 * setter goes through the shared store and flushes at once, while RunState holds what lives in
 * memory for one run. The language suffix in the store picks file names, and through them the
 * string table, which is loaded on the first text lookup. The rate prompt ties these together:
 * showRate counts calls, opens the dialog with localised texts, and the answer comes back through
 * dialogCallBackWithReturnValue.
 */
#include "shell/settings.h"

#include <cstdio>
#include <map>

#include "engine/file_utils.h"
#include "engine/message_box.h"
#include "engine/plist.h"
#include "engine/preferences.h"
#include "shell/sound_app.h"

namespace {

const char* const kSuffixes[2] = {"_EN", "_CN"};

// Memory only, so a new process starts again from these values. resetRunState relies on the
// defaults here: it assigns a fresh RunState over the old one.
struct RunState {
  int languageIndex = 0;
  int rateCounter = 2;
  bool savedGameOffered = false;
  std::map<std::string, std::string> texts;
};

RunState& run() {
  static RunState state;
  return state;
}

eng::Preferences& store() { return eng::Preferences::shared(); }

void writeInteger(const char* key, int value) {
  store().setInteger(key, value);
  store().flush();
}

// Seat 3 gives "set.player3.move". The fixed part takes 15 characters, so 32 bytes hold the
// longest int as well.
std::string playerKey(int seat) {
  char key[32];
  std::snprintf(key, sizeof key, Settings::kPlayerKeyFormat, seat);
  return key;
}

}  // namespace

Settings* Settings::sharedSettings() {
  // Kept for the whole run: the one reference is never given back.
  static Settings* instance = new Settings();
  return instance;
}

bool Settings::isMusicOn() { return store().getInteger(kMusicKey) >= 0; }
void Settings::setMusicOn(bool on) { writeInteger(kMusicKey, on ? 0 : -1); }
bool Settings::isSoundOn() { return store().getInteger(kSoundKey) >= 0; }
void Settings::setSoundOn(bool on) { writeInteger(kSoundKey, on ? 0 : -1); }

bool Settings::allowEmptyJump() { return store().getInteger(kEmptyJumpKey) > 0; }
void Settings::setEmptyJump(bool on) { writeInteger(kEmptyJumpKey, on ? 1 : 0); }
bool Settings::isShowTips() { return store().getInteger(kShowTipsKey) > 0; }
void Settings::setShowTips(bool on) { writeInteger(kShowTipsKey, on ? 1 : 0); }
bool Settings::isShowFoots() { return store().getInteger(kShowFootsKey) > 0; }
void Settings::setShowFoots(bool on) { writeInteger(kShowFootsKey, on ? 1 : 0); }

int Settings::getPlayer(int seat) { return store().getInteger(playerKey(seat)); }
void Settings::setPlayer(int seat, int value) { writeInteger(playerKey(seat).c_str(), value); }

bool Settings::checkFirstRun() {
  // Any value but 0 means the defaults were written before, so the user's later choices are not
  // overwritten.
  if (store().getInteger(kFirstRunKey) != 0) return false;
  writeInteger(kFirstRunKey, -1);
  setEmptyJump(true);
  setShowTips(true);
  setShowFoots(true);
  // Seat 0 gets 0, a human; seats 1 to 5 get the computer players 1 to 5.
  for (int seat = 0; seat < 6; ++seat) setPlayer(seat, seat);
  return true;
}

void Settings::loadLanguageDefault(int index) {
  if (index != 0 && index != 1) index = 0;
  run().languageIndex = index;
  setLanguageSuffix(kSuffixes[index]);
}

int Settings::languageIndex() { return run().languageIndex; }

std::string Settings::getLanguageSuffix() { return store().getString(kLanguageSuffixKey); }

void Settings::setLanguageSuffix(const std::string& suffix) {
  store().setString(kLanguageSuffixKey, suffix);
  store().flush();
}

std::string Settings::getLocalizedFileName(const std::string& name, const std::string& extension) {
  return name + getLanguageSuffix() + "." + extension;
}

std::string Settings::getUTF8LocaleString(const std::string& key) {
  auto& texts = run().texts;
  // An empty map means not loaded yet, so a failed load is tried again at the next call. Once
  // filled, the map is kept until resetRunState, whatever the suffix becomes.
  if (texts.empty()) {
    eng::FileUtils& files = eng::FileUtils::shared();
    std::string path = files.fullPathForFilename(getLocalizedFileName("strings", "xml"));
    // With suffix "_EN" the first try is "strings_EN.xml"; the plain "strings.xml" is the
    // fallback.
    if (!files.isFileExist(path)) path = files.fullPathForFilename("strings.xml");
    if (!files.isFileExist(path)) return "";
    std::optional<std::string> text = eng::FileUtils::readFile(path);
    eng::PlistValue table = text ? eng::parsePlist(*text) : eng::PlistValue();
    if (!table.isDict()) return "";
    for (const auto& [k, v] : table.dict()) {
      if (v.isString()) texts[k] = v.asString();
    }
  }
  auto it = texts.find(key);
  return it == texts.end() ? key : it->second;
}

// The flag is stored under the package name itself, so hasRated and disableRate must use the same
// key.
bool Settings::hasRated() { return store().getBool(OSNative::getGamePackage()); }

void Settings::disableRate(bool rated) {
  store().setBool(OSNative::getGamePackage(), rated);
  store().flush();
}

void Settings::showRate() {
  if (!OSNative::isNetworkOpen(false) || hasRated()) return;
  // Compares the count before the increment. From the initial 2 the calls see 2, 3, 4, so the
  // third one asks; after the reset to 0 it takes five. Calls made offline or after rating return
  // earlier and do not count.
  int before = run().rateCounter++;
  if (before > 3) {
    run().rateCounter = 0;
    Settings* self = sharedSettings();
    OSNative::showOptionDialog(self, self, getUTF8LocaleString("msgRateTitle"),
                               getUTF8LocaleString("msgRateBody"), "", "");
  }
}

int Settings::rateCounter() { return run().rateCounter; }

void Settings::resetRunState() { run() = RunState(); }

bool Settings::takeSavedGameOffer() {
  if (run().savedGameOffered) return false;
  run().savedGameOffered = true;
  return true;
}

void Settings::dialogCallBackWithReturnValue(int result) {
  if (result == 0) {
    rateNow();
  } else {
    rateLater();
  }
}

void Settings::rateNow() {
  SoundApp::playEffect("click.m4a");
  std::string package = OSNative::getGamePackage();
  // Off Android the string the host returns as package is opened as the link unchanged.
  OSNative::openUrl(OSNative::isAndroid() ? "market://details?id=" + package : package);
  eng::showMessageBox(getUTF8LocaleString("msgRateBonusTitle"), getUTF8LocaleString("msgRateBonusMessage"));
  disableRate(true);
}

void Settings::rateLater() { SoundApp::playEffect("click.m4a"); }
