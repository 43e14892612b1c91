/*
 * Plays effects and background music through SDL_mixer, which is loaded at run time and called
 * through a table of function pointers. The constructor starts SDL audio, loads the library and
 * opens the device in that order, and sets open_ only when all three succeed. Playback requests
 * resolve a name to a file, cache the decoded sound by that name and hand it to the mixer. Many
 * methods call their SilentAudio counterpart as well, and mixer calls are skipped while open_ is
 * false.
 */
#include "engine/sdl/mixer_audio.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "engine/file_utils.h"

namespace eng::sdl {

namespace {
constexpr int kChannels = 16;
int toMixVolume(float v) {
  return static_cast<int>(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * MIX_MAX_VOLUME));
}
// SDL_mixer is read when the first sound device opens (after the first frame):
// it and what it links (FluidSynth, JACK, libsndfile, the codecs) are a sixth of
// the libraries and half the symbol lookups a start would otherwise make before
// its window shows.
struct MixerLibrary {
  // decltype takes the signatures from the SDL_mixer header without evaluating the names, so these
  // fields create no link-time reference to the library.
  decltype(&::Mix_OpenAudio) OpenAudio;
  decltype(&::Mix_Init) Init;
  decltype(&::Mix_AllocateChannels) AllocateChannels;
  decltype(&::Mix_HaltChannel) HaltChannel;
  decltype(&::Mix_HaltMusic) HaltMusic;
  decltype(&::Mix_FreeChunk) FreeChunk;
  decltype(&::Mix_FreeMusic) FreeMusic;
  decltype(&::Mix_CloseAudio) CloseAudio;
  decltype(&::Mix_Quit) Quit;
  decltype(&::Mix_LoadWAV) LoadWAV;
  decltype(&::Mix_LoadMUS) LoadMUS;
  decltype(&::Mix_GetChunk) GetChunk;
  decltype(&::Mix_PlayChannel) PlayChannel;
  decltype(&::Mix_Playing) Playing;
  decltype(&::Mix_Pause) Pause;
  decltype(&::Mix_Resume) Resume;
  decltype(&::Mix_VolumeMusic) VolumeMusic;
  decltype(&::Mix_PlayMusic) PlayMusic;
  decltype(&::Mix_PauseMusic) PauseMusic;
  decltype(&::Mix_ResumeMusic) ResumeMusic;
  decltype(&::Mix_PlayingMusic) PlayingMusic;
  decltype(&::Mix_Volume) Volume;
};

const MixerLibrary* loadMixer() {
  // The initialiser runs once, so a failed load is remembered as null and not tried again by later
  // calls.
  static const MixerLibrary* loaded = []() -> const MixerLibrary* {
    void* so = SDL_LoadObject("libSDL2_mixer-2.0.so.0");
    if (!so) return nullptr;
    static MixerLibrary m;
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_LoadFunction(so, name));
      // One missing symbol keeps ok false from then on, and the whole table is refused rather than
      // handed out with null entries.
      ok = ok && fn;
    };
    get(m.OpenAudio, "Mix_OpenAudio");
    get(m.Init, "Mix_Init");
    get(m.AllocateChannels, "Mix_AllocateChannels");
    get(m.HaltChannel, "Mix_HaltChannel");
    get(m.HaltMusic, "Mix_HaltMusic");
    get(m.FreeChunk, "Mix_FreeChunk");
    get(m.FreeMusic, "Mix_FreeMusic");
    get(m.CloseAudio, "Mix_CloseAudio");
    get(m.Quit, "Mix_Quit");
    get(m.LoadWAV, "Mix_LoadWAV");
    get(m.LoadMUS, "Mix_LoadMUS");
    get(m.GetChunk, "Mix_GetChunk");
    get(m.PlayChannel, "Mix_PlayChannel");
    get(m.Playing, "Mix_Playing");
    get(m.Pause, "Mix_Pause");
    get(m.Resume, "Mix_Resume");
    get(m.VolumeMusic, "Mix_VolumeMusic");
    get(m.PlayMusic, "Mix_PlayMusic");
    get(m.PauseMusic, "Mix_PauseMusic");
    get(m.ResumeMusic, "Mix_ResumeMusic");
    get(m.PlayingMusic, "Mix_PlayingMusic");
    get(m.Volume, "Mix_Volume");
    return ok ? &m : nullptr;
  }();
  return loaded;
}

// Only called once the device is open, so with the library loaded.
const MixerLibrary& mix() { return *loadMixer(); }
}  // namespace

std::string findSoundFile(const std::string& name) {
  if (name.empty()) return "";
  const FileUtils& files = FileUtils::shared();
  std::string base = name;
  auto slash = name.find_last_of('/');
  auto dot = name.find_last_of('.');
  // A dot counts as an extension only after the last slash: "fx.v2/click" keeps its full name as
  // base, while "fx/click.m4a" becomes "fx/click".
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
    // Recorded before the later steps can fail, so the destructor shuts down the subsystem even
    // without a mixer, and leaves it running when someone else started it.
    startedAudio_ = true;
  }
  if (!loadMixer()) {
    std::fprintf(stderr, "sternhalma: no audio: %s\n", SDL_GetError());
    return;
  }
  if (mix().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "sternhalma: no audio: %s\n", Mix_GetError());
    return;
  }
  mix().Init(MIX_INIT_OGG);
  open_ = true;
  mix().AllocateChannels(kChannels);
  // One slot per mixer channel, indexed by channel number; 0 means no effect has been assigned.
  channelIds_.assign(kChannels, 0);
}

