// Buttons, panels, bars, localised pictures and backgrounds.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/assetgen/art.h"

namespace assetgen {

namespace {

// The shared palette. kGold borders the dark panels and bars, and kGrey stands for a switch that
// is off, the seat picture without a number and the btnTrust_off button.
const Rgb kGold = rgb(240, 192, 80);
const Rgb kNavy = rgb(22, 42, 70);
const Rgb kOrange = rgb(240, 130, 30);
const Rgb kGreen = rgb(60, 170, 70);
const Rgb kBlue = rgb(40, 120, 210);
const Rgb kTeal = rgb(30, 150, 160);
const Rgb kRed = rgb(210, 55, 50);
const Rgb kGrey = rgb(130, 134, 140);

// Each value selects one case in iconPath. Those cases place their points as fractions of the half
// size s around a centre, so one icon serves buttons of any size.
enum class Icon {
  Close,
  ChevronDown,
  Question,
  Music,
  Speaker,
  Forbid,
  Grid,
  Trophy,
  Pause,
  Menu,
  Play,
  ArrowLeft,
  ChevronRight,
  Chat,
  Robot,
  RobotCancel,
  AddFriend,
  Lines,
  Clock,
  Check,
  Nick,
  StepBack,     // one move back: a triangle pointing left
  StepForward,  // one move on
  ToStart,      // a bar and a triangle: the first move
  ToEnd         // the last move
};

// Head and shoulders, filled, around x (s: the icon's half size).
void person(cairo_t* cr, double x, double cy, double s) {
  // The head ends at cy - 0.05 s. The shoulder curve has its control points at that same height
  // but only climbs to about cy + 0.14 s, which leaves a gap of some 0.19 s as the neck.
  circle(cr, x, cy - s * 0.35, s * 0.3);
  cairo_fill(cr);
  cairo_move_to(cr, x - s * 0.6, cy + s * 0.7);
  cairo_curve_to(cr, x - s * 0.6, cy - s * 0.05, x + s * 0.6, cy - s * 0.05, x + s * 0.6, cy + s * 0.7);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A filled triangle pointing left (dir -1) or right (+1), centred at (cx, cy).
void triangle(cairo_t* cr, double cx, double cy, double s, int dir) {
  // dir multiplies the x offsets only, so -1 mirrors the shape. The tip lies 0.5 s from the centre
  // and the base 0.45 s on the other side.
  cairo_move_to(cr, cx - dir * s * 0.45, cy - s * 0.6);
  cairo_line_to(cr, cx + dir * s * 0.5, cy);
  cairo_line_to(cr, cx - dir * s * 0.45, cy + s * 0.6);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Apart from the question mark and the red cross of RobotCancel, the icon takes the source colour
// that is set when it is called, which lets iconButton use it for the shadow and again for the
// white face. Line cap, join and width stay changed afterwards, and RobotCancel leaves the source
// red, so set the colour before each call and wrap it in cairo_save and cairo_restore where the
// old state matters.
void iconPath(cairo_t* cr, Icon icon, double cx, double cy, double s) {
  // s: the icon's half size. Filled shapes are filled, strokes stroked, in white.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (icon) {
    case Icon::Close:
      cairo_set_line_width(cr, s * 0.32);
      cairo_move_to(cr, cx - s * 0.6, cy - s * 0.6);
      cairo_line_to(cr, cx + s * 0.6, cy + s * 0.6);
      cairo_move_to(cr, cx + s * 0.6, cy - s * 0.6);
      cairo_line_to(cr, cx - s * 0.6, cy + s * 0.6);
      cairo_stroke(cr);
      break;
    case Icon::ChevronDown:
      cairo_set_line_width(cr, s * 0.3);
      cairo_move_to(cr, cx - s * 0.65, cy - s * 0.3);
      cairo_line_to(cr, cx, cy + s * 0.35);
      cairo_line_to(cr, cx + s * 0.65, cy - s * 0.3);
      cairo_stroke(cr);
      break;
    case Icon::ChevronRight:
      cairo_set_line_width(cr, s * 0.3);
      cairo_move_to(cr, cx - s * 0.3, cy - s * 0.65);
      cairo_line_to(cr, cx + s * 0.35, cy);
      cairo_line_to(cr, cx - s * 0.3, cy + s * 0.65);
      cairo_stroke(cr);
      break;
    case Icon::Question: {
      TextStyle t;
      t.size = s * 1.9;
      t.color = rgb(255, 255, 255);
      drawText(cr, "?", cx, cy, 0, t);
      break;
    }
    case Icon::Music:
      cairo_set_line_width(cr, s * 0.16);
      cairo_move_to(cr, cx - s * 0.25, cy + s * 0.45);
      cairo_line_to(cr, cx - s * 0.25, cy - s * 0.6);
      cairo_line_to(cr, cx + s * 0.55, cy - s * 0.8);
      cairo_line_to(cr, cx + s * 0.55, cy + s * 0.25);
      cairo_stroke(cr);
      cairo_save(cr);
      // The note heads are unit circles squeezed into ellipses. cairo_restore brings back the
      // matrix but keeps the path, so both ellipses gather in one path for the single fill below.
      // Each centre lies 0.17 s left of its stem and the radius is 0.24 s, so the head reaches
      // over the stem.
      for (double ox : {-0.25, 0.55}) {
        cairo_save(cr);
        cairo_translate(cr, cx + (ox - 0.17) * s, cy + (ox < 0 ? 0.47 : 0.27) * s);
        cairo_scale(cr, s * 0.24, s * 0.18);
        circle(cr, 0, 0, 1);
        cairo_restore(cr);
      }
      cairo_fill(cr);
      cairo_restore(cr);
      break;
    case Icon::Speaker:
      cairo_move_to(cr, cx - s * 0.75, cy - s * 0.25);
      cairo_line_to(cr, cx - s * 0.4, cy - s * 0.25);
      cairo_line_to(cr, cx + s * 0.05, cy - s * 0.65);
      cairo_line_to(cr, cx + s * 0.05, cy + s * 0.65);
      cairo_line_to(cr, cx - s * 0.4, cy + s * 0.25);
      cairo_line_to(cr, cx - s * 0.75, cy + s * 0.25);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_set_line_width(cr, s * 0.12);
      // The two sound waves are stroked one by one: cairo_arc draws a line from the current point
      // if there is one, so a shared path would join the first wave to the second. Each spans 0.8
      // radians, about 46 degrees, above and below the axis.
      cairo_arc(cr, cx + s * 0.1, cy, s * 0.35, -0.8, 0.8);
      cairo_stroke(cr);
      cairo_arc(cr, cx + s * 0.1, cy, s * 0.65, -0.8, 0.8);
      cairo_stroke(cr);
      break;
    case Icon::Forbid:
      break;
    case Icon::Grid:
      // Squares of 0.6 s start at -0.68 s and 0.08 s, so the four fill -0.68 s to 0.68 s evenly
      // with a gap of 0.16 s. The low bit of i picks the column, the other the row.
      for (int i = 0; i < 4; ++i) {
        double x = cx + (i % 2 ? 0.08 : -0.68) * s, y = cy + (i / 2 ? 0.08 : -0.68) * s;
        roundedRect(cr, x, y, s * 0.6, s * 0.6, s * 0.14);
      }
      cairo_fill(cr);
      break;
    case Icon::Trophy:
      cairo_move_to(cr, cx - s * 0.5, cy - s * 0.65);
      cairo_line_to(cr, cx + s * 0.5, cy - s * 0.65);
      cairo_curve_to(cr, cx + s * 0.5, cy + s * 0.05, cx + s * 0.2, cy + s * 0.2, cx + s * 0.1,
                     cy + s * 0.25);
      cairo_line_to(cr, cx + s * 0.1, cy + s * 0.5);
      cairo_line_to(cr, cx + s * 0.4, cy + s * 0.5);
      cairo_line_to(cr, cx + s * 0.4, cy + s * 0.7);
      cairo_line_to(cr, cx - s * 0.4, cy + s * 0.7);
      cairo_line_to(cr, cx - s * 0.4, cy + s * 0.5);
      cairo_line_to(cr, cx - s * 0.1, cy + s * 0.5);
      cairo_line_to(cr, cx - s * 0.1, cy + s * 0.25);
      cairo_curve_to(cr, cx - s * 0.2, cy + s * 0.2, cx - s * 0.5, cy + s * 0.05, cx - s * 0.5,
                     cy - s * 0.65);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_set_line_width(cr, s * 0.1);
      // The handles are half circles on the sides of the cup. With y down, growing angles turn
      // clockwise, so this one runs from the bottom through the left to the top; the right one
      // needs cairo_arc_negative to go from the bottom through the right instead.
      cairo_arc(cr, cx - s * 0.5, cy - s * 0.35, s * 0.22, M_PI * 0.5, M_PI * 1.5);
      cairo_stroke(cr);
      cairo_arc_negative(cr, cx + s * 0.5, cy - s * 0.35, s * 0.22, M_PI * 0.5, -M_PI * 0.5);
      cairo_stroke(cr);
      break;
    case Icon::Pause:
      roundedRect(cr, cx - s * 0.5, cy - s * 0.6, s * 0.35, s * 1.2, s * 0.08);
      roundedRect(cr, cx + s * 0.15, cy - s * 0.6, s * 0.35, s * 1.2, s * 0.08);
      cairo_fill(cr);
      break;
    case Icon::Menu:
      // A little house: back to the menu.
      cairo_move_to(cr, cx - s * 0.75, cy - s * 0.02);
      cairo_line_to(cr, cx, cy - s * 0.7);
      cairo_line_to(cr, cx + s * 0.75, cy - s * 0.02);
      cairo_line_to(cr, cx + s * 0.5, cy - s * 0.02);
      cairo_line_to(cr, cx + s * 0.5, cy + s * 0.65);
      cairo_line_to(cr, cx + s * 0.15, cy + s * 0.65);
      // The outline steps inward here, so the door is a gap of 0.3 s in the house rather than a
      // shape drawn over it, and the button shows through.
      cairo_line_to(cr, cx + s * 0.15, cy + s * 0.25);
      cairo_line_to(cr, cx - s * 0.15, cy + s * 0.25);
      cairo_line_to(cr, cx - s * 0.15, cy + s * 0.65);
      cairo_line_to(cr, cx - s * 0.5, cy + s * 0.65);
      cairo_line_to(cr, cx - s * 0.5, cy - s * 0.02);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Icon::Play:
      // The points reach from -0.4 s to 0.65 s, not evenly about cx. This puts the triangle's
      // centre of mass at about -0.05 s, so it looks centred although its box is not.
      cairo_move_to(cr, cx - s * 0.4, cy - s * 0.65);
      cairo_line_to(cr, cx + s * 0.65, cy);
      cairo_line_to(cr, cx - s * 0.4, cy + s * 0.65);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Icon::ArrowLeft:
      cairo_move_to(cr, cx - s * 0.7, cy);
      cairo_line_to(cr, cx - s * 0.05, cy - s * 0.6);
      cairo_line_to(cr, cx - s * 0.05, cy - s * 0.25);
      cairo_line_to(cr, cx + s * 0.65, cy - s * 0.25);
      cairo_line_to(cr, cx + s * 0.65, cy + s * 0.25);
      cairo_line_to(cr, cx - s * 0.05, cy + s * 0.25);
      cairo_line_to(cr, cx - s * 0.05, cy + s * 0.6);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Icon::Chat:
      roundedRect(cr, cx - s * 0.75, cy - s * 0.6, s * 1.5, s * 1.0, s * 0.3);
      cairo_move_to(cr, cx - s * 0.35, cy + s * 0.35);
      cairo_line_to(cr, cx - s * 0.5, cy + s * 0.75);
      cairo_line_to(cr, cx + s * 0.05, cy + s * 0.35);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Icon::Lines:
      cairo_set_line_width(cr, s * 0.16);
      for (int i = 0; i < 3; ++i) {
        // The last line stops at 0.2 s instead of 0.6 s, like the short end of a paragraph. All
        // three lie in one path and are stroked together.
        cairo_move_to(cr, cx - s * 0.6, cy + (i - 1) * s * 0.5);
        cairo_line_to(cr, cx + s * (i == 2 ? 0.2 : 0.6), cy + (i - 1) * s * 0.5);
      }
      cairo_stroke(cr);
      break;
    case Icon::Clock:
      cairo_set_line_width(cr, s * 0.14);
      circle(cr, cx, cy, s * 0.7);
      cairo_stroke(cr);
      cairo_move_to(cr, cx, cy - s * 0.45);
      // Both hands are one line through the centre, so the round join closes the corner where they
      // meet.
      cairo_line_to(cr, cx, cy);
      cairo_line_to(cr, cx + s * 0.35, cy + s * 0.2);
      cairo_stroke(cr);
      break;
    case Icon::Robot:
    case Icon::RobotCancel:
      roundedRect(cr, cx - s * 0.6, cy - s * 0.4, s * 1.2, s * 0.95, s * 0.22);
      cairo_fill(cr);
      cairo_set_line_width(cr, s * 0.1);
      cairo_move_to(cr, cx, cy - s * 0.4);
      cairo_line_to(cr, cx, cy - s * 0.68);
      cairo_stroke(cr);
      circle(cr, cx, cy - s * 0.72, s * 0.1);
      cairo_fill(cr);
      cairo_save(cr);
      // DEST_OUT ignores the source's colour and removes what is already on the picture in
      // proportion to the source's alpha. With a solid white source the eyes and mouth become
      // holes down to transparency, through the button as well as the head. The restore below puts
      // the normal operator back; without it the cross of RobotCancel would erase instead of
      // paint.
      cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
      circle(cr, cx - s * 0.25, cy - s * 0.05, s * 0.14);
      circle(cr, cx + s * 0.25, cy - s * 0.05, s * 0.14);
      cairo_fill(cr);
      cairo_rectangle(cr, cx - s * 0.3, cy + s * 0.25, s * 0.6, s * 0.09);
      cairo_fill(cr);
      cairo_restore(cr);
      if (icon == Icon::RobotCancel) {
        cairo_set_source_rgb(cr, 1, 0.3, 0.25);
        cairo_set_line_width(cr, s * 0.2);
        cairo_move_to(cr, cx + s * 0.25, cy + s * 0.3);
        cairo_line_to(cr, cx + s * 0.8, cy + s * 0.85);
        cairo_move_to(cr, cx + s * 0.8, cy + s * 0.3);
        cairo_line_to(cr, cx + s * 0.25, cy + s * 0.85);
        cairo_stroke(cr);
      }
      break;
    case Icon::AddFriend:
      person(cr, cx - s * 0.15, cy, s);
      cairo_set_line_width(cr, s * 0.16);
      // The plus sign is centred at (0.6 s, -0.25 s) with arms of 0.25 s, beside the head. The
      // person stands 0.15 s left of the centre to make room for it.
      cairo_move_to(cr, cx + s * 0.6, cy - s * 0.5);
      cairo_line_to(cr, cx + s * 0.6, cy + s * 0.0);
      cairo_move_to(cr, cx + s * 0.35, cy - s * 0.25);
      cairo_line_to(cr, cx + s * 0.85, cy - s * 0.25);
      cairo_stroke(cr);
      break;
    case Icon::Nick:
      // A person with a pen: the name of one's own.
      person(cr, cx - s * 0.25, cy, s);
      cairo_set_line_width(cr, s * 0.18);
      cairo_move_to(cr, cx + s * 0.45, cy + s * 0.45);
      cairo_line_to(cr, cx + s * 0.85, cy - s * 0.2);
      cairo_stroke(cr);
      break;
    case Icon::Check:
      cairo_set_line_width(cr, s * 0.3);
      cairo_move_to(cr, cx - s * 0.6, cy);
      cairo_line_to(cr, cx - s * 0.15, cy + s * 0.45);
      cairo_line_to(cr, cx + s * 0.65, cy - s * 0.5);
      cairo_stroke(cr);
      break;
    case Icon::StepBack:
    case Icon::StepForward:
      triangle(cr, cx, cy, s, icon == Icon::StepBack ? -1 : 1);
      break;
    case Icon::ToStart:
    case Icon::ToEnd: {
      // One drawing serves both ends, mirrored by dir. For ToEnd the smaller triangle has its tip
      // at -0.12 s + 0.45 s = 0.33 s and the bar starts at 0.30 s, so they touch without a gap,
      // and the whole runs from about -0.53 s to 0.54 s around the centre.
      const int dir = icon == Icon::ToStart ? -1 : 1;
      triangle(cr, cx - dir * s * 0.12, cy, s * 0.9, dir);
      roundedRect(cr, cx + dir * s * 0.42 - s * 0.12, cy - s * 0.55, s * 0.24, s * 1.1, s * 0.06);
      cairo_fill(cr);
      break;
    }
  }
}

// Draws the round body, then the icon twice: a dark copy 1.5 lower as its shadow and the white one
// on top. The icon sits 1 above the centre at rest and 1 below it when pressed, so it moves 2 with
// the button. Its half size is 0.27 of the button, for example 21.6 on one of 80. The context is
// destroyed after img is returned, which works because a cairo context holds its own reference to
// the surface.
Image iconButton(int size, Rgb base, Icon icon, bool pressed) {
  Image img(size, size);
  Ctx cr(img);
  double c = size / 2.0;
  roundButton(cr, c, c, size, base, pressed);
  double dy = pressed ? 1 : -1;
  cairo_save(cr);
  cairo_translate(cr, 0, 1.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  iconPath(cr, icon, c, c + dy, size * 0.27);
  cairo_restore(cr);
  // The restore has undone the shift and the shadow's colour, so the white source has to be set
  // afresh here.
  cairo_set_source_rgb(cr, 1, 1, 1);
  iconPath(cr, icon, c, c + dy, size * 0.27);
  return img;
}

// The sign has no background, so whatever lies under it stays visible. addSheetPictures makes it
// 80 wide, the same as btnMusic and btnSound.
Image forbidSign(int size) {
  Image img(size, size);
  Ctx cr(img);
  double c = size / 2.0, r = size * 0.36;
  cairo_set_source_rgba(cr, 0.9, 0.12, 0.1, 0.92);
  cairo_set_line_width(cr, size * 0.09);
  circle(cr, c, c, r);
  cairo_stroke(cr);
  // 0.7 is close to the cosine of 45 degrees, so the slash ends on the middle line of the ring. At
  // size 80 the radius is 28.8 and the stroke 7.2, so the ring reaches 32.4 of the 40 available.
  cairo_move_to(cr, c - r * 0.7, c - r * 0.7);
  cairo_line_to(cr, c + r * 0.7, c + r * 0.7);
  cairo_stroke(cr);
  return img;
}

// The corner radius follows the height, so the ends are nearly half circles. The text may take w -
// 0.6 h before drawText shrinks it, which keeps it off those ends: a button of 220 by 84 leaves
// 169.6. Pressing lowers the text by 3, and its outline is a darker tone of the base colour.
Image textButton(int w, int h, Rgb base, const std::string& text, double text_size, bool pressed) {
  Image img(w, h);
  Ctx cr(img);
  buttonBody(cr, 1, 1, w - 2, h - 2, (h - 6) / 2.0, base, pressed);
  TextStyle t;
  t.size = text_size;
  t.color = rgb(255, 255, 255);
  t.outline = 1.6;
  t.outlineColor = darken(base, 0.55);
  t.shadow = true;
  drawText(cr, text, w / 2.0, h / 2.0 - 2 + (pressed ? 3 : 0), w - h * 0.6, t);
  return img;
}

// A rounded bar gets a gold outline all round, and a square one a single gold line along its lower
// edge, as its other sides may run to the edge of the screen.
Image bar(int w, int h, Rgb fill, double alpha, bool rounded) {
  Image img(w, h);
  Ctx cr(img);
  if (rounded) {
    roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2.0);
  } else {
    cairo_rectangle(cr, 0, 0, w, h);
  }
  verticalGradient(cr, 0, h, lighten(fill, 0.15), darken(fill, 0.2), alpha);
  cairo_fill_preserve(cr);
  setColor(cr, kGold, 0.85);
  cairo_set_line_width(cr, 2.5);
  if (rounded) {
    cairo_stroke(cr);
  } else {
    // cairo_fill_preserve kept the rectangle in the path. It has to be dropped here, or the stroke
    // would outline all four sides as well as draw the lower line.
    cairo_new_path(cr);
    cairo_move_to(cr, 0, h - 2);
    cairo_line_to(cr, w, h - 2);
    cairo_stroke(cr);
  }
  return img;
}

// Full-width title ribbon, anchored at its top edge on screen.
Image titleBar(int w, int h) {
  Image img(w, h);
  Ctx cr(img);
  // The lowest 6 rows are kept out of the band for a shadow. At a height of 72 the band ends at 66
  // and the shadow fills 66 to 72.
  cairo_rectangle(cr, 0, 0, w, h - 6);
  verticalGradient(cr, 0, h - 6, rgb(40, 72, 112), rgb(16, 32, 56), 0.96);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, h - 6, w, 6);
  verticalGradient(cr, h - 6, h, rgb(0, 0, 0), rgb(0, 0, 0), 0.3);
  cairo_fill(cr);
  // A line of width 3 centred on h - 7 covers h - 8.5 to h - 5.5, so it hides the seam between the
  // band and its shadow at h - 6.
  cairo_move_to(cr, 0, h - 7);
  cairo_line_to(cr, w, h - 7);
  setColor(cr, kGold);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_move_to(cr, 0, 1);
  cairo_line_to(cr, w, 1);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

// The body is inset by 2 on each side so that its border has room inside the picture. Callers that
// add more to the panel open a new context on the returned image, which starts with cairo's
// default state.
Image panel(int w, int h, double radius = 28) {
  Image img(w, h);
  Ctx cr(img);
  panelBody(cr, 2, 2, w - 4, h - 4, radius, rgb(28, 50, 82), kGold, 1.0);
  return img;
}

// The game's emblem: a small star of marbles.
void emblem(cairo_t* cr, double cx, double cy, double r) {
  // With the inner corners at r / sqrt(3) the edges of neighbouring points fall on straight lines,
  // so the star is the outline of two crossed triangles. Another ratio would bend those edges.
  star(cr, cx, cy, r, r / std::sqrt(3.0), 6, -M_PI / 2);
  verticalGradient(cr, cy - r, cy + r, rgb(220, 168, 100), rgb(150, 96, 50));
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.3, 0.15, 0.05, 0.9);
  cairo_set_line_width(cr, r * 0.05);
  cairo_stroke(cr);
  for (int s = 1; s <= 6; ++s) {
    double a = (90 - 60.0 * (s - 1)) * M_PI / 180;  // y down: seat 1 at the bottom, then anticlockwise
    // The marble is taken to be 70 wide and is scaled to a radius of 0.22 r. With r = 90 that is
    // 39.6 across, a scale of about 0.57. Its centre lies at 0.68 r, so it reaches 0.9 r and stays
    // inside the tip.
    Image m = marblePicture(s);
    double mr = r * 0.22;
    double x = cx + r * 0.68 * std::cos(a), y = cy + r * 0.68 * std::sin(a);
    cairo_save(cr);
    cairo_translate(cr, x - mr, y - mr);
    cairo_scale(cr, 2 * mr / 70.0, 2 * mr / 70.0);
    cairo_set_source_surface(cr, m.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  circle(cr, cx, cy, r * 0.16);
  cairo_set_source_rgba(cr, 0.2, 0.1, 0.04, 0.8);
  cairo_fill(cr);
}

// One language of the localised pictures. The suffix becomes part of the file name and must match
// the ones localised() in sheets.cpp uses, or the sheets would ask for names that are not drawn.
struct Lang {
  const char* suffix;
  bool cn;
};
const Lang kLangs[] = {{"_EN", false}, {"_CN", true}};

const char* tr(const Lang& l, const char* en, const char* cn) { return l.cn ? cn : en; }

}  // namespace

Image splashPicture(int w, int h) {
  Image img(w, h);
  Ctx cr(img);
  // The outer circle has to reach past the corners. At 640 by 960 a corner is about 577 from the
  // centre and the radius is 720, so the gradient covers the whole picture and its darkest tone is
  // not quite reached.
  cairo_pattern_t* p = cairo_pattern_create_radial(w * 0.5, h * 0.42, 40, w * 0.5, h * 0.5, h * 0.75);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.16, 0.38, 0.50);
  cairo_pattern_add_color_stop_rgb(p, 0.6, 0.07, 0.19, 0.31);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.03, 0.08, 0.16);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_paint(cr);
  // Soft lights drifting in the background; placed by a fixed hash so every run matches.
  for (int i = 0; i < 38; ++i) {
    // The second argument of hashNoise picks a separate value for each property: 1 and 2 the
    // place, 3 the radius from 12 up to 72, 4 the seat. As the noise stays below 1, the cast gives
    // 0 to 5 and the seat is 1 to 6; 0.99 gives 5.94, then 5, then seat 6.
    double x = hashNoise(i, 1, 5) * w, y = hashNoise(i, 2, 5) * h;
    double r = 12 + hashNoise(i, 3, 5) * 60;
    int seat = 1 + static_cast<int>(hashNoise(i, 4, 5) * 6);
    Rgb c = lighten(seatColor(seat), 0.3);
    cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, r);
    cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, 0.16);
    cairo_pattern_add_color_stop_rgba(g, 0.7, c.r, c.g, c.b, 0.08);
    cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0.0);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    circle(cr, x, y, r);
    cairo_fill(cr);
  }
  // A faint lattice of holes, like a board seen from far away.
  for (int y = 0; y < h + 60; y += 52) {
    // Odd rows start 30 further right, half the spacing of 60. Rows are 52 apart, close to 60 *
    // sqrt(3) / 2 = 51.96, so neighbouring holes are about equally far from each other in every
    // direction. Both loops run past the edge so that no side is left bare.
    for (int x = ((y / 52) % 2) * 30; x < w + 60; x += 60) {
      circle(cr, x, y, 3);
    }
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 0.05);
  cairo_fill(cr);
  return img;
}

