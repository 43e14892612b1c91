#pragma once
// Cuts a client's byte stream into frames: the first byte is the whole frame's length.
#include <cstddef>

#include "protocol/bytes.h"
#include "protocol/frame.h"

namespace srv {

enum class Cut { kNeedMore, kFrame, kMalformed };

// Looks at the bytes not yet taken. kFrame sets `length` to the first frame's size; a length
// byte below the shortest frame is kMalformed (the connection ends).
inline Cut cutFrame(ByteSpan in, size_t& length) {
  if (in.empty()) return Cut::kNeedMore;
  length = in[0];
  if (length < kMinFrame) return Cut::kMalformed;
  return in.size() >= length ? Cut::kFrame : Cut::kNeedMore;
}

}  // namespace srv