MixerAudio::~MixerAudio() {
  if (open_) {
    // Playback stops before the sounds are freed, and they are freed before the device closes.
    mix().HaltChannel(-1);
    mix().HaltMusic();
    for (auto& [n, c] : chunks_)
      if (c) mix().FreeChunk(c);
    for (auto& [n, m] : musics_)
      if (m) mix().FreeMusic(m);
    mix().CloseAudio();
    mix().Quit();
  }
  if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::chunk(const std::string& name) {
  if (!open_) return nullptr;
  auto it = chunks_.find(name);
  if (it != chunks_.end()) return it->second;
  std::string file = findSoundFile(name);
  Mix_Chunk* c = file.empty() ? nullptr : mix().LoadWAV(file.c_str());
  // A failed lookup is stored as null too, so a missing file is searched for once, until
  // unloadEffect erases the entry. With no device nothing is stored.
  chunks_[name] = c;
  return c;
}

Mix_Music* MixerAudio::music(const std::string& name) {
  if (!open_) return nullptr;
  auto it = musics_.find(name);
  if (it != musics_.end()) return it->second;
  std::string file = findSoundFile(name);
  Mix_Music* m = file.empty() ? nullptr : mix().LoadMUS(file.c_str());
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
      if (mix().GetChunk(ch) == it->second) mix().HaltChannel(ch);
    mix().FreeChunk(it->second);
  }
  chunks_.erase(it);
}

unsigned MixerAudio::playEffect(const std::string& name, bool loop) {
  unsigned id = SilentAudio::playEffect(name, loop);
  Mix_Chunk* c = chunk(name);
  // Without a device the caller still gets the base class's id; with one, a sound that cannot be
  // loaded gives 0, which stopEffect ignores.
  if (!c) return open_ ? 0 : id;
  // Channel -1 asks for the first free channel; when all 16 are busy the call returns -1 and the
  // effect is dropped.
  int ch = mix().PlayChannel(-1, c, loop ? -1 : 0);
  if (ch < 0 || ch >= kChannels) return 0;
  channelIds_[static_cast<std::size_t>(ch)] = id;
  return id;
}

void MixerAudio::stopEffect(unsigned id) {
  if (!open_ || id == 0) return;
  for (int ch = 0; ch < kChannels; ++ch) {
    // An id stays in its slot after the sound ends, hence the Playing check. A newer effect on
    // that channel overwrites the slot, so a stale id cannot stop it.
    if (channelIds_[static_cast<std::size_t>(ch)] == id && mix().Playing(ch)) mix().HaltChannel(ch);
  }
}

void MixerAudio::pauseAllEffects() {
  if (open_) mix().Pause(-1);
}

void MixerAudio::resumeAllEffects() {
  if (open_) mix().Resume(-1);
}

void MixerAudio::stopAllEffects() {
  if (open_) mix().HaltChannel(-1);
}

void MixerAudio::preloadBackgroundMusic(const std::string& name) { music(name); }

void MixerAudio::playBackgroundMusic(const std::string& name, bool loop) {
  // Recorded first, so the state is kept even when no track can be loaded.
  SilentAudio::playBackgroundMusic(name, loop);
  if (Mix_Music* m = music(name)) {
    mix().VolumeMusic(toMixVolume(musicVolume_));
    mix().PlayMusic(m, loop ? -1 : 0);
  }
}

void MixerAudio::stopBackgroundMusic() {
  SilentAudio::stopBackgroundMusic();
  if (open_) mix().HaltMusic();
}

void MixerAudio::pauseBackgroundMusic() {
  SilentAudio::pauseBackgroundMusic();
  if (open_) mix().PauseMusic();
}

void MixerAudio::resumeBackgroundMusic() {
  SilentAudio::resumeBackgroundMusic();
  if (open_) mix().ResumeMusic();
}

// The base class's state does not show that a track has run out, so the mixer is asked when the
// music is marked as playing and not paused.
bool MixerAudio::isBackgroundMusicPlaying() const {
  // A track played once ends by itself.
  if (open_ && musicPlaying_ && !musicPaused_ && !mix().PlayingMusic()) return false;
  return SilentAudio::isBackgroundMusicPlaying();
}

void MixerAudio::setBackgroundMusicVolume(float volume) {
  // Must precede the mixer call, which reads musicVolume_ rather than the argument.
  SilentAudio::setBackgroundMusicVolume(volume);
  if (open_) mix().VolumeMusic(toMixVolume(musicVolume_));
}

void MixerAudio::setEffectsVolume(float volume) {
  SilentAudio::setEffectsVolume(volume);
  // Channel -1 sets the volume of all channels, and it stays in force for effects started on them
  // later.
  if (open_) mix().Volume(-1, toMixVolume(effectsVolume_));
}

}  // namespace eng::sdl
