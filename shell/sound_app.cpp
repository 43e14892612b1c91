/*
 * Passes sound requests to the shared audio engine after asking Settings, so a changed preference
 * counts from the next call on.
 */
#include "shell/sound_app.h"

#include "engine/audio.h"
#include "shell/settings.h"

void SoundApp::loadAllSounds() {
  auto& audio = eng::AudioEngine::shared();
  for (const char* name :
       {"click.m4a", "chat.m4a", "awman.m4a", "ring.m4a", "marble.m4a", "woohoo.m4a", "illegal.wav"}) {
    audio.preloadEffect(name);
  }
}

void SoundApp::playEffect(const std::string& name) {
  if (Settings::isSoundOn()) eng::AudioEngine::shared().playEffect(name, false);
}

void SoundApp::stopBackMusic() {
  auto& audio = eng::AudioEngine::shared();
  if (audio.isBackgroundMusicPlaying()) audio.stopBackgroundMusic();
}

void SoundApp::playBackMusic(const std::string& name) {
  auto& audio = eng::AudioEngine::shared();
  // Stops before the preference is checked, so calling this with music off still silences the
  // track that was playing.
  audio.stopBackgroundMusic();
  if (!Settings::isMusicOn()) return;
  audio.setBackgroundMusicVolume(0.5f);
  audio.playBackgroundMusic(name, true);
  audio.setBackgroundMusicVolume(0.5f);
}
