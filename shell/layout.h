#pragma once
// Layout values that depend on the device class, set once at start-up. The
// device class is handed in so that this stays free of the host.
#include "engine/geometry.h"

extern float kBackScale;  // scale of the board picture at rest
extern const char* kFontName;
extern const char* kChatFontName;
// Outline width of labels.
constexpr float kStrokeSize = 0.4f;
// Table pages of a room.
extern eng::Point kCanvasViewTableOffset;
extern eng::Size kCanvasViewTableDiffSize;
extern int kCanvasViewMaxTablesInPage;
extern int kCanvasViewColumnNum;

void loadConstants(bool isTablet, bool isTallPhone, bool isMac);