Image helpHintBar() {
  // Two lines of tip at full size fit between its rounded ends; a tip the game has to
  // shrink reads poorly on a phone.
  Image img(620, 100);
  Ctx cr(img);
  // The radius of 49 is half the height of 98, so the ends are full half circles. The 1 left free
  // on each side holds most of the outline's outer half.
  roundedRect(cr, 1, 1, 618, 98, 49);
  verticalGradient(cr, 0, 100, rgb(255, 252, 240), rgb(232, 222, 196), 0.97);
  cairo_fill_preserve(cr);
  setColor(cr, rgb(0, 90, 140), 0.9);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  return img;
}

namespace {

// Draws one help picture: medal and wooden strip for each page, then the scene for that page.
// board is read for the third page only, and any page other than 1 or 2 gets that scene. The small
// lambdas draw at once on cr, so their order of calls decides what lies on top.
Image helpPage(int page, const Image& board) {
  // Three illustrations: a step, a chain of jumps, and the race to the far point.
  // The band 0..110 above the centre stays plain: the tip bar covers it.
  const int w = 560, h = 620;
  Image img(w, h);
  Ctx cr(img);
  panelBody(cr, 4, 4, w - 8, h - 8, 30, rgb(250, 244, 228), rgb(0, 90, 140), 0.97);
  // Wooden strip with holes for the lower illustration.
  const double top = 330, cy0 = 450;
  roundedRect(cr, 30, top, w - 60, h - top - 40, 24);
  verticalGradient(cr, top, h - 40, rgb(214, 160, 100), rgb(160, 104, 56));
  cairo_fill(cr);
  auto hole = [&](double x, double y) {
    circle(cr, x, y, 17);
    cairo_set_source_rgb(cr, 0.25, 0.14, 0.07);
    cairo_fill(cr);
  };
  // The marble is drawn at its own size, unlike in emblem. The offset of 35 is half of its 70
  // width, so x is the middle of the ball.
  auto marble = [&](double x, double y, int seat) {
    Image m = marblePicture(seat);
    cairo_set_source_surface(cr, m.surface(), x - 35, y - 34);
    cairo_paint(cr);
  };
  auto arrow = [&](double x0, double y0, double x1, double y1, bool arc) {
    cairo_set_source_rgba(cr, 1, 0.95, 0.3, 1);
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x0, y0);
    // Both control points of the curve sit on this one point. Raising it by 70 lifts the middle of
    // the curve by six eighths of that, 52.5; without the raise the curve is a straight line.
    double mx = (x0 + x1) / 2, my = (y0 + y1) / 2 - (arc ? 70 : 0);
    cairo_curve_to(cr, mx, my, mx, my, x1, y1);
    cairo_stroke(cr);
    // A curve arrives in the direction from its last control point to its end, so this angle lines
    // the head up with the shaft. The tip goes 6 beyond the end, and the two barbs lie 20 back,
    // 0.5 radians to either side.
    double a = std::atan2(y1 - my, x1 - mx);
    cairo_move_to(cr, x1 + 6 * std::cos(a), y1 + 6 * std::sin(a));
    cairo_line_to(cr, x1 - 20 * std::cos(a - 0.5), y1 - 20 * std::sin(a - 0.5));
    cairo_line_to(cr, x1 - 20 * std::cos(a + 0.5), y1 - 20 * std::sin(a + 0.5));
    cairo_close_path(cr);
    cairo_fill(cr);
  };
  // Upper illustration: the page number in a medal and a row of marbles.
  Image medal = medalPicture(page, 120);
  // The medal covers 40 to 160 from the top. The picture's centre is at 310, so the plain band for
  // the tip runs from 200 to 310 and the medal stays clear of it.
  cairo_set_source_surface(cr, medal.surface(), w / 2.0 - 60, 40);
  cairo_paint(cr);

