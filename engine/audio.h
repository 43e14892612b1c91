#pragma once
// The audio engine: sound effects (played by name, may overlap) and one
// background music track. The game talks to `AudioEngine::shared()`, which
// forwards to a backend: silent by default, a recording one in tests, the
// desktop host's real one when it installs it. Names are passed on as the game
// gives them ("click.m4a"); finding a decodable file is the backend's job.
#include <memory>
#include <string>
#include <vector>

namespace eng {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  virtual void preloadEffect(const std::string& name) = 0;
  virtual void unloadEffect(const std::string& name) = 0;
  // An id for stopEffect; never 0 for an effect that plays (0: nothing played).
  virtual unsigned playEffect(const std::string& name, bool loop) = 0;
  virtual void stopEffect(unsigned id) = 0;
  virtual void pauseAllEffects() = 0;
  virtual void resumeAllEffects() = 0;
  virtual void stopAllEffects() = 0;

  virtual void preloadBackgroundMusic(const std::string& name) = 0;
  virtual void playBackgroundMusic(const std::string& name, bool loop) = 0;
  virtual void stopBackgroundMusic() = 0;
  virtual void pauseBackgroundMusic() = 0;
  virtual void resumeBackgroundMusic() = 0;
  virtual bool isBackgroundMusicPlaying() const = 0;

  // Volumes in 0..1 (clamped).
  virtual void setBackgroundMusicVolume(float volume) = 0;
  virtual float backgroundMusicVolume() const = 0;
  virtual void setEffectsVolume(float volume) = 0;
  virtual float effectsVolume() const = 0;
};

// Plays nothing, but keeps the state a caller can read back (music playing or
// paused, volumes, ids), so code that asks "is music playing" behaves.
class SilentAudio : public AudioBackend {
 public:
  void preloadEffect(const std::string&) override {}
  void unloadEffect(const std::string&) override {}
  unsigned playEffect(const std::string&, bool) override { return ++lastId_; }
  void stopEffect(unsigned) override {}
  void pauseAllEffects() override {}
  void resumeAllEffects() override {}
  void stopAllEffects() override {}

  void preloadBackgroundMusic(const std::string&) override {}
  void playBackgroundMusic(const std::string& name, bool loop) override;
  void stopBackgroundMusic() override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  bool isBackgroundMusicPlaying() const override { return musicPlaying_; }

  void setBackgroundMusicVolume(float volume) override;
  float backgroundMusicVolume() const override { return musicVolume_; }
  void setEffectsVolume(float volume) override;
  float effectsVolume() const override { return effectsVolume_; }

 protected:
  unsigned lastId_ = 0;
  std::string music_;  // the track loaded, empty when none
  bool musicLooped_ = false;
  bool musicPlaying_ = false;
  bool musicPaused_ = false;
  float musicVolume_ = 1;
  float effectsVolume_ = 1;
};

// One recorded call of a RecordingAudio backend.
struct AudioCall {
  std::string op;    // the backend operation, e.g. "playEffect"
  std::string name;  // the effect or track, when the call has one
  bool loop = false;
  float volume = 0;  // for the volume setters
  unsigned id = 0;   // for playEffect (returned) and stopEffect
  bool operator==(const AudioCall&) const = default;
};

// Records every call in order (and keeps the silent backend's state).
class RecordingAudio : public SilentAudio {
 public:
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
  void setBackgroundMusicVolume(float volume) override;
  void setEffectsVolume(float volume) override;

  const std::vector<AudioCall>& calls() const { return calls_; }
  // The calls as short lines, e.g. "playEffect click.m4a", "playBackgroundMusic
  // back.mp3 loop", "setBackgroundMusicVolume 0.5", "pauseAllEffects".
  std::vector<std::string> lines() const;
  // The names of the effects played, in order.
  std::vector<std::string> effectsPlayed() const;
  void clear() { calls_.clear(); }

 private:
  void record(std::string op, std::string name = "", bool loop = false, float volume = 0, unsigned id = 0);
  std::vector<AudioCall> calls_;
};

class AudioEngine {
 public:
  static AudioEngine& shared();

  // Installs a backend; null restores the silent one. Returns the backend now
  // in use.
  AudioBackend& setBackend(std::unique_ptr<AudioBackend> backend);
  AudioBackend& backend() { return *backend_; }

  void preloadEffect(const std::string& name) { backend_->preloadEffect(name); }
  void unloadEffect(const std::string& name) { backend_->unloadEffect(name); }
  unsigned playEffect(const std::string& name, bool loop = false) { return backend_->playEffect(name, loop); }
  void stopEffect(unsigned id) { backend_->stopEffect(id); }
  void pauseAllEffects() { backend_->pauseAllEffects(); }
  void resumeAllEffects() { backend_->resumeAllEffects(); }
  void stopAllEffects() { backend_->stopAllEffects(); }

  void preloadBackgroundMusic(const std::string& name) { backend_->preloadBackgroundMusic(name); }
  void playBackgroundMusic(const std::string& name, bool loop = false) {
    backend_->playBackgroundMusic(name, loop);
  }
  void stopBackgroundMusic() { backend_->stopBackgroundMusic(); }
  void pauseBackgroundMusic() { backend_->pauseBackgroundMusic(); }
  void resumeBackgroundMusic() { backend_->resumeBackgroundMusic(); }
  bool isBackgroundMusicPlaying() const { return backend_->isBackgroundMusicPlaying(); }

  void setBackgroundMusicVolume(float v) { backend_->setBackgroundMusicVolume(v); }
  float backgroundMusicVolume() const { return backend_->backgroundMusicVolume(); }
  void setEffectsVolume(float v) { backend_->setEffectsVolume(v); }
  float effectsVolume() const { return backend_->effectsVolume(); }

 private:
  AudioEngine();
  std::unique_ptr<AudioBackend> backend_;
};

}  // namespace eng
