/*
 * Checks textures, sprites, sheet frames and labels against tiny pictures and plists that the
 * fixture writes to a temporary folder. SetUp points the shared FileUtils at that folder, so tests
 * ask for a bare file name and the search paths find it. The texture and frame caches are shared
 * objects, and the tests query them directly to see what was loaded, refused, kept or purged. Text
 * labels need no files: their size comes from a measurer that a test can replace.
 */
#include "engine/sprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/sprite_frame_cache.h"
#include "engine/texture.h"
#include "fixture.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// Pictures and sheets in a folder of their own, found through the search paths.
class SpriteTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id keeps test processes that run side by side out of the same folder.
    root = fs::path(::testing::TempDir()) / ("engine_sprites_" + std::to_string(::getpid()));
    fs::create_directories(root / "all");
    FileUtils::shared().setResourceRoot(root.string());
    FileUtils::shared().setSearchPaths({"both", "all"});
    writePng("all/sheet.png", 256, 128);
    // The widths divide evenly into the cells used below: 1120 is four squares of 280, and 180 is
    // ten digits of 18.
    writePng("all/pointer.png", 1120, 280);
    writePng("all/numbers.png", 180, 46);
    write("all/broken.png", "not a picture");
  }
  // FileUtils is shared, so its root and search paths are reset here or later tests would look in
  // a folder that is gone.
  void TearDown() override {
    FileUtils::shared().setSearchPaths({});
    FileUtils::shared().setResourceRoot("");
    fs::remove_all(root);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
  // Just the signature and the IHDR chunk: all a headless texture reads.
  void writePng(const std::string& name, std::uint32_t w, std::uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&b](std::uint32_t v) {
      // PNG numbers are stored high byte first: 256 becomes 00 00 01 00.
      for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>((v >> s) & 0xff));
    };
    // The length of the IHDR data: two four-byte sizes and the five bytes after them.
    be32(13);
    b += "IHDR";
    be32(w);
    be32(h);
    // The length is passed because the literal holds zero bytes, and a plain conversion would stop
    // at the first one.
    b += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);  // CRC, not checked
    write(name, b);
  }
  // Builds one entry of a sheet's frames dictionary. The rotated argument is a raw plist tag, so a
  // caller passes <true/> and not a bool.
  static std::string frame(const std::string& name, const std::string& rect, const std::string& source,
                           const std::string& rotated = "<false/>") {
    return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
           "</string><key>offset</key><string>{0,0}</string><key>rotated</key>" + rotated +
           "<key>sourceSize</key><string>" + source + "</string></dict>";
  }
  // Wraps entries joined from frame() in a complete sheet. The texture name goes in as given, so a
  // test can name a picture that does not exist.
  void writeSheet(const std::string& name, const std::string& frames, const std::string& texture) {
    write(name,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" +
              frames + "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>" +
              "<key>size</key><string>{256,128}</string><key>textureFileName</key><string>" + texture +
              "</string></dict></dict></plist>\n");
  }
  fs::path root;
};

TEST_F(SpriteTest, TexturesKnowTheirSizeFromTheHeader) {
  TextureCache* cache = TextureCache::getInstance();
  Texture2D* t = cache->addImage("sheet.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getContentSize(), Size(256, 128));
  // The cache key is the name that was asked for, while the path is the full one the search found.
  EXPECT_EQ(t->getPath(), (root / "all/sheet.png").string());
  EXPECT_EQ(cache->addImage("sheet.png"), t);
  EXPECT_EQ(cache->textureForKey("sheet.png"), t);
  EXPECT_EQ(cache->addImage("missing.png"), nullptr);
  // This file exists but has no PNG header, so it fails just as a missing one does.
  EXPECT_EQ(cache->addImage("broken.png"), nullptr);
  EXPECT_EQ(cache->addImage(""), nullptr);
}

TEST_F(SpriteTest, SpritesFromFilesAndRects) {
  Sprite* whole = Sprite::create("pointer.png");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->getContentSize(), Size(1120, 280));
  EXPECT_EQ(whole->getAnchorPoint(), Point(0.5f, 0.5f));
  Sprite* part = Sprite::create("pointer.png", Rect(280, 0, 280, 280));
  ASSERT_NE(part, nullptr);
  // The rectangle picks the second of the four squares, and the sprite takes its size from that
  // and not from the whole picture.
  EXPECT_EQ(part->getTextureRect(), Rect(280, 0, 280, 280));
  EXPECT_EQ(part->getContentSize(), Size(280, 280));
  EXPECT_EQ(Sprite::create("missing.png"), nullptr);
  EXPECT_EQ(Sprite::createWithSpriteFrameName("nothing.png"), nullptr);
}

