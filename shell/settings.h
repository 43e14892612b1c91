#pragma once
// The user's stored preferences (music, sound, game options, seats), the
// language of texts and pictures, localised message texts, and the prompt that
// asks the user to rate the app. A singleton for the whole run; everything but
// the dialog answer is static. Every setter writes the store and flushes it.
#include <string>

#include "engine/ref.h"
#include "shell/os_native.h"

class Settings : public eng::Ref, public DialogCallBack {
 public:
  static constexpr const char* kMusicKey = "com.quorvatek.silverfen.keyMusic.on";
  static constexpr const char* kSoundKey = "com.quorvatek.silverfen.keySound.on";
  static constexpr const char* kEmptyJumpKey = "com.quorvatek.vantrell.allowEmptyJump";
  static constexpr const char* kShowTipsKey = "com.quorvatek.vantrell.isShowTips";
  static constexpr const char* kShowFootsKey = "com.quorvatek.vantrell.isShowFoots";
  static constexpr const char* kPlayerKeyFormat = "set.player%d.move";
  static constexpr const char* kFirstRunKey = "set.run.first";
  static constexpr const char* kLanguageSuffixKey = "com.quorvatek.ambervale.language.suffix";

  static Settings* sharedSettings();

  // Music and sound: stored 0 for on, -1 for off; on unless negative.
  static bool isMusicOn();
  static void setMusicOn(bool on);
  static bool isSoundOn();
  static void setSoundOn(bool on);
  // Game options: stored 1 or 0; on only when above 0.
  static bool allowEmptyJump();
  static void setEmptyJump(bool on);
  static bool isShowTips();
  static void setShowTips(bool on);
  static bool isShowFoots();
  static void setShowFoots(bool on);
  // Who plays seat index 0..5: -1 nobody, 0 a human, 1..6 a computer player.
  static int getPlayer(int seat);
  static void setPlayer(int seat, int value);

  // True once, on the first run of the app; then writes the game defaults.
  static bool checkFirstRun();

  // Language: index 0 "_EN", 1 "_CN" (anything else becomes 0).
  static void loadLanguageDefault(int index);
  static int languageIndex();
  static std::string getLanguageSuffix();
  static void setLanguageSuffix(const std::string& suffix);
  // name + stored suffix + "." + extension, e.g. "bg_title_EN.png".
  static std::string getLocalizedFileName(const std::string& name, const std::string& extension);
  // The text of a message key; the key itself when the table lacks it; empty
  // while no string table can be read.
  static std::string getUTF8LocaleString(const std::string& key);

  // The rate prompt: true once the user went to the store page from it.
  static bool hasRated();
  static void disableRate(bool rated);
  static void showRate();
  static int rateCounter();

  // What a fresh start of the app has in memory: language 0, the rate counter
  // at 2, no texts loaded. For tests that need a new run in the same process.
  static void resetRunState();
  // True the first time in a run only: the title offers a kept game once, at the start.
  static bool takeSavedGameOffer();

  void dialogCallBackWithReturnValue(int result) override;

 private:
  Settings() = default;
  static void rateNow();
  static void rateLater();
};
