// Small drawing kit over cairo and pango for the generated pictures.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

namespace assetgen {

struct Rgb {
  double r, g, b;
};

// 0..255 components, as artists write them.
constexpr Rgb rgb(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighten(Rgb c, double t);
Rgb darken(Rgb c, double t);

// An owned ARGB picture; y runs downward in cairo space.
class Image {
 public:
  Image(int w, int h);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;
  ~Image();

  int width() const { return w_; }
  int height() const { return h_; }
  cairo_surface_t* surface() const { return surf_; }
  // A fresh context; the caller destroys it (use Ctx below).
  cairo_t* context() const { return cairo_create(surf_); }
  bool writePng(const std::string& path) const;

 private:
  int w_ = 0, h_ = 0;
  cairo_surface_t* surf_ = nullptr;
};

// RAII cairo context.
class Ctx {
 public:
  explicit Ctx(const Image& img) : cr_(img.context()) {}
  ~Ctx() { cairo_destroy(cr_); }
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;
  operator cairo_t*() const { return cr_; }

 private:
  cairo_t* cr_;
};

void setColor(cairo_t* cr, Rgb c, double a = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double cx, double cy, double r);
// A regular polygon of n corners, the first at angle a0 (radians, 0 = right, y down).
void polygon(cairo_t* cr, double cx, double cy, double r, int n, double a0);
void star(cairo_t* cr, double cx, double cy, double r_out, double r_in, int points, double a0);
void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);

struct TextStyle {
  double size = 30;  // pixel size
  bool bold = true;
  Rgb color = rgb(255, 255, 255);
  double outline = 0;  // stroke width, 0 for none
  Rgb outlineColor = rgb(0, 0, 0);
  bool shadow = false;
};

// Draws text centred on (cx, cy), shrunk to fit max_w when wider. Latin and Chinese
// both come out right: pango falls back to the CJK font for Han characters.
void drawText(cairo_t* cr, const std::string& text, double cx, double cy, double max_w, const TextStyle& st);

// A glossy pill or rounded button body filling (x, y, w, h).
void buttonBody(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb base, bool pressed);
// A round glossy button of diameter d centred in the picture, for icon buttons.
void roundButton(cairo_t* cr, double cx, double cy, double d, Rgb base, bool pressed);
// A panel with a soft border, rounded corners and a subtle top-lit gradient.
void panelBody(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb fill, Rgb border,
               double alpha = 0.95);

// Deterministic hash noise in [0, 1).
double hashNoise(int x, int y, int seed);
// Smooth value noise in [0, 1).
double valueNoise(double x, double y, int seed);

}  // namespace assetgen
