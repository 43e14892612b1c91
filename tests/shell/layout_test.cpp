// Layout values by device class.
#include "shell/layout.h"

#include <gtest/gtest.h>

namespace {

TEST(Layout, LoadConstantsByDevice) {
  struct Case {
    bool tablet, tall, mac;
    float backScale;
    eng::Point offset;
    eng::Size diff;
    int perPage, columns;
    const char* font;
  };
  const Case cases[] = {
      {true, false, false, 20.0f / 31.0f, {145, 190}, {240, 290}, 9, 3, "Helvetica-Bold"},
      {true, true, false, 20.0f / 31.0f, {145, 190}, {240, 290}, 9, 3, "Helvetica-Bold"},
      {false, true, false, 5.0f / 9.0f, {112, 135}, {208, 258}, 12, 4, "Helvetica-Bold"},
      {false, false, false, 5.0f / 9.0f, {112, 160}, {208, 280}, 9, 3, "Helvetica-Bold"},
      {false, false, true, 5.0f / 9.0f, {112, 160}, {208, 280}, 9, 3, "HelveticaNeue"},
  };
  for (const Case& c : cases) {
    kFontName = kChatFontName = "Helvetica-Bold";
    loadConstants(c.tablet, c.tall, c.mac);
    EXPECT_FLOAT_EQ(kBackScale, c.backScale);
    EXPECT_EQ(kCanvasViewTableOffset.x, c.offset.x);
    EXPECT_EQ(kCanvasViewTableOffset.y, c.offset.y);
    EXPECT_EQ(kCanvasViewTableDiffSize.width, c.diff.width);
    EXPECT_EQ(kCanvasViewTableDiffSize.height, c.diff.height);
    EXPECT_EQ(kCanvasViewMaxTablesInPage, c.perPage);
    EXPECT_EQ(kCanvasViewColumnNum, c.columns);
    EXPECT_STREQ(kFontName, c.font);
    EXPECT_STREQ(kChatFontName, c.font);
  }
  kFontName = kChatFontName = "Helvetica-Bold";
}

}  // namespace
