/*
 * Does the arithmetic behind points, rectangles and affine transforms. Each result is a new value
 * and no state is shared, so calls need no set order. Rectangle tests work from the min and max
 * edges.
 */
#include "engine/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eng {

float Point::length() const { return std::hypot(x, y); }

bool Point::fuzzyEquals(const Point& o, float tolerance) const {
  // Each axis is checked alone: (0, 0) and (1, 1) match at tolerance 1 though they are about 1.41
  // apart.
  return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance;
}

bool Rect::containsPoint(const Point& p) const {
  return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& r) const {
  // Rectangles that only touch at an edge count as intersecting.
  return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
           r.getMaxY() < getMinY());
}

// An empty rectangle still counts as a point: Rect() joined with (10, 10, 5, 5) gives (0, 0, 15,
// 15).
Rect Rect::unionWithRect(const Rect& r) const {
  float x0 = std::min(getMinX(), r.getMinX());
  float y0 = std::min(getMinY(), r.getMinY());
  float x1 = std::max(getMaxX(), r.getMaxX());
  float y1 = std::max(getMaxY(), r.getMaxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

AffineTransform AffineTransform::translation(float x, float y) { return {1, 0, 0, 1, x, y}; }

AffineTransform AffineTransform::scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

AffineTransform AffineTransform::rotationDegrees(float degrees) {
  double r = degrees * std::numbers::pi / 180.0;
  float cs = static_cast<float>(std::cos(r));
  float sn = static_cast<float>(std::sin(r));
  // Clockwise with y up: (1, 0) turns toward (0, -1).
  return {cs, -sn, sn, cs, 0, 0};
}

Point AffineTransform::apply(const Point& p) const {
  return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Point AffineTransform::applyToVector(const Point& v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }

Rect AffineTransform::applyToRect(const Rect& r) const {
  // A rotation can carry any corner to an extreme, so all four are mapped: (0, 0, 4, 2) turned by
  // 90 degrees becomes about (0, -4, 2, 4).
  Point p[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                apply({r.getMinX(), r.getMaxY()}), apply({r.getMaxX(), r.getMaxY()})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Point& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

AffineTransform AffineTransform::inverted() const {
  float det = a * d - b * c;
  if (det == 0) return identity();  // a zero scale has no inverse; keep points finite
  float inv = 1.0f / det;
  // Scale 2 with tx 10 sends x = 3 to 16; the inverse has scale 0.5 and tx -5, which sends 16 back
  // to 3.
  return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
}

// Order matters: scaling by 2 and then moving by 10 sends 3 to 16, the other way round to 26.
AffineTransform concat(const AffineTransform& t1, const AffineTransform& t2) {
  // t2 * t1 in matrix terms.
  return {t2.a * t1.a + t2.c * t1.b,           t2.b * t1.a + t2.d * t1.b,
          t2.a * t1.c + t2.c * t1.d,           t2.b * t1.c + t2.d * t1.d,
          t2.a * t1.tx + t2.c * t1.ty + t2.tx, t2.b * t1.tx + t2.d * t1.ty + t2.ty};
}

}  // namespace eng
