// The board, the marbles and everything drawn in board-picture space.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/assetgen/art.h"

namespace assetgen {

namespace {
constexpr int kRowFirstCol[17] = {13, 12, 11, 10, 1, 2, 3, 4, 5, 4, 3, 2, 1, 10, 11, 12, 13};
constexpr int kRowLastCol[17] = {13, 14, 15, 16, 25, 24, 23, 22, 21, 22, 23, 24, 25, 16, 15, 14, 13};
constexpr int kBoardSize = 1280;
constexpr double kHoleRadius = 19;
}  // namespace

int colToX(int col) {
  float x = std::trunc(static_cast<float>(col) * 40.58f) + 93.0f + 40.58f * 0.5f;
  return static_cast<int>(std::trunc(x));
}

int rowToY(int row) {
  float y = std::trunc(static_cast<float>(row) * 70.25f) - 27.0f + 70.25f * 0.5f;
  return static_cast<int>(std::trunc(y));
}

std::vector<std::pair<int, int>> holeLattice() {
  std::vector<std::pair<int, int>> holes;
  for (int r = 1; r <= 17; ++r)
    for (int c = kRowFirstCol[r - 1]; c <= kRowLastCol[r - 1]; c += 2) holes.emplace_back(r, c);
  return holes;
}

Rgb seatColor(int seat) {
  static const Rgb colors[7] = {rgb(128, 128, 128), rgb(214, 48, 49),  rgb(242, 190, 36), rgb(46, 164, 79),
                                rgb(40, 110, 220),  rgb(146, 74, 190), rgb(70, 72, 84)};
  return colors[(seat >= 1 && seat <= 6) ? seat : 0];
}

void seatMark(cairo_t* cr, int seat, double cx, double cy, double r) {
  switch (seat) {
    case 1:
      star(cr, cx, cy, r, r * 0.45, 5, -M_PI / 2);
      break;
    case 2:
      polygon(cr, cx, cy + r * 0.15, r * 1.05, 3, -M_PI / 2);
      break;
    case 3:
      polygon(cr, cx, cy, r * 1.05, 4, M_PI / 4);
      break;
    case 4:
      polygon(cr, cx, cy, r * 1.1, 4, 0);
      break;
    case 5: {
      double t = r * 0.36;
      cairo_rectangle(cr, cx - r, cy - t, 2 * r, 2 * t);
      cairo_rectangle(cr, cx - t, cy - r, 2 * t, 2 * r);
      break;
    }
    default:
      circle(cr, cx, cy, r * 0.95);
      circle(cr, cx, cy, r * 0.45);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      break;
  }
}

namespace {

// Board-space (y up) to picture pixels (y down).
double py(double y) { return kBoardSize - y; }

// Hexagram corner k of the star with outer radius ro (k even: tips, k odd: inner corners).
void starCorner(int k, double ro, double* x, double* y) {
  double a = (-90.0 + 30.0 * k) * M_PI / 180.0;  // board space, counter-clockwise from the bottom
  double r = (k % 2 == 0) ? ro : ro / std::sqrt(3.0);
  *x = 640 + r * std::cos(a);
  *y = py(640 + r * std::sin(a));
}

void woodTexture(Image& img, Rgb light, Rgb dark, int seed) {
  cairo_surface_flush(img.surface());
  unsigned char* data = cairo_image_surface_get_data(img.surface());
  const int stride = cairo_image_surface_get_stride(img.surface());
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < img.width(); ++x) {
      double warp =
          60 * valueNoise(x / 260.0, y / 90.0, seed) + 18 * valueNoise(x / 40.0, y / 25.0, seed + 1);
      double ring = 0.5 + 0.5 * std::sin((y + warp) * 0.11 + 4 * valueNoise(x / 500.0, y / 200.0, seed + 2));
      ring = std::pow(ring, 3);
      double fine = hashNoise(x / 2, y, seed + 3) * 0.06;
      double t = std::min(1.0, 0.25 + 0.55 * ring + fine + 0.15 * valueNoise(x / 120.0, y / 14.0, seed + 4));
      Rgb c = mix(light, dark, t);
      auto ch = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      row[x] = 0xFF000000u | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
    }
  }
  cairo_surface_mark_dirty(img.surface());
}

