/*
 * Builds pictures on cairo: it owns the surfaces, mixes colours, traces shapes, sets text, paints
 * button and panel bodies, and makes repeatable noise. The shape helpers only append a closed
 * sub-path, so a caller can combine several before one fill or stroke. Setting a colour or
 * gradient replaces the context's source and paints nothing until that fill or stroke. The body
 * painters and the text routine do both steps themselves, layering from the shadow upward.
 */
#include "tools/assetgen/gfx.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace assetgen {

// Channels are blended unclamped: t = 0 gives a, t = 1 gives b, and going from 0.2 to 1.0 at t =
// 0.25 gives 0.4.
Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb lighten(Rgb c, double t) { return mix(c, rgb(255, 255, 255), t); }
Rgb darken(Rgb c, double t) { return mix(c, rgb(0, 0, 0), t); }

Image::Image(int w, int h) : w_(w), h_(h), surf_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
// Clearing the source's pointer leaves one owner, so the surface is not destroyed twice; the
// source keeps its old size but has nothing to draw on.
Image::Image(Image&& o) noexcept : w_(o.w_), h_(o.h_), surf_(o.surf_) { o.surf_ = nullptr; }
Image& Image::operator=(Image&& o) noexcept {
  // Without this test, self-assignment would destroy the very surface it is about to keep.
  if (this != &o) {
    if (surf_) cairo_surface_destroy(surf_);
    w_ = o.w_;
    h_ = o.h_;
    surf_ = o.surf_;
    o.surf_ = nullptr;
  }
  return *this;
}
Image::~Image() {
  if (surf_) cairo_surface_destroy(surf_);
}
bool Image::writePng(const std::string& path) const {
  cairo_surface_flush(surf_);
  return cairo_surface_write_to_png(surf_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void setColor(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Limits the radius to half the shorter side so the corner arcs cannot overlap: a 20 by 10 box
  // with r = 8 gets 5.
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  // The arcs run clockwise on screen from the top right; cairo joins each to the one before with a
  // straight line, which forms the sides.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
  // Without a new sub-path, cairo would draw a line from the current point to the start of the
  // arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_close_path(cr);
}

void polygon(cairo_t* cr, double cx, double cy, double r, int n, double a0) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < n; ++i) {
    // With y pointing down, a0 = -pi/2 puts the first corner at the top; for n = 4, a0 = 0 gives a
    // diamond and pi/4 an upright square.
    double a = a0 + 2 * M_PI * i / n;
    cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void star(cairo_t* cr, double cx, double cy, double r_out, double r_in, int points, double a0) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < 2 * points; ++i) {
    double a = a0 + M_PI * i / points;
    // Even steps are tips and odd steps are notches, so 5 points make 10 corners 36 degrees apart.
    double r = (i % 2) ? r_in : r_out;
    cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern, so ours can be dropped before the fill.
  cairo_pattern_destroy(p);
}

// Centres text on (cx, cy) and shrinks it to max_w; zero or less means no limit. Glyphs are
// appended to the current path, so a path still pending on entry would be painted along with them.
void drawText(cairo_t* cr, const std::string& text, double cx, double cy, double max_w, const TextStyle& st) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* fd = pango_font_description_from_string("DejaVu Sans, WenQuanYi Micro Hei");
  pango_font_description_set_weight(fd, st.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(fd, st.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, fd);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, text.c_str(), -1);
  // Pixel-exact, hint-free metrics keep the output the same on every machine.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
  // Makes the layout drop what it computed under the old font options, so the extents below match
  // what is drawn.
  pango_layout_context_changed(layout);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  double scale = 1.0;
  // Only ever shrinks: text 200 wide with max_w = 100 is drawn at 0.5, its outline and shadow
  // included.
  if (max_w > 0 && logical.width > max_w) scale = max_w / logical.width;

  cairo_save(cr);
  // The order matters: the last shift is in the layout's own unscaled units, so it must sit inside
  // the scale.
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, scale, scale);
  // Centre on the ink box vertically (looks right for both scripts), logical box horizontally.
  cairo_translate(cr, -logical.x - logical.width / 2.0, -ink.y - ink.height / 2.0);
  if (st.shadow) {
    cairo_save(cr);
    cairo_translate(cr, st.size * 0.06, st.size * 0.08);
    pango_cairo_layout_path(cr, layout);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  pango_cairo_layout_path(cr, layout);
  if (st.outline > 0) {
    setColor(cr, st.outlineColor);
    // The fill afterwards covers the inner half of the stroke, so an outline of 1.5 needs a width
    // of 3 to show 1.5 outside the glyphs.
    cairo_set_line_width(cr, st.outline * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  setColor(cr, st.color);
  cairo_fill(cr);
  cairo_restore(cr);

  cairo_font_options_destroy(fo);
  pango_font_description_free(fd);
  g_object_unref(layout);
}

void buttonBody(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb base, bool pressed) {
  const double dy = pressed ? 3 : 0;
  // Drop shadow (a pressed button sits lower and casts less).
  roundedRect(cr, x + 1, y + 4, w - 2, h - 4, radius);
  cairo_set_source_rgba(cr, 0, 0, 0, pressed ? 0.25 : 0.4);
  cairo_fill(cr);
  // The 5 units held back leave room for the shadow and for sinking: with h = 60 the body is 55
  // high and ends at y + 55, or y + 58 when pressed, while the shadow ends at y + 60.
  double bh = h - 5;
  double by = y + dy;
  roundedRect(cr, x, by, w, bh, radius);
  Rgb top = pressed ? darken(base, 0.15) : lighten(base, 0.25);
  Rgb bottom = pressed ? darken(base, 0.35) : darken(base, 0.2);
  verticalGradient(cr, by, by + bh, top, bottom);
  cairo_fill_preserve(cr);
  setColor(cr, darken(base, 0.5));
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // Gloss on the upper half.
  if (!pressed) {
    roundedRect(cr, x + 4, by + 3, w - 8, bh * 0.45, std::max(1.0, radius - 3));
    cairo_pattern_t* p = cairo_pattern_create_linear(0, by + 3, 0, by + 3 + bh * 0.45);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.05);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    cairo_fill(cr);
  } else {
    roundedRect(cr, x + 3, by + 3, w - 6, bh - 6, std::max(1.0, radius - 3));
    cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
}

void roundButton(cairo_t* cr, double cx, double cy, double d, Rgb base, bool pressed) {
  // The margin of 3 matches the shadow's offset, so for d = 60 the radius is 27 and the shadow
  // ends exactly 30 below the centre.
  double r = d / 2 - 3;
  const double dy = pressed ? 2 : 0;
  circle(cr, cx, cy + 3, r);
  cairo_set_source_rgba(cr, 0, 0, 0, pressed ? 0.25 : 0.4);
  cairo_fill(cr);
  // Moved only after the shadow is painted, so the shadow stays put while the face sits 1 above
  // the centre, or 1 below it when pressed.
  cy = cy - 1 + dy;
  circle(cr, cx, cy, r);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.4, r * 0.1, cx, cy, r * 1.05);
  Rgb a = pressed ? darken(base, 0.1) : lighten(base, 0.35);
  Rgb b = pressed ? darken(base, 0.4) : darken(base, 0.15);
  cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_fill_preserve(cr);
  setColor(cr, darken(base, 0.55));
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  if (!pressed) {
    // The unit circle becomes an ellipse under this scale. Restoring before the fill keeps the
    // traced shape but lets the gradient use unscaled coordinates.
    cairo_save(cr);
    cairo_translate(cr, cx, cy - r * 0.45);
    cairo_scale(cr, r * 0.75, r * 0.42);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, cy - r * 0.9, 0, cy);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    cairo_fill(cr);
  }
}

