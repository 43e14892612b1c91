#pragma once
// The audio engine's backend on SDL_mixer. The game names sounds as the phone
// app did ("click.m4a"); the file played is the first that exists, through the
// resource search paths, of the same base name with ".wav", then ".ogg", then the
// name itself. When no audio device can be opened the backend stays silent but
// keeps the state callers read back (music playing, volumes).
#include <SDL_mixer.h>

#include <map>
#include <string>
#include <vector>

#include "engine/audio.h"

namespace eng::sdl {

// The file a sound name is played from; empty when none exists.
std::string findSoundFile(const std::string& name);

class MixerAudio : public SilentAudio {
 public:
  // Opens the audio device (SDL's audio subsystem is started if needed).
  MixerAudio();
  ~MixerAudio() override;
  bool deviceOpen() const { return open_; }

  void preloadEffect(const std::string& name) override;
  void unloadEffect(const std::string& name) override;
  unsigned playEffect(const std::string& name, bool loop) override;
  void stopEffect(unsigned id) override;
  void pauseAllEffects() override;
  void resumeAllEffects() override;
  void stopAllEffects() override;

  void preloadBackgroundMusic(const std::string& name) override;
  void playBackgroundMusic(const std::string& name, bool loop) override;
  void stopBackgroundMusic() override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  bool isBackgroundMusicPlaying() const override;

  void setBackgroundMusicVolume(float volume) override;
  void setEffectsVolume(float volume) override;

 private:
  Mix_Chunk* chunk(const std::string& name);
  Mix_Music* music(const std::string& name);

  bool open_ = false;
  bool startedAudio_ = false;
  std::map<std::string, Mix_Chunk*> chunks_;  // null: no file or undecodable
  std::map<std::string, Mix_Music*> musics_;
  std::vector<unsigned> channelIds_;  // the effect id each channel plays
};

}  // namespace eng::sdl
