// The sounds are 16-bit PCM WAV files under the base names the game plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/tools/resource_files.h"

namespace {

struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
};

bool readWav(const std::filesystem::path& file, Wav* out) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](size_t at) {
    return uint32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24);
  };
  auto u16 = [&](size_t at) { return uint16_t(d[at] | d[at + 1] << 8); };
  if (d.size() < 44 || std::string(d.begin(), d.begin() + 4) != "RIFF" ||
      std::string(d.begin() + 8, d.begin() + 16) != "WAVEfmt ")
    return false;
  if (u16(20) != 1) return false;  // PCM
  out->channels = u16(22);
  out->rate = int(u32(24));
  out->bits = u16(34);
  if (std::string(d.begin() + 36, d.begin() + 40) != "data") return false;
  const uint32_t bytes = u32(40);
  if (bytes > d.size() - 44 || bytes % 2) return false;
  for (size_t i = 0; i < bytes; i += 2) out->samples.push_back(int16_t(u16(44 + i)));
  return true;
}

TEST(Sounds, EveryEffectAndTheMusicIsAPlayableWav) {
  struct Case {
    const char* file;
    double min_s, max_s;
  };
  // The game's names: "click.m4a", "chat.m4a", "awman.m4a", "ring.m4a", "marble.m4a",
  // "woohoo.m4a", "illegal.wav", "back.mp3"; each is found as <base>.wav.
  const Case cases[] = {{"click.wav", 0.01, 0.3},  {"chat.wav", 0.05, 0.6},  {"ring.wav", 0.3, 2.5},
                        {"marble.wav", 0.03, 0.4}, {"woohoo.wav", 0.5, 3.0}, {"awman.wav", 0.5, 3.0},
                        {"illegal.wav", 0.1, 1.0}, {"back.wav", 20.0, 40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Wav w;
    ASSERT_TRUE(readWav(restest::resourceDir() / "sounds" / c.file, &w));
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.channels, 1);
    ASSERT_GT(w.rate, 0);
    const double seconds = double(w.samples.size()) / w.rate;
    EXPECT_GE(seconds, c.min_s);
    EXPECT_LE(seconds, c.max_s);
    int peak = 0;
    for (int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 3000) << "audible";
    EXPECT_LT(peak, 32767) << "not clipped";
  }
}

TEST(Sounds, MusicLoopsWithoutAClick) {
  Wav w;
  ASSERT_TRUE(readWav(restest::resourceDir() / "sounds" / "back.wav", &w));
  ASSERT_GT(w.samples.size(), 2u);
  // The jump from the last sample back to the first is no larger than the steps the
  // track takes between neighbouring samples anyway (its 99th percentile).
  std::vector<int> steps;
  for (size_t i = 1; i < w.samples.size(); ++i)
    steps.push_back(std::abs(int(w.samples[i]) - int(w.samples[i - 1])));
  std::sort(steps.begin(), steps.end());
  const int p99 = steps[steps.size() * 99 / 100];
  EXPECT_LE(std::abs(int(w.samples.front()) - int(w.samples.back())), p99);
}

}  // namespace