// The star through the centres of the holes: tip holes 562.5 from the centre, the corners
// between the points at a third of that times sqrt(3).
constexpr double kHoleStar = 562.5;

void holeStarPath(cairo_t* cr) {
  cairo_new_sub_path(cr);
  for (int k = 0; k < 12; ++k) {
    double x, y;
    starCorner(k, kHoleStar, &x, &y);
    cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

// Fills the hole star grown by `margin` all round: rounded tips, sharp corners between
// the points, so the gaps between the points stay free for the players' names.
void fillGrownStar(cairo_t* cr, double margin) {
  holeStarPath(cr);
  cairo_fill_preserve(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2 * margin);
  cairo_stroke(cr);
}

// The grown star as a mask in its own picture, to clip and outline with.
Image grownStarMask(double margin) {
  Image m(kBoardSize, kBoardSize);
  Ctx cr(m);
  cairo_set_source_rgb(cr, 1, 1, 1);
  fillGrownStar(cr, margin);
  return m;
}

// Paints `source` through the grown star.
void paintThroughStar(cairo_t* cr, cairo_surface_t* source, double margin) {
  Image mask = grownStarMask(margin);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_mask_surface(cr, mask.surface(), 0, 0);
}

// Strokes the outline of the grown star (its edge lies `margin` out from the hole star).
void strokeStarEdge(cairo_t* cr, double margin, double width, double r, double g, double b, double a) {
  // The edge of the grown star is the edge of a stroke of width 2 * margin; outline it by
  // painting a ring of the given width centred on that edge.
  Image outer = grownStarMask(margin + width / 2);
  Image inner = grownStarMask(std::max(0.0, margin - width / 2));
  Image ring(kBoardSize, kBoardSize);
  {
    Ctx rc(ring);
    cairo_set_source_surface(rc, outer.surface(), 0, 0);
    cairo_paint(rc);
    cairo_set_operator(rc, CAIRO_OPERATOR_DEST_OUT);
    cairo_set_source_surface(rc, inner.surface(), 0, 0);
    cairo_paint(rc);
  }
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_mask_surface(cr, ring.surface(), 0, 0);
}

}  // namespace

Image boardPicture() {
  Image img(kBoardSize, kBoardSize);
  Ctx cr(img);
  // Margins round the hole star: the playing surface, then the rim. The rim stays well
  // inside a 640-wide screen at the board's resting scale.
  const double surface = 44, rim = 62;

  // Soft shadow under the board, a few layers wide.
  for (int i = 3; i >= 0; --i) {
    cairo_save(cr);
    cairo_translate(cr, 0, 9);
    cairo_set_source_rgba(cr, 0, 0, 0, i == 0 ? 0.35 : 0.08);
    fillGrownStar(cr, rim + 2 * i);
    cairo_restore(cr);
  }

  Image wood(kBoardSize, kBoardSize);
  woodTexture(wood, rgb(210, 154, 94), rgb(150, 96, 50), 7);
  Image rimWood(kBoardSize, kBoardSize);
  woodTexture(rimWood, rgb(150, 88, 44), rgb(96, 52, 24), 11);

  // Frame, then the playing surface inset in it.
  paintThroughStar(cr, rimWood.surface(), rim);
  strokeStarEdge(cr, rim, 3, 0.2, 0.1, 0.04, 0.9);
  strokeStarEdge(cr, rim - 4, 2, 1, 0.85, 0.6, 0.25);

  paintThroughStar(cr, wood.surface(), surface);
  strokeStarEdge(cr, surface, 4, 0.25, 0.12, 0.05, 0.7);
  strokeStarEdge(cr, surface - 3, 2, 1, 0.9, 0.7, 0.35);

  // Light from the top: a faint sheen over the surface.
  {
    Image sheen(kBoardSize, kBoardSize);
    Ctx sc(sheen);
    cairo_pattern_t* p = cairo_pattern_create_radial(560, 420, 50, 640, 640, 700);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.95, 0.85, 0.18);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.2, 0.1, 0.0, 0.18);
    cairo_set_source(sc, p);
    cairo_pattern_destroy(p);
    cairo_paint(sc);
    paintThroughStar(cr, sheen.surface(), surface - 4);
  }

  // The six points tinted in the colours of the seats that start there; each tint runs
  // out from the line between the point's two inner corners, inside the point's sector.
  {
    Image tint(kBoardSize, kBoardSize);
    Ctx tc(tint);
    const double ro = 614;
    for (int s = 1; s <= 6; ++s) {
      int k = 2 * (s - 1);
      double ax, ay, bx, by;
      starCorner((k + 11) % 12, ro, &ax, &ay);
      starCorner(k + 1, ro, &bx, &by);
      cairo_move_to(tc, ax, ay);
      cairo_line_to(tc, 640 + 3 * (ax - 640), 640 + 3 * (ay - 640));
      cairo_line_to(tc, 640 + 3 * (bx - 640), 640 + 3 * (by - 640));
      cairo_line_to(tc, bx, by);
      cairo_close_path(tc);
      setColor(tc, seatColor(s), 0.40);
      cairo_fill(tc);
    }
    // Inlaid lines where the points meet the middle.
    cairo_new_path(tc);
    for (int k = 1; k < 12; k += 2) {
      double x, y;
      starCorner(k, ro, &x, &y);
      cairo_line_to(tc, x, y);
    }
    cairo_close_path(tc);
    cairo_set_line_join(tc, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgba(tc, 0.35, 0.18, 0.07, 0.75);
    cairo_set_line_width(tc, 5);
    cairo_stroke_preserve(tc);
    cairo_set_source_rgba(tc, 1, 0.92, 0.75, 0.4);
    cairo_set_line_width(tc, 1.5);
    cairo_stroke(tc);
    paintThroughStar(cr, tint.surface(), surface - 5);
  }

  // Engraved lines between neighbouring holes.
  const auto holes = holeLattice();
  auto isHole = [&](int r, int c) {
    if (r < 1 || r > 17 || c < kRowFirstCol[r - 1] || c > kRowLastCol[r - 1]) return false;
    return ((r + c) % 2) == 0;
  };
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (auto [r, c] : holes) {
    const int dirs[3][2] = {{0, 2}, {1, 1}, {1, -1}};
    for (auto& d : dirs) {
      int r2 = r + d[0], c2 = c + d[1];
      if (!isHole(r2, c2)) continue;
      double x1 = colToX(c), y1 = py(rowToY(r)), x2 = colToX(c2), y2 = py(rowToY(r2));
      cairo_move_to(cr, x1, y1);
      cairo_line_to(cr, x2, y2);
    }
  }
  cairo_set_source_rgba(cr, 0.3, 0.15, 0.05, 0.28);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);

  // Holes: a recess lit from the top left, dark at the bottom of the cup.
  for (auto [r, c] : holes) {
    double x = colToX(c), y = py(rowToY(r));
    circle(cr, x, y, kHoleRadius + 3);
    cairo_set_source_rgba(cr, 1, 0.93, 0.78, 0.35);
    cairo_fill(cr);
    circle(cr, x, y, kHoleRadius);
    cairo_pattern_t* p = cairo_pattern_create_radial(x + 4, y + 5, 2, x, y, kHoleRadius);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.16, 0.09, 0.04);
    cairo_pattern_add_color_stop_rgb(p, 0.7, 0.26, 0.15, 0.07);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.36, 0.22, 0.11);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    cairo_fill(cr);
    // Shadow on the upper inner wall.
    cairo_arc(cr, x, y, kHoleRadius - 1.5, M_PI * 1.0, M_PI * 2.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  return img;
}

