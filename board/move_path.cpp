/*
 * Scans hole paths within kPathSize; copyPath copies only what pathLength counts, so stale entries
 * behind the end stay behind.
 */
#include "board/move_path.h"

int pathLength(const int32_t* path) {
  int n = 0;
  while (n < kPathSize && isHole(path[n])) ++n;
  return n;
}

int pathLast(const int32_t* path) {
  int n = pathLength(path);
  return n > 0 ? path[n - 1] : -1;
}

bool pathContains(const int32_t* path, int hole) {
  for (int i = 0; i < kPathSize && isHole(path[i]); ++i)
    if (path[i] == hole) return true;
  return false;
}

void clearPath(int32_t* path) {
  for (int i = 0; i < kPathSize; ++i) path[i] = -1;
}

void copyPath(const int32_t* from, int32_t* to) {
  int n = pathLength(from);
  for (int i = 0; i < n; ++i) to[i] = from[i];
  // A path that fills the buffer gets no end marker; the bound in pathLength ends it.
  if (n < kPathSize) to[n] = -1;
}
