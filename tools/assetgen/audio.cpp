/*
 * Synthesizes the game's effects and music as mono float samples and writes them as 16-bit WAV
 * files. Each sound starts as a silent buffer of its full length, gets its waves computed into it,
 * and is scaled by normalize as the last step. Gains inside a sound therefore matter only relative
 * to each other; the final loudness is the peak given to normalize. The noise starts from a fixed
 * seed, so repeated runs make the same sounds.
 */
#include "tools/assetgen/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace assetgen {

namespace {

constexpr double kTau = 2 * M_PI;

// Note 69 is the A at 440 Hz and twelve notes double the frequency, so 81 gives 880 Hz.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

std::vector<float> silence(double seconds) { return std::vector<float>(size_t(seconds * kSampleRate), 0.0f); }

// Adds a decaying tone of partials (ratio, gain) at t0; with `wrap` the tail that runs
// past the end comes back at the start, which makes loops seamless.
void addTone(std::vector<float>& buf, double t0, double dur, double hz, double gain, double attack,
             double decay, const std::vector<std::pair<double, double>>& partials, bool wrap = false) {
  const size_t n = buf.size();
  const size_t start = size_t(t0 * kSampleRate);
  const size_t len = size_t(dur * kSampleRate);
  for (size_t i = 0; i < len; ++i) {
    size_t at = start + i;
    if (at >= n) {
      if (!wrap) break;
      // In music the last bar's pad starts at 22.4 s and lasts 4.4 s in a 25.6 s buffer, so its
      // final 1.2 s land at the start.
      at %= n;
    }
    double t = double(i) / kSampleRate;
    // Rises in a straight line during the attack, while the exponent stays 0. After that it falls
    // to about 37% in every further decay seconds.
    double env = (t < attack ? t / attack : 1.0) * std::exp(-(t - std::min(t, attack)) / decay);
    // Short fade at the very end so nothing clicks.
    double tail = dur - t;
    if (tail < 0.02) env *= tail / 0.02;
    double v = 0;
    for (auto [ratio, g] : partials) v += g * std::sin(kTau * hz * ratio * t);
    // Added, not assigned, so overlapping notes mix.
    buf[at] += float(gain * env * v);
  }
}

void normalize(std::vector<float>& buf, double peak) {
  float m = 0;
  for (float v : buf) m = std::max(m, std::fabs(v));
  // A silent buffer stays as it is; scaling it would divide by zero.
  if (m <= 0) return;
  for (float& v : buf) v = float(v / m * peak);
}

// Deterministic noise for the click's texture.
float noise(uint32_t& state) {
  // Relies on unsigned overflow wrapping around, which the language guarantees for uint32_t.
  state = state * 1664525u + 1013904223u;
  // Sixteen bits from the middle of the state, 0 to 65535, become a value from -1 to just below 1.
  return float((state >> 8) & 0xFFFF) / 32768.0f - 1.0f;
}

std::vector<float> click() {
  auto b = silence(0.05);
  uint32_t st = 12345;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kSampleRate;
    // A burst of noise and 1800 Hz that fades within a few milliseconds, over a 900 Hz tone that
    // fades three times more slowly.
    b[i] = float(std::exp(-t / 0.004) * (0.5 * noise(st) + 0.8 * std::sin(kTau * 1800 * t)) +
                 0.4 * std::exp(-t / 0.012) * std::sin(kTau * 900 * t));
  }
  normalize(b, 0.7);
  return b;
}

std::vector<float> chatBlip() {
  auto b = silence(0.22);
  const std::vector<std::pair<double, double>> p = {{1, 1.0}, {2, 0.2}};
  addTone(b, 0.0, 0.1, midiHz(81), 1, 0.004, 0.05, p);
  // Starts before the first note has ended and stops at 0.08 + 0.14 = 0.22 s, the buffer's length.
  // A longer note needs a longer buffer, or it is cut before its fade.
  addTone(b, 0.08, 0.14, midiHz(88), 1, 0.004, 0.06, p);
  normalize(b, 0.6);
  return b;
}

