/*
 * Turns text into a measured size and a draw command, for styled labels and for labels cut from a
 * character picture. A Label keeps its text and style together. Changes to the text, font or box
 * go through updateContentSize, which asks the current measurer for the size, while alignment,
 * stroke and shadow changes only mark the picture as changed. LabelAtlas needs no measurer, as its
 * size is the byte count times the cell size. Both draw methods hand the renderer a command and
 * submit nothing for empty text.
 */
#include "engine/label.h"

#include <cmath>
#include <vector>

#include "engine/texture.h"

namespace eng {

namespace {
// Used whenever g_measurer is null, so textMeasurer() can return a reference in every case.
HeadlessTextMeasurer g_headless;
TextMeasurer* g_measurer = nullptr;

// Code points of a UTF-8 string; a malformed byte counts as one character.
std::vector<char32_t> decode(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xE4 is 1110 0100 in binary, so its top four bits are 0xE
    // and the sequence has 3 bytes. A stray continuation byte such as 0x80 matches no pattern and
    // gets length 1.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the string is read as single bytes, which keeps the loop
    // below inside the string.
    if (i + static_cast<std::size_t>(len) > s.size()) len = 1;
    // The mask drops the length bits of the lead byte. For E4 B8 AD it leaves 4, and adding six
    // bits from each following byte gives 0x138 and then 0x4E2D.
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}
}  // namespace

Size HeadlessTextMeasurer::measure(const std::string& text, const TextStyle& style) {
  const float size = style.fontSize > 0 ? style.fontSize : 0;
  const float boxW = style.dimensions.width;
  float widest = 0;
  int lines = 1;
  float line = 0;
  for (char32_t cp : decode(text)) {
    if (cp == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      continue;
    }
    float w = size * (cp >= 0x1100 ? 1.0f : 0.55f);
    // Wrapping happens between any two characters, not at words. At size 20 a narrow character
    // takes 11, so a box of 50 holds four (44) and the fifth (55) starts a new line. The test for
    // line > 0 keeps a character wider than the box from leaving an empty line before it.
    if (boxW > 0 && line > 0 && line + w > boxW) {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    }
    line += w;
  }
  // The last line has no break after it, so it is compared here.
  widest = std::max(widest, line);
  // The line count starts at 1, so empty text needs its own case to get height 0. Two lines at
  // size 12 give 28.8, rounded up to 29.
  float height = text.empty() ? 0 : std::ceil(static_cast<float>(lines) * size * 1.2f);
  float width = std::ceil(widest);
  if (boxW > 0) width = boxW;
  if (style.dimensions.height > 0) height = style.dimensions.height;
  return Size(width, height);
}

// Only the pointer is kept, so the measurer must outlive its use here. Labels that already exist
// keep their old size until they are measured again.
void Label::setTextMeasurer(TextMeasurer* measurer) { g_measurer = measurer; }

TextMeasurer& Label::textMeasurer() { return g_measurer ? *g_measurer : g_headless; }

Label::Label() { anchorPoint_ = Point(0.5f, 0.5f); }

Label* Label::create() { return create("", "", 12); }

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize) {
  auto* l = new Label();
  return autoreleasedIf(l, l->initWithString(text, fontName, fontSize));
}

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize,
                     const Size& dimensions, TextStyle::HAlign hAlign, TextStyle::VAlign vAlign) {
  Label* l = create(text, fontName, fontSize);
  if (!l) return nullptr;
  // The fields are written directly so that the box and both alignments cost one further
  // measurement, after the unboxed one made by the shorter create.
  l->style_.dimensions = dimensions;
  l->style_.hAlign = hAlign;
  l->style_.vAlign = vAlign;
  l->updateContentSize();
  return l;
}

bool Label::initWithString(const std::string& text, const std::string& fontName, float fontSize) {
  text_ = text;
  style_.fontName = fontName;
  style_.fontSize = fontSize;
  updateContentSize();
  return true;
}

void Label::updateContentSize() {
  setContentSize(textMeasurer().measure(text_, style_));
  pictureChanged();  // the same size may hold other text
}

void Label::setString(const std::string& text) {
  if (text == text_) return;
  pictureChanged();
  text_ = text;
  updateContentSize();
}

void Label::setFontName(const std::string& name) {
  if (name == style_.fontName) return;
  pictureChanged();
  style_.fontName = name;
  updateContentSize();
}

void Label::setFontSize(float size) {
  if (size == style_.fontSize) return;
  pictureChanged();
  style_.fontSize = size;
  updateContentSize();
}

