// Synthesised sound effects and the looping music track, written as 16-bit PCM WAV.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

constexpr int kSampleRate = 44100;

struct Sound {
  std::string file;            // e.g. "click.wav"
  std::vector<float> samples;  // mono, -1..1
};

// Every sound of the game. The game names them "click.m4a", "back.mp3", "illegal.wav";
// each is written under the same base name with ".wav".
std::vector<Sound> makeSounds();

bool writeWav(const std::string& path, const std::vector<float>& samples, int rate = kSampleRate);

}  // namespace assetgen