std::vector<float> ring() {
  auto b = silence(1.3);
  // Bell partials: slightly inharmonic, so it sounds struck rather than played.
  const std::vector<std::pair<double, double>> bell = {{1, 1.0}, {2.01, 0.45}, {2.76, 0.3}, {4.07, 0.15}};
  addTone(b, 0.0, 0.8, midiHz(88), 1.0, 0.002, 0.25, bell);
  addTone(b, 0.28, 1.0, midiHz(84), 1.0, 0.002, 0.35, bell);
  normalize(b, 0.65);
  return b;
}

std::vector<float> marbleTap() {
  auto b = silence(0.12);
  addTone(b, 0, 0.12, 2900, 1.0, 0.0005, 0.018, {{1, 1.0}, {1.43, 0.6}, {2.2, 0.35}});
  addTone(b, 0, 0.08, 190, 0.8, 0.001, 0.015, {{1, 1.0}});
  normalize(b, 0.7);
  return b;
}

std::vector<float> cheer() {
  auto b = silence(1.5);
  const std::vector<std::pair<double, double>> brass = {{1, 1.0}, {2, 0.5}, {3, 0.33}, {4, 0.2}, {5, 0.1}};
  const int notes[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i)
    addTone(b, 0.11 * i, i == 3 ? 1.1 : 0.3, midiHz(notes[i]), 1, 0.01, i == 3 ? 0.5 : 0.2, brass);
  // These two join the top note, which starts at 3 * 0.11 = 0.33 s, to make the closing chord.
  addTone(b, 0.33, 1.1, midiHz(76), 0.6, 0.01, 0.5, brass);
  addTone(b, 0.33, 1.1, midiHz(79), 0.6, 0.01, 0.5, brass);
  // Sparkle.
  for (int i = 0; i < 8; ++i)
    addTone(b, 0.4 + 0.08 * i, 0.2, midiHz(96 + (i * 5) % 12), 0.15, 0.002, 0.05, {{1, 1}});
  normalize(b, 0.7);
  return b;
}

std::vector<float> sigh() {
  // Two falling "wah" notes.
  auto b = silence(1.3);
  for (int k = 0; k < 2; ++k) {
    double t0 = 0.05 + 0.5 * k, dur = k ? 0.75 : 0.45;
    double f0 = k ? 330 : 392, f1 = k ? 220 : 349;
    double phase = 0;
    for (size_t i = 0; i < size_t(dur * kSampleRate); ++i) {
      double t = double(i) / kSampleRate;
      double f = f0 + (f1 - f0) * (t / dur) + 4 * std::sin(kTau * 5.5 * t);
      // The phase is summed sample by sample because the frequency keeps changing; sin(kTau * f *
      // t) would give the wrong pitch during the glide.
      phase += kTau * f / kSampleRate;
      double env = std::min(1.0, t / 0.04) * std::min(1.0, (dur - t) / 0.15);
      // Raises the upper partials from 0.6 to full strength in mid-note and back, which makes the
      // "wah".
      double wah = 0.6 + 0.4 * std::sin(M_PI * t / dur);
      double v = std::sin(phase) + wah * 0.45 * std::sin(2 * phase) + wah * 0.25 * std::sin(3 * phase);
      size_t at = size_t(t0 * kSampleRate) + i;
      // The second note ends at 0.55 + 0.75 = 1.3 s, exactly the buffer's length, so the check
      // guards against rounding past the end.
      if (at < b.size()) b[at] += float(env * v);
    }
  }
  normalize(b, 0.45);
  return b;
}

std::vector<float> buzz() {
  auto b = silence(0.36);
  for (int k = 0; k < 2; ++k) {
    double t0 = 0.17 * k;
    for (size_t i = 0; i < size_t(0.13 * kSampleRate); ++i) {
      double t = double(i) / kSampleRate;
      double env = std::min(1.0, t / 0.005) * std::min(1.0, (0.13 - t) / 0.01);
      double v = 0;
      for (int h = 1; h <= 9; h += 2) v += std::sin(kTau * 140 * h * t) / h;  // square-ish
      // There is no bounds check: the second burst ends at 0.17 + 0.13 = 0.30 s, inside the 0.36 s
      // buffer. Keep it so when changing the times.
      b[size_t(t0 * kSampleRate) + i] += float(env * v);
    }
  }
  normalize(b, 0.35);  // a square wave is loud for its peak
  return b;
}