  if (page == 1) {
    // Holes at 100, 190, 280, 370 and 460. The marble at 190 steps into the empty hole next to it
    // at 280, and the one at 100 only stands by.
    for (int i = 0; i < 5; ++i) hole(100 + 90 * i, cy0 + 20);
    marble(190, cy0 + 20, 1);
    arrow(200, cy0 - 20, 280, cy0 - 10, true);
    marble(100, cy0 + 20, 4);
  } else if (page == 2) {
    for (int i = 0; i < 5; ++i) hole(100 + 90 * i, cy0 + 30);
    // The marble at 100 jumps over the one at 190 to 280, then over the one at 370 to 460. The
    // holes at 280 and 460 have to stay empty for the two arrows to show a legal chain.
    marble(100, cy0 + 30, 1);
    marble(190, cy0 + 30, 3);
    marble(370, cy0 + 30, 5);
    arrow(100, cy0 - 10, 280, cy0 - 10, true);
    arrow(280, cy0 - 10, 460, cy0 - 10, true);
  } else {
    // The board picture is taken to be 1280 square with its middle at 640. At this scale 640
    // becomes 125, so the shift puts that middle at (280, 462), and the arrow runs from 100 below
    // it to 100 above.
    double scale = 250.0 / 1280;
    cairo_save(cr);
    cairo_translate(cr, w / 2.0 - 640 * scale, 462 - 640 * scale);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, board.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    arrow(w / 2.0, 462 + 100, w / 2.0, 462 - 100, false);
  }
  return img;
}

