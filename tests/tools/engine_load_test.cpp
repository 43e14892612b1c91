// The generated files read back through the engine's own loaders, the way the screens
// read them.
#include <gtest/gtest.h>

#include "engine/file_utils.h"
#include "engine/plist.h"
#include "engine/sprite_frame_cache.h"
#include "tests/tools/resource_files.h"

namespace {

// The file utilities are shared by the whole process, so the root and search paths found at the
// start are put back after each test.
class EngineLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRoot_ = eng::FileUtils::shared().resourceRoot();
    savedPaths_ = eng::FileUtils::shared().searchPaths();
    eng::FileUtils::shared().setResourceRoot(restest::resourceDir().string());
    eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
  }
  void TearDown() override {
    eng::SpriteFrameCache::destroyInstance();
    eng::FileUtils::shared().setResourceRoot(savedRoot_);
    eng::FileUtils::shared().setSearchPaths(savedPaths_);
  }

 private:
  std::string savedRoot_;
  std::vector<std::string> savedPaths_;
};

// Each sheet is read twice, by the tests' own parser and by the engine's cache, and the two must
// agree on the number of frames, their names and their sizes.
TEST_F(EngineLoad, EverySheetFrameLoadsWithItsOwnSize) {
  for (const char* sheet :
       {"linescene", "gamescene", "popup", "menuscene", "helpscene", "roomscene", "chatbox"}) {
    SCOPED_TRACE(sheet);
    std::string error;
    auto parsed =
        restest::readSheet(restest::resourceDir() / "both" / (std::string(sheet) + ".plist"), &error);
    ASSERT_TRUE(parsed) << error;
    auto* cache = eng::SpriteFrameCache::getInstance();
    EXPECT_EQ(cache->addSpriteFramesWithFile(std::string(sheet) + ".plist"), int(parsed->frames.size()));
    for (const auto& [name, r] : parsed->frames) {
      eng::SpriteFrame* f = cache->spriteFrameByName(name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(f->getOriginalSize().width, r.w) << name;
      EXPECT_EQ(f->getOriginalSize().height, r.h) << name;
    }
    // Sheets can use the same frame name, as menuscene and helpscene do with bg_hint.png. Dropping
    // the cache after each sheet keeps a lookup from finding a frame of an earlier one.
    eng::SpriteFrameCache::destroyInstance();
  }
}

TEST_F(EngineLoad, StringTablesReadAsDictionariesOfStrings) {
  for (const char* name : {"strings_EN.xml", "strings_CN.xml", "strings.xml"}) {
    SCOPED_TRACE(name);
    // Resolved through the search paths once; both readers then get the same file.
    const std::string path = eng::FileUtils::shared().fullPathForFilename(name);
    ASSERT_TRUE(eng::FileUtils::shared().isFileExist(path));
    auto text = eng::FileUtils::readFile(path);
    ASSERT_TRUE(text);
    eng::PlistValue table = eng::parsePlist(*text);
    ASSERT_TRUE(table.isDict());
    auto ours = restest::readStringTable(path);
    ASSERT_TRUE(ours);
    EXPECT_EQ(table.dict().size(), ours->size());
    for (const auto& [key, value] : table.dict()) {
      EXPECT_TRUE(value.isString()) << key;
      // The count comes first because at throws for a key the other reader did not find.
      EXPECT_EQ(value.asString(), ours->count(key) ? ours->at(key) : "") << key;
    }
  }
}

}  // namespace

