#pragma once
// Text labels and character-atlas labels. Both default to anchor (0.5, 0.5).
//
// A label's content size is the size of its rendered text, which comes from the
// text-measuring seam: headless, an estimate (see HeadlessTextMeasurer); the drawing
// backend installs one with real font metrics. Text is UTF-8.
#include <string>

#include "engine/node.h"
#include "engine/renderer.h"

namespace eng {

class Texture2D;

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual Size measure(const std::string& text, const TextStyle& style) = 0;
};

// Width per code point: 0.55 x the font size, 1.0 x for wide (CJK and later)
// characters; line height 1.2 x the font size; lines split at '\n' and, with a box
// width, wrapped at that width. With a box the size is the box (a box height of 0
// grows with the lines). Sizes are rounded up to whole units.
class HeadlessTextMeasurer : public TextMeasurer {
 public:
  Size measure(const std::string& text, const TextStyle& style) override;
};

class Label : public Node {
 public:
  static Label* create();
  static Label* create(const std::string& text, const std::string& fontName, float fontSize);
  static Label* create(const std::string& text, const std::string& fontName, float fontSize,
                       const Size& dimensions, TextStyle::HAlign hAlign,
                       TextStyle::VAlign vAlign = TextStyle::VAlign::kTop);
  bool initWithString(const std::string& text, const std::string& fontName, float fontSize);

  // The measurer all labels use; null restores the headless estimate. Not owned.
  static void setTextMeasurer(TextMeasurer* measurer);
  static TextMeasurer& textMeasurer();

  const std::string& getString() const { return text_; }
  void setString(const std::string& text);
  const std::string& getFontName() const { return style_.fontName; }
  void setFontName(const std::string& name);
  float getFontSize() const { return style_.fontSize; }
  void setFontSize(float size);
  const Size& getDimensions() const { return style_.dimensions; }
  void setDimensions(const Size& box);
  void setHorizontalAlignment(TextStyle::HAlign a);
  void setVerticalAlignment(TextStyle::VAlign a);
  // Outline of the given colour and width.
  void enableStroke(const Color3B& colour, float size);
  void disableStroke();
  // Shadow offset in design units, opacity 0..1 (values above 1 are read as 0..255).
  void enableShadow(const Size& offset, float opacity, float blur);
  void disableShadow();
  const TextStyle& getStyle() const { return style_; }

  // Measures again (after a measurer change).
  void updateContentSize();
  void draw(Renderer& renderer) override;

 protected:
  Label();
  std::string text_;
  TextStyle style_;
};

// Text drawn from a picture of equal-sized characters laid out row by row, starting
// with `startChar`. Characters outside the picture leave a blank cell.
class LabelAtlas : public Node {
 public:
  static LabelAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth,
                            int itemHeight, int startChar);
  ~LabelAtlas() override;

  const std::string& getString() const { return text_; }
  void setString(const std::string& text);
  Texture2D* getTexture() const { return texture_.get(); }
  void draw(Renderer& renderer) override;

 private:
  LabelAtlas();
  std::string text_;
  RefPtr<Texture2D> texture_;
  int itemWidth_ = 0;
  int itemHeight_ = 0;
  int startChar_ = 0;
};

}  // namespace eng