Image titleLogo(const Lang& l) {
  Image img(560, 300);
  Ctx cr(img);
  // The emblem takes 6 to 186 from the top, the title is centred at 220 and the second line at
  // 282, so the three stack without meeting in the height of 300.
  emblem(cr, 280, 96, 90);
  TextStyle t;
  t.size = l.cn ? 68 : 60;
  t.color = rgb(255, 228, 140);
  t.outline = 4;
  t.outlineColor = rgb(110, 50, 10);
  t.shadow = true;
  // Kept narrow: the title's drop-down panel opens beside it on the right.
  drawText(cr, tr(l, "Chinese Checkers", "中国跳棋"), 280, 220, 420, t);
  TextStyle sub;
  sub.size = 26;
  sub.color = rgb(200, 235, 255);
  sub.outline = 1.5;
  sub.outlineColor = rgb(10, 40, 70);
  drawText(cr, tr(l, "Sternhalma", "星形跳棋"), 280, 282, 500, sub);
  return img;
}

// me chooses between two unrelated pictures that share only the language choice: a ring with a
// name plate, or a pill with a robot and text.
Image seatCard(int w, int h, const Lang& l, bool me) {
  // "Me" ring round the own avatar, or the auto-play badge.
  Image img(w, h);
  Ctx cr(img);
  if (me) {
    // The ring is stroked, not filled, so its inside stays transparent. Radius 50 plus half the
    // stroke makes 53, which fits the 55 that a picture of 110 offers.
    circle(cr, w / 2.0, h / 2.0, 50);
    setColor(cr, kGold);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    roundedRect(cr, w / 2.0 - 30, h - 30, 60, 28, 10);
    verticalGradient(cr, h - 30, h - 2, rgb(255, 220, 90), rgb(220, 150, 20));
    cairo_fill_preserve(cr);
    setColor(cr, rgb(120, 60, 0));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    TextStyle t;
    t.size = 20;
    t.color = rgb(90, 40, 0);
    drawText(cr, tr(l, "ME", "我"), w / 2.0, h - 16, 54, t);
  } else {
    roundedRect(cr, 2, 2, w - 4, h - 4, (h - 4) / 2.0);
    verticalGradient(cr, 0, h, rgb(120, 220, 120), rgb(30, 130, 50), 0.95);
    cairo_fill_preserve(cr);
    setColor(cr, rgb(255, 255, 255));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    iconPath(cr, Icon::Robot, 28, h / 2.0, 15);
    TextStyle t;
    t.size = 24;
    t.color = rgb(255, 255, 255);
    t.outline = 1.2;
    t.outlineColor = rgb(20, 80, 30);
    // The text is centred 20 right of the middle because the robot takes the left end. In the
    // picture of 200 it may run from 55 to 185, while the icon's centre is at 28.
    drawText(cr, tr(l, "Auto-play", "托管中"), w / 2.0 + 20, h / 2.0, w - 70, t);
  }
  return img;
}

