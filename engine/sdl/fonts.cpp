/*
 * Finds font files through fontconfig, opens them with SDL_ttf, and measures and draws labels with
 * them. renderLabel and measure both go through layout, which splits the text into lines and each
 * line into runs of one face, so a label is wrapped by the same rules whether it is sized or
 * drawn. layout gets its files from fileFor, which starts the libraries on first use, and its
 * faces from the cache behind open. The cache is trimmed at the start of layout, so the font
 * pointers inside a Layout must not be used after the next layout call.
 */
#include "engine/sdl/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace eng::sdl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Faces that cover Chinese, tried in order for characters the named font lacks.
constexpr const char* kFallbackPatterns[] = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                                             "Droid Sans Fallback", "sans-serif:lang=zh-cn"};
constexpr const char* kBoldFallbackPatterns[] = {
    "Noto Sans CJK SC:weight=bold", "Source Han Sans SC:weight=bold", "sans-serif:lang=zh-cn:weight=bold"};

// Shared by all FontLibrary objects, because FcFini drops the configuration for the whole process
// and only the last user may call it. It is a plain int, so libraries are to be started and
// destroyed on one thread.
int fontconfigUsers = 0;
constexpr float kMaxLabelPixels = 4096;

// Decides where a line may break, not how broad a glyph is. The test is coarse: a dash such as
// U+2014 also counts as wide and allows a break beside it.
bool isWide(char32_t c) { return c >= 0x1100; }

// "HelveticaNeue" -> "Helvetica Neue"; "ArialMT" -> "Arial".
std::string spacedFamily(std::string family) {
  // The size check keeps a family called just "MT" from becoming empty.
  if (family.size() > 2 && family.compare(family.size() - 2, 2, "MT") == 0) family.resize(family.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < family.size(); ++i) {
    char c = family[i];
    if (i > 0 && std::isupper(static_cast<unsigned char>(c)) &&
        std::islower(static_cast<unsigned char>(family[i - 1])))
      out += ' ';
    out += c;
  }
  return out;
}

// Returns an empty string when the pattern cannot be parsed or nothing matches. index and weight
// are written only when the matched face states them, so callers set their defaults first.
std::string fcMatchFile(const std::string& pattern, long* index, int* weight = nullptr) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!pat) return "";
  // fontconfig expects both substitutions before a match: the first applies the configured rules,
  // the second fills in properties that are still unset.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  std::string file;
  if (match) {
    FcChar8* f = nullptr;
    // The string belongs to the match pattern, so it is copied into file before that pattern is
    // destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<char*>(f);
    int idx = 0;
    if (index && FcPatternGetInteger(match, FC_INDEX, 0, &idx) == FcResultMatch) *index = idx;
    int w = 0;
    if (weight && FcPatternGetInteger(match, FC_WEIGHT, 0, &w) == FcResultMatch) *weight = w;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

// Straight-alpha "over" of an ARGB8888 source onto an ARGB8888 destination at
// (dx, dy), the source's alpha scaled by alphaMul (0..1) and, when `tint` is set,
// its colour replaced by `colour`.
void blendOver(SDL_Surface* dst, SDL_Surface* src, int dx, int dy, float alphaMul, const SDL_Color* tint) {
  if (!dst || !src) return;
  for (int y = 0; y < src->h; ++y) {
    int ty = dy + y;
    if (ty < 0 || ty >= dst->h) continue;
    // Rows are reached through pitch, since a surface row may be longer than its pixels.
    const auto* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + y * src->pitch);
    auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + ty * dst->pitch);
    for (int x = 0; x < src->w; ++x) {
      int tx = dx + x;
      if (tx < 0 || tx >= dst->w) continue;
      Uint32 sp = s[x];
      float sa = static_cast<float>(sp >> 24) / 255.0f * alphaMul;
      // Besides saving work, this keeps oa above 0 for the division in mix.
      if (sa <= 0) continue;
      float sr = tint ? tint->r : static_cast<float>((sp >> 16) & 0xFF);
      float sg = tint ? tint->g : static_cast<float>((sp >> 8) & 0xFF);
      float sb = tint ? tint->b : static_cast<float>(sp & 0xFF);
      Uint32 dp = d[tx];
      float da = static_cast<float>(dp >> 24) / 255.0f;
      // Half-transparent white over opaque black gives oa 1 and colour 128. Over a clear pixel da
      // is 0, so oa equals sa and the source colour comes through unchanged.
      float oa = sa + da * (1 - sa);
      auto mix = [&](float sc, Uint32 shift) {
        float dc = static_cast<float>((dp >> shift) & 0xFF);
        return static_cast<Uint32>(std::lround((sc * sa + dc * da * (1 - sa)) / oa)) & 0xFF;
      };
      d[tx] = (static_cast<Uint32>(std::lround(oa * 255)) << 24) | (mix(sr, 16) << 16) | (mix(sg, 8) << 8) |
              mix(sb, 0);
    }
  }
}

}  // namespace

