// The desktop icon: a wooden star board with a marble of each seat at its points, drawn as
// paths so that the same code makes every pixel size and the scalable picture.
#include "tools/assetgen/icon.h"

#include <cairo-svg.h>

#include <cmath>
#include <cstdio>

#include "tools/assetgen/pictures.h"

namespace assetgen {

namespace {

// Drawn in a 256-unit square; the caller scales the context.
constexpr double kUnits = 256;

void hexagram(cairo_t* cr, double cx, double cy, double r) {
  for (int k = 0; k < 12; ++k) {
    double a = (-90.0 + 30.0 * k) * M_PI / 180.0;
    double rr = (k % 2 == 0) ? r : r / std::sqrt(3.0);
    double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
    if (k == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

void marble(cairo_t* cr, double cx, double cy, double r, Rgb c) {
  circle(cr, cx, cy, r);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r);
  Rgb hi = lighten(c, 0.55), lo = darken(c, 0.45);
  cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(p, 0.55, c.r, c.g, c.b);
  cairo_pattern_add_color_stop_rgb(p, 1, lo.r, lo.g, lo.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_fill(cr);
}

void drawIcon(cairo_t* cr) {
  const double c = kUnits / 2;
  // The board: a star with a darker rim.
  hexagram(cr, c, c + 2, 124);
  setColor(cr, rgb(120, 72, 36));
  cairo_fill(cr);
  hexagram(cr, c, c + 2, 112);
  cairo_pattern_t* wood = cairo_pattern_create_linear(0, 20, 0, 236);
  cairo_pattern_add_color_stop_rgb(wood, 0, 0.87, 0.68, 0.45);
  cairo_pattern_add_color_stop_rgb(wood, 1, 0.72, 0.50, 0.29);
  cairo_set_source(cr, wood);
  cairo_pattern_destroy(wood);
  cairo_fill(cr);
  // Holes of the middle, then a marble at each point in its seat's colour.
  for (int k = 0; k < 6; ++k) {
    double a = (-90.0 + 60.0 * k) * M_PI / 180.0;
    double x = c + 38 * std::cos(a), y = c + 2 + 38 * std::sin(a);
    circle(cr, x, y, 9);
    setColor(cr, rgb(92, 54, 26), 0.8);
    cairo_fill(cr);
  }
  circle(cr, c, c + 2, 9);
  setColor(cr, rgb(92, 54, 26), 0.8);
  cairo_fill(cr);
  static const int kSeatAtPoint[6] = {4, 2, 6, 1, 5, 3};
  for (int k = 0; k < 6; ++k) {
    double a = (-90.0 + 60.0 * k) * M_PI / 180.0;
    double x = c + 84 * std::cos(a), y = c + 2 + 84 * std::sin(a);
    marble(cr, x, y, 20, seatColor(kSeatAtPoint[k]));
  }
}

}  // namespace

bool writeIcons(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  for (int size : {48, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::path d = dir / folder / "apps";
    std::filesystem::create_directories(d, ec);
    Image img(size, size);
    {
      Ctx cr(img);
      cairo_scale(cr, size / kUnits, size / kUnits);
      drawIcon(cr);
    }
    if (ec || !img.writePng((d / (name + ".png")).string())) {
      std::fprintf(stderr, "assetgen: cannot write the %s icon in %s\n", folder.c_str(), d.c_str());
      return false;
    }
  }
  std::filesystem::path d = dir / "scalable" / "apps";
  std::filesystem::create_directories(d, ec);
  const std::string svg = (d / (name + ".svg")).string();
  cairo_surface_t* surface = cairo_svg_surface_create(svg.c_str(), kUnits, kUnits);
  cairo_t* cr = cairo_create(surface);
  drawIcon(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  bool ok = !ec && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "assetgen: cannot write %s\n", svg.c_str());
  return ok;
}

}  // namespace assetgen
