#pragma once
// A recorded game server conversation with a client at a table in play, for showing the table
// without a server: four seats in a fast room, a few rounds played, one seat on auto-play and
// the user's own turn last.
#include <cstdint>
#include <vector>

#include "protocol/bytes.h"

namespace table_recording {

inline constexpr uint32_t kSelfId = 10000001;
inline constexpr uint8_t kRoom = 1;
inline constexpr uint8_t kTable = 3;
inline constexpr uint8_t kSelfSeat = 1;
inline constexpr uint8_t kTrustSeat = 5;

// The server's frames, in the order they came.
std::vector<Bytes> conversation();

}  // namespace table_recording
