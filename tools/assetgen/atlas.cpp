/*
 * Arranges named pictures on one sheet and writes it together with a property list saying where
 * each frame lies. writeSheet looks up every name, passes the sizes to shelfPack, draws the
 * pictures at the positions it returns and saves both files. The same Packing feeds the drawing
 * and sheetPlist, so the listed coordinates match the pixels.
 */
#include "tools/assetgen/atlas.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace assetgen {

Packing shelfPack(const std::vector<Placed>& sizes, int gap, int max_width) {
  std::vector<Placed> order = sizes;
  // Tallest first, then widest, then by name so the layout never depends on input order.
  std::sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) {
    if (a.h != b.h) return a.h > b.h;
    if (a.w != b.w) return a.w > b.w;
    return a.name < b.name;
  });
  int widest = 0;
  for (const auto& f : order) widest = std::max(widest, f.w);
  // max_width is a wish, not a limit: it grows until the widest frame fits with a gap on both
  // sides. So a fresh shelf can take any frame, and the first frame never wraps.
  const int width = std::max(max_width, widest + 2 * gap);

  Packing out;
  int x = gap, y = gap, shelf_h = 0, used_w = 0;
  for (auto f : order) {
    // With gap 2 and width 256, frames of 100x50, 100x40 and 60x30 start at x 2, 104 and 206. The
    // third would need 206 + 60 + 2 = 268, so it opens a shelf at y = 2 + 50 + 2 = 54.
    if (x + f.w + gap > width) {
      y += shelf_h + gap;
      x = gap;
      shelf_h = 0;
    }
    f.x = x;
    f.y = y;
    x += f.w + gap;
    shelf_h = std::max(shelf_h, f.h);
    used_w = std::max(used_w, x);
    out.frames.push_back(f);
  }
  // Trims the sheet to the widest shelf; used_w already includes the right-hand gap. The minimum
  // of 1 covers an empty list.
  out.width = std::max(used_w, 1);
  out.height = std::max(y + shelf_h + gap, 1);
  return out;
}

std::string sheetPlist(const Packing& p, const std::string& texture_file) {
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    << "<plist version=\"1.0\">\n<dict>\n"
    << "    <key>frames</key>\n    <dict>\n";
  std::vector<Placed> byName = p.frames;
  std::sort(byName.begin(), byName.end(), [](const Placed& a, const Placed& b) { return a.name < b.name; });
  for (const auto& f : byName) {
    o << "        <key>" << f.name << "</key>\n        <dict>\n"
      << "            <key>frame</key>\n            <string>{{" << f.x << "," << f.y << "},{" << f.w << ","
      << f.h << "}}</string>\n"
      << "            <key>offset</key>\n            <string>{0,0}</string>\n"
      << "            <key>rotated</key>\n            <false/>\n"
      << "            <key>sourceSize</key>\n            <string>{" << f.w << "," << f.h << "}</string>\n"
      << "        </dict>\n";
  }
  o << "    </dict>\n    <key>metadata</key>\n    <dict>\n"
    << "        <key>format</key>\n        <integer>2</integer>\n"
    << "        <key>size</key>\n        <string>{" << p.width << "," << p.height << "}</string>\n"
    << "        <key>textureFileName</key>\n        <string>" << texture_file << "</string>\n"
    << "    </dict>\n</dict>\n</plist>\n";
  return o.str();
}

bool writeSheet(const std::map<std::string, Image>& catalog, const std::map<std::string, Image>& overrides,
                const std::vector<std::string>& names, const std::string& dir, const std::string& base) {
  // The pointer leads into the caller's maps, so nothing is copied. Null means that neither map
  // has the name, and the sheet then fails before any file is written.
  auto picture = [&](const std::string& n) -> const Image* {
    if (auto o = overrides.find(n); o != overrides.end()) return &o->second;
    if (auto c = catalog.find(n); c != catalog.end()) return &c->second;
    return nullptr;
  };
  std::vector<Placed> sizes;
  for (const auto& n : names) {
    const Image* img = picture(n);
    if (!img) {
      std::fprintf(stderr, "assetgen: sheet %s lists unknown picture %s\n", base.c_str(), n.c_str());
      return false;
    }
    sizes.push_back({n, 0, 0, img->width(), img->height()});
  }
  long area = 0;
  for (const auto& s : sizes) area += long(s.w + 2) * (s.h + 2);
  // The width doubles from 256 until its square holds the area plus a quarter for space lost on
  // shelves, or it reaches 2048. An area of 100000 asks for 125000: 256 squared is 65536, so the
  // width becomes 512.
  int target = 256;
  while (long(target) * target < area * 5 / 4 && target < 2048) target *= 2;
  Packing p = shelfPack(sizes, 2, target);

  Image sheet(p.width, p.height);
  {
    Ctx cr(sheet);
    for (const auto& f : p.frames) {
      cairo_set_source_surface(cr, picture(f.name)->surface(), f.x, f.y);
      cairo_rectangle(cr, f.x, f.y, f.w, f.h);
      cairo_fill(cr);
    }
  }
  const std::string png = base + ".png";
  if (!sheet.writePng(dir + "/" + png)) {
    std::fprintf(stderr, "assetgen: cannot write %s/%s\n", dir.c_str(), png.c_str());
    return false;
  }
  std::ofstream out(dir + "/" + base + ".plist", std::ios::binary);
  out << sheetPlist(p, png);
  return static_cast<bool>(out);
}

}  // namespace assetgen
