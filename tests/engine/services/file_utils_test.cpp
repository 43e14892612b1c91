/*
 * Builds a small resource tree in a temporary folder and checks how names turn into paths and
 * paths into bytes. Search folders are tried in the order given, and a name that matches nothing
 * comes back unchanged, so callers need a separate existence check.
 */
#include "engine/file_utils.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

class FileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same name in two folders, each with its folder's name as content, shows which one a
    // lookup picked.
    dir_.write("both/shared.png", "both");
    dir_.write("all/shared.png", "all");
    dir_.write("all/only_all.png", "all");
    dir_.write("sounds/click.wav", "wav");
    dir_.write("top.txt", "root");
    // A folder with a picture's name tests that only regular files count as matches.
    std::filesystem::create_directories(dir_.file("both/folder.png"));
    utils_.setResourceRoot(dir_.path());
    utils_.setSearchPaths({"both", "all", "sounds"});
  }
  TempDir dir_;
  eng::FileUtils utils_;
};

TEST_F(FileUtilsTest, FirstMatchInSearchOrder) {
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"shared.png", dir_.file("both/shared.png")},
      {"only_all.png", dir_.file("all/only_all.png")},
      {"click.wav", dir_.file("sounds/click.wav")},
      {"top.txt", dir_.file("top.txt")},
      {"missing.png", "missing.png"},
      // A folder is no match: the all/ search path has none either.
      {"folder.png", "folder.png"},
      {"", ""},
  };
  // top.txt is found though its folder is not in the search list, so the resource root is tried as
  // well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils_.fullPathForFilename(c.name), c.expected);
  }
  utils_.setSearchPaths({"all", "both"});
  EXPECT_EQ(utils_.fullPathForFilename("shared.png"), dir_.file("all/shared.png"));
}

TEST_F(FileUtilsTest, AbsoluteNamesAndExistence) {
  std::string abs = dir_.file("all/only_all.png");
  EXPECT_EQ(utils_.fullPathForFilename(abs), abs);
  EXPECT_TRUE(utils_.isFileExist(abs));
  EXPECT_TRUE(utils_.isFileExist("shared.png"));
  EXPECT_FALSE(utils_.isFileExist("missing.png"));
  EXPECT_FALSE(utils_.isFileExist(dir_.file("both/folder.png")));
  EXPECT_FALSE(utils_.isFileExist(""));
}

TEST_F(FileUtilsTest, ReadsWholeFiles) {
  EXPECT_EQ(eng::FileUtils::readFile(utils_.fullPathForFilename("shared.png")), "both");
  // The length is given because the data holds a zero byte, which would otherwise end the string
  // after one character.
  std::string bytes("a\0b\xff", 4);
  EXPECT_EQ(eng::FileUtils::readFile(dir_.write("bin", bytes)), bytes);
  // An empty file gives an empty string, distinct from the nullopt of a missing file or a folder.
  EXPECT_EQ(eng::FileUtils::readFile(dir_.write("empty", "")), "");
  EXPECT_EQ(eng::FileUtils::readFile(dir_.file("nope")), std::nullopt);
  EXPECT_EQ(eng::FileUtils::readFile(dir_.path()), std::nullopt);
}

TEST(JoinPath, SlashesAreNeverDoubledOrMissing) {
  EXPECT_EQ(eng::joinPath("a", "b"), "a/b");
  EXPECT_EQ(eng::joinPath("a/", "b"), "a/b");
  EXPECT_EQ(eng::joinPath("a/", "/b"), "a/b");
  EXPECT_EQ(eng::joinPath("", "b"), "b");
  EXPECT_EQ(eng::joinPath("a", ""), "a");
}

}  // namespace
