/*
 * Checks reading a PNG's size from its leading bytes, first from memory and then from files. A
 * helper builds headers that can be wrong in one chosen way, so each refusal has a single cause.
 * Failures give nullopt, with a reason when the caller passes a string for it.
 */
#include "engine/image_info.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

std::string pngHeader(uint32_t w, uint32_t h, uint32_t chunkLength = 13, const char* type = "IHDR") {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  auto be = [&](uint32_t v) {
    // PNG numbers are stored high byte first: 640 is 0x280, so it goes out as 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xff));
  };
  be(chunkLength);
  s += type;
  be(w);
  be(h);
  // The explicit length keeps the zero bytes. No checksum follows, so the reader must not depend
  // on one.
  s += std::string("\x08\x06\x00\x00\x00", 5);  // depth, colour type, ...
  return s;
}

TEST(PngSize, HeaderCases) {
  // Signature 8, length 4, type 4, width 4 and height 4 make 24 bytes, so a cut at 24 still works
  // and one at 23 does not.
  const std::string good = pngHeader(640, 960);
  const struct {
    const char* name;
    std::string bytes;
    std::optional<eng::ImageSize> size;
  } cases[] = {
      {"portrait", good, eng::ImageSize{640, 960}},
      {"header only, no rest", good.substr(0, 24), eng::ImageSize{640, 960}},
      {"large", pngHeader(0x7fffffff, 1), eng::ImageSize{0x7fffffff, 1}},
      {"empty", "", std::nullopt},
      {"signature cut", good.substr(0, 5), std::nullopt},
      {"signature only", good.substr(0, 8), std::nullopt},
      {"size cut", good.substr(0, 23), std::nullopt},
      {"jpeg", "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00",
       std::nullopt},
      {"wrong signature byte", "\x89PNG\r\n\x1a\r" + good.substr(8), std::nullopt},
      {"first chunk not IHDR", pngHeader(1, 1, 13, "IDAT"), std::nullopt},
      {"bad IHDR length", pngHeader(1, 1, 12), std::nullopt},
      {"zero width", pngHeader(0, 5), std::nullopt},
      {"zero height", pngHeader(5, 0), std::nullopt},
      {"width above 2^31-1", pngHeader(0x80000000u, 5), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(eng::pngSizeFromBytes(c.bytes, &error), c.size);
    // Checks both directions: a refusal must give a reason and a success must leave the string
    // empty.
    EXPECT_EQ(error.empty(), c.size.has_value());
  }
}

TEST(PngSize, FromFile) {
  TempDir dir;
  EXPECT_EQ(eng::pngSizeOfFile(dir.write("a.png", pngHeader(768, 1024) + std::string(1000, '\0'))),
            (eng::ImageSize{768, 1024}));
  EXPECT_EQ(eng::pngSizeOfFile(dir.write("short.png", pngHeader(768, 1024).substr(0, 20))), std::nullopt);
  std::string error;
  EXPECT_EQ(eng::pngSizeOfFile(dir.file("missing.png"), &error), std::nullopt);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(eng::pngSizeOfFile(dir.path()), std::nullopt);
}

}  // namespace
