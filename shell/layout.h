#pragma once
// Layout values that depend on the device class: one value made at start-up and read through
// layout(). The device class is handed in so that this stays free of the host.
#include "engine/geometry.h"

struct Layout {
  float backScale = 0.5f;  // scale of the board picture at rest
  const char* fontName = "Helvetica-Bold";
  const char* chatFontName = "Helvetica-Bold";
  // Table pages of a room.
  eng::Point canvasTableOffset{0.0f, 0.0f};
  eng::Size canvasTableDiffSize{0.0f, 0.0f};
  int canvasMaxTablesInPage = 0;
  int canvasColumnNum = 0;

  static Layout forDevice(bool isTablet, bool isTallPhone, bool isMac);
};

// The layout in use (the defaults until loadConstants).
const Layout& layout();
void setLayout(const Layout& value);
// Sets the layout of the device class.
void loadConstants(bool isTablet, bool isTallPhone, bool isMac);

// Outline width of labels.
constexpr float kStrokeSize = 0.4f;
// Chat box looks; fixed on every device.
inline constexpr float kChatFontSize = 26;
inline const eng::Size kChatVisibleSize{475, 408};
inline const eng::Size kChatSendSize{380, 55};
inline const eng::Color3B kChatTextColor{255, 255, 255};
