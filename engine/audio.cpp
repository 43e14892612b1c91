/*
 * Holds a backend that only tracks music and volume state, a recording one built on it, and the
 * engine that owns whichever is in use. Recorded calls update the tracked state first where there
 * is any, then append an entry to a log that can be read back as text.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cstdio>

namespace eng {

namespace {

// Limits to 0..1: 1.5 gives 1 and -0.2 gives 0. NaN fails the comparison and also gives 0.
float clampVolume(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

}  // namespace

void SilentAudio::playBackgroundMusic(const std::string& name, bool loop) {
  music_ = name;
  musicLooped_ = loop;
  musicPlaying_ = true;
  musicPaused_ = false;
}

void SilentAudio::stopBackgroundMusic() {
  musicPlaying_ = false;
  // Clearing the pause as well means a later resume cannot bring stopped music back.
  musicPaused_ = false;
}

void SilentAudio::pauseBackgroundMusic() {
  // Only playing music can become paused, so pausing stopped music does not make it resumable.
  if (musicPlaying_) {
    musicPlaying_ = false;
    musicPaused_ = true;
  }
}

void SilentAudio::resumeBackgroundMusic() {
  if (musicPaused_) {
    musicPlaying_ = true;
    musicPaused_ = false;
  }
}

void SilentAudio::setBackgroundMusicVolume(float volume) { musicVolume_ = clampVolume(volume); }

void SilentAudio::setEffectsVolume(float volume) { effectsVolume_ = clampVolume(volume); }

void RecordingAudio::preloadEffect(const std::string& name) { record("preloadEffect", name); }

void RecordingAudio::unloadEffect(const std::string& name) { record("unloadEffect", name); }

unsigned RecordingAudio::playEffect(const std::string& name, bool loop) {
  unsigned id = SilentAudio::playEffect(name, loop);
  // The entry carries the id the caller receives, so a later stopEffect entry can be matched to
  // it.
  record("playEffect", name, loop, 0, id);
  return id;
}

void RecordingAudio::stopEffect(unsigned id) { record("stopEffect", "", false, 0, id); }

void RecordingAudio::pauseAllEffects() { record("pauseAllEffects"); }

void RecordingAudio::resumeAllEffects() { record("resumeAllEffects"); }

void RecordingAudio::stopAllEffects() { record("stopAllEffects"); }

void RecordingAudio::preloadBackgroundMusic(const std::string& name) {
  record("preloadBackgroundMusic", name);
}

void RecordingAudio::playBackgroundMusic(const std::string& name, bool loop) {
  SilentAudio::playBackgroundMusic(name, loop);
  record("playBackgroundMusic", name, loop);
}

void RecordingAudio::stopBackgroundMusic() {
  SilentAudio::stopBackgroundMusic();
  record("stopBackgroundMusic");
}

void RecordingAudio::pauseBackgroundMusic() {
  SilentAudio::pauseBackgroundMusic();
  record("pauseBackgroundMusic");
}

void RecordingAudio::resumeBackgroundMusic() {
  SilentAudio::resumeBackgroundMusic();
  record("resumeBackgroundMusic");
}

void RecordingAudio::setBackgroundMusicVolume(float volume) {
  SilentAudio::setBackgroundMusicVolume(volume);
  // Logs the volume as requested, not as clamped: a call with 1.5 records 1.5 while the tracked
  // state holds 1.
  record("setBackgroundMusicVolume", "", false, volume);
}

void RecordingAudio::setEffectsVolume(float volume) {
  SilentAudio::setEffectsVolume(volume);
  record("setEffectsVolume", "", false, volume);
}

void RecordingAudio::record(std::string op, std::string name, bool loop, float volume, unsigned id) {
  calls_.push_back(AudioCall{std::move(op), std::move(name), loop, volume, id});
}

// One line per call, in call order, such as "playEffect hit loop", "setEffectsVolume 0.5" or
// "stopEffect 3". Empty names add no space, and the id from playEffect is left out.
std::vector<std::string> RecordingAudio::lines() const {
  std::vector<std::string> out;
  for (const AudioCall& c : calls_) {
    std::string line = c.op;
    if (!c.name.empty()) line.append(" ").append(c.name);
    if (c.loop) line += " loop";
    if (c.op == "setBackgroundMusicVolume" || c.op == "setEffectsVolume") {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %g", c.volume);
      line += buf;
    }
    if (c.op == "stopEffect") line.append(" ").append(std::to_string(c.id));
    out.push_back(line);
  }
  return out;
}

// Keeps call order and repeats, so an effect played twice appears twice.
std::vector<std::string> RecordingAudio::effectsPlayed() const {
  std::vector<std::string> out;
  for (const AudioCall& c : calls_) {
    if (c.op == "playEffect") out.push_back(c.name);
  }
  return out;
}

AudioEngine::AudioEngine() : backend_(std::make_unique<SilentAudio>()) {}

// The engine is built on the first call and shared by all later ones.
AudioEngine& AudioEngine::shared() {
  static AudioEngine engine;
  return engine;
}

AudioBackend& AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
  // Null falls back to a silent backend, so backend_ is never left empty here. The assignment
  // destroys the previous backend, so references returned earlier must not be used afterwards.
  backend_ = backend ? std::move(backend) : std::make_unique<SilentAudio>();
  return *backend_;
}

}  // namespace eng