Image marblePicture(int seat) {
  const int size = 70;
  Image img(size, size);
  Ctx cr(img);
  const double cx = 35, cy = 34, r = 30;
  Rgb c = seatColor(seat);
  circle(cr, cx + 2, cy + 3, r);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  circle(cr, cx, cy, r);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - 9, cy - 11, 2, cx, cy, r);
  Rgb hi = lighten(c, 0.55), mid = c, lo = darken(c, 0.45);
  cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(p, 0.55, mid.r, mid.g, mid.b);
  cairo_pattern_add_color_stop_rgb(p, 1, lo.r, lo.g, lo.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_fill(cr);
  // Light bouncing back in at the bottom of the glass.
  cairo_arc(cr, cx, cy, r - 4, M_PI * 0.15, M_PI * 0.85);
  setColor(cr, lighten(c, 0.4), 0.45);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // The seat's mark, so colours that look alike still differ.
  cairo_save(cr);
  seatMark(cr, seat, cx, cy + 2, 11);
  setColor(cr, seat == 2 ? darken(c, 0.55) : rgb(255, 255, 255), 0.85);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  cairo_restore(cr);
  // Specular highlight.
  cairo_save(cr);
  cairo_translate(cr, cx - 10, cy - 15);
  cairo_rotate(cr, -0.6);
  cairo_scale(cr, 10, 6);
  circle(cr, 0, 0, 1);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_fill(cr);
  circle(cr, cx + 12, cy + 14, 2.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  cairo_fill(cr);
  return img;
}

Image footPicture(int seat) {
  // A ring a little wider than the hole, so the trail shows round empty holes too.
  Image img(52, 52);
  Ctx cr(img);
  Rgb c = seatColor(seat);
  circle(cr, 26, 26, 22);
  setColor(cr, lighten(c, 0.25), 0.45);
  cairo_fill_preserve(cr);
  setColor(cr, darken(c, 0.2), 0.95);
  cairo_set_line_width(cr, 3.5);
  cairo_stroke(cr);
  cairo_save(cr);
  seatMark(cr, seat, 26, 26.5, 8);
  setColor(cr, seat == 2 ? darken(c, 0.6) : rgb(255, 255, 255), 0.9);
  cairo_fill(cr);
  cairo_restore(cr);
  return img;
}

Image hintPicture() {
  Image img(80, 80);
  Ctx cr(img);
  for (int i = 4; i >= 1; --i) {
    circle(cr, 40, 40, 33);
    cairo_set_source_rgba(cr, 0.6, 1.0, 0.3, 0.12);
    cairo_set_line_width(cr, 4 + 3 * i);
    cairo_stroke(cr);
  }
  circle(cr, 40, 40, 33);
  cairo_set_source_rgba(cr, 0.75, 1.0, 0.35, 1.0);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  circle(cr, 40, 40, 33);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  return img;
}

Image turnPlate() {
  // A glow over a home point, drawn for seat 1 (point down); the game turns it for
  // the points that face up. The triangle's centre sits 31 above the picture's centre,
  // where the home holes' centre lies for the plate positions the board uses.
  Image img(400, 400);
  Ctx cr(img);
  const double cx = 200, cy = 200 - 31, corner = 26, inr = 104 - corner;
  const double half = inr * std::sqrt(3.0);
  // Inner triangle corners, clockwise on screen, each rounded by an arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx + half, cy - inr, corner, -M_PI / 2, M_PI / 6);
  cairo_arc(cr, cx, cy + 2 * inr, corner, M_PI / 6, 5 * M_PI / 6);
  cairo_arc(cr, cx - half, cy - inr, corner, 5 * M_PI / 6, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - inr - corner, 0, cy + 2 * inr + corner);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.95, 0.6, 0.45);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.85, 0.3, 0.25);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 0.85, 0.2, 0.9);
  cairo_set_line_width(cr, 7);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 0.9, 0.9);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

