/*
 * Exercises the preference store through typed reads with defaults, round trips through its file,
 * damaged files and flushes that fail. Tests that care about the disk build a store on a path in a
 * fresh TempDir, flush it and then build a second store on the same path, because the first one
 * would answer from memory. FileSizeLimit makes a write break off part-way for the one test that
 * needs it.
 */
#include "engine/preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "temp_dir.h"

namespace {

TEST(Preferences, KeysNeverWrittenReadAsDefaults) {
  eng::Preferences store;
  EXPECT_EQ(store.getInteger("nothing"), 0);
  EXPECT_FALSE(store.getBool("nothing"));
  EXPECT_EQ(store.getString("nothing"), "");
  EXPECT_EQ(store.getInteger("nothing", 7), 7);
  // A value of another kind reads as the default too.
  store.setString("s", "12");
  EXPECT_EQ(store.getInteger("s"), 0);
  EXPECT_FALSE(store.getBool("s"));
  store.setInteger("i", 3);
  EXPECT_EQ(store.getString("i"), "");
}

TEST(Preferences, ValuesSurviveReopeningTheFile) {
  TempDir dir;
  const std::string path = dir.file("prefs.plist");
  {
    eng::Preferences store(path);
    store.setInteger("music", -1);
    store.setInteger("big", 2147483647);
    // The lowest int is spelled as a subtraction because 2147483648 does not fit an int before the
    // minus sign applies.
    store.setInteger("small", -2147483647 - 1);
    store.setBool("rated", true);
    store.setBool("off", false);
    store.setString("suffix", "_CN");
    // Markup characters, a tab, a control character that XML 1.0 does not allow and a three-byte
    // UTF-8 character must all come back unchanged.
    store.setString("markup", "<a & \"b\">\t\x01 \xe4\xb8\xad");
    store.setString("empty", "");
    ASSERT_TRUE(store.flush());
  }
  eng::Preferences again(path);
  EXPECT_EQ(again.getInteger("music"), -1);
  EXPECT_EQ(again.getInteger("big"), 2147483647);
  EXPECT_EQ(again.getInteger("small"), -2147483647 - 1);
  EXPECT_TRUE(again.getBool("rated"));
  EXPECT_TRUE(again.has("off"));
  // With a default of true, a lost key would read true, so false proves the value was stored.
  EXPECT_FALSE(again.getBool("off", true));
  EXPECT_EQ(again.getString("suffix"), "_CN");
  EXPECT_EQ(again.getString("markup"), "<a & \"b\">\t\x01 \xe4\xb8\xad");
  // A missing key reads as an empty string too, so has() is what tells the two apart.
  EXPECT_TRUE(again.has("empty"));
}

TEST(Preferences, SettersChangeMemoryUntilFlush) {
  TempDir dir;
  const std::string path = dir.file("prefs.plist");
  eng::Preferences store(path);
  store.setInteger("k", 5);
  EXPECT_EQ(store.getInteger("k"), 5);
  // The temporary store reads the file for itself and finds no key, as nothing has been flushed
  // yet.
  EXPECT_EQ(eng::Preferences(path).getInteger("k"), 0);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(eng::Preferences(path).getInteger("k"), 5);
  store.remove("k");
  ASSERT_TRUE(store.flush());
  EXPECT_FALSE(eng::Preferences(path).has("k"));
}

TEST(Preferences, MissingOrCorruptFilesReadAsEmpty) {
  TempDir dir;
  const struct {
    const char* name;
    const char* content;
  } cases[] = {
      {"empty", ""},
      {"not xml", "music=1\n"},
      {"cut short", "<plist version=\"1.0\"><dict><key>a</key><integer>1</integ"},
      {"key without value", "<plist><dict><key>a</key></dict></plist>"},
      {"bad number", "<plist><dict><key>a</key><integer>12x</integer></dict></plist>"},
      {"root not a dict", "<plist><array><integer>1</integer></array></plist>"},
      {"binary", "bplist00\xd1\x01\x02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Preferences store(dir.write("corrupt.plist", c.content));
    // Some of the damaged files do contain the key a, so this also shows that no half-read entry
    // gets in.
    EXPECT_FALSE(store.has("a"));
    EXPECT_EQ(store.getInteger("a"), 0);
    // A corrupt store can be written over.
    store.setInteger("a", 4);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(eng::Preferences(dir.file("corrupt.plist")).getInteger("a"), 4);
  }
  eng::Preferences missing(dir.file("none.plist"));
  EXPECT_EQ(missing.getInteger("a"), 0);
}

TEST(Preferences, IntegersOutsideIntAreLeftUnset) {
  TempDir dir;
  eng::Preferences store(dir.write("p.plist",
                                   "<plist><dict><key>huge</key><integer>99999999999</integer>"
                                   "<key>ok</key><integer>-3</integer></dict></plist>"));
  // A number that does not fit an int drops its own entry and leaves its neighbour readable.
  EXPECT_FALSE(store.has("huge"));
  EXPECT_EQ(store.getInteger("ok"), -3);
}

// Lets a test make writes to regular files fail part-way (EFBIG).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process, so it is ignored before the limit drops; the
    // write then returns an error instead.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    // Lowering just the soft limit lets the destructor raise it again without special rights.
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_;
  sighandler_t oldHandler_;
};

TEST(Preferences, FailedFlushLeavesTheOldFileIntact) {
  TempDir dir;
  const std::string path = dir.file("prefs.plist");
  eng::Preferences store(path);
  store.setInteger("kept", 1);
  ASSERT_TRUE(store.flush());
  const std::string before = dir.read("prefs.plist");

  store.setString("long", std::string(64 * 1024, 'x'));
  {
    // The limit covers the whole process, hence the tight scope. The old size plus 16 bytes lets a
    // write start, but the 64 KiB value cannot fit.
    FileSizeLimit limit(before.size() + 16);
    EXPECT_FALSE(store.flush());
  }
  EXPECT_EQ(dir.read("prefs.plist"), before);
  EXPECT_EQ(eng::Preferences(path).getInteger("kept"), 1);
  // No temporary file is left behind.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  // The memory still holds the value, and a later flush succeeds.
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(eng::Preferences(path).getString("long").size(), 64u * 1024);
}

TEST(Preferences, FlushIntoAMissingFolderFails) {
  TempDir dir;
  // TempDir::file only joins the path and creates no folders, unlike TempDir::write.
  eng::Preferences store(dir.file("no/such/folder/prefs.plist"));
  store.setInteger("a", 1);
  EXPECT_FALSE(store.flush());
}

TEST(Preferences, InMemoryStoreNeverTouchesDisk) {
  TempDir dir;
  const std::string path = dir.file("prefs.plist");
  eng::Preferences store(path);
  store.setInteger("a", 1);
  store.openInMemory();
  EXPECT_TRUE(store.inMemory());
  // Switching to memory drops the 1 set before, so the key reads as its default.
  EXPECT_EQ(store.getInteger("a"), 0);
  store.setInteger("a", 2);
  EXPECT_TRUE(store.flush());
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
