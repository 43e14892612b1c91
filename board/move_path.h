#pragma once
// A move path: holes, origin first, then each landing, the destination last,
// ended by -1 (any entry that is not a hole ends it), in a buffer of
// kPathSize entries.
#include <cstdint>

#include "board/geometry.h"

// Holes before the end (at most kPathSize).
int pathLength(const int32_t* path);
// The destination, or -1 for an empty path.
int pathLast(const int32_t* path);
bool pathContains(const int32_t* path, int hole);
void clearPath(int32_t* path);
// `to` gets the holes of `from` and its end.
void copyPath(const int32_t* from, int32_t* to);

// A path buffer of its own, empty when made.
struct MovePath {
  int32_t holes[kPathSize];

  MovePath() { clear(); }
  int32_t& operator[](int i) { return holes[i]; }
  int32_t operator[](int i) const { return holes[i]; }
  int32_t* data() { return holes; }
  const int32_t* data() const { return holes; }
  void clear() { clearPath(holes); }
  bool empty() const { return !isHole(holes[0]); }
  int length() const { return pathLength(holes); }
  int last() const { return pathLast(holes); }
  bool contains(int hole) const { return pathContains(holes, hole); }
};
