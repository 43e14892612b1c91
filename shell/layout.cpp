#include "shell/layout.h"

float kBackScale = 0.5f;
const char* kFontName = "Helvetica-Bold";
const char* kChatFontName = "Helvetica-Bold";
eng::Point kCanvasViewTableOffset{0.0f, 0.0f};
eng::Size kCanvasViewTableDiffSize{0.0f, 0.0f};
int kCanvasViewMaxTablesInPage = 0;
int kCanvasViewColumnNum = 0;

void loadConstants(bool isTablet, bool isTallPhone, bool isMac) {
  if (isMac) {
    kFontName = "HelveticaNeue";
    kChatFontName = "HelveticaNeue";
  }
  if (isTablet) {
    kBackScale = 20.0f / 31.0f;
    kCanvasViewTableOffset = {145.0f, 190.0f};
    kCanvasViewTableDiffSize = {240.0f, 290.0f};
    kCanvasViewMaxTablesInPage = 9;
    kCanvasViewColumnNum = 3;
    return;
  }
  kBackScale = 5.0f / 9.0f;
  kCanvasViewTableOffset = {112.0f, 160.0f};
  kCanvasViewTableDiffSize = {208.0f, 280.0f};
  kCanvasViewMaxTablesInPage = 9;
  kCanvasViewColumnNum = 3;
  if (isTallPhone) {
    kCanvasViewTableOffset = {112.0f, 135.0f};
    kCanvasViewTableDiffSize = {208.0f, 258.0f};
    kCanvasViewMaxTablesInPage = 12;
    kCanvasViewColumnNum = 4;
  }
}