// Three of the nine entries are usable. The outside entry ends at 200+100=300 by 100+100=200,
// beyond the 256x128 picture. The two NaN entries matter because every ordered comparison with NaN
// is false, so a check that merely looks for values over a limit would let them through.
TEST_F(SpriteTest, SheetFramesLoadAndBadEntriesAreSkipped) {
  writeSheet("all/ui.plist",
             frame("btn.png", "{{0,0},{100,40}}", "{100,40}") +
                 frame("trimmed.png", "{{100,0},{50,50}}", "{60,64}") +
                 frame("turned.png", "{{0,50},{60,20}}", "{60,20}", "<true/>") +
                 frame("outside.png", "{{200,100},{100,100}}", "{100,100}") +
                 frame("garbage.png", "{{0,0},{x,y}}", "{1,1}") +
                 frame("empty.png", "{{0,0},{0,0}}", "{0,0}") +
                 frame("nan.png", "{{nan,0},{10,10}}", "{10,10}") +
                 frame("nanwide.png", "{{0,0},{nan,10}}", "{10,10}") +
                 "<key>notadict.png</key><string>oops</string>",
             "sheet.png");
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  EXPECT_EQ(cache->addSpriteFramesWithFile("ui.plist"), 3);
  EXPECT_EQ(cache->addSpriteFramesWithFile("ui.plist"), 0);  // once only
  SpriteFrame* btn = cache->spriteFrameByName("btn.png");
  ASSERT_NE(btn, nullptr);
  EXPECT_EQ(btn->getRect(), Rect(0, 0, 100, 40));
  EXPECT_EQ(btn->getTexture(), TextureCache::getInstance()->textureForKey("sheet.png"));
  EXPECT_TRUE(cache->spriteFrameByName("turned.png")->isRotated());
  EXPECT_EQ(cache->spriteFrameByName("outside.png"), nullptr);
  EXPECT_EQ(cache->spriteFrameByName("garbage.png"), nullptr);
  Sprite* s = Sprite::createWithSpriteFrameName("trimmed.png");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getContentSize(), Size(60, 64));  // the untrimmed size
}

TEST_F(SpriteTest, UnreadableSheetsAddNothing) {
  // This sheet is well formed and fails just because its picture cannot be found.
  writeSheet("all/nopic.plist", frame("a.png", "{{0,0},{10,10}}", "{10,10}"), "missing.png");
  write("all/bad.plist", "<plist><dict><key>frames</key>");
  write("all/noframes.plist", "<plist><dict><key>metadata</key><dict/></dict></plist>");
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  // The last name was not written at all, which covers a missing sheet.
  for (const char* sheet : {"nopic.plist", "bad.plist", "noframes.plist", "absent.plist"}) {
    EXPECT_EQ(cache->addSpriteFramesWithFile(sheet), 0) << sheet;
  }
  EXPECT_EQ(cache->count(), 0u);
}

TEST_F(SpriteTest, PurgeDropsWhatNothingUses) {
  writeSheet("all/ui.plist",
             frame("a.png", "{{0,0},{10,10}}", "{10,10}") + frame("b.png", "{{10,0},{10,10}}", "{10,10}"),
             "sheet.png");
  SpriteFrameCache* frames = SpriteFrameCache::getInstance();
  TextureCache* textures = TextureCache::getInstance();
  frames->addSpriteFramesWithFile("ui.plist");
  Sprite::create("pointer.png");  // only the pool holds it
  Sprite* used = Sprite::createWithSpriteFrameName("a.png");
  layer->addChild(used);
  // The step comes before the purge so that the pool has let go of the pointer sprite; until then
  // its texture still counts as used.
  h.stepFrames(1);
  h.director()->purgeCachedData();
  // The sprite in the layer holds a.png, while b.png had no holder but the cache.
  EXPECT_NE(frames->spriteFrameByName("a.png"), nullptr);
  EXPECT_EQ(frames->spriteFrameByName("b.png"), nullptr);
  EXPECT_NE(textures->textureForKey("sheet.png"), nullptr);
  EXPECT_EQ(textures->textureForKey("pointer.png"), nullptr);
  EXPECT_FALSE(frames->isSheetLoaded("ui.plist"));  // may be loaded again in full
  // Both frames count as added, even though a.png was still in the cache.
  EXPECT_EQ(frames->addSpriteFramesWithFile("ui.plist"), 2);
  // The splash empties the frame cache first; the sprite keeps its frame alive.
  frames->removeSpriteFrames();
  h.director()->purgeCachedData();
  // With the frame cache emptied, the sprite's own frame is what still holds the texture.
  EXPECT_NE(textures->textureForKey("sheet.png"), nullptr);
  EXPECT_EQ(used->getTexture(), textures->textureForKey("sheet.png"));
}

