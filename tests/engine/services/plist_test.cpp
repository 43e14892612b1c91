/*
 * Checks the plist reader and writer on a sprite sheet, a string table, broken documents and a
 * round trip, then the small parsers for point and rect strings. Parsing yields a tree of values,
 * where a lookup that fails gives a none value instead of an error, so chains of lookups need no
 * checks between steps. A broken document gives none as a whole, never the part read so far.
 * Geometry stays plain text in the tree and is turned into numbers by a second call.
 */
#include "engine/plist.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

using eng::PlistValue;

constexpr const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>frames</key>
  <dict>
    <key>btn_play.png</key>
    <dict>
      <key>frame</key><string>{{2,4},{120,48}}</string>
      <key>offset</key><string>{0,0}</string>
      <key>rotated</key><false/>
      <key>sourceSize</key><string>{120,48}</string>
    </dict>
  </dict>
  <key>metadata</key>
  <dict>
    <key>textureFileName</key><string>linescene.png</string>
    <key>size</key><string>{256,128}</string>
    <key>format</key><integer>2</integer>
    <key>scale</key><real>0.5</real>
    <key>tags</key><array><string>a</string><true/><integer>-7</integer></array>
  </dict>
</dict>
</plist>
)";

TEST(Plist, ReadsASpriteSheet) {
  PlistValue root = eng::parsePlist(kSheet);
  ASSERT_TRUE(root.isDict());
  const PlistValue& frame = root["frames"]["btn_play.png"];
  ASSERT_TRUE(frame.isDict());
  EXPECT_EQ(eng::parsePlistRect(frame["frame"].asString()), (eng::PlistRect{2, 4, 120, 48}));
  EXPECT_EQ(eng::parsePlistPoint(frame["sourceSize"].asString()), (eng::PlistPoint{120, 48}));
  EXPECT_TRUE(frame["rotated"].isBool());
  // The fallback is true, so a false result can only come from the document.
  EXPECT_FALSE(frame["rotated"].asBool(true));

  const PlistValue& meta = root["metadata"];
  EXPECT_EQ(meta["textureFileName"].asString(), "linescene.png");
  EXPECT_EQ(meta["format"].asInteger(), 2);
  EXPECT_DOUBLE_EQ(meta["scale"].asReal(), 0.5);
  // Stops here if the array is short, before the elements are read by index.
  ASSERT_EQ(meta["tags"].size(), 3u);
  EXPECT_EQ(meta["tags"][0].asString(), "a");
  EXPECT_TRUE(meta["tags"][1].asBool());
  EXPECT_EQ(meta["tags"][2].asInteger(), -7);
}

TEST(Plist, LookupsOnMissingOrWrongKindsGiveNone) {
  PlistValue root = eng::parsePlist(kSheet);
  EXPECT_TRUE(root["nope"].isNone());
  // Indexing a none value by key or by number gives none again, however long the chain.
  EXPECT_TRUE(root["nope"]["deeper"][3].isNone());
  EXPECT_TRUE(root["metadata"]["tags"][99].isNone());
  // A number is no key: indexing a dictionary by position gives none even though it has entries.
  EXPECT_TRUE(root[0].isNone());
  // Kinds are not converted: the integer 2 asked for as a string gives the fallback, not "2", and
  // likewise for a string asked for as an integer.
  EXPECT_EQ(root["metadata"]["format"].asString("fallback"), "fallback");
  EXPECT_EQ(root["metadata"]["textureFileName"].asInteger(-1), -1);
  EXPECT_TRUE(root["metadata"]["format"].dict().empty());
  // find reports a missing key with a null pointer, where the brackets give a none value.
  EXPECT_EQ(root.find("nope"), nullptr);
}

TEST(Plist, StringTableReadFromAFile) {
  TempDir dir;
  std::string path = dir.write("strings_EN.xml",
                               "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                               "<key>msgRateTitle</key><string>Rate us</string>"
                               "<key>msgCN</key><string>\xe4\xb8\xad\xe6\x96\x87 &amp; more</string>"
                               "<key>msgEmpty</key><string/>"
                               "</dict></plist>");
  PlistValue::Dict table = eng::readPlistDict(path);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table["msgRateTitle"].asString(), "Rate us");
  // The entity is decoded to a plain ampersand, while the UTF-8 bytes pass through untouched.
  EXPECT_EQ(table["msgCN"].asString(), "\xe4\xb8\xad\xe6\x96\x87 & more");
  // An empty element is a present, empty string, so the fallback is not used.
  EXPECT_EQ(table["msgEmpty"].asString("x"), "");
  EXPECT_TRUE(eng::readPlistDict(dir.file("missing.xml")).empty());
  EXPECT_TRUE(eng::readPlistDict(dir.path()).empty());  // a folder, not a file
}

