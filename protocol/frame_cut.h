#pragma once
// Cuts a byte stream into frames: the first byte is the whole frame's length. Every reader of a
// connection (client, server, load tool) cuts with this one function.
#include <algorithm>
#include <cstddef>

#include "protocol/bytes.h"
#include "protocol/frame.h"

namespace proto {

enum class Cut {
  kNeedMore,  // the first frame has not arrived whole (`length` is its size once the byte is in)
  kFrame,     // the first `length` bytes are a frame
  kTooShort,  // the length byte names fewer bytes than the shortest frame; `length` (at least 1)
              // is what the bad frame claims, to pass over by a reader that keeps in step
};

struct FrameCut {
  Cut cut = Cut::kNeedMore;
  size_t length = 0;
};

// Looks at the bytes not yet taken.
inline FrameCut cutFrame(ByteSpan in) {
  if (in.empty()) return {};
  const size_t length = in[0];
  if (length < kMinFrame) return {Cut::kTooShort, std::max<size_t>(length, 1)};
  return {in.size() >= length ? Cut::kFrame : Cut::kNeedMore, length};
}

}  // namespace proto