TEST_F(SpriteTest, AtlasLabelSizesAndCells) {
  auto& rec = h.recordDrawing();
  (void)rec;
  // Characters map to cells counting from '0', and the label is as wide as its text: two cells of
  // 18 make 36.
  LabelAtlas* digits = LabelAtlas::create("07", "numbers.png", 18, 46, '0');
  ASSERT_NE(digits, nullptr);
  EXPECT_EQ(digits->getContentSize(), Size(36, 46));
  digits->setString("123");
  EXPECT_EQ(digits->getContentSize(), Size(54, 46));
  EXPECT_EQ(LabelAtlas::create("1", "missing.png", 18, 46, '0'), nullptr);
  // A cell of no width cannot divide the picture, so create gives null.
  EXPECT_EQ(LabelAtlas::create("1", "numbers.png", 0, 46, '0'), nullptr);

  // A renderer that drops everything except the quads of the last atlas command, so the cells
  // chosen can be read back.
  struct AtlasLog : Renderer {
    void drawSprite(const SpriteCommand&) override {}
    void drawLabel(const LabelCommand&) override {}
    void drawColorRect(const ColorRectCommand&) override {}
    void drawAtlas(const AtlasCommand& c) override { quads = c.quads; }
    std::vector<AtlasCommand::Quad> quads;
  } out;
  digits->setString("9:");  // ':' is past the ten cells: left blank
  digits->visit(out);
  ASSERT_EQ(out.quads.size(), 1u);
  // The digit 9 is cell 9, which starts at 9*18=162. The colon would be cell 10 at 180, the right
  // edge of the picture.
  EXPECT_EQ(out.quads[0].source, Rect(162, 0, 18, 46));
  EXPECT_EQ(out.quads[0].dest, Rect(0, 0, 18, 46));
}

TEST(LabelTest, ContentSizeComesFromTheMeasurer) {
  testing::Harness h;
  struct Case {
    const char* text;
    float size;
    Size box;
    Size expected;
  };
  // These sizes fit 0.55 of the font size per narrow character, the full font size per wide one
  // and 1.2 of it per line. At size 10 five letters take 27.5 and six take 33, so a box 30 wide
  // breaks after five and gives two lines of 12. A box side other than zero is used as the size.
  const Case cases[] = {
      {"", 20, {}, {0, 0}},
      {"abcd", 20, {}, {44, 24}},
      {"ab\nabcd", 10, {}, {22, 24}},
      {"\xe4\xbd\xa0\xe5\xa5\xbd", 30, {}, {60, 36}},  // two wide characters
      {"abcdefghij", 10, {30, 0}, {30, 24}},           // five to a line
      {"abc", 10, {100, 50}, {100, 50}},
  };
  for (const Case& c : cases) {
    Label* l = Label::create(c.text, "Arial", c.size, c.box, TextStyle::HAlign::kLeft);
    EXPECT_EQ(l->getContentSize(), c.expected) << c.text;
  }
  // Seven units per byte and one line as high as the font, so "abc" at 12 measures 21 by 12.
  struct Fixed : TextMeasurer {
    Size measure(const std::string& text, const TextStyle& style) override {
      return Size(static_cast<float>(text.size()) * 7, style.fontSize);
    }
  } fixed;
  Label::setTextMeasurer(&fixed);
  Label* l = Label::create("abc", "Arial", 12);
  EXPECT_EQ(l->getContentSize(), Size(21, 12));
  l->setString("abcdef");
  // Setting the text measures it again: six letters make 42.
  EXPECT_EQ(l->getContentSize(), Size(42, 12));
  l->enableStroke(colors::kYellow, 0.4f);
  l->enableShadow(Size(2, -2), 255, 2);
  EXPECT_TRUE(l->getStyle().stroke);
  // The opacity passed as 255 is kept as 1.
  EXPECT_EQ(l->getStyle().shadowOpacity, 1.0f);
  // The measurer is shared by all labels and points at a local object, so it must be unset before
  // the test returns.
  Label::setTextMeasurer(nullptr);
}

}  // namespace
}  // namespace eng