// One bad value deep inside spoils the whole document. The overflow case has twenty digits, above
// the 64-bit limit of 9223372036854775807, and must be refused rather than wrapped or clamped. The
// last case is well formed but has 200 arrays inside each other, so the reader has to cap its
// depth below that.
TEST(Plist, MalformedDocumentsGiveAnEmptyResult) {
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"empty", ""},
      {"text", "hello"},
      {"unclosed", "<plist><dict><key>a</key><string>b</string>"},
      {"mismatched", "<plist><dict><key>a</key><string>b</dict></string></plist>"},
      {"value without key", "<plist><dict><string>b</string></dict></plist>"},
      {"key without value", "<plist><dict><key>a</key></dict></plist>"},
      {"unknown element", "<plist><dict><key>a</key><date>2020</date></dict></plist>"},
      {"integer text", "<plist><dict><key>a</key><integer>one</integer></dict></plist>"},
      {"integer overflow", "<plist><dict><key>a</key><integer>99999999999999999999</integer></dict></plist>"},
      {"real text", "<plist><dict><key>a</key><real>1.5.2</real></dict></plist>"},
      {"empty plist", "<plist version=\"1.0\"></plist>"},
      {"deep nesting", std::string(100000, '<') + "array>"},
      {"nested too deep",
       [] {
         std::string s = "<plist>";
         for (int i = 0; i < 200; ++i) s += "<array>";
         for (int i = 0; i < 200; ++i) s += "</array>";
         return s + "</plist>";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlistValue v = eng::parsePlist(c.xml);
    EXPECT_TRUE(v.isNone());
    // Callers may read a failed result as an empty dictionary without testing it first.
    EXPECT_TRUE(v.dict().empty());
  }
}

TEST(Plist, WrittenDocumentsReadBack) {
  // The values are picked to expose losses. The integer is -(2^53 + 1), which a double cannot
  // hold, so integers must not pass through one. Markup characters need escaping, and strings or
  // keys made only of spaces must not be trimmed away. An empty key and an empty nested dictionary
  // have to survive too.
  PlistValue root = PlistValue::makeDict({
      {"i", PlistValue::makeInteger(-9007199254740993LL)},
      {"r", PlistValue::makeReal(0.1)},
      {"t", PlistValue::makeBool(true)},
      {"f", PlistValue::makeBool(false)},
      {"s", PlistValue::makeString("<&>\"' \xe4\xb8\xad")},
      {"a", PlistValue::makeArray({PlistValue::makeInteger(1), PlistValue::makeDict()})},
      {"", PlistValue::makeString("empty key")},
      {"blank", PlistValue::makeString("  ")},
      {"  ", PlistValue::makeString("blank key")},
  });
  EXPECT_EQ(eng::parsePlist(eng::writePlist(root)), root);
}

// Spaces around braces and numbers are allowed, and so are exponents: 1e2 reads as 100. The text
// must otherwise match in full, so a missing brace, a third number or trailing text is refused.
// Words such as nan and inf, which common number parsers accept, are refused too, keeping
// coordinates finite.
TEST(Plist, PointAndRectStrings) {
  const struct {
    const char* text;
    std::optional<eng::PlistPoint> point;
  } points[] = {
      {"{0,0}", eng::PlistPoint{0, 0}},
      {"{ 12 , -3.5 }", eng::PlistPoint{12, -3.5f}},
      {"{1e2,2}", eng::PlistPoint{100, 2}},
      {"", std::nullopt},
      {"{}", std::nullopt},
      {"{1}", std::nullopt},
      {"{1,}", std::nullopt},
      {"{1,2", std::nullopt},
      {"{1,2}x", std::nullopt},
      {"{a,b}", std::nullopt},
      {"{1,2,3}", std::nullopt},
      {"{nan,2}", std::nullopt},
      {"{1,-inf}", std::nullopt},
  };
  for (const auto& c : points) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(eng::parsePlistPoint(c.text), c.point);
  }
  // A rect is two points inside outer braces; four numbers in a flat list are not accepted.
  const struct {
    const char* text;
    std::optional<eng::PlistRect> rect;
  } rects[] = {
      {"{{2,4},{120,48}}", eng::PlistRect{2, 4, 120, 48}},
      {" { {0, 0} , {1, 1} } ", eng::PlistRect{0, 0, 1, 1}},
      {"{{2,4},{120,48}", std::nullopt},
      {"{{2,4}}", std::nullopt},
      {"{2,4,120,48}", std::nullopt},
      {"{{2,4},{120,48}},", std::nullopt},
  };
  for (const auto& c : rects) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(eng::parsePlistRect(c.text), c.rect);
  }
}

}  // namespace