std::vector<float> music() {
  // Eight bars at 75 beats a minute: 25.6 s. Every note is rendered modulo the loop
  // length, so the last bar's tails ring on into the first and the loop has no seam.
  const double beat = 0.8, bar = 4 * beat;
  auto b = silence(8 * bar);
  // Chords (MIDI notes): Cmaj7 Am7 Fmaj7 G Em7 Am7 Dm7 G7.
  const int chords[8][4] = {{60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 67},
                            {52, 55, 59, 62}, {57, 60, 64, 67}, {50, 53, 57, 60}, {55, 59, 62, 65}};
  const std::vector<std::pair<double, double>> pad = {{1, 1.0}, {1.003, 0.8}, {2, 0.15}};
  const std::vector<std::pair<double, double>> bass = {{1, 1.0}, {2, 0.3}};
  const std::vector<std::pair<double, double>> pluck = {{1, 1.0}, {2, 0.25}, {3, 0.1}, {4.2, 0.05}};
  const int pattern[8] = {0, 2, 1, 3, 2, 1, 3, 2};
  const int melody[8][4] = {{76, 74, 72, 71}, {72, 76, 79, 76}, {77, 76, 72, 69}, {74, 71, 67, 71},
                            {71, 74, 79, 76}, {76, 72, 69, 72}, {74, 77, 76, 74}, {71, 74, 77, 74}};
  for (int m = 0; m < 8; ++m) {
    double t = m * bar;
    // Each chord sounds 1.2 s into the next bar, so the harmonies blend. The pad's 1.003 partial
    // is slightly detuned and beats slowly against the first.
    for (int v = 0; v < 4; ++v) addTone(b, t, bar + 1.2, midiHz(chords[m][v]), 0.07, 0.7, 2.5, pad, true);
    addTone(b, t, 2 * beat, midiHz(chords[m][0] - 12), 0.35, 0.01, 0.6, bass, true);
    addTone(b, t + 2 * beat, 2 * beat, midiHz(chords[m][0] - 12), 0.25, 0.01, 0.6, bass, true);
    for (int e = 0; e < 8; ++e) {
      // Walks through the chord an octave up, one note every 0.4 s: the first bar begins 72, 79,
      // 76, 83.
      int note = chords[m][pattern[e]] + 12;
      addTone(b, t + e * beat / 2, 1.0, midiHz(note), e % 2 ? 0.09 : 0.13, 0.003, 0.35, pluck, true);
    }
    for (int q = 0; q < 4; ++q) {
      // Drops the third beat of the first bar, the second beat of the next, then the first and
      // fourth of the one after.
      if ((m + q) % 3 == 2) continue;  // leave some air in the tune
      addTone(b, t + q * beat, 1.6, midiHz(melody[m][q]), 0.16, 0.02, 0.6, pluck, true);
    }
  }
  normalize(b, 0.55);
  return b;
}

}  // namespace

std::vector<Sound> makeSounds() {
  return {{"click.wav", click()},      {"chat.wav", chatBlip()}, {"ring.wav", ring()},
          {"marble.wav", marbleTap()}, {"woohoo.wav", cheer()},  {"awman.wav", sigh()},
          {"illegal.wav", buzz()},     {"back.wav", music()}};
}

bool writeWav(const std::string& path, const std::vector<float>& samples, int rate) {
  std::ofstream out(path, std::ios::binary);
  // Writes the low byte first, as WAV requires, whatever the byte order of the machine.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](uint16_t v) {
    out.put(char(v & 0xFF));
    out.put(char(v >> 8));
  };
  const uint32_t data_bytes = uint32_t(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8, plus the data.
  u32(36 + data_bytes);
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(uint32_t(rate));
  // Bytes per second, at two bytes for each mono sample; the next field is the size of one such
  // frame. Both change with the channel count or bit depth.
  u32(uint32_t(rate * 2));
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data_bytes);
  for (float v : samples) {
    // Clamping first keeps the result within -32767 to 32767, so the cast to 16 bits cannot wrap a
    // loud sample to the opposite sign.
    long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    u16(uint16_t(int16_t(s)));
  }
  return static_cast<bool>(out);
}

}  // namespace assetgen
