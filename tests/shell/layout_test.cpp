// Layout values by device class.
#include "shell/layout.h"

#include <gtest/gtest.h>

namespace {

// Tablet wins over tall: the first two rows expect the same values. Among phones, tall changes
// offset, spacing and page, with 12 tables in 4 columns against 9 in 3, while mac changes only the
// font.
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
    // Without this a value that loadConstants left alone could pass on what the case before had
    // set.
    setLayout(Layout{});
    loadConstants(c.tablet, c.tall, c.mac);
    EXPECT_FLOAT_EQ(layout().backScale, c.backScale);
    EXPECT_EQ(layout().canvasTableOffset.x, c.offset.x);
    EXPECT_EQ(layout().canvasTableOffset.y, c.offset.y);
    EXPECT_EQ(layout().canvasTableDiffSize.width, c.diff.width);
    EXPECT_EQ(layout().canvasTableDiffSize.height, c.diff.height);
    EXPECT_EQ(layout().canvasMaxTablesInPage, c.perPage);
    EXPECT_EQ(layout().canvasColumnNum, c.columns);
    EXPECT_STREQ(layout().fontName, c.font);
    EXPECT_STREQ(layout().chatFontName, c.font);
  }
  // The layout is shared by the process, so the defaults are put back for later tests.
  setLayout(Layout{});
}

}  // namespace
