#pragma once
// Picture sizes from a PNG file's header, without decoding the picture.
#include <optional>
#include <string>
#include <string_view>

namespace eng {

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The size in the IHDR chunk that must follow the PNG signature. Nothing when
// the bytes are short, not a PNG, or the size is 0 or above 2^31 - 1; `error`
// (when given) then says why.
std::optional<ImageSize> pngSizeFromBytes(std::string_view bytes, std::string* error = nullptr);

// Reads only the header of the file at `path` (as given, not searched).
std::optional<ImageSize> pngSizeOfFile(const std::string& path, std::string* error = nullptr);

}  // namespace eng