// Turns a PostScript-like name into a fontconfig pattern: "Arial-BoldMT" splits at the dash, loses
// "MT" and becomes "Arial:weight=bold"; "HelveticaNeue-LightItalic" becomes "Helvetica
// Neue:weight=light:slant=italic".
std::string fontPatternFor(const std::string& name) {
  if (name.empty()) return "sans-serif";
  std::string family = name, style;
  auto dash = name.find('-');
  if (dash != std::string::npos) {
    family = name.substr(0, dash);
    style = name.substr(dash + 1);
    if (style.size() > 2 && style.compare(style.size() - 2, 2, "MT") == 0) style.resize(style.size() - 2);
  }
  // A file name ("Marker Felt.ttf") asks for its family.
  auto dot = family.rfind('.');
  // Only a dot with at most three characters after it counts as an extension, so a longer tail
  // stays part of the family.
  if (dot != std::string::npos && family.size() - dot <= 4) family.resize(dot);
  std::string pattern = spacedFamily(family);
  // Characters fontconfig treats as syntax would change the pattern's meaning.
  pattern.erase(std::remove_if(pattern.begin(), pattern.end(),
                               [](char c) { return c == ':' || c == '\\' || c == ','; }),
                pattern.end());
  if (!style.empty()) {
    std::string lower;
    for (char c : style) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // These are substring tests: "SemiBold" counts as bold, while a word such as "Medium" adds
    // nothing to the pattern.
    bool bold = lower.find("bold") != std::string::npos;
    bool italic = lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos;
    bool light = lower.find("light") != std::string::npos;
    if (bold) pattern += ":weight=bold";
    if (light) pattern += ":weight=light";
    if (italic) pattern += ":slant=italic";
  }
  return pattern;
}

