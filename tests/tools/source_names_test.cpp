// Every picture, sheet and sound the program's sources name exists among the
// generated resources.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/tools/resource_files.h"

namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// String literals of the sources that end in one of the extensions; names built with
// a format ('%') or by appending a tail (".png", "_hover.png") are left out (their
// families are checked with the sheets).
std::set<std::string> namesInSources(std::initializer_list<const char*> exts) {
  std::set<std::string> names;
  restest::forEachProgramSource([&](const std::string& text) {
    for (size_t open = text.find('"'); open != std::string::npos;) {
      size_t close = text.find_first_of("\"\n", open + 1);
      if (close == std::string::npos) break;
      if (text[close] == '"') {
        std::string lit = text.substr(open + 1, close - open - 1);
        bool plain =
            lit.find_first_of("%\\ ") == std::string::npos && !lit.empty() && lit[0] != '.' && lit[0] != '_';
        for (const char* e : exts)
          if (plain && endsWith(lit, e)) names.insert(lit);
      }
      open = text.find('"', close + 1);
    }
  });
  return names;
}

std::set<std::string> sheetFrames() {
  std::set<std::string> frames;
  for (const char* sheet :
       {"linescene", "gamescene", "popup", "menuscene", "helpscene", "roomscene", "chatbox"}) {
    std::string error;
    auto s = restest::readSheet(restest::resourceDir() / "both" / (std::string(sheet) + ".plist"), &error);
    if (s)
      for (const auto& [name, r] : s->frames) frames.insert(name);
  }
  return frames;
}

TEST(SourceNames, EveryPictureAndSheetTheCodeNamesExists) {
  const std::set<std::string> frames = sheetFrames();
  for (const std::string& name : namesInSources({".png", ".plist", ".xml"})) {
    const bool file = fs::exists(restest::resourceDir() / "both" / name) ||
                      fs::exists(restest::resourceDir() / "all" / name);
    EXPECT_TRUE(file || frames.count(name)) << name << " is named in code but not generated";
  }
}

TEST(SourceNames, EverySoundTheCodePlaysHasAWavOfItsBaseName) {
  for (const std::string& name : namesInSources({".m4a", ".mp3", ".wav", ".ogg"})) {
    const std::string base = name.substr(0, name.rfind('.'));
    EXPECT_TRUE(fs::exists(restest::resourceDir() / "sounds" / (base + ".wav"))) << name;
  }
}

}  // namespace