void Label::setDimensions(const Size& box) {
  if (box == style_.dimensions) return;
  pictureChanged();
  style_.dimensions = box;
  updateContentSize();
}

// Does not measure again: the content size stays as it was and only the picture is marked as
// changed.
void Label::setHorizontalAlignment(TextStyle::HAlign a) {
  style_.hAlign = a;
  pictureChanged();
}

void Label::setVerticalAlignment(TextStyle::VAlign a) {
  style_.vAlign = a;
  pictureChanged();
}

void Label::enableStroke(const Color3B& colour, float size) {
  style_.stroke = true;
  style_.strokeColor = colour;
  style_.strokeSize = size;
  pictureChanged();
}

void Label::disableStroke() {
  style_.stroke = false;
  pictureChanged();
}

void Label::enableShadow(const Size& offset, float opacity, float blur) {
  style_.shadow = true;
  style_.shadowOffset = offset;
  // A value of exactly 1 is fully opaque, not 1/255. So 0.5 stays 0.5, 128 becomes about 0.502,
  // 300 is capped to 1 and a negative value becomes 0.
  style_.shadowOpacity = opacity > 1 ? std::min(opacity, 255.0f) / 255.0f : std::max(opacity, 0.0f);
  style_.shadowBlur = blur;
  pictureChanged();
}

void Label::disableShadow() {
  style_.shadow = false;
  pictureChanged();
}

void Label::draw(Renderer& renderer) {
  if (text_.empty()) return;
  LabelCommand cmd;
  cmd.transform = renderer.currentTransform();
  cmd.node = this;
  cmd.color = color_;
  cmd.opacity = opacity_;
  cmd.text = text_;
  cmd.style = style_;
  cmd.contentSize = contentSize_;
  renderer.drawLabel(cmd);
}

// ---- atlas ----

LabelAtlas::LabelAtlas() { anchorPoint_ = Point(0.5f, 0.5f); }

LabelAtlas::~LabelAtlas() = default;

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth,
                               int itemHeight, int startChar) {
  Texture2D* tex = TextureCache::getInstance()->addImage(charMapFile);
  // Checked before the object is made, so failure leaves nothing to release. Positive cell sizes
  // also keep the divisions in draw valid.
  if (!tex || itemWidth <= 0 || itemHeight <= 0) return nullptr;
  auto* l = new LabelAtlas();
  l->texture_.reset(tex);
  l->itemWidth_ = itemWidth;
  l->itemHeight_ = itemHeight;
  l->startChar_ = startChar;
  // Must follow the cell sizes, because setString computes the content size from them.
  l->setString(text);
  l->autorelease();
  return l;
}

void LabelAtlas::setString(const std::string& text) {
  // Empty text is let through even when unchanged, so a new label created with "" still gets its
  // content size: width 0 and the height of one cell.
  if (text == text_ && !text_.empty()) return;
  text_ = text;
  pictureChanged();
  // Counts bytes, not code points: a two-byte UTF-8 character takes two cells.
  setContentSize(Size(static_cast<float>(itemWidth_) * static_cast<float>(text_.size()),
                      static_cast<float>(itemHeight_)));
}

void LabelAtlas::draw(Renderer& renderer) {
  if (!texture_ || text_.empty()) return;
  AtlasCommand cmd;
  cmd.transform = renderer.currentTransform();
  cmd.node = this;
  cmd.color = color_;
  cmd.opacity = opacity_;
  cmd.texture = texture_.get();
  // Whole cells only: a picture 165 wide with cells of 16 has 10 columns, and the 5 pixels left
  // over are not used.
  const int columns = texture_->getPixelsWide() / itemWidth_;
  const int rows = texture_->getPixelsHigh() / itemHeight_;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    int index = static_cast<unsigned char>(text_[i]) - startChar_;
    // The test for columns comes before the division and remainder below, which would fail on 0.
    if (index < 0 || columns <= 0 || index >= columns * rows) continue;
    AtlasCommand::Quad q;
    // With 10 columns, index 23 is column 3 of row 2, both counted from 0.
    q.source = Rect(static_cast<float>((index % columns) * itemWidth_),
                    static_cast<float>((index / columns) * itemHeight_), static_cast<float>(itemWidth_),
                    static_cast<float>(itemHeight_));
    // Placed by the position in the text, not by the number of quads so far, so a skipped
    // character still takes up its width.
    q.dest = Rect(static_cast<float>(i) * static_cast<float>(itemWidth_), 0, static_cast<float>(itemWidth_),
                  static_cast<float>(itemHeight_));
    cmd.quads.push_back(q);
  }
  renderer.drawAtlas(cmd);
}

}  // namespace eng