// Each byte that does not start an acceptable sequence becomes one U+FFFD and decoding resumes at
// the very next byte, so a damaged sequence cannot swallow the good characters after it.
std::u32string decodeUtf8(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // Also catches a sequence cut off by the end of the string, which keeps the reads of s[i + k]
    // below in range.
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. For E4 B8 AD, len is 3 and the mask 0x0F,
    // leaving 4; the two following bytes add six bits each, giving 0x4E2D.
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    bool bad = false;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) bad = true;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (bad || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// The inverse of decodeUtf8, needed because SDL_ttf is handed UTF-8. The decoder yields nothing
// above 0x10FFFF and no surrogates, so four lengths are enough for its output.
std::string encodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

FontLibrary::FontLibrary() = default;

void FontLibrary::start() {
  if (started_) return;
  // Set before the outcome is known, so a failed start is not repeated on each lookup.
  started_ = true;
  // Both libraries count their users: every library object holds one of each.
  ttfStarted_ = TTF_Init() == 0;
  fcStarted_ = FcInit() == FcTrue;
  if (fcStarted_) ++fontconfigUsers;
  ok_ = ttfStarted_ && fcStarted_;
  for (const char* p : kFallbackPatterns) {
    std::string f = fcMatchFile(p, nullptr);
    // fontconfig always answers something; keep only faces that hold Chinese.
    if (f.empty()) continue;
    // Opens face 0 of the file, the same face layout uses for the regular fall-back, so the
    // coverage test holds for what is drawn.
    TTF_Font* probe = TTF_OpenFont(f.c_str(), 12);
    bool covers = probe && TTF_GlyphIsProvided32(probe, 0x4E2D);
    if (probe) TTF_CloseFont(probe);
    if (covers) {
      fallbackFile_ = f;
      break;
    }
  }
  for (const char* p : kBoldFallbackPatterns) {
    long index = 0;
    int weight = 0;
    // weight stays 0 when the match states none, and the face is then turned down as not bold.
    std::string f = fcMatchFile(p, &index, &weight);
    // fontconfig answers its nearest face, which may be a regular one.
    if (f.empty() || weight < FC_WEIGHT_BOLD) continue;
    TTF_Font* probe = TTF_OpenFontIndex(f.c_str(), 12, index);
    bool covers = probe && TTF_GlyphIsProvided32(probe, 0x4E2D);
    if (probe) TTF_CloseFont(probe);
    if (covers) {
      boldFallbackFile_ = f;
      boldFallbackIndex_ = index;
      break;
    }
  }
}

FontLibrary::~FontLibrary() {
  // Fonts have to be closed before TTF_Quit. Failed opens are stored as null entries, hence the
  // check.
  for (auto& [key, open] : fonts_)
    if (open.font) TTF_CloseFont(open.font);
  fonts_.clear();
  if (ttfStarted_) TTF_Quit();
  // The last user lets fontconfig free its configuration.
  if (fcStarted_ && --fontconfigUsers == 0) FcFini();
}

std::string FontLibrary::fileFor(const std::string& name) {
  start();
  auto it = files_.find(name);
  if (it != files_.end()) return it->second;
  std::string file = fcMatchFile(fontPatternFor(name), nullptr);
  // An empty result is stored as well, so a name that matched nothing is not looked up again.
  files_[name] = file;
  return file;
}

TTF_Font* FontLibrary::open(const std::string& file, long index, int pixelSize, int outline, bool bold) {
  if (file.empty() || pixelSize <= 0) return nullptr;
  // Outline and bold are part of the key because SDL_ttf keeps them as state of the font object;
  // sharing one object would let one label's style leak into another's.
  auto key = std::make_tuple(file, index, pixelSize, outline, bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) {
    it->second.used = ++uses_;
    return it->second.font;
  }
  TTF_Font* f = TTF_OpenFontIndex(file.c_str(), pixelSize, index);
  if (f) {
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    if (outline > 0) TTF_SetFontOutline(f, outline);
    if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
  }
  fonts_[key] = OpenFont{f, ++uses_};  // a failure is remembered too, so it is not retried every frame
  return f;
}

void FontLibrary::trim() {
  if (fonts_.size() <= kOpenFontLimit) return;
  std::vector<unsigned long> stamps;
  for (const auto& [key, open] : fonts_) stamps.push_back(open.used);
  // Down to three quarters, so that a run of new sizes does not trim at every layout.
  const std::size_t keep = kOpenFontLimit * 3 / 4;
  // Each use gets a fresh stamp, so no two are equal and exactly keep entries survive. If the
  // limit were 40, a cache of 41 would shrink to the 30 used last. Remembered failures take part
  // too, and once dropped they are tried again.
  std::nth_element(stamps.begin(), stamps.end() - keep, stamps.end());
  const unsigned long oldestKept = *(stamps.end() - keep);
  for (auto it = fonts_.begin(); it != fonts_.end();) {
    if (it->second.used < oldestKept) {
      if (it->second.font) TTF_CloseFont(it->second.font);
      it = fonts_.erase(it);
    } else {
      ++it;
    }
  }
}

FontLibrary::Layout FontLibrary::layout(const std::string& text, const std::string& fontName, int pixelSize,
                                        float wrapWidth) {
  // Has to come before any open below: trimming later could close a font already stored in a run.
  trim();
  Layout out;
  out.pixelSize = pixelSize;
  // fileFor starts the library, which is what fills in the fall-back files read below.
  const std::string primaryFile = fileFor(fontName);
  TTF_Font* primary = open(primaryFile, 0, pixelSize, 0);
  // Chinese beside bold Latin text is bold too.
  const bool bold = fontPatternFor(fontName).find(":weight=bold") != std::string::npos;
  const bool boldFace = bold && !boldFallbackFile_.empty();
  const std::string& fallbackFile = boldFace ? boldFallbackFile_ : fallbackFile_;
  const long fallbackIndex = boldFace ? boldFallbackIndex_ : 0;
  // Without a real bold fall-back face, SDL_ttf is asked to embolden the regular one.
  const bool drawnBold = bold && !boldFace;
  TTF_Font* fallback = open(fallbackFile, fallbackIndex, pixelSize, 0, drawnBold);
  std::u32string all = decodeUtf8(text);
  // Text the named face cannot show wholly (Chinese in a Latin face) is set in the
  // fall-back throughout when it can show all of it, so digits and colons match
  // the characters beside them.
  if (primary && fallback) {
    auto blank = [](char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    bool lacking = false, covered = true;
    for (char32_t c : all) {
      if (blank(c)) continue;
      lacking = lacking || !TTF_GlyphIsProvided32(primary, c);
      covered = covered && TTF_GlyphIsProvided32(fallback, c);
    }
    // With primary null, fontFor, the metrics and the run files all turn to the fall-back. If the
    // fall-back lacks even one character, primary stays and the faces are mixed character by
    // character.
    if (lacking && covered) primary = nullptr;
  }
  TTF_Font* metrics = primary ? primary : fallback;
  // With no usable face the layout has no lines, and renderLabel then returns null.
  if (!metrics) return out;
  // One face sets the line height for the whole text, even for lines with runs in the other face.
  out.lineHeight = TTF_FontLineSkip(metrics);
  out.ascent = TTF_FontAscent(metrics);

  auto fontFor = [&](char32_t c) -> TTF_Font* {
    // Spaces and tabs stay with the primary face without a coverage test. A character neither face
    // holds also ends up there, or in the fall-back when there is no primary.
    if (primary && (c == '\t' || c == ' ' || TTF_GlyphIsProvided32(primary, c))) return primary;
    if (fallback && TTF_GlyphIsProvided32(fallback, c)) return fallback;
    return primary ? primary : fallback;
  };
  auto widthOf = [](TTF_Font* f, const std::u32string& s) {
    int w = 0, h = 0;
    if (f && !s.empty()) TTF_SizeUTF8(f, encodeUtf8(s).c_str(), &w, &h);
    return w;
  };
  // One line of code points into runs of one font each.
  auto makeLine = [&](const std::u32string& chars) {
    Line line;
    std::size_t i = 0;
    while (i < chars.size()) {
      TTF_Font* f = fontFor(chars[i]);
      std::size_t j = i + 1;
      while (j < chars.size() && fontFor(chars[j]) == f) ++j;
      Run run;
      run.font = f;
      const bool inFallback = f != primary;
      // File, face index and boldness are recorded so that renderLabel can open the same face
      // again with an outline.
      run.file = inFallback ? fallbackFile : primaryFile;
      run.faceIndex = inFallback ? fallbackIndex : 0;
      run.bold = inFallback && drawnBold;
      std::u32string part = chars.substr(i, j - i);
      run.text = encodeUtf8(part);
      // The offset in pixels from the start of the line: after a run 40 wide the next starts at
      // 40, and if that is 25 wide the line measures 65.
      run.x = line.width;
      run.width = widthOf(f, part);
      line.width += run.width;
      line.runs.push_back(std::move(run));
      i = j;
    }
    return line;
  };
  auto lineWidth = [&](const std::u32string& chars) { return makeLine(chars).width; };

  // Starts with one paragraph, so empty text still gives one line. "a\n\nb" gives three, the empty
  // one keeping its height, and dropping '\r' makes "\r\n" a single break.
  std::vector<std::u32string> paragraphs(1);
  for (char32_t c : all) {
    if (c == '\n') {
      paragraphs.emplace_back();
    } else if (c != '\r') {
      paragraphs.back().push_back(c);
    }
  }
  const int limit = wrapWidth > 0 ? static_cast<int>(std::floor(wrapWidth)) : 0;
  for (const auto& para : paragraphs) {
    if (limit <= 0 || lineWidth(para) <= limit) {
      out.lines.push_back(makeLine(para));
      continue;
    }
    // Greedy wrap: break after the last space or wide character that fits.
    std::size_t start = 0;
    while (start < para.size()) {
      // end is exclusive and grows until the piece is too wide. With 10-pixel characters and a
      // limit of 60, "aa bb cc" fails at end 7 with lastBreak 5, giving "aa bb" and then "cc".
      std::size_t end = start + 1, lastBreak = std::u32string::npos;
      while (end <= para.size()) {
        if (lineWidth(para.substr(start, end - start)) > limit) break;
        if (end < para.size() && (para[end] == ' ' || isWide(para[end]) || isWide(para[end - 1])))
          lastBreak = end;
        ++end;
      }
      std::size_t cut;
      // Running past the end means that all the remaining text fits.
      if (end > para.size()) {
        cut = para.size();
      } else if (lastBreak != std::u32string::npos && lastBreak > start) {
        cut = lastBreak;
      } else {
        // end - 1 is the longest piece that fitted. Taking at least one character keeps the loop
        // moving when even a single one is wider than the limit.
        cut = std::max(start + 1, end - 1);  // a word longer than the line
      }
      // Spaces at a break are dropped from both lines; a paragraph that fits whole keeps its own.
      std::u32string piece = para.substr(start, cut - start);
      while (!piece.empty() && piece.back() == ' ') piece.pop_back();
      out.lines.push_back(makeLine(piece));
      start = cut;
      while (start < para.size() && para[start] == ' ') ++start;
    }
  }
  for (const auto& l : out.lines) out.width = std::max(out.width, l.width);
  out.height = static_cast<int>(out.lines.size()) * out.lineHeight;
  return out;
}

// The caller owns the returned surface. padLeft and padTop tell how far the content box lies
// inside it; they are written only on success, while scaleUsed may be set even when the result is
// null.
SDL_Surface* FontLibrary::renderLabel(const std::string& text, const TextStyle& style, float scale,
                                      const Size& contentSize, int* padLeft, int* padTop, float* scaleUsed) {
  // Written as !(x > 0) so that NaN is refused as well.
  if (text.empty() || !(scale > 0) || !(style.fontSize > 0) || !std::isfinite(style.fontSize)) return nullptr;
  if (!(contentSize.width >= 0) || !(contentSize.height >= 0) || !std::isfinite(contentSize.width) ||
      !std::isfinite(contentSize.height))
    return nullptr;
  // A picture no renderer can hold: drawn smaller and stretched instead.
  const float largest = std::max({contentSize.width, contentSize.height, style.fontSize}) * scale;
  // A label 6000 wide at scale 2 would need 12000 pixels; the scale drops to about 0.683 and the
  // box to 4096. Margins for outline and shadow come on top of that.
  if (largest > kMaxLabelPixels) scale *= kMaxLabelPixels / largest;
  *scaleUsed = scale;
  const int px = std::max(1, static_cast<int>(std::lround(style.fontSize * scale)));
  const float wrap = style.dimensions.width > 0 ? style.dimensions.width * scale : 0;
  Layout lay = layout(text, style.fontName, px, wrap);
  if (lay.lines.empty() || lay.lineHeight <= 0) return nullptr;

  const int boxW = std::max(1, static_cast<int>(std::ceil(contentSize.width * scale)));
  const int boxH = std::max(1, static_cast<int>(std::ceil(contentSize.height * scale)));
  const int outline = style.stroke ? std::max(0, static_cast<int>(std::lround(style.strokeSize * scale))) : 0;
  int shadowX = 0, shadowY = 0;
  if (style.shadow) {
    shadowX = static_cast<int>(std::lround(style.shadowOffset.width * scale));
    shadowY = static_cast<int>(std::lround(-style.shadowOffset.height * scale));  // y up -> y down
  }
  // A box sized by the text was measured at the design size; hinted at this size the
  // text can come out a few pixels larger. The picture grows by that much, on the
  // side(s) the alignment leaves free, so nothing is cut off and the text keeps its
  // size and place. A fixed box still clips what does not fit it.
  const int overW = style.dimensions.width > 0 ? 0 : std::max(0, lay.width - boxW);
  const int overH = style.dimensions.height > 0 ? 0 : std::max(0, lay.height - boxH);
  // If a box measured 100 wide and the text comes out at 104, the picture extends 0 to the left
  // for left-aligned text, 4 for right-aligned and 2 for centred.
  const int overLeft = style.hAlign == TextStyle::HAlign::kLeft    ? 0
                       : style.hAlign == TextStyle::HAlign::kRight ? overW
                                                                   : overW / 2;
  const int textW = boxW + overW, textH = boxH + overH;
  // The shadow widens only the side it falls on: an outline of 2 with a shadow offset of 3 to the
  // right gives left 2 and right 5.
  const int left = outline + std::max(0, -shadowX), right = outline + std::max(0, shadowX);
  const int top = outline + std::max(0, -shadowY), bottom = outline + std::max(0, shadowY);
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, textW + left + right, textH + top + bottom, 32,
                                                     SDL_PIXELFORMAT_ARGB8888);
  if (!surf) return nullptr;
  SDL_FillRect(surf, nullptr, 0);
  *padLeft = left + overLeft;
  *padTop = top + overH / 2;

  int y0 = 0;
  if (style.vAlign == TextStyle::VAlign::kCenter) y0 = (textH - lay.height) / 2;
  if (style.vAlign == TextStyle::VAlign::kBottom) y0 = textH - lay.height;
  // Without a fixed height the box follows the text, so vAlign is overridden and the text centred.
  // In a fixed box that is too low y0 can be negative; blendOver then skips the rows outside the
  // surface.
  if (style.dimensions.height <= 0) y0 = (textH - lay.height) / 2;

  // Three passes so every shadow lies under every outline, and every outline
  // under the fill.
  const SDL_Color white{255, 255, 255, 255};
  const SDL_Color black{0, 0, 0, 255};
  const SDL_Color strokeColour{style.strokeColor.r, style.strokeColor.g, style.strokeColor.b, 255};
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 0 && !style.shadow) continue;
    if (pass == 1 && outline == 0) continue;
    for (std::size_t li = 0; li < lay.lines.size(); ++li) {
      const Line& line = lay.lines[li];
      int x0 = 0;
      if (style.hAlign == TextStyle::HAlign::kCenter) x0 = (textW - line.width) / 2;
      if (style.hAlign == TextStyle::HAlign::kRight) x0 = textW - line.width;
      const int ly = y0 + static_cast<int>(li) * lay.lineHeight;
      for (const Run& run : line.runs) {
        if (!run.font || run.text.empty()) continue;
        const int rx = left + x0 + run.x, ry = top + ly;
        if (pass == 1) {
          // open does not trim, so fetching the outlined face leaves the run.font pointers of this
          // layout valid.
          TTF_Font* of = open(run.file, run.faceIndex, px, outline, run.bold);
          SDL_Surface* s = of ? TTF_RenderUTF8_Blended(of, run.text.c_str(), strokeColour) : nullptr;
          if (s) {
            // The outlined glyphs extend by the outline on every side, so the picture is shifted
            // back by that much to lie centred under the fill.
            blendOver(surf, s, rx - outline, ry - outline, 1, nullptr);
            SDL_FreeSurface(s);
          }
          continue;
        }
        SDL_Surface* s = TTF_RenderUTF8_Blended(run.font, run.text.c_str(), white);
        if (!s) continue;
        if (pass == 0) {
          // The glyphs are rendered white; the tint swaps in black and shadowOpacity scales their
          // alpha.
          blendOver(surf, s, rx + shadowX, ry + shadowY, style.shadowOpacity, &black);
        } else {
          blendOver(surf, s, rx, ry, 1, nullptr);
        }
        SDL_FreeSurface(s);
      }
    }
  }
  return surf;
}

// Measures at scale 1. A fixed dimension is returned as given, rounded up; one that is zero,
// negative or not finite counts as free and is taken from the layout. With a width of 120 and no
// height, the text wraps at 120 and the height is that of its lines.
Size SdlTextMeasurer::measure(const std::string& text, const TextStyle& style) {
  Size box = style.dimensions;
  if (!(box.width > 0) || !std::isfinite(box.width)) box.width = 0;
  if (!(box.height > 0) || !std::isfinite(box.height)) box.height = 0;
  // No size (or a broken one) draws nothing and takes no room.
  if (text.empty() || !(style.fontSize > 0) || style.fontSize > 4096) return box;
  const int px = std::max(1, static_cast<int>(std::lround(style.fontSize)));
  FontLibrary::Layout lay = fonts_.layout(text, style.fontName, px, box.width);
  float w = box.width > 0 ? box.width : static_cast<float>(lay.width);
  float h = box.height > 0 ? box.height : static_cast<float>(lay.height);
  return Size(std::ceil(w), std::ceil(h));
}

}  // namespace eng::sdl