void panelBody(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb fill, Rgb border,
               double alpha) {
  roundedRect(cr, x + 2, y + 5, w - 4, h - 5, radius);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  roundedRect(cr, x, y, w, h - 5, radius);
  verticalGradient(cr, y, y + h, lighten(fill, 0.12), darken(fill, 0.12), alpha);
  cairo_fill_preserve(cr);
  setColor(cr, border);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  roundedRect(cr, x + 7, y + 7, w - 14, h - 19, std::max(2.0, radius - 6));
  setColor(cr, lighten(border, 0.45), 0.6);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

double hashNoise(int x, int y, int seed) {
  // Unsigned arithmetic wraps by definition, so negative coordinates and overflow still give the
  // same value for the same input.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Keeps 24 bits and divides by 2^24, so the result can be 0 but stays below 1.
  return (h & 0xFFFFFF) / double(0x1000000);
}

double valueNoise(double x, double y, int seed) {
  // Floor, not a plain cast, keeps the fraction in 0..1 for negatives: -0.25 falls in cell -1 with
  // fraction 0.75.
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  double fx = x - xi, fy = y - yi;
  // Eases the blend so its slope is zero at cell borders, which hides the grid; a fraction of 0.25
  // becomes 0.15625.
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  double a = hashNoise(xi, yi, seed), b = hashNoise(xi + 1, yi, seed);
  double c = hashNoise(xi, yi + 1, seed), d = hashNoise(xi + 1, yi + 1, seed);
  double u = s(fx), v = s(fy);
  return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

}  // namespace assetgen