Image loadingPicture(const Lang& l) {
  // The status line is drawn by the game 14 below the centre: that band stays plain.
  Image img(560, 260);
  Ctx cr(img);
  panelBody(cr, 2, 2, 556, 256, 30, rgb(28, 50, 82), kGold, 0.9);
  TextStyle t;
  t.size = 34;
  t.color = rgb(255, 228, 140);
  t.outline = 2;
  t.outlineColor = rgb(80, 40, 10);
  drawText(cr, tr(l, "Game Hall", "游戏大厅"), 280, 50, 500, t);
  for (int s = 1; s <= 6; ++s) {
    Image m = marblePicture(s);
    cairo_save(cr);
    // Six places of 54 make 324, centred on 280; each marble of 36 is centred in its place. The
    // first starts at 127 and the last ends at 433, equally far from 280.
    cairo_translate(cr, 280 - 6 * 27 + (s - 1) * 54 + 27 - 18, 200);
    cairo_scale(cr, 36 / 70.0, 36 / 70.0);
    cairo_set_source_surface(cr, m.surface(), 0, 0);
    // The opacity rises from 0.5 at the first marble to 1.0 at the sixth, which reads as progress
    // from left to right.
    cairo_paint_with_alpha(cr, 0.4 + 0.1 * s);
    cairo_restore(cr);
  }
  return img;
}

Image autoSeatButton(const Lang& l, bool pressed) {
  Image img(90, 84);
  Ctx cr(img);
  buttonBody(cr, 2, 2, 86, 80, 20, kGreen, pressed);
  TextStyle t;
  t.size = l.cn ? 22 : 19;
  t.color = rgb(255, 255, 255);
  t.outline = 1.2;
  t.outlineColor = rgb(20, 70, 20);
  drawText(cr, tr(l, "Quick\nSeat", "快速\n入座"), 45, 40 + (pressed ? 3 : 0), 80, t);
  return img;
}

Image tablePicture() {
  Image img(120, 120);
  Ctx cr(img);
  // The hexagon is drawn twice, first as a shadow 4 lower. Starting at 30 degrees puts a corner at
  // the top and at the bottom, so the body spans 59 - 54 = 5 to 59 + 54 = 113, the ends of its
  // gradient.
  polygon(cr, 60, 63, 54, 6, M_PI / 6);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
  cairo_fill(cr);
  polygon(cr, 60, 59, 54, 6, M_PI / 6);
  verticalGradient(cr, 5, 113, rgb(214, 160, 100), rgb(140, 86, 44));
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.35, 0.18, 0.07);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  star(cr, 60, 59, 40, 40 / std::sqrt(3.0), 6, -M_PI / 2);
  cairo_set_source_rgba(cr, 1, 0.92, 0.75, 0.35);
  cairo_fill(cr);
  circle(cr, 60, 59, 22);
  cairo_set_source_rgba(cr, 0.1, 0.06, 0.03, 0.55);
  cairo_fill(cr);
  return img;
}

