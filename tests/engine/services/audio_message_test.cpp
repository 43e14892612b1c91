/*
 * Runs the audio engine against a backend that records calls, and message boxes against a sink
 * that collects them, so neither needs real sound or a window. Calls go to the shared engine,
 * which passes them on to the backend, and the written log is compared as a whole at the end. Both
 * tests put the global hook back to null when done.
 */
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/message_box.h"

namespace {

TEST(Audio, RecordingBackendKeepsEveryCallInOrder) {
  auto& engine = eng::AudioEngine::shared();
  // The engine takes over the backend, so rec is only borrowed; it is read before the backend is
  // replaced at the end.
  auto* rec = static_cast<eng::RecordingAudio*>(&engine.setBackend(std::make_unique<eng::RecordingAudio>()));
  engine.preloadEffect("click.m4a");
  unsigned a = engine.playEffect("click.m4a");
  unsigned b = engine.playEffect("ring.m4a", true);
  EXPECT_NE(a, 0u);
  // Two playing effects need different ids, or stopping one could not single it out.
  EXPECT_NE(a, b);
  engine.stopEffect(b);
  engine.setBackgroundMusicVolume(0.5f);
  engine.playBackgroundMusic("back.mp3", true);
  EXPECT_TRUE(engine.isBackgroundMusicPlaying());
  engine.pauseBackgroundMusic();
  EXPECT_FALSE(engine.isBackgroundMusicPlaying());
  engine.pauseAllEffects();
  engine.resumeAllEffects();
  engine.resumeBackgroundMusic();
  EXPECT_TRUE(engine.isBackgroundMusicPlaying());
  engine.stopBackgroundMusic();
  EXPECT_FALSE(engine.isBackgroundMusicPlaying());
  // Resuming a stopped track plays nothing.
  engine.resumeBackgroundMusic();
  EXPECT_FALSE(engine.isBackgroundMusicPlaying());
  engine.setEffectsVolume(3);
  // The engine limits the volume to 1, yet the log below keeps the 3 that was asked for.
  EXPECT_EQ(engine.effectsVolume(), 1.0f);

  EXPECT_EQ(rec->lines(), (std::vector<std::string>{
                              "preloadEffect click.m4a",
                              "playEffect click.m4a",
                              "playEffect ring.m4a loop",
                              "stopEffect " + std::to_string(b),
                              "setBackgroundMusicVolume 0.5",
                              "playBackgroundMusic back.mp3 loop",
                              "pauseBackgroundMusic",
                              "pauseAllEffects",
                              "resumeAllEffects",
                              "resumeBackgroundMusic",
                              "stopBackgroundMusic",
                              "resumeBackgroundMusic",
                              "setEffectsVolume 3",
                          }));
  // This list has names alone, without the loop mark the log carries.
  EXPECT_EQ(rec->effectsPlayed(), (std::vector<std::string>{"click.m4a", "ring.m4a"}));
  engine.setBackend(nullptr);  // back to silence for other tests
}

TEST(MessageBox, GoesToTheInstalledSink) {
  std::vector<std::pair<std::string, std::string>> shown;
  eng::setMessageBoxSink([&](const std::string& t, const std::string& m) { shown.emplace_back(t, m); });
  eng::showMessageBox("Network", "No connection");
  eng::showMessageBox("", "");
  // The sink refers to the local list, so it must be removed before the list goes out of scope.
  eng::setMessageBoxSink(nullptr);
  EXPECT_EQ(shown,
            (std::vector<std::pair<std::string, std::string>>{{"Network", "No connection"}, {"", ""}}));
}

}  // namespace
