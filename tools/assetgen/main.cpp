// stern_assetgen: draws every picture, packs the sprite sheets, synthesises the sounds
// and installs the string tables into the resource folder the game searches:
//   <out>/both    sprite sheets (name.plist + name.png), splash pictures, the touch
//                 pointer strip, the digit atlas and the string tables
//   <out>/all     every sheet frame once more as a picture of its own
//   <out>/sounds  sound effects and music
//   ICONS/...     with --icons: the desktop icon in the icon theme's layout
// Usage: stern_assetgen --out DIR --strings DIR [--icons DIR --icon-name NAME]
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/assetgen/atlas.h"
#include "tools/assetgen/audio.h"
#include "tools/assetgen/icon.h"
#include "tools/assetgen/pictures.h"
#include "tools/assetgen/sheets.h"

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// A string table is a property list whose top dictionary maps keys to strings.
bool checkStringTable(const fs::path& file, std::set<std::string>* keys) {
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_file(file.c_str());
  if (!r) {
    std::fprintf(stderr, "assetgen: %s: %s\n", file.c_str(), r.description());
    return false;
  }
  pugi::xml_node dict = doc.child("plist").child("dict");
  if (!dict) {
    std::fprintf(stderr, "assetgen: %s: no top-level dict\n", file.c_str());
    return false;
  }
  for (pugi::xml_node n = dict.first_child(); n; n = n.next_sibling()) {
    if (std::strcmp(n.name(), "key") != 0) {
      std::fprintf(stderr, "assetgen: %s: expected <key>, found <%s>\n", file.c_str(), n.name());
      return false;
    }
    pugi::xml_node v = n.next_sibling();
    if (!v || std::strcmp(v.name(), "string") != 0) {
      std::fprintf(stderr, "assetgen: %s: key %s has no <string>\n", file.c_str(), n.text().get());
      return false;
    }
    if (!keys->insert(n.text().get()).second) {
      std::fprintf(stderr, "assetgen: %s: key %s twice\n", file.c_str(), n.text().get());
      return false;
    }
    n = v;
  }
  return true;
}

bool installStrings(const fs::path& src, const fs::path& dst) {
  std::set<std::string> first;
  bool ok = true;
  for (const char* name : {"strings_EN.xml", "strings_CN.xml", "strings.xml"}) {
    std::set<std::string> keys;
    if (!checkStringTable(src / name, &keys)) {
      ok = false;
      continue;
    }
    if (first.empty()) {
      first = keys;
    } else if (keys != first) {
      std::fprintf(stderr, "assetgen: %s does not hold the same keys as strings_EN.xml\n", name);
      ok = false;
    }
    std::error_code ec;
    fs::copy_file(src / name, dst / name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "assetgen: cannot copy %s: %s\n", name, ec.message().c_str());
      ok = false;
    }
  }
  return ok;
}

bool writePicture(const Image& img, const fs::path& path) {
  if (img.writePng(path.string())) return true;
  std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out, strings, icons;
  std::string iconName;
  bool parsed = argc % 2 == 1;
  for (int i = 1; parsed && i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--out") == 0) {
      out = argv[i + 1];
    } else if (std::strcmp(argv[i], "--strings") == 0) {
      strings = argv[i + 1];
    } else if (std::strcmp(argv[i], "--icons") == 0) {
      icons = argv[i + 1];
    } else if (std::strcmp(argv[i], "--icon-name") == 0) {
      iconName = argv[i + 1];
    } else {
      parsed = false;
    }
  }
  if (!parsed || out.empty() || strings.empty() || icons.empty() != iconName.empty()) {
    std::fprintf(stderr, "usage: stern_assetgen --out DIR --strings DIR [--icons DIR --icon-name NAME]\n");
    return 2;
  }
  const fs::path both = out / "both", all = out / "all", sounds = out / "sounds";
  std::error_code ec;
  for (const auto& d : {both, all, sounds}) {
    fs::create_directories(d, ec);
    if (ec) {
      std::fprintf(stderr, "assetgen: cannot create %s: %s\n", d.c_str(), ec.message().c_str());
      return 1;
    }
  }

  bool ok = installStrings(strings, both);

  Catalog cat;
  addSheetPictures(cat);
  // The help pages write dark text on their hint bar, the set-up menu light text on its own.
  Catalog helpOverrides;
  helpOverrides.emplace("bg_hint.png", helpHintBar());
  Catalog loose;
  loose.emplace("Default.png", splashPicture(640, 960));
  loose.emplace("Default-568h@2x.png", splashPicture(640, 1136));
  loose.emplace("Default-Portrait~ipad.png", splashPicture(768, 1024));
  loose.emplace("pointer.png", pointerStrip());
  loose.emplace("numbers.png", digitAtlas());
  addDialogPictures(loose);

  // Drawing is done; packing and PNG encoding only read the pictures, so they run in
  // parallel (the output does not depend on the order).
  std::vector<std::function<bool()>> jobs;
  const Catalog none;
  for (const SheetSpec& s : sheetSpecs()) {
    const Catalog& over = s.name == "helpscene" ? helpOverrides : none;
    jobs.push_back(
        [&, &s = s, &over = over] { return writeSheet(cat, over, s.frames, both.string(), s.name); });
  }
  for (const auto& [name, img] : cat)
    jobs.push_back([&, &img = img, &name = name] { return writePicture(img, all / name); });
  for (const auto& [name, img] : loose)
    jobs.push_back([&, &img = img, &name = name] { return writePicture(img, both / name); });
  std::atomic<size_t> next{0};
  std::atomic<bool> jobsOk{true};
  std::vector<std::thread> workers;
  const unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned i = 0; i < n; ++i)
    workers.emplace_back([&] {
      for (size_t j = next++; j < jobs.size(); j = next++)
        if (!jobs[j]()) jobsOk = false;
    });
  for (auto& w : workers) w.join();
  ok = ok && jobsOk;

  for (const Sound& s : makeSounds()) {
    if (!writeWav((sounds / s.file).string(), s.samples)) {
      std::fprintf(stderr, "assetgen: cannot write %s\n", (sounds / s.file).c_str());
      ok = false;
    }
  }
  if (!icons.empty() && !writeIcons(icons, iconName)) ok = false;
  // Hand back the font caches so leak checkers (the sanitizer build runs this at build
  // time) see only what this program itself might lose.
  cat.clear();
  helpOverrides.clear();
  loose.clear();
  pango_cairo_font_map_set_default(nullptr);
  cairo_debug_reset_static_data();
  FcFini();
  if (!ok) return 1;
  std::ofstream(out / ".stamp") << "generated\n";
  return 0;
}
