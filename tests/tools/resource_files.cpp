/*
 * Reads program sources, property lists and pictures for the resource tests without the engine's
 * loaders, so its results can be held against theirs. A property list dict is a flat run of
 * siblings, each key followed by its value, and the readers walk it key by key. A bad entry gives
 * nullopt for the whole file, not a partial result. Pictures are decoded once, when opened, and
 * pixels are then read straight from the cairo surface.
 */
#include "tests/tools/resource_files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

namespace restest {

void forEachProgramSource(const std::function<void(const std::string& text)>& visit) {
  for (const char* area : {"shell", "board", "boardview", "localgame", "net", "hall", "table", "sternhalma", "chat"}) {
    const std::filesystem::path dir = sourceRoot() / area;
    // The recursive iterator would throw on a folder that does not exist.
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream ss;
      ss << in.rdbuf();
      visit(ss.str());
    }
  }
}

std::optional<std::map<std::string, std::string>> readStringTable(const std::filesystem::path& file) {
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return std::nullopt;
  pugi::xml_node dict = doc.child("plist").child("dict");
  if (!dict) return std::nullopt;
  std::map<std::string, std::string> out;
  for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key")) {
    // The value is whatever node follows the key; anything but a string element rejects the table.
    pugi::xml_node v = k.next_sibling();
    if (!v || std::strcmp(v.name(), "string") != 0) return std::nullopt;
    // A repeated key keeps its last text.
    out[k.text().get()] = v.text().get();
  }
  return out;
}

namespace {

// Looks only at direct children, and the first match wins. A missing key gives an empty node,
// whose name and text read as empty strings, so callers can chain calls and let their own checks
// fail.
pugi::xml_node valueOf(pugi::xml_node dict, const char* key) {
  for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key"))
    if (std::strcmp(k.text().get(), key) == 0) return k.next_sibling();
  return {};
}

// %n stores how many characters were matched, so s[n] must be the end of the text: "{12,34}" gives
// n = 7. Without the closing brace n stays 0, s[0] is '{' and the pair is refused.
bool parsePair(const char* s, int* a, int* b) {
  int n = 0;
  return std::sscanf(s, "{%d,%d}%n", a, b, &n) == 2 && s[n] == '\0';
}

bool parseRect(const char* s, FrameRect* r) {
  int n = 0;
  return std::sscanf(s, "{{%d,%d},{%d,%d}}%n", &r->x, &r->y, &r->w, &r->h, &n) == 4 && s[n] == '\0';
}

}  // namespace

std::optional<Sheet> readSheet(const std::filesystem::path& file, std::string* error) {
  pugi::xml_document doc;
  if (auto res = doc.load_file(file.c_str()); !res) {
    *error = res.description();
    return std::nullopt;
  }
  pugi::xml_node root = doc.child("plist").child("dict");
  pugi::xml_node frames = valueOf(root, "frames"), meta = valueOf(root, "metadata");
  if (std::strcmp(frames.name(), "dict") != 0 || std::strcmp(meta.name(), "dict") != 0) {
    *error = "no frames or metadata dict";
    return std::nullopt;
  }
  Sheet sheet;
  // A missing texture name or format is no error here; they read as an empty string and 0.
  sheet.texture = valueOf(meta, "textureFileName").text().get();
  sheet.format = valueOf(meta, "format").text().as_int();
  if (!parsePair(valueOf(meta, "size").text().get(), &sheet.width, &sheet.height)) {
    *error = "bad metadata size";
    return std::nullopt;
  }
  for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key")) {
    pugi::xml_node f = k.next_sibling();
    FrameRect r;
    // Starting at 1, the offsets can pass the test for zero only when the file really says so.
    int ox = 1, oy = 1;
    // Accepts only frames stored whole and upright: offset {0,0} and not rotated.
    if (!parseRect(valueOf(f, "frame").text().get(), &r) ||
        !parsePair(valueOf(f, "sourceSize").text().get(), &r.sourceW, &r.sourceH) ||
        !parsePair(valueOf(f, "offset").text().get(), &ox, &oy) ||
        std::strcmp(valueOf(f, "rotated").name(), "false") != 0 || ox != 0 || oy != 0) {
      *error = std::string("bad frame entry ") + k.text().get();
      return std::nullopt;
    }
    sheet.frames[k.text().get()] = r;
  }
  return sheet;
}

// On failure cairo returns a surface in an error state, not null, so the status can be asked and
// the destructor may destroy it either way.
Picture::Picture(const std::filesystem::path& file)
    : surf_(cairo_image_surface_create_from_png(file.c_str())),
      ok_(cairo_surface_status(surf_) == CAIRO_STATUS_SUCCESS) {}
Picture::~Picture() { cairo_surface_destroy(surf_); }
int Picture::width() const { return cairo_image_surface_get_width(surf_); }
int Picture::height() const { return cairo_image_surface_get_height(surf_); }

// The coordinates are not checked: callers must stay inside a picture whose ok() is true.
void Picture::rgba(int x, int y, int* r, int* g, int* b, int* a) const {
  const unsigned char* row = cairo_image_surface_get_data(surf_) + y * cairo_image_surface_get_stride(surf_);
  uint32_t px;
  std::memcpy(&px, row + 4 * x, 4);
  *a = int(px >> 24);
  // Undoes the premultiplied alpha with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) /
  // 128 = 128. Alpha 0 gives 0 and avoids the division, and *a has to be set before this is
  // called.
  auto un = [&](uint32_t c) { return *a ? int((c * 255 + *a / 2) / *a) : 0; };
  *r = un((px >> 16) & 0xFF);
  *g = un((px >> 8) & 0xFF);
  *b = un(px & 0xFF);
}

// Alpha is left out, so a fully transparent pixel counts as black.
double Picture::luminance(int x, int y) const {
  int r, g, b, a;
  rgba(x, y, &r, &g, &b, &a);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

}  // namespace restest
