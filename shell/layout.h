#pragma once
// Layout values that depend on the device class, set once at start-up. The
// device class is handed in so that this stays free of the host.
#include "engine/geometry.h"

extern float kBackScale;  // scale of the board picture at rest
extern const char* kFontName;
extern const char* kChatFontName;
// Outline width of labels.
constexpr float kStrokeSize = 0.4f;
// Chat box looks; fixed on every device.
inline constexpr float kChatFontSize = 26;
inline const eng::Size kChatVisibleSize{475, 408};
inline const eng::Size kChatSendSize{380, 55};
inline const eng::Color3B kChatTextColor{255, 255, 255};
// Table pages of a room.
extern eng::Point kCanvasViewTableOffset;
extern eng::Size kCanvasViewTableDiffSize;
extern int kCanvasViewMaxTablesInPage;
extern int kCanvasViewColumnNum;

void loadConstants(bool isTablet, bool isTallPhone, bool isMac);
