#pragma once
// A fresh run of the shell for one test: preferences in memory, the fake host,
// the recording audio backend, message boxes recorded, no string tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/audio.h"
#include "engine/file_utils.h"
#include "engine/message_box.h"
#include "engine/preferences.h"
#include "shell/settings.h"
#include "shell/testing/fake_host.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Preferences::shared().openInMemory();
    Settings::resetRunState();
    audio = static_cast<eng::RecordingAudio*>(
        &eng::AudioEngine::shared().setBackend(std::make_unique<eng::RecordingAudio>()));
    eng::setMessageBoxSink(
        [this](const std::string& title, const std::string& text) { messages.emplace_back(title, text); });
    eng::FileUtils::shared().setResourceRoot("/nonexistent-stern-resources");
    eng::FileUtils::shared().setSearchPaths({});
  }
  void TearDown() override {
    eng::setMessageBoxSink(nullptr);
    eng::AudioEngine::shared().setBackend(nullptr);
    eng::Preferences::shared().openInMemory();
    Settings::resetRunState();
  }

  eng::Preferences& store() { return eng::Preferences::shared(); }

  FakeHost host;
  eng::RecordingAudio* audio = nullptr;
  std::vector<std::pair<std::string, std::string>> messages;
};
