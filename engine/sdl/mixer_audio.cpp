#include "engine/sdl/mixer_audio.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "engine/file_utils.h"

namespace eng::sdl {

namespace {
constexpr int kChannels = 16;
int toMixVolume(float v) {
  return static_cast<int>(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * MIX_MAX_VOLUME));
}
}  // namespace

std::string findSoundFile(const std::string& name) {
  if (name.empty()) return "";
  const FileUtils& files = FileUtils::shared();
  std::string base = name;
  auto slash = name.find_last_of('/');
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base = name.substr(0, dot);
  for (const std::string& candidate : {base + ".wav", base + ".ogg", name}) {
    if (files.isFileExist(candidate)) return files.fullPathForFilename(candidate);
  }
  return "";
}

MixerAudio::MixerAudio() {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "sternhalma: no audio: %s\n", SDL_GetError());
      return;
    }
    startedAudio_ = true;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "sternhalma: no audio: %s\n", Mix_GetError());
    return;
  }
  Mix_Init(MIX_INIT_OGG);
  open_ = true;
  Mix_AllocateChannels(kChannels);
  channelIds_.assign(kChannels, 0);
}

MixerAudio::~MixerAudio() {
  if (open_) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [n, c] : chunks_)
      if (c) Mix_FreeChunk(c);
    for (auto& [n, m] : musics_)
      if (m) Mix_FreeMusic(m);
    Mix_CloseAudio();
    Mix_Quit();
  }
  if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::chunk(const std::string& name) {
  if (!open_) return nullptr;
  auto it = chunks_.find(name);
  if (it != chunks_.end()) return it->second;
  std::string file = findSoundFile(name);
  Mix_Chunk* c = file.empty() ? nullptr : Mix_LoadWAV(file.c_str());
  chunks_[name] = c;
  return c;
}

Mix_Music* MixerAudio::music(const std::string& name) {
  if (!open_) return nullptr;
  auto it = musics_.find(name);
  if (it != musics_.end()) return it->second;
  std::string file = findSoundFile(name);
  Mix_Music* m = file.empty() ? nullptr : Mix_LoadMUS(file.c_str());
  musics_[name] = m;
  return m;
}

void MixerAudio::preloadEffect(const std::string& name) { chunk(name); }

void MixerAudio::unloadEffect(const std::string& name) {
  auto it = chunks_.find(name);
  if (it == chunks_.end()) return;
  if (it->second) {
    // A chunk must not be freed while a channel plays it.
    for (int ch = 0; ch < kChannels; ++ch)
      if (Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
    Mix_FreeChunk(it->second);
  }
  chunks_.erase(it);
}

unsigned MixerAudio::playEffect(const std::string& name, bool loop) {
  unsigned id = SilentAudio::playEffect(name, loop);
  Mix_Chunk* c = chunk(name);
  if (!c) return open_ ? 0 : id;
  int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
  if (ch < 0 || ch >= kChannels) return 0;
  channelIds_[static_cast<std::size_t>(ch)] = id;
  return id;
}

void MixerAudio::stopEffect(unsigned id) {
  if (!open_ || id == 0) return;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (channelIds_[static_cast<std::size_t>(ch)] == id && Mix_Playing(ch)) Mix_HaltChannel(ch);
  }
}

void MixerAudio::pauseAllEffects() {
  if (open_) Mix_Pause(-1);
}

void MixerAudio::resumeAllEffects() {
  if (open_) Mix_Resume(-1);
}

void MixerAudio::stopAllEffects() {
  if (open_) Mix_HaltChannel(-1);
}

void MixerAudio::preloadBackgroundMusic(const std::string& name) { music(name); }

void MixerAudio::playBackgroundMusic(const std::string& name, bool loop) {
  SilentAudio::playBackgroundMusic(name, loop);
  if (Mix_Music* m = music(name)) {
    Mix_VolumeMusic(toMixVolume(musicVolume_));
    Mix_PlayMusic(m, loop ? -1 : 0);
  }
}

void MixerAudio::stopBackgroundMusic() {
  SilentAudio::stopBackgroundMusic();
  if (open_) Mix_HaltMusic();
}

void MixerAudio::pauseBackgroundMusic() {
  SilentAudio::pauseBackgroundMusic();
  if (open_) Mix_PauseMusic();
}

void MixerAudio::resumeBackgroundMusic() {
  SilentAudio::resumeBackgroundMusic();
  if (open_) Mix_ResumeMusic();
}

bool MixerAudio::isBackgroundMusicPlaying() const {
  // A track played once ends by itself.
  if (open_ && musicPlaying_ && !musicPaused_ && !Mix_PlayingMusic()) return false;
  return SilentAudio::isBackgroundMusicPlaying();
}

void MixerAudio::setBackgroundMusicVolume(float volume) {
  SilentAudio::setBackgroundMusicVolume(volume);
  if (open_) Mix_VolumeMusic(toMixVolume(musicVolume_));
}

void MixerAudio::setEffectsVolume(float volume) {
  SilentAudio::setEffectsVolume(volume);
  if (open_) Mix_Volume(-1, toMixVolume(effectsVolume_));
}

}  // namespace eng::sdl
