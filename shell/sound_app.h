#pragma once
// Sound effects and background music as the stored preferences allow; the
// preferences are read at every call.
#include <string>

class SoundApp {
 public:
  // Preloads every effect the game plays.
  static void loadAllSounds();
  // Plays once, only while sound is on.
  static void playEffect(const std::string& name);
  // Starts `name` looped at volume 0.5, only while music is on; whatever was
  // playing stops first either way.
  static void playBackMusic(const std::string& name);
  static void stopBackMusic();
};
