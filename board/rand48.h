#pragma once
// The 48-bit linear congruential generator of the drand48 family, as an
// object: seeded with a value it yields exactly what srand48 with that value
// and then lrand48 yield, without sharing state with anyone else.
#include <cstdint>

class Rand48 {
 public:
  explicit Rand48(long seed) { reseed(seed); }
  // As srand48: only the low 32 bits of the seed count.
  void reseed(long seed) { state_ = (static_cast<uint64_t>(static_cast<uint32_t>(seed)) << 16) | 0x330Eu; }
  // As lrand48: 0 .. 2^31 - 1.
  long next() {
    state_ = (kMultiplier * state_ + kIncrement) & kMask;
    return static_cast<long>(state_ >> 17);
  }

 private:
  static constexpr uint64_t kMultiplier = 0x5DEECE66Dull;
  static constexpr uint64_t kIncrement = 0xB;
  static constexpr uint64_t kMask = (uint64_t{1} << 48) - 1;
  uint64_t state_ = 0;
};