// Seat 0 means a seat without a number: it is grey and carries no mark, and seatColor is not asked
// for it. Hover changes only the tones and the outline, so the tile keeps its place.
Image seatPicture(int seat, bool hover) {
  Image img(56, 56);
  Ctx cr(img);
  Rgb c = seat ? seatColor(seat) : kGrey;
  roundedRect(cr, 6, 8, 44, 44, 12);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  roundedRect(cr, 6, 5, 44, 44, 12);
  verticalGradient(cr, 5, 49, lighten(c, hover ? 0.55 : 0.3), darken(c, hover ? 0.05 : 0.25));
  cairo_fill_preserve(cr);
  setColor(cr, hover ? rgb(255, 240, 150) : darken(c, 0.5));
  cairo_set_line_width(cr, hover ? 3.5 : 2);
  cairo_stroke(cr);
  if (seat) {
    cairo_save(cr);
    seatMark(cr, seat, 28, 27, 10);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  return img;
}

Image readyHand() {
  Image img(36, 36);
  Ctx cr(img);
  circle(cr, 18, 19, 15);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  circle(cr, 18, 17, 15);
  verticalGradient(cr, 2, 32, rgb(120, 230, 110), rgb(30, 140, 40));
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // iconPath draws in the current colour, which is white here, as set just above.
  iconPath(cr, Icon::Check, 18, 17, 10);
  return img;
}

Image gameIcon() {
  Image img(64, 64);
  Ctx cr(img);
  emblem(cr, 32, 32, 30);
  return img;
}

Image chatTab(Icon icon, bool pressed) {
  Image img(62, 200);
  Ctx cr(img);
  buttonBody(cr, 2, 2, 58, 196, 16, kTeal, pressed);
  cairo_set_source_rgb(cr, 1, 1, 1);
  iconPath(cr, icon, 31, 96 + (pressed ? 3 : 0), 24);
  return img;
}

Image chatBubble() {
  // One outline for the body and its tail, which points down at the chat button (the
  // game flips the bubble when the button is above it).
  Image img(360, 100);
  Ctx cr(img);
  const double x = 4, y = 4, w = 352, h = 72, r = 24;
  // The outline runs clockwise from the top right corner. cairo_arc joins itself to the current
  // point with a straight line, so the four arcs draw the sides of the body too.
  // cairo_new_sub_path clears the current point, so that no stray line leads into the first arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  // The tail is cut into the lower side, which is drawn from right to left: from 92 down to the
  // tip at (50, 96) and back up to 62. Keep the points between the two lower arcs, or the outline
  // would cross itself.
  cairo_line_to(cr, 92, y + h);
  cairo_line_to(cr, 50, 96);
  cairo_line_to(cr, 62, y + h);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  verticalGradient(cr, 4, 96, rgb(40, 70, 110), rgb(20, 36, 62), 0.93);
  cairo_fill_preserve(cr);
  setColor(cr, kGold);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  return img;
}

// The default size is the chat box's input line. addDialogPictures asks for a smaller one for its
// text field.
Image chatInput(int w = 380, int h = 55) {
  Image img(w, h);
  Ctx cr(img);
  roundedRect(cr, 2, 2, w - 4, h - 4, 14);
  verticalGradient(cr, 2, h - 2, rgb(12, 22, 36), rgb(30, 44, 64), 0.95);
  cairo_fill_preserve(cr);
  setColor(cr, rgb(150, 190, 220));
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

Image separator(int w) {
  Image img(w, 4);
  Ctx cr(img);
  // White fades in from nothing at the left to 0.45 in the middle and out again, so the line has
  // no hard ends. It fills the middle 2 rows of the 4.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.0);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.45);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.0);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_rectangle(cr, 0, 1, w, 2);
  cairo_fill(cr);
  return img;
}

Image pausePanel() {
  // Buttons sit in the left part; the right part shows the paused board.
  Image img = panel(620, 400, 30);
  Ctx cr(img);
  roundedRect(cr, 300, 36, 290, 322, 22);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_fill(cr);
  // The recess runs from 300 to 590, so 445 is its middle. The pause sign goes on last, on top of
  // the star.
  emblem(cr, 445, 180, 110);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  iconPath(cr, Icon::Pause, 445, 180, 34);
  return img;
}

Image finalPanel() {
  Image img = panel(620, 800, 34);
  Ctx cr(img);
  // Header band behind the column titles (at 720 from the bottom).
  roundedRect(cr, 24, 800 - 760, 572, 80, 16);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_fill(cr);
  for (int k = 0; k < 6; ++k) {
    // The rows are counted from the bottom edge, while cairo counts from the top. Row 0, at 640
    // from the bottom, is y = 160 and its rule is at 200; row 5 has its rule at 600. All six rules
    // gather in one path for one stroke.
    double y = 800 - (640 - 80 * k);
    cairo_move_to(cr, 40, y + 40);
    cairo_line_to(cr, 580, y + 40);
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  return img;
}

Image selfRow() {
  Image img(580, 70);
  Ctx cr(img);
  roundedRect(cr, 2, 4, 576, 62, 20);
  verticalGradient(cr, 4, 66, rgb(255, 210, 90), rgb(220, 140, 20), 0.45);
  cairo_fill_preserve(cr);
  setColor(cr, kGold);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

// Room for six entries, 94 apart from 60 below the top edge.
Image dropPanel() {
  Image img(100, 588);
  Ctx cr(img);
  // The last of the six entries is at 60 + 5 * 94 = 530, which leaves 58 below it, nearly the same
  // as the 60 above the first.
  panelBody(cr, 2, 2, 96, 584, 24, rgb(28, 50, 82), kGold, 1.0);
  return img;
}

// One game of the list of last games: a band to tap.
Image gameRow() {
  Image img(540, 96);
  Ctx cr(img);
  roundedRect(cr, 2, 2, 536, 92, 16);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
  cairo_fill_preserve(cr);
  setColor(cr, kGold, 0.6);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

Image finishBanner() {
  Image img(560, 96);
  Ctx cr(img);
  // The box starts 30 above the picture, more than its radius of 28, so the upper corners and the
  // upper border are cut off. Only the lower corners look round and the banner seems to hang from
  // above.
  roundedRect(cr, 3, -30, 554, 124, 28);
  verticalGradient(cr, 0, 96, rgb(40, 70, 110), rgb(16, 30, 54), 0.95);
  cairo_fill_preserve(cr);
  setColor(cr, kGold);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  return img;
}

Image chatHistoryFrame() {
  Image img(570, 425);
  Ctx cr(img);
  roundedRect(cr, 2, 2, 566, 421, 18);
  cairo_set_source_rgba(cr, 0.02, 0.05, 0.1, 0.55);
  cairo_fill_preserve(cr);
  setColor(cr, rgb(120, 170, 210), 0.8);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

Image chatSideBar() {
  Image img(72, 417);
  Ctx cr(img);
  roundedRect(cr, 1, 1, 70, 415, 14);
  cairo_set_source_rgba(cr, 0.1, 0.3, 0.35, 0.6);
  cairo_fill(cr);
  return img;
}

}  // namespace

// Draws the pictures and files them by frame name, the names that sheetSpecs() lists. Order
// matters in one place: CCBoard.png has to be in the catalogue before the help pages, which read
// it back. main calls this before it starts its worker threads, which then only read the
// catalogue.
void addSheetPictures(Catalog& cat) {
  // Image cannot be copied, so the picture is taken by value and moved into the map. A name that
  // is already there gets the new picture.
  auto put = [&](const std::string& name, Image img) { cat.insert_or_assign(name, std::move(img)); };
  // make is called at once, first with false for the plain picture, then with true for the one
  // under _hover. The same bool is the pressed state of the buttons, so the hover frame is the
  // pressed look.
  auto pair = [&](const std::string& base, const std::function<Image(bool)>& make) {
    put(base + ".png", make(false));
    put(base + "_hover.png", make(true));
  };
  auto iconPair = [&](const std::string& base, int size, Rgb c, Icon icon) {
    // The lambda copies its values and passes the state on as pressed, so both frames of a pair
    // differ only in what roundButton and iconButton do with it.
    pair(base, [=](bool p) { return iconButton(size, c, icon, p); });
  };

  // Title screen.
  iconPair("btnClose", 72, kRed, Icon::Close);
  iconPair("btnDrop", 80, kBlue, Icon::ChevronDown);
  iconPair("btnhelp", 80, kTeal, Icon::Question);
  iconPair("btnMusic", 80, kOrange, Icon::Music);
  iconPair("btnSound", 80, kOrange, Icon::Speaker);
  put("btnForbidSign.png", forbidSign(80));
  iconPair("moregames", 80, kGreen, Icon::Grid);
  iconPair("rank", 80, rgb(200, 150, 30), Icon::Trophy);
  iconPair("btnNick", 80, kTeal, Icon::Nick);
  iconPair("btnGames", 80, rgb(120, 90, 200), Icon::Lines);
  put("bg_drop.png", dropPanel());
  put("bg_gamelist.png", panel(600, 800, 30));
  put("bg_gamerow.png", gameRow());

  // Board screen.
  put("CCBoard.png", boardPicture());
  for (int s = 1; s <= 6; ++s) {
    put("marble" + std::to_string(s) + ".png", marblePicture(s));
    put("foot" + std::to_string(s) + ".png", footPicture(s));
    // Each seat passes its own colour and a last argument from 0 to 5, so no two seats ask for the
    // same portrait.
    pair("Female" + std::to_string(s), [=](bool p) { return avatarPicture(96, seatColor(s), 0, p, s - 1); });
    put("win" + std::to_string(s) + ".png", medalPicture(s, 84));
    put("pointer" + std::to_string(s) + ".png", seatPointer(s));
  }
  put("hint7.png", hintPicture());
  put("bg_info.png", turnPlate());
  iconPair("btnPause", 84, kBlue, Icon::Pause);
  iconPair("btnHint", 84, kOrange, Icon::Question);
  // The replay's controls.
  iconPair("btnReplayBack", 84, kBlue, Icon::ArrowLeft);
  iconPair("btnReplayFirst", 84, kTeal, Icon::ToStart);
  iconPair("btnReplayPrevious", 84, kTeal, Icon::StepBack);
  // Play and pause are both 96, so one can stand in the place of the other without a shift, and
  // they are larger than the 84 of the buttons around them.
  iconPair("btnReplayPlay", 96, kGreen, Icon::Play);
  iconPair("btnReplayPause", 96, kOrange, Icon::Pause);
  iconPair("btnReplayNext", 84, kTeal, Icon::StepForward);
  iconPair("btnReplayLast", 84, kTeal, Icon::ToEnd);
  put("bg_finishinfo.png", finishBanner());
  iconPair("btnTrust", 84, kGreen, Icon::Robot);
  iconPair("btnTrustCancel", 84, kOrange, Icon::RobotCancel);
  // A single frame with no hover partner, as in the sheet's list, where this name stands apart
  // from the btnTrust pair.
  put("btnTrust_off.png", iconButton(84, kGrey, Icon::Robot, false));
  iconPair("btnChat", 84, kTeal, Icon::Chat);
  put("clock_panel.png", clockFace());
  put("indicator.png", indicatorArrow());

  // Board panels.
  put("bg_pausepanel.png", pausePanel());
  iconPair("btnMenu", 80, kBlue, Icon::Menu);
  iconPair("btnContinue", 110, kGreen, Icon::Play);
  put("bg_FinalPanel.png", finalPanel());
  put("bg_selfTitle.png", selfRow());
  for (int p = 0; p <= 6; ++p) put("rank" + std::to_string(p) + ".png", rankPicture(p));
  {
    // Seven rows (keys right-aligned at 115, values from 165, rows 40 apart from 285 up
    // from the bottom); the close button sits in the top right corner.
    Image info = panel(360, 340, 26);
    Ctx cr(info);
    // Every second row is shaded. Row k lies 285 - 40 k from the bottom; turned to cairo's y and
    // less half the band's 38, row 0 starts at 340 - 285 - 19 = 36 and row 6 at 276.
    for (int k = 0; k < 7; k += 2) {
      roundedRect(cr, 16, 340 - (285 - 40 * k) - 19, 328, 38, 10);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
      cairo_fill(cr);
    }
    // x = 140 is midway between the end of the keys at 115 and the start of the values at 165.
    cairo_move_to(cr, 140, 340 - 305);
    cairo_line_to(cr, 140, 340 - 25);
    setColor(cr, kGold, 0.5);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The surface moves into the catalogue while cr still exists, so nothing may be drawn on info
    // after this line.
    put("bg_playerinfo.png", std::move(info));
  }
  iconPair("btn_addfriends", 64, kGreen, Icon::AddFriend);

  // Set-up menu.
  put("bg_top.png", titleBar(768, 72));
  {
    Image sel(380, 370);
    Ctx cr(sel);
    panelBody(cr, 4, 6, 372, 358, 34, rgb(28, 50, 82), kGold, 0.9);
    // A star whose points carry the seat colours, under the seat buttons.
    const double cx = 185, cy = 370 - 190, ro = 150, ri = ro / std::sqrt(3.0);
    // Even k gives a tip, odd k the notch between two tips, and growing k goes anticlockwise on
    // screen. k = 0 is (185, 330) and k = 1 about (228, 255).
    auto corner = [&](int k, double* x, double* y) {
      double a = (90 - 30.0 * k) * M_PI / 180;  // y down: k = 0 is the bottom tip
      double r = k % 2 ? ri : ro;
      *x = cx + r * std::cos(a);
      *y = cy + r * std::sin(a);
    };
    for (int k = 0; k < 12; ++k) {
      double x, y;
      corner(k, &x, &y);
      // With no current point cairo_line_to starts the path as cairo_move_to would, so k = 0 needs
      // no case of its own. This relies on the path being empty after panelBody.
      cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    verticalGradient(cr, cy - ro, cy + ro, rgb(214, 160, 100), rgb(150, 96, 50), 0.85);
    cairo_fill(cr);
    for (int seat = 1; seat <= 6; ++seat) {
      double x0, y0, x1, y1, x2, y2;
      int k = 2 * (seat - 1);
      corner(k, &x0, &y0);
      // The notch before the tip is k - 1, written as k + 11 modulo 12 so that seat 1 with k = 0
      // gets 11 rather than -1. The notch after it needs no wrap, as seat 6 has k = 10 and so
      // reaches 11 at most.
      corner((k + 11) % 12, &x1, &y1);
      corner(k + 1, &x2, &y2);
      cairo_move_to(cr, x0, y0);
      cairo_line_to(cr, x1, y1);
      cairo_line_to(cr, x2, y2);
      cairo_close_path(cr);
      setColor(cr, seatColor(seat), 0.7);
      cairo_fill(cr);
    }
    put("bg_Select.png", std::move(sel));
  }
  put("bg_hint.png", bar(580, 70, kNavy, 0.92, true));
  // The switches show their state by colour, knob side and a tick or cross, so they
  // need no words in either language.
  pair("btnOn", [](bool p) {
    Image img(120, 56);
    Ctx cr(img);
    // Knob and sign move down with the pressed body. buttonBody does not know of them, so the
    // shift is added to each by hand.
    const double dy = p ? 3 : 0;
    buttonBody(cr, 1, 1, 118, 54, 26, kGreen, p);
    circle(cr, 92, 26 + dy, 18);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    iconPath(cr, Icon::Check, 44, 26 + dy, 15);
    return img;
  });
  pair("btnOff", [](bool p) {
    Image img(120, 56);
    Ctx cr(img);
    const double dy = p ? 3 : 0;
    buttonBody(cr, 1, 1, 118, 54, 26, kGrey, p);
    // The knob mirrors the one of btnOn: 28 from the left here, 120 - 92 = 28 from the right
    // there. The sign takes the side the knob leaves free.
    circle(cr, 28, 26 + dy, 18);
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    iconPath(cr, Icon::Close, 78, 26 + dy, 13);
    return img;
  });

  // Room screen.
  put("bg_roomTitle.png", titleBar(768, 100));
  iconPair("btnBack", 84, kBlue, Icon::ArrowLeft);
  iconPair("btnRoom", 84, kOrange, Icon::ChevronRight);
  // This pair differs by colour, blue and orange, and both frames are drawn unpressed, so the body
  // does not move between them.
  pair("btnChooseroom", [](bool p) { return textButton(316, 72, p ? kOrange : kBlue, "", 10, false); });
  put("table.png", tablePicture());
  pair("seat", [](bool p) { return seatPicture(0, p); });
  for (int s = 1; s <= 6; ++s) {
    // Two digits, seat01 to seat06, as in the loop for roomscene in sheets.cpp. Both formats have
    // to agree.
    char name[16];
    std::snprintf(name, sizeof name, "seat%02d", s);
    pair(name, [=](bool p) { return seatPicture(s, p); });
  }
  put("AvatarMale.png", avatarPicture(60, rgb(60, 120, 200), 1, false, 0));
  put("AvatarFemale.png", avatarPicture(60, rgb(220, 100, 150), 0, false, 0));
  put("AvatarSecret.png", avatarPicture(60, rgb(120, 120, 130), 2, false, 0));
  put("ready.png", readyHand());
  // The same drawing is filed under two names. It is made twice because an Image has one owner and
  // cannot be copied.
  put("CNCheckers.png", gameIcon());
  put("icon.png", gameIcon());

  // Chat box.
  put("bg_chat_box.png", panel(600, 600, 30));
  put("bg_chat_history.png", chatHistoryFrame());
  put("bg_chat_bar.png", chatSideBar());
  pair("btn_chat_words", [](bool p) { return chatTab(Icon::Lines, p); });
  pair("btn_chat_history", [](bool p) { return chatTab(Icon::Clock, p); });
  pair("btn_chat_send", [](bool p) { return textButton(150, 64, kOrange, "", 10, p); });
  put("bg_chat_input.png", chatInput());
  put("bg_chat_bubble.png", chatBubble());
  put("line_chat_separate.png", separator(475));

  // Help pages.
  for (int i = 1; i <= 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "help%02d.png", i);
    // Map::at throws if the board is missing, so the board has to be put in above this loop.
    // Adding entries to a std::map does not move the others, so the reference holds.
    put(name, helpPage(i, cat.at("CCBoard.png")));
  }

  // Localised pictures.
  struct Kind {
    // key goes into the file name and must match the list for menuscene in sheets.cpp; en and cn
    // are only the words on the button and may change freely.
    const char* key;
    const char* en;
    const char* cn;
    Rgb color;
  };
  const Kind kinds[] = {{"None", "None", "无", kGrey},
                        {"Human", "Human", "玩家", kGreen},
                        {"Dull", "Dull", "呆呆", rgb(90, 150, 200)},
                        {"Jumper", "Jumper", "跳跳", kTeal},
                        {"Radical", "Radical", "激进", kOrange},
                        {"Rational", "Rational", "理智", kBlue},
                        {"Master", "Master", "大师", rgb(170, 60, 170)},
                        {"Expert", "Expert", "专家", rgb(190, 40, 60)}};
  for (const Lang& l : kLangs) {
    const std::string sx = l.suffix;
    // Like pair, but with the language after the hover mark, as localised() expects:
    // btnStart_hover_EN.png. The lambdas below may capture the loop's variables by reference
    // because make runs before lpair returns.
    auto lpair = [&](const std::string& base, const std::function<Image(bool)>& make) {
      put(base + sx + ".png", make(false));
      put(base + "_hover" + sx + ".png", make(true));
    };
    put("bg_title" + sx + ".png", titleLogo(l));
    lpair("btnGameHall",
          [&](bool p) { return textButton(420, 110, kOrange, tr(l, "Game Hall", "游戏大厅"), 46, p); });
    lpair("btnGameSingle",
          [&](bool p) { return textButton(420, 110, kGreen, tr(l, "Local Game", "单机游戏"), 46, p); });
    lpair("btnStart", [&](bool p) { return textButton(220, 84, kGreen, tr(l, "Start", "开始"), 38, p); });
    lpair("btnBack", [&](bool p) { return textButton(220, 84, kBlue, tr(l, "Back", "返回"), 38, p); });
    lpair("btnReplay", [&](bool p) { return textButton(150, 70, kBlue, tr(l, "Replay", "回放"), 30, p); });
    for (const Kind& k : kinds) {
      // The file name is the same stem in both languages and only the suffix differs. The text may
      // take 124 - 0.6 * 54 = 91.6 before it is shrunk.
      lpair(std::string("btn") + k.key,
            [&](bool p) { return textButton(124, 54, k.color, l.cn ? k.cn : k.en, 24, p); });
    }
    put("loading" + sx + ".png", loadingPicture(l));
    lpair("btnAutoSeat", [&](bool p) { return autoSeatButton(l, p); });
    put("title_Me" + sx + ".png", seatCard(110, 110, l, true));
    put("status_trust" + sx + ".png", seatCard(200, 50, l, false));
  }
}

// The desktop host's dialogs in the look of the game's panels and buttons; the host
// stretches them in nine slices, so each is three times its corner each way.
void addDialogPictures(Catalog& loose) {
  // A third of 240 is 80, so the corner slice holds the whole radius of 28 and only straight edges
  // are stretched.
  loose.insert_or_assign("dialog_panel.png", panel(240, 240, 28));
  loose.insert_or_assign("dialog_button.png", textButton(240, 72, kGreen, "", 10, false));
  loose.insert_or_assign("dialog_button2.png", textButton(240, 72, kBlue, "", 10, false));
  // Slices of 20 by 18 take in the inset of 2 and the radius of 14, which is why the field can be
  // this small.
  loose.insert_or_assign("dialog_field.png", chatInput(60, 54));
}

}  // namespace assetgen
