// What the SDL backend puts on screen, read back from a software surface.
#include <SDL_image.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "board/geometry.h"
#include "boardview/picture.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "engine/table_view.h"
#include "host/overlay.h"
#include "render_fixture.h"

namespace host_test {
namespace {

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

::testing::AssertionResult near(const Rgba& got, const Rgba& want, int tolerance = 40) {
  int d = std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b);
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want ("
                                       << want.r << "," << want.g << "," << want.b << ")";
}

void fillRect(SDL_Surface* s, int x, int y, int w, int h, Rgba c) {
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(
      s, &r,
      SDL_MapRGBA(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255));
}

// Red top left, green top right, blue bottom left, white bottom right.
void fillQuadrants(SDL_Surface* s, int x, int y, int w, int h) {
  fillRect(s, x, y, w / 2, h / 2, kRed);
  fillRect(s, x + w / 2, y, w / 2, h / 2, kGreen);
  fillRect(s, x, y + h / 2, w / 2, h / 2, kBlue);
  fillRect(s, x + w / 2, y + h / 2, w / 2, h / 2, kWhite);
}

// A picture of four coloured quadrants (fillQuadrants), or the same stored
// turned a quarter clockwise as a sprite sheet keeps a rotated frame.
std::string quadrantPicture(bool storedTurned) {
  static int serial = 0;
  std::string path =
      ::testing::TempDir() + "quad" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".png";
  const int w = storedTurned ? 20 : 40, h = storedTurned ? 40 : 20;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!storedTurned) {
    fillQuadrants(s, 0, 0, 40, 20);
  } else {
    // Turned clockwise: the picture's left column becomes the top row.
    fillRect(s, 0, 0, 10, 20, kBlue);
    fillRect(s, 10, 0, 10, 20, kRed);
    fillRect(s, 0, 20, 10, 20, kWhite);
    fillRect(s, 10, 20, 10, 20, kGreen);
  }
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  return path;
}

TEST_F(RenderTest, SpritesTurnFlipAndTintAsTheEngineSays) {
  struct Case {
    const char* name;
    bool sheetRotated;
    bool flipX, flipY;
    float rotation;
    eng::Color3B colour;
    Rgba topLeft, topRight, bottomLeft, bottomRight;
  };
  const eng::Color3B plain{255, 255, 255};
  const Case cases[] = {
      {"plain", false, false, false, 0, plain, kRed, kGreen, kBlue, kWhite},
      {"flip x", false, true, false, 0, plain, kGreen, kRed, kWhite, kBlue},
      {"flip y", false, false, true, 0, plain, kBlue, kWhite, kRed, kGreen},
      {"quarter turn clockwise", false, false, false, 90, plain, kBlue, kRed, kWhite, kGreen},
      {"half turn", false, false, false, 180, plain, kWhite, kBlue, kGreen, kRed},
      {"turned in the sheet", true, false, false, 0, plain, kRed, kGreen, kBlue, kWhite},
      {"turned in the sheet, flipped x", true, true, false, 0, plain, kGreen, kRed, kWhite, kBlue},
      {"tinted red",
       false,
       false,
       false,
       0,
       eng::Color3B{255, 0, 0},
       kRed,
       {0, 0, 0, 255},
       {0, 0, 0, 255},
       kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = quadrantPicture(c.sheetRotated);
    eng::Texture2D* tex = eng::TextureCache::getInstance()->addImage(file);
    ASSERT_NE(tex, nullptr);
    eng::SpriteFrame* frame = eng::SpriteFrame::createWithTexture(
        tex, eng::Rect(0, 0, 40, 20), c.sheetRotated, eng::Point(), eng::Size(40, 20));
    eng::Sprite* s = eng::Sprite::createWithSpriteFrame(frame);
    s->setScale(4);  // 160 x 80 on screen
    s->setPosition(320, 480);
    s->setFlipX(c.flipX);
    s->setFlipY(c.flipY);
    s->setRotation(c.rotation);
    s->setColor(c.colour);
    layer->addChild(s);
    draw();
    // A quarter turn makes it 80 wide and 160 high.
    const float dx = c.rotation == 90 ? 20 : 40, dy = c.rotation == 90 ? 40 : 20;
    EXPECT_TRUE(near(at(eng::Point(320 - dx, 480 + dy)), c.topLeft)) << "top left";
    EXPECT_TRUE(near(at(eng::Point(320 + dx, 480 + dy)), c.topRight)) << "top right";
    EXPECT_TRUE(near(at(eng::Point(320 - dx, 480 - dy)), c.bottomLeft)) << "bottom left";
    EXPECT_TRUE(near(at(eng::Point(320 + dx, 480 - dy)), c.bottomRight)) << "bottom right";
    s->removeFromParent();
    ::unlink(file.c_str());
  }
}

// The board picture as the board screen shows it, with one marble at hole 0:
// the lattice's hole centres must land on the picture's holes.
TEST_F(RenderTest, BoardHolesAndMarblesLandWhereTheLatticeSays) {
  eng::Sprite* board = eng::Sprite::create("CCBoard.png");
  ASSERT_NE(board, nullptr) << "the generated resources are missing";
  eng::Sprite* marble = eng::Sprite::create("marble1.png");
  ASSERT_NE(marble, nullptr);
  const float scale = 5.0f / 9.0f;
  board->setScale(scale);
  board->setPosition(320, 0.53f * 960);
  layer->addChild(board);
  BoardPoint p0;
  toPoint(0, &p0);
  marble->setPosition(p0.x, p0.y);
  board->addChild(marble);
  draw();

  SDL_Surface* picture = IMG_Load(eng::FileUtils::shared().fullPathForFilename("CCBoard.png").c_str());
  SDL_Surface* marblePicture = IMG_Load(eng::FileUtils::shared().fullPathForFilename("marble1.png").c_str());
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(marblePicture, nullptr);
  const int ph = picture->h;
  auto onScreen = [&](float bx, float by) { return at(board->convertToWorldSpace(eng::Point(bx, by))); };
  auto inPicture = [&](float bx, float by) {
    return pixelOf(picture, static_cast<int>(bx), ph - 1 - static_cast<int>(by));
  };
  // The centre hole: dark on screen, darker than the wood a third of a row
  // spacing above it, and the colour the picture has there.
  BoardPoint c;
  toPoint(kCentreHole, &c);
  Rgba hole = onScreen(c.x, c.y);
  Rgba wood = onScreen(c.x, c.y + kGridDiff.y / 3);
  EXPECT_LT(brightness(hole) + 60, brightness(wood));
  EXPECT_TRUE(near(hole, inPicture(c.x, c.y), 60));
  // Hole 0 shows the marble's own centre colour.
  Rgba marbleCentre = pixelOf(marblePicture, marblePicture->w / 2, marblePicture->h / 2);
  EXPECT_TRUE(near(onScreen(p0.x, p0.y), marbleCentre, 60));
  SDL_FreeSurface(picture);
  SDL_FreeSurface(marblePicture);
}

class LetterboxTest : public RenderTest {
 protected:
  void SetUp() override { start(eng::Size(640, 960), eng::Size(1280, 960)); }
};

TEST_F(LetterboxTest, DesignAreaIsCentredAndNothingSpillsIntoTheBorders) {
  layer->addChild(eng::LayerColor::create(eng::Color4B{255, 255, 255, 255}));
  // Partly outside the design area on the left.
  eng::LayerColor* spill = eng::LayerColor::create(eng::Color4B{0, 255, 0, 255}, 400, 100);
  spill->setPosition(-200, 0);
  layer->addChild(spill);
  draw();
  EXPECT_TRUE(near(pixelOf(surface, 100, 480), {0, 0, 0, 255}));   // left border
  EXPECT_TRUE(near(pixelOf(surface, 1200, 480), {0, 0, 0, 255}));  // right border
  EXPECT_TRUE(near(pixelOf(surface, 640, 480), kWhite));
  EXPECT_TRUE(near(pixelOf(surface, 250, 950), {0, 0, 0, 255}));  // the spill is cut off
  EXPECT_TRUE(near(pixelOf(surface, 330, 950), kGreen));
}

TEST_F(RenderTest, TableViewCellsAreClippedToTheView) {
  struct Source : eng::TableViewDataSource {
    eng::Size cellSizeForTable(eng::TableView*) override { return eng::Size(100, 100); }
    unsigned numberOfCellsInTableView(eng::TableView*) override { return 10; }
    eng::TableViewCell* tableCellAtIndex(eng::TableView* t, unsigned) override {
      eng::TableViewCell* c = t->dequeueCell();
      if (!c) {
        c = eng::TableViewCell::create();
        c->addChild(eng::LayerColor::create(eng::Color4B{255, 255, 255, 255}, 100, 100));
      }
      return c;
    }
  } source;
  eng::TableView* v = eng::TableView::create(&source, eng::Size(100, 250));
  v->setVerticalFillOrder(eng::VerticalFillOrder::kTopDown);
  v->setPosition(100, 100);
  layer->addChild(v);
  v->reloadData();
  draw();
  EXPECT_TRUE(near(at(eng::Point(150, 120)), kWhite));         // the third cell, half shown
  EXPECT_TRUE(near(at(eng::Point(150, 90)), {0, 0, 0, 255}));  // below the view
  EXPECT_TRUE(near(at(eng::Point(150, 340)), kWhite));
  EXPECT_TRUE(near(at(eng::Point(150, 360)), {0, 0, 0, 255}));  // above it
}

// Non-black pixels in a rectangle of the frame.
int inkIn(SDL_Surface* s, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += brightness(pixelOf(s, x, y)) > 90;
  return n;
}

TEST_F(RenderTest, LabelsDrawLatinAndChineseTextAndOutlines) {
  eng::Label* latin = eng::Label::create("Sternhalma", "Helvetica-Bold", 40);
  eng::Label* chinese =
      eng::Label::create("\xE4\xB8\xAD\xE5\x9B\xBD\xE8\xB7\xB3\xE6\xA3\x8B", "Helvetica-Bold", 40);
  ASSERT_NE(latin, nullptr);
  latin->setPosition(320, 800);
  chinese->setPosition(320, 600);
  layer->addChild(latin);
  layer->addChild(chinese);
  draw();
  // Real metrics: ten Latin letters are wider than four Chinese ones are tall.
  EXPECT_GT(latin->getContentSize().width, 150);
  EXPECT_NEAR(chinese->getContentSize().width, 160, 24);
  EXPECT_GT(inkIn(surface, 160, 130, 480, 190), 400);
  const int plain = inkIn(surface, 160, 330, 480, 390);
  EXPECT_GT(plain, 400) << "the fall-back font draws the Chinese text";
  // Beside bold Latin text Chinese is bold too: the same characters in a regular face take
  // less ink.
  eng::Label* regular =
      eng::Label::create("\xE4\xB8\xAD\xE5\x9B\xBD\xE8\xB7\xB3\xE6\xA3\x8B", "Helvetica", 40);
  regular->setPosition(320, 400);
  layer->addChild(regular);
  draw();
  EXPECT_GT(plain, inkIn(surface, 160, 530, 480, 590) * 11 / 10) << "bold Chinese as thin as regular";
  chinese->enableStroke(eng::Color3B{255, 255, 255}, 3);
  draw();
  EXPECT_GT(inkIn(surface, 150, 320, 490, 400), plain * 5 / 4) << "the outline thickens the text";
}

TEST(FontNames, MapToFontconfigPatterns) {
  struct Case {
    const char* name;
    const char* pattern;
  };
  const Case cases[] = {
      {"Helvetica-Bold", "Helvetica:weight=bold"}, {"Arial-BoldMT", "Arial:weight=bold"},
      {"HelveticaNeue", "Helvetica Neue"},         {"HelveticaNeue-Bold", "Helvetica Neue:weight=bold"},
      {"Marker Felt.ttf", "Marker Felt"},          {"", "sans-serif"},
      {"Evil:family=x,y\\", "Evilfamily=xy"},  // no pattern syntax gets through
  };
  for (const Case& c : cases) EXPECT_EQ(eng::sdl::fontPatternFor(c.name), c.pattern) << c.name;
}

TEST(FontLayout, TextWithChineseIsSetInTheFallBackThroughout) {
  eng::sdl::FontLibrary fonts;
  // The Chinese moves counter: characters, a colon and digits in one face.
  for (const char* text : {"Go \xE4\xB8\xAD\xE6\x96\x87!", "\xE6\xAD\xA5\xE6\x95\xB0: 12"}) {
    auto lay = fonts.layout(text, "Arial-BoldMT", 30, 0);
    ASSERT_EQ(lay.lines.size(), 1u) << text;
    ASSERT_EQ(lay.lines[0].runs.size(), 1u) << text;
    EXPECT_TRUE(TTF_GlyphIsProvided32(lay.lines[0].runs[0].font, 0x4E2D)) << text;
  }
  // Latin text keeps the face it names.
  auto latin = fonts.layout("Moves: 12", "Arial-BoldMT", 30, 0);
  auto chinese = fonts.layout("\xE4\xB8\xAD", "Arial-BoldMT", 30, 0);
  ASSERT_EQ(latin.lines[0].runs.size(), 1u);
  EXPECT_NE(latin.lines[0].runs[0].font, chinese.lines[0].runs[0].font);
}

TEST(FontLayout, WrapsAtSpacesAndBetweenChineseCharacters) {
  eng::sdl::FontLibrary fonts;
  auto words = fonts.layout("one two three four five six", "Helvetica-Bold", 20, 120);
  EXPECT_GE(words.lines.size(), 3u);
  for (const auto& l : words.lines) EXPECT_LE(l.width, 120);
  std::string cjk;
  for (int i = 0; i < 12; ++i) cjk += "\xE4\xB8\xAD";
  auto chars = fonts.layout(cjk, "Helvetica-Bold", 20, 100);
  EXPECT_GE(chars.lines.size(), 3u);
  for (const auto& l : chars.lines) EXPECT_LE(l.width, 100);
  // Malformed bytes are drawn as replacement characters, never read past.
  auto bad = fonts.layout(std::string("a\xE4\xB8", 3), "Helvetica-Bold", 20, 0);
  EXPECT_EQ(bad.lines.size(), 1u);
}

// A window resized by hand lays text out at size after size: the fonts open stay
// bounded, and a size closed is opened again when asked for.
TEST(FontLayout, FontsOfSizesNotUsedLatelyAreClosed) {
  eng::sdl::FontLibrary fonts;
  const int first = fonts.layout("Sternhalma \xE4\xB8\xAD", "Helvetica-Bold", 10, 0).width;
  ASSERT_GT(first, 0);
  for (int px = 11; px < 200; ++px) {
    EXPECT_GT(fonts.layout("Sternhalma \xE4\xB8\xAD", "Helvetica-Bold", px, 0).width, 0) << px;
    EXPECT_LE(fonts.openFonts(), eng::sdl::FontLibrary::kOpenFontLimit + 2) << px;
  }
  EXPECT_EQ(fonts.layout("Sternhalma \xE4\xB8\xAD", "Helvetica-Bold", 10, 0).width, first);
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

TEST_F(RenderTest, DialogIsDrawnOverTheSceneWithItsButtons) {
  layer->addChild(eng::LayerColor::create(eng::Color4B{255, 255, 255, 255}));
  host::Overlay overlay([](uint64_t, int) {});
  overlay.layout(eng::Size(640, 960));
  overlay.showDialog(1, "Rate Sternhalma", "If you enjoy the game, please rate it. Thank you!", "Rate now",
                     "Later");
  draw();
  renderer->beginOverlay(harness->director()->getFrameInfo());
  overlay.root()->visit(*renderer);
  renderer->endFrame();
  SDL_RenderPresent(sdl);
  if (const char* dump = std::getenv("STERN_DUMP_OVERLAY")) IMG_SavePNG(surface, dump);
  // The scene is dimmed, the panel and the buttons show the game's pictures (a navy
  // panel, a green first and a blue second button), the labels their ink.
  Rgba dimmed = at(eng::Point(20, 20));
  EXPECT_LT(brightness(dimmed), 3 * 140);
  EXPECT_GT(brightness(dimmed), 3 * 60);
  auto buttons = overlay.buttonRects();
  ASSERT_EQ(buttons.size(), 2u);
  Rgba panel = at(eng::Point(buttons[0].getMinX() + 4, buttons[0].getMaxY() + 12));
  EXPECT_GT(panel.b, panel.r + 30) << "navy panel";
  EXPECT_LT(brightness(panel), 3 * 110);
  Rgba first = at(eng::Point(buttons[0].getMinX() + 20, buttons[0].getMidY() + 14));
  Rgba second = at(eng::Point(buttons[1].getMinX() + 20, buttons[1].getMidY() + 14));
  EXPECT_GT(first.g, first.r + 40) << "green first button";
  EXPECT_GT(first.g, first.b + 40);
  EXPECT_GT(second.b, second.r + 60) << "blue second button";
  int ink = 0;
  for (float x = buttons[0].getMinX(); x < buttons[0].getMaxX(); x += 1)
    ink += brightness(at(eng::Point(x, buttons[0].getMidY()))) > 600;
  EXPECT_GT(ink, 10) << "the button's text";
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

// A stretched copy belongs to its picture: a new picture that SDL happens to
// place where a dropped one was must not show the old one's copy.
TEST_F(RenderTest, StretchedCopiesGoWithTheirPictures) {
  std::string path = ::testing::TempDir() + "solid" + std::to_string(::getpid()) + ".png";
  SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 10, 10, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(pic, nullptr, SDL_MapRGBA(pic->format, 255, 0, 0, 255));
  IMG_SavePNG(pic, path.c_str());
  SDL_FreeSurface(pic);
  eng::Sprite* s = eng::Sprite::create(path);
  ASSERT_NE(s, nullptr);
  s->setScale(3.3f);
  s->setPosition(100, 100);
  layer->addChild(s);
  draw();
  EXPECT_TRUE(near(at(eng::Point(100, 100)), kRed));
  EXPECT_EQ(renderer->stretchedCopies(), 1u);
  s->removeFromParent();
  eng::TextureCache::getInstance()->removeAllTextures();
  EXPECT_EQ(renderer->stretchedCopies(), 0u);
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

// The first picture of a new scene lets go of the sheets only the scene gone
// drew; coming back reads them again.
TEST_F(RenderTest, ASceneChangeLetsGoOfTheSheetsOfTheSceneGone) {
  auto solid = [](const char* name, Uint8 r, Uint8 g, Uint8 b) {
    std::string path = ::testing::TempDir() + name + std::to_string(::getpid()) + ".png";
    SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 10, 10, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(pic, nullptr, SDL_MapRGBA(pic->format, r, g, b, 255));
    IMG_SavePNG(pic, path.c_str());
    SDL_FreeSurface(pic);
    return path;
  };
  const std::string red = solid("red", 255, 0, 0), both = solid("both", 0, 0, 255);
  auto show = [&](const std::vector<std::string>& pictures) {
    eng::Scene* next = eng::Scene::create();
    float x = 100;
    for (const auto& p : pictures) {
      eng::Sprite* s = eng::Sprite::create(p);
      s->setPosition(x, 100);
      x += 100;
      next->addChild(s);
    }
    harness->director()->replaceScene(next);
    draw();
  };
  show({red, both});
  EXPECT_TRUE(near(at(eng::Point(100, 100)), kRed));
  EXPECT_EQ(renderer->heldPictures(), 2u);
  eng::Label* label = eng::Label::create("gone", "Helvetica", 30);
  harness->runningScene()->addChild(label);
  draw();
  EXPECT_EQ(renderer->cachedLabels(), 1u);
  show({both});
  EXPECT_EQ(renderer->heldPictures(), 1u);  // the red one went with its scene, the label too
  EXPECT_EQ(renderer->cachedLabels(), 0u);
  show({red});
  EXPECT_TRUE(near(at(eng::Point(100, 100)), kRed));
  EXPECT_EQ(renderer->heldPictures(), 1u);
  ::unlink(red.c_str());
  ::unlink(both.c_str());
}

TEST_F(RenderTest, OddLabelSizesNeitherCrashNorDrawGiantPictures) {
  struct Case {
    float fontSize;
    eng::Size box;
  };
  const Case cases[] = {{0, {}}, {-5, {}}, {NAN, {}}, {1e6f, {}}, {30, {1e7f, 1e7f}}, {30, {NAN, 20}}};
  for (const Case& c : cases) {
    eng::Label* l = eng::Label::create("Sternhalma \xE4\xB8\xAD", "Helvetica-Bold", c.fontSize, c.box,
                                       eng::TextStyle::HAlign::kLeft);
    ASSERT_NE(l, nullptr);
    l->setPosition(320, 480);
    layer->addChild(l);
    draw();
    l->removeFromParent();
  }
  EXPECT_EQ(renderer->errors(), 0);
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

TEST_F(RenderTest, HugeSpritesShowTheirVisiblePart) {
  struct Case {
    bool flipX;
    float rotation;
    Rgba topLeft, bottomRight;
  };
  const Case cases[] = {{false, 0, kRed, kWhite}, {true, 0, kGreen, kBlue}, {false, 180, kWhite, kRed}};
  std::string file = quadrantPicture(false);
  for (const Case& c : cases) {
    eng::Sprite* s = eng::Sprite::create(file);
    ASSERT_NE(s, nullptr);
    s->setScale(2000);  // 80000 x 40000 pixels, centred on the frame
    s->setPosition(320, 480);
    s->setFlipX(c.flipX);
    s->setRotation(c.rotation);
    layer->addChild(s);
    draw();
    // One picture pixel covers 2000 frame pixels, so where the quadrants meet is
    // only near the middle; the frame's corners show the right quadrants.
    EXPECT_TRUE(near(at(eng::Point(5, 955)), c.topLeft));
    EXPECT_TRUE(near(at(eng::Point(635, 5)), c.bottomRight));
    s->removeFromParent();
  }
  ::unlink(file.c_str());
  EXPECT_EQ(renderer->errors(), 0);
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

TEST_F(RenderTest, CharacterAtlasLabelsDrawTheirCells) {
  // "0" red, "1" green, "2" blue, in two rows of two cells.
  std::string path = ::testing::TempDir() + "atlas" + std::to_string(::getpid()) + ".png";
  SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 20, 20, 32, SDL_PIXELFORMAT_ARGB8888);
  const Rgba colours[] = {kRed, kGreen, kBlue};
  for (int i = 0; i < 3; ++i) {
    SDL_Rect r{(i % 2) * 10, (i / 2) * 10, 10, 10};
    SDL_FillRect(pic, &r, SDL_MapRGBA(pic->format, colours[i].r, colours[i].g, colours[i].b, 255));
  }
  IMG_SavePNG(pic, path.c_str());
  SDL_FreeSurface(pic);
  eng::LabelAtlas* l = eng::LabelAtlas::create("2x10", path, 10, 10, '0');
  ASSERT_NE(l, nullptr);
  l->setScale(4);  // cells 40 wide; the label is 160 x 40, centred at (320, 480)
  l->setPosition(320, 480);
  layer->addChild(l);
  draw();
  EXPECT_TRUE(near(at(eng::Point(260, 480)), kBlue));
  EXPECT_TRUE(near(at(eng::Point(300, 480)), {0, 0, 0, 255}));  // 'x' is not in the picture
  EXPECT_TRUE(near(at(eng::Point(340, 480)), kGreen));
  EXPECT_TRUE(near(at(eng::Point(380, 480)), kRed));
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

double alphaSum(SDL_Surface* s, double* centreX) {
  double sum = 0, moment = 0;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      double a = row[x] >> 24;
      sum += a;
      moment += a * (x + 0.5);
    }
  }
  if (centreX) *centreX = sum > 0 ? moment / sum : 0;
  return sum;
}

// A label sized by its text is measured at the design size; drawn scaled, hinting can
// make the text a few pixels wider than its box. None of it may be cut off, and it
// stays where its alignment puts it.
TEST(FontLabels, ScaledTextHintedWiderThanItsBoxIsDrawnWhole) {
  eng::sdl::FontLibrary fonts;
  eng::sdl::SdlTextMeasurer measurer(fonts);
  // The backend's quarter-octave steps of scale.
  const float scales[] = {0.5946035f, 0.7071068f, 0.8408964f, 1.1892071f, 1.4142135f, 1.6817929f, 2.0f};
  const char* texts[] = {"Sternhalma", "Mmmmmmmm", "WAVE"};
  const eng::TextStyle::HAlign aligns[] = {eng::TextStyle::HAlign::kLeft, eng::TextStyle::HAlign::kCenter,
                                           eng::TextStyle::HAlign::kRight};
  int overflowing = 0;
  for (const char* text : texts) {
    for (int size = 10; size <= 24; ++size) {
      for (float scale : scales) {
        for (auto align : aligns) {
          eng::TextStyle style;
          style.fontName = "Helvetica-Bold";
          style.fontSize = static_cast<float>(size);
          style.hAlign = align;
          const eng::Size box = measurer.measure(text, style);
          const int px = static_cast<int>(std::lround(size * scale));
          auto lay = fonts.layout(text, style.fontName, px, 0);
          ASSERT_EQ(lay.lines.size(), 1u);
          ASSERT_EQ(lay.lines[0].runs.size(), 1u);
          const int boxW = static_cast<int>(std::ceil(box.width * scale));
          if (lay.width > boxW) ++overflowing;

          SDL_Surface* whole = TTF_RenderUTF8_Blended(lay.lines[0].runs[0].font, text, {255, 255, 255, 255});
          ASSERT_NE(whole, nullptr);
          int padLeft = 0, padTop = 0;
          float used = 0;
          SDL_Surface* label = fonts.renderLabel(text, style, scale, box, &padLeft, &padTop, &used);
          ASSERT_NE(label, nullptr);
          double wholeCentre = 0, labelCentre = 0;
          const double want = alphaSum(whole, &wholeCentre);
          const double got = alphaSum(label, &labelCentre);
          const std::string what = std::string(text) + " at " + std::to_string(size) + " x " +
                                   std::to_string(scale) + ", align " +
                                   std::to_string(static_cast<int>(align));
          EXPECT_GE(got, want * 0.999) << what;
          // Where the ink's centre lies in the box's pixels, against where the alignment puts it.
          double inBox = labelCentre - padLeft;
          double expected = align == eng::TextStyle::HAlign::kLeft ? wholeCentre
                            : align == eng::TextStyle::HAlign::kRight
                                ? boxW - lay.width + wholeCentre
                                : boxW / 2.0 - lay.width / 2.0 + wholeCentre;
          EXPECT_NEAR(inBox, expected, 1.0) << what;
          SDL_FreeSurface(whole);
          SDL_FreeSurface(label);
        }
      }
    }
  }
  // The fault needs hinting to overflow somewhere in the table.
  EXPECT_GT(overflowing, 0);
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

// A sheet drawn small for a second is served from a half-size copy, frames at odd
// places included; drawn large it is whole again, and stays so for the scene.
TEST_F(RenderTest, SheetsDrawnSmallGoHalfSizeAndComeBackWholeWhenDrawnLarge) {
  renderer->setHalving(true);
  std::string path = ::testing::TempDir() + "sheet" + std::to_string(::getpid()) + ".png";
  SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 1024, 512, 32, SDL_PIXELFORMAT_ARGB8888);
  // Frame A (0, 0, 512, 512): quadrants. Frame B (513, 101, 301, 201): green
  // left, blue right, on red.
  fillQuadrants(pic, 0, 0, 512, 512);
  fillRect(pic, 512, 0, 512, 512, kRed);
  fillRect(pic, 513, 101, 150, 201, kGreen);
  fillRect(pic, 663, 101, 151, 201, kBlue);
  IMG_SavePNG(pic, path.c_str());
  SDL_FreeSurface(pic);

  auto place = [](eng::Node* parent, const std::string& file, const eng::Rect& rect, float x) {
    eng::Sprite* s = eng::Sprite::create(file, rect);
    s->setScale(0.4f);
    s->setPosition(x, 300);
    parent->addChild(s);
    return s;
  };
  eng::Sprite* a = place(layer, path, eng::Rect(0, 0, 512, 512), 300);
  place(layer, path, eng::Rect(513, 101, 301, 201), 520);
  auto shows = [&](const char* when) {
    SCOPED_TRACE(when);
    const float d = 256 * a->getScale() - 4;  // just inside each quadrant's outer corner
    EXPECT_TRUE(near(at(eng::Point(300 - d, 300 + d)), kRed));
    EXPECT_TRUE(near(at(eng::Point(300 + d, 300 + d)), kGreen));
    EXPECT_TRUE(near(at(eng::Point(300 - d, 300 - d)), kBlue));
    EXPECT_TRUE(near(at(eng::Point(300 + 4, 300 - 4)), kWhite));
    EXPECT_TRUE(near(at(eng::Point(520 - 56, 300 + 36)), kGreen));
    EXPECT_TRUE(near(at(eng::Point(520 + 56, 300 - 36)), kBlue));
  };
  auto redraw = [&] {
    harness->director()->setNeedsDraw();
    draw();
  };
  draw();
  harness->advance(0.5f);
  EXPECT_EQ(renderer->halfPictures(), 0u);  // still watched
  harness->advance(0.6f);
  EXPECT_EQ(renderer->halfPictures(), 1u);
  draw();  // asked for by the change of picture
  shows("half size");

  a->setScale(1);
  draw();
  EXPECT_EQ(renderer->halfPictures(), 0u);
  shows("drawn large");
  a->setScale(0.4f);
  draw();
  harness->advance(2);
  EXPECT_EQ(renderer->halfPictures(), 0u);  // not halved again in this scene
  redraw();
  shows("small again in the same scene");

  eng::Scene* next = eng::Scene::create();
  a = place(next, path, eng::Rect(0, 0, 512, 512), 300);
  place(next, path, eng::Rect(513, 101, 301, 201), 520);
  harness->director()->replaceScene(next);
  draw();
  harness->advance(1.1f);
  EXPECT_EQ(renderer->halfPictures(), 1u);
  draw();
  shows("small in the next scene");
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

// The splash is decoded on a thread while the window opens: the picture is
// handed over once, for its own file only, and the renderer draws with it.
TEST_F(RenderTest, APictureDecodedAheadIsTakenOnceForItsOwnFile) {
  std::string path = ::testing::TempDir() + "ahead" + std::to_string(::getpid()) + ".png";
  SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 12, 10, 24, SDL_PIXELFORMAT_RGB24);
  SDL_FillRect(pic, nullptr, SDL_MapRGB(pic->format, 255, 0, 0));
  IMG_SavePNG(pic, path.c_str());
  SDL_FreeSurface(pic);

  {
    eng::sdl::PictureAhead ahead(path);
    EXPECT_EQ(ahead.take(path + ".other"), nullptr);
    SDL_Surface* got = ahead.take(path);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888)) << "the renderer's format";
    EXPECT_EQ(got->w, 12);
    EXPECT_EQ(got->h, 10);
    SDL_FreeSurface(got);
    EXPECT_EQ(ahead.take(path), nullptr) << "once";
  }
  {
    eng::sdl::PictureAhead missing(path + ".missing");
    EXPECT_EQ(missing.take(path + ".missing"), nullptr);
  }
  eng::sdl::PictureAhead unused(path);  // freed untaken

  eng::sdl::PictureAhead ahead(path);
  renderer->setPictureAhead(&ahead);
  eng::Sprite* s = eng::Sprite::create(path);
  ASSERT_NE(s, nullptr);
  s->setPosition(100, 100);
  layer->addChild(s);
  draw();
  EXPECT_TRUE(near(at(eng::Point(100, 100)), kRed));
  EXPECT_EQ(ahead.take(path), nullptr) << "the first upload took it";
  renderer->setPictureAhead(nullptr);
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace host_test
