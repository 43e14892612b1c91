/*
 * Loads each generated plist through the frame cache and compares the outcome with the same plist
 * parsed directly, so a frame the cache drops shows up as a count mismatch. It then makes a sprite
 * from each frame name to prove that the name resolves to a picture with a width.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/file_utils.h"
#include "engine/plist.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// The build's own sprite sheets load whole: every frame of every sheet.
TEST(ResourceSheetsTest, GeneratedSheetsLoadEveryFrame) {
  const fs::path root(STERN_RESOURCE_DIR);
  if (!fs::is_directory(root / "both")) GTEST_SKIP() << "no generated resources in " << root;
  testing::Harness h;
  FileUtils::shared().setResourceRoot(root.string());
  FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
  int sheets = 0;
  for (const auto& entry : fs::directory_iterator(root / "both")) {
    if (entry.path().extension() != ".plist") continue;
    ++sheets;
    const std::string name = entry.path().filename().string();
    // The cache gets a bare file name, so this also goes through the search paths set above, while
    // the direct read uses the full path.
    const int added = SpriteFrameCache::getInstance()->addSpriteFramesWithFile(name);
    const PlistValue::Dict dict = readPlistDict(entry.path().string());
    EXPECT_GT(added, 0) << name;
    EXPECT_EQ(static_cast<std::size_t>(added), dict.at("frames").size()) << name;
    for (const auto& [frameName, value] : dict.at("frames").dict()) {
      Sprite* s = Sprite::createWithSpriteFrameName(frameName);
      ASSERT_NE(s, nullptr) << frameName;
      EXPECT_GT(s->getContentSize().width, 0) << frameName;
    }
  }
  // Without this, a folder holding no plist would pass with nothing checked.
  EXPECT_GT(sheets, 0);
  FileUtils::shared().setSearchPaths({});
  FileUtils::shared().setResourceRoot("");
}

}  // namespace
}  // namespace eng
