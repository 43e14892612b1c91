#pragma once
// TrueType text for the SDL backend: font names as the game gives them
// ("Helvetica-Bold", "HelveticaNeue") are matched through fontconfig to an
// installed font; text with characters that font lacks is set in a fall-back that
// covers Chinese (WenQuanYi Micro Hei), the whole text when the fall-back holds
// every character of it, else only those characters. One layout routine serves both measuring and
// drawing, so a label's content size and its picture always agree.
#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/label.h"
#include "engine/renderer.h"

namespace eng::sdl {

// The fontconfig pattern for an engine font name: "Helvetica-Bold" ->
// "Helvetica:style=Bold", "HelveticaNeue" -> "Helvetica Neue", "Arial-BoldMT" ->
// "Arial:style=Bold". An empty name is the default sans face.
std::string fontPatternFor(const std::string& name);

// Code points of UTF-8 text; a malformed byte becomes U+FFFD.
std::u32string decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::u32string& text);

// fontconfig and FreeType start on the first call that needs them (a first
// screen without text never waits for them).
class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  bool ok() {
    start();
    return ok_;
  }
  // The font file fontconfig gives for a name (cached); empty when none.
  std::string fileFor(const std::string& name);

  struct Run {
    TTF_Font* font = nullptr;  // the font at the layout's size (outline 0)
    std::string file;          // to reopen it with an outline
    long faceIndex = 0;
    bool bold = false;  // drawn bold by the library: a face of no bold weight
    std::string text;   // UTF-8
    int x = 0;          // pixels from the line's start
    int width = 0;
  };
  struct Line {
    std::vector<Run> runs;
    int width = 0;
  };
  struct Layout {
    std::vector<Line> lines;
    int lineHeight = 0;
    int ascent = 0;
    int width = 0;   // widest line
    int height = 0;  // lines x line height
    int pixelSize = 0;
  };
  // Lines split at '\n' and, when wrapWidth > 0, wrapped at spaces (or between
  // any two wide characters, or anywhere in a word longer than the line). The
  // fonts of a layout stay open until the next layout.
  Layout layout(const std::string& text, const std::string& fontName, int pixelSize, float wrapWidth);

  // The label's picture at `scale` pixels per design unit (less for a picture
  // over 4096 pixels, which is then drawn stretched): white fill (the node
  // colour tints it), outline and shadow baked in. `*scaleUsed` gets the scale
  // drawn at, `padLeft` and `padTop` the pixels the picture reaches left of and
  // above the box (outline, shadow, and text hinted wider or taller than a box
  // the text sized). Null for empty text or a broken size.
  SDL_Surface* renderLabel(const std::string& text, const TextStyle& style, float scale,
                           const Size& contentSize, int* padLeft, int* padTop, float* scaleUsed);

  // Fonts open now. Each size of each face is a font of its own, and a window
  // resized by hand meets many sizes: beyond kOpenFontLimit the ones used least
  // lately are closed at the next layout.
  std::size_t openFonts() const { return fonts_.size(); }
  static constexpr std::size_t kOpenFontLimit = 48;

 private:
  void start();
  TTF_Font* open(const std::string& file, long index, int pixelSize, int outline, bool bold = false);
  // Closes the fonts used least lately while more than the limit are open.
  void trim();

  bool started_ = false;
  bool ok_ = false;
  bool ttfStarted_ = false;
  bool fcStarted_ = false;
  std::map<std::string, std::string> files_;
  struct OpenFont {
    TTF_Font* font = nullptr;  // null: the file would not open at that size
    unsigned long used = 0;    // the use count when last asked for
  };
  std::map<std::tuple<std::string, long, int, int, bool>, OpenFont> fonts_;
  unsigned long uses_ = 0;
  std::string fallbackFile_;
  // A Chinese face of a bold weight, for text in a bold face; without one the fall-back is
  // drawn bold.
  std::string boldFallbackFile_;
  long boldFallbackIndex_ = 0;
};

// Real font metrics for labels (install with Label::setTextMeasurer).
class SdlTextMeasurer : public TextMeasurer {
 public:
  explicit SdlTextMeasurer(FontLibrary& fonts) : fonts_(fonts) {}
  Size measure(const std::string& text, const TextStyle& style) override;

 private:
  FontLibrary& fonts_;
};

}  // namespace eng::sdl