Image avatarPicture(int size, Rgb backdrop, int style, bool hover, int variant) {
  // style 0: girl, 1: boy, 2: unknown
  Image img(size, size);
  Ctx cr(img);
  const double s = size / 96.0;
  cairo_scale(cr, s, s);
  circle(cr, 48, 50, 44);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  circle(cr, 48, 47, 44);
  verticalGradient(cr, 3, 91, lighten(backdrop, hover ? 0.55 : 0.35), darken(backdrop, 0.25));
  cairo_fill(cr);
  cairo_save(cr);
  circle(cr, 48, 47, 42);
  cairo_clip(cr);
  if (style == 2) {
    circle(cr, 48, 38, 17);
    cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_set_source_rgba(cr, 0.15, 0.15, 0.2, 0.8);
    cairo_fill(cr);
    cairo_move_to(cr, 18, 96);
    cairo_curve_to(cr, 18, 66, 78, 66, 78, 96);
    cairo_fill(cr);
    TextStyle q;
    q.size = 26;
    q.color = rgb(255, 255, 255);
    drawText(cr, "?", 48, 39, 0, q);
  } else {
    static const Rgb hairs[6] = {rgb(92, 52, 30),  rgb(40, 30, 26), rgb(196, 140, 60),
                                 rgb(150, 60, 30), rgb(70, 44, 34), rgb(30, 26, 40)};
    Rgb hair = style == 0 ? hairs[variant % 6] : rgb(50, 36, 28);
    Rgb skin = rgb(250, 214, 178);
    Rgb shirt = lighten(backdrop, 0.1);
    // Shoulders.
    cairo_move_to(cr, 16, 96);
    cairo_curve_to(cr, 18, 70, 78, 70, 80, 96);
    setColor(cr, darken(shirt, 0.2));
    cairo_fill(cr);
    if (style == 0 && variant % 3 == 1) {
      // A bun on top.
      circle(cr, 48, 17, 9);
      setColor(cr, hair);
      cairo_fill(cr);
    }
    if (style == 0 && variant % 3 != 1) {
      // Long hair behind the face.
      cairo_move_to(cr, 24, 78);
      cairo_curve_to(cr, 14, 40, 30, 14, 48, 14);
      cairo_curve_to(cr, 66, 14, 82, 40, 72, 78);
      cairo_close_path(cr);
      setColor(cr, hair);
      cairo_fill(cr);
    }
    circle(cr, 48, 44, 19);
    setColor(cr, skin);
    cairo_fill(cr);
    // Hair on top.
    cairo_move_to(cr, 28, 44);
    cairo_curve_to(cr, 26, 20, 70, 18, 68, 44);
    cairo_curve_to(cr, 60, 32, 42, 30, 28, 44);
    setColor(cr, hair);
    cairo_fill(cr);
    circle(cr, 41, 46, 2.4);
    circle(cr, 55, 46, 2.4);
    cairo_set_source_rgb(cr, 0.15, 0.1, 0.1);
    cairo_fill(cr);
    cairo_arc(cr, 48, 51, 6, 0.2 * M_PI, 0.8 * M_PI);
    cairo_set_source_rgb(cr, 0.75, 0.3, 0.3);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    if (style == 0) {
      circle(cr, 37, 52, 3);
      circle(cr, 59, 52, 3);
      cairo_set_source_rgba(cr, 1, 0.4, 0.4, 0.35);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
  circle(cr, 48, 47, 43);
  setColor(cr, hover ? rgb(255, 240, 150) : rgb(255, 255, 255), 0.95);
  cairo_set_line_width(cr, hover ? 5 : 3.5);
  cairo_stroke(cr);
  return img;
}

Image medalPicture(int place, int size) {
  Image img(size, size);
  Ctx cr(img);
  const double s = size / 84.0;
  cairo_scale(cr, s, s);
  Rgb c = place == 1   ? rgb(250, 196, 40)
          : place == 2 ? rgb(200, 206, 214)
          : place == 3 ? rgb(212, 132, 70)
                       : rgb(90, 150, 210);
  // Ribbon tails.
  for (int side = -1; side <= 1; side += 2) {
    cairo_move_to(cr, 42 + side * 8, 50);
    cairo_line_to(cr, 42 + side * 22, 82);
    cairo_line_to(cr, 42 + side * 12, 76);
    cairo_line_to(cr, 42 + side * 2, 82);
    cairo_close_path(cr);
    setColor(cr, side < 0 ? rgb(200, 40, 50) : rgb(40, 90, 190));
    cairo_fill(cr);
  }
  star(cr, 42, 38, 36, 29, 12, -M_PI / 2);
  setColor(cr, darken(c, 0.25));
  cairo_fill(cr);
  circle(cr, 42, 38, 27);
  cairo_pattern_t* p = cairo_pattern_create_radial(34, 28, 3, 42, 38, 28);
  Rgb a = lighten(c, 0.5), b = darken(c, 0.15);
  cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_fill_preserve(cr);
  setColor(cr, darken(c, 0.45));
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  TextStyle t;
  t.size = 34;
  t.color = rgb(255, 255, 255);
  t.outline = 2;
  t.outlineColor = darken(c, 0.55);
  drawText(cr, std::to_string(place), 42, 39, 40, t);
  return img;
}

Image rankPicture(int place) {
  Image img(60, 60);
  Ctx cr(img);
  if (place == 0) {
    circle(cr, 30, 30, 24);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.55, 0.8);
    cairo_fill(cr);
    TextStyle t;
    t.size = 30;
    drawText(cr, "-", 30, 30, 0, t);
    return img;
  }
  Image m = medalPicture(place, 60);
  cairo_set_source_surface(cr, m.surface(), 0, 0);
  cairo_paint(cr);
  return img;
}

Image seatPointer(int seat) {
  // Odd seats' pointers are drawn pointing down, even seats' up; the clock turns them
  // toward their sides of the board.
  Image img(32, 40);
  Ctx cr(img);
  bool down = seat % 2 == 1;
  if (!down) {
    cairo_translate(cr, 16, 20);
    cairo_rotate(cr, M_PI);
    cairo_translate(cr, -16, -20);
  }
  cairo_move_to(cr, 6, 4);
  cairo_line_to(cr, 26, 4);
  cairo_line_to(cr, 26, 18);
  cairo_line_to(cr, 31, 18);
  cairo_line_to(cr, 16, 37);
  cairo_line_to(cr, 1, 18);
  cairo_line_to(cr, 6, 18);
  cairo_close_path(cr);
  Rgb c = seatColor(seat);
  verticalGradient(cr, 4, 37, lighten(c, 0.35), darken(c, 0.15));
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

Image indicatorArrow() {
  // Points right; the game turns it where it must point.
  Image img(44, 34);
  Ctx cr(img);
  cairo_move_to(cr, 3, 10);
  cairo_line_to(cr, 22, 10);
  cairo_line_to(cr, 22, 3);
  cairo_line_to(cr, 41, 17);
  cairo_line_to(cr, 22, 31);
  cairo_line_to(cr, 22, 24);
  cairo_line_to(cr, 3, 24);
  cairo_close_path(cr);
  verticalGradient(cr, 3, 31, rgb(255, 236, 120), rgb(240, 150, 20));
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.45, 0.2, 0, 0.9);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

Image clockFace() {
  Image img(116, 116);
  Ctx cr(img);
  circle(cr, 58, 61, 54);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
  cairo_fill(cr);
  circle(cr, 58, 58, 54);
  verticalGradient(cr, 4, 112, rgb(250, 220, 120), rgb(190, 120, 30));
  cairo_fill(cr);
  circle(cr, 58, 58, 44);
  verticalGradient(cr, 14, 102, rgb(30, 34, 44), rgb(60, 66, 84));
  cairo_fill(cr);
  for (int i = 0; i < 12; ++i) {
    double a = i * M_PI / 6;
    cairo_move_to(cr, 58 + 38 * std::cos(a), 58 + 38 * std::sin(a));
    cairo_line_to(cr, 58 + 43 * std::cos(a), 58 + 43 * std::sin(a));
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

Image pointerStrip() {
  // A ripple that widens and fades: where the finger is on the board.
  Image img(1120, 280);
  Ctx cr(img);
  for (int f = 0; f < 4; ++f) {
    double cx = 140 + 280 * f, cy = 140;
    double t = f / 3.0;
    double r = 42 + 80 * t;
    double a = 1.0 - 0.55 * t;
    circle(cr, cx, cy, r);
    cairo_set_source_rgba(cr, 1, 1, 0.7, 0.10 * a);
    cairo_fill(cr);
    for (int i = 3; i >= 0; --i) {
      circle(cr, cx, cy, r);
      cairo_set_source_rgba(cr, 1.0, 0.85, 0.2, a * (i == 0 ? 0.95 : 0.15));
      cairo_set_line_width(cr, i == 0 ? 6 : 6 + 5 * i);
      cairo_stroke(cr);
    }
    if (f < 3) {
      circle(cr, cx, cy, r * 0.55);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.5 * a);
      cairo_set_line_width(cr, 3);
      cairo_stroke(cr);
    }
  }
  return img;
}

Image digitAtlas() {
  // White digits tint to whatever colour the label asks for.
  Image img(180, 46);
  Ctx cr(img);
  TextStyle t;
  t.size = 38;
  t.color = rgb(255, 255, 255);
  t.outline = 1.5;
  t.outlineColor = rgb(40, 40, 40);
  for (int d = 0; d < 10; ++d) drawText(cr, std::string(1, char('0' + d)), 9 + 18 * d, 23, 17, t);
  return img;
}

}  // namespace assetgen
