/*
 * Holds the one layout shared by the whole program and picks its values by device class.
 * loadConstants replaces it as a whole, so a reference from layout() shows the new values
 * afterwards, while sizes already copied from it do not change.
 */
#include "shell/layout.h"

namespace {
Layout current;
}  // namespace

const Layout& layout() { return current; }
void setLayout(const Layout& value) { current = value; }
void loadConstants(bool isTablet, bool isTallPhone, bool isMac) {
  setLayout(Layout::forDevice(isTablet, isTallPhone, isMac));
}

Layout Layout::forDevice(bool isTablet, bool isTallPhone, bool isMac) {
  Layout l;
  if (isMac) {
    l.fontName = "HelveticaNeue";
    l.chatFontName = "HelveticaNeue";
  }
  // Tablet comes before tall phone, so with both flags set the tablet values win; the Mac fonts
  // chosen above are kept.
  if (isTablet) {
    l.backScale = 20.0f / 31.0f;
    l.canvasTableOffset = {145.0f, 190.0f};
    l.canvasTableDiffSize = {240.0f, 290.0f};
    l.canvasMaxTablesInPage = 9;
    l.canvasColumnNum = 3;
    return l;
  }
  l.backScale = 5.0f / 9.0f;
  l.canvasTableOffset = {112.0f, 160.0f};
  l.canvasTableDiffSize = {208.0f, 280.0f};
  l.canvasMaxTablesInPage = 9;
  l.canvasColumnNum = 3;
  // Changes just the table grid; backScale stays at the phones' 5/9.
  if (isTallPhone) {
    l.canvasTableOffset = {112.0f, 135.0f};
    l.canvasTableDiffSize = {208.0f, 258.0f};
    l.canvasMaxTablesInPage = 12;
    l.canvasColumnNum = 4;
  }
  return l;
}
