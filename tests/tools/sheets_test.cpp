// The sprite sheets and loose pictures the screens load, under the names they use.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/resource_files.h"

namespace {

using restest::Picture;
using restest::readSheet;
using restest::resourceDir;

const char* const kSheets[] = {"linescene", "gamescene", "popup",  "menuscene",
                               "helpscene", "roomscene", "chatbox"};

// "seat" becomes "seat.png" and "seat_hover.png".
std::vector<std::string> withHover(std::initializer_list<const char*> bases) {
  std::vector<std::string> v;
  for (const char* b : bases) {
    v.push_back(std::string(b) + ".png");
    v.push_back(std::string(b) + "_hover.png");
  }
  return v;
}

// name + "_EN.png"/"_CN.png", and the "_hover" forms when asked: the way the game
// builds localised frame names.
std::vector<std::string> localised(std::initializer_list<const char*> bases, bool hover) {
  std::vector<std::string> v;
  for (const char* b : bases)
    for (const char* sx : {"_EN", "_CN"}) {
      v.push_back(std::string(b) + sx + ".png");
      // The hover mark comes before the language: "btnStart" gives "btnStart_hover_EN.png", not
      // "btnStart_EN_hover.png".
      if (hover) v.push_back(std::string(b) + "_hover" + sx + ".png");
    }
  return v;
}

// Both ends are included, so "rank%d.png" from 0 to 6 gives seven names. The format must hold
// exactly one %d, and a name longer than 39 characters would be cut.
std::vector<std::string> numbered(const char* fmt, int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, fmt, i);
    v.push_back(buf);
  }
  return v;
}

// One group of frames and the sheets that may supply them. Several sheet names are separated by
// single spaces, and a frame may come from any one of them.
struct Need {
  const char* sheets;  // the frames must be in one of these sheets (loaded together)
  std::vector<std::string> frames;
};

// This list is kept by hand: a frame that a screen begins to use is checked only once it is added
// here. Frames with regular names go through the helpers above, the rest are spelled out.
std::vector<Need> needs() {
  return {
      {"linescene", localised({"bg_title"}, false)},
      {"linescene", localised({"btnGameHall", "btnGameSingle"}, true)},
      {"linescene",
       withHover({"btnClose", "btnDrop", "btnhelp", "btnMusic", "btnSound", "moregames", "rank"})},
      {"linescene", {"btnForbidSign.png", "bg_drop.png"}},
      {"gamescene popup", {"CCBoard.png", "hint7.png", "bg_info.png", "bg_finishinfo.png", "marble1.png"}},
      {"gamescene popup", numbered("marble%d.png", 1, 6)},
      {"gamescene popup", numbered("foot%d.png", 1, 6)},
      {"gamescene popup", numbered("win%d.png", 1, 6)},
      {"gamescene popup", numbered("Female%d.png", 1, 6)},
      {"gamescene popup", numbered("Female%d_hover.png", 1, 6)},
      {"gamescene popup", numbered("rank%d.png", 0, 6)},
      {"gamescene popup", numbered("pointer%d.png", 1, 6)},
      {"gamescene popup", withHover({"btnPause", "btnHint", "btnMenu", "btnMusic", "btnSound", "btnContinue", "btnClose",
                                     "btnTrust", "btnTrustCancel", "btnChat", "btn_addfriends"})},
      {"gamescene popup",
       {"btnForbidSign.png", "bg_pausepanel.png", "bg_FinalPanel.png", "bg_selfTitle.png",
        "bg_playerinfo.png", "btnTrust_off.png", "clock_panel.png", "indicator.png"}},
      {"gamescene popup", localised({"btnStart"}, true)},
      {"gamescene popup", localised({"title_Me", "status_trust"}, false)},
      {"menuscene", {"bg_top.png", "bg_Select.png", "bg_hint.png"}},
      {"menuscene", withHover({"btnOn", "btnOff"})},
      {"menuscene", localised({"btnStart", "btnBack", "btnNone", "btnHuman", "btnDull", "btnJumper",
                               "btnRadical", "btnRational", "btnMaster", "btnExpert"},
                              true)},
      {"helpscene", {"bg_hint.png", "help01.png", "help02.png", "help03.png"}},
      {"helpscene", localised({"btnStart"}, true)},
      {"roomscene",
       {"bg_roomTitle.png", "table.png", "ready.png", "indicator.png", "icon.png", "CNCheckers.png",
        "AvatarMale.png", "AvatarFemale.png", "AvatarSecret.png"}},
      {"roomscene", withHover({"btnBack", "btnRoom", "btnChat", "btnChooseroom", "seat", "seat01", "seat02",
                               "seat03", "seat04", "seat05", "seat06"})},
      {"roomscene", localised({"loading"}, false)},
      {"roomscene", localised({"btnAutoSeat"}, true)},
      {"chatbox",
       {"bg_chat_box.png", "bg_chat_history.png", "bg_chat_bar.png", "bg_chat_input.png",
        "bg_chat_bubble.png", "line_chat_separate.png"}},
      {"chatbox", withHover({"btn_chat_words", "btn_chat_history", "btn_chat_send"})},
  };
}

// Checks each sheet against its own picture: the sizes must agree, and every frame must have an
// area, lie inside the picture and keep clear of the other frames.
TEST(SpriteSheets, EachIsWellFormedAndItsFramesLieInsideItsPicture) {
  for (const char* name : kSheets) {
    SCOPED_TRACE(name);
    std::string error;
    auto sheet = readSheet(resourceDir() / "both" / (std::string(name) + ".plist"), &error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_EQ(sheet->format, 2);
    EXPECT_EQ(sheet->texture, std::string(name) + ".png");
    Picture pic(resourceDir() / "both" / sheet->texture);
    // A failed picture stops the test here, before its size is asked.
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic.width(), sheet->width);
    EXPECT_EQ(pic.height(), sheet->height);
    ASSERT_FALSE(sheet->frames.empty());
    std::vector<std::pair<std::string, restest::FrameRect>> seen;
    for (const auto& [frame, r] : sheet->frames) {
      SCOPED_TRACE(frame);
      EXPECT_GT(r.w, 0);
      EXPECT_GT(r.h, 0);
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.x + r.w, sheet->width);
      EXPECT_LE(r.y + r.h, sheet->height);
      // Together with the zero offset that readSheet demands, this means no frame had its empty
      // border trimmed.
      EXPECT_EQ(r.sourceW, r.w);
      EXPECT_EQ(r.sourceH, r.h);
      for (const auto& [other, o] : seen) {
        // Two rectangles are apart when one ends at or before the start of the other, across or
        // down. Touching edges are allowed: a frame at x 0 with width 10 and another at x 10 pass,
        // since 10 <= 10.
        bool apart = r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
        EXPECT_TRUE(apart) << "overlaps " << other;
      }
      // Added only after the comparison, so each pair is compared once and no frame is compared
      // with itself.
      seen.emplace_back(frame, r);
    }
  }
}

TEST(SpriteSheets, HoldEveryFrameTheScreensLoad) {
  // The frame names of each sheet are gathered first, since one need can draw on two sheets.
  std::map<std::string, std::set<std::string>> frames;
  for (const char* name : kSheets) {
    std::string error;
    auto sheet = readSheet(resourceDir() / "both" / (std::string(name) + ".plist"), &error);
    ASSERT_TRUE(sheet) << name << ": " << error;
    for (const auto& [f, r] : sheet->frames) frames[name].insert(f);
  }
  for (const Need& need : needs()) {
    for (const std::string& f : need.frames) {
      bool found = false;
      std::string list = need.sheets, sheet;
      // Splits the list at its spaces and runs one position past the end, so that the last name is
      // looked up too. For "gamescene popup" the lookups happen at position 9, the space, and at
      // 15, the end.
      for (size_t pos = 0; pos <= list.size(); ++pos) {
        if (pos == list.size() || list[pos] == ' ') {
          // An unknown sheet name yields an empty set, so a misspelt sheet shows up as a missing
          // frame.
          found = found || frames[sheet].count(f) > 0;
          sheet.clear();
        } else {
          sheet += list[pos];
        }
      }
      EXPECT_TRUE(found) << f << " missing from " << need.sheets;
    }
  }
}

// Each frame must also lie in "all" as a single picture of the same size, whichever sheet it came
// from.
TEST(SpriteSheets, EveryFrameAlsoExistsAsAPictureOfItsOwn) {
  for (const char* name : kSheets) {
    std::string error;
    auto sheet = readSheet(resourceDir() / "both" / (std::string(name) + ".plist"), &error);
    ASSERT_TRUE(sheet) << error;
    for (const auto& [f, r] : sheet->frames) {
      // Both menuscene and helpscene have a frame of this name, but "all" can hold just one file
      // called that; only the menuscene frame is compared with it.
      if (std::string(name) == "helpscene" && f == "bg_hint.png") continue;  // the help's own bar
      Picture pic(resourceDir() / "all" / f);
      ASSERT_TRUE(pic.ok()) << f;
      EXPECT_EQ(pic.width(), r.w) << f;
      EXPECT_EQ(pic.height(), r.h) << f;
    }
  }
}

// The strips matter most here: code that cuts them into cells of a fixed width depends on the full
// width, 4 * 280 = 1120 and 10 * 18 = 180.
TEST(LoosePictures, HaveTheSizesTheScreensExpect) {
  struct Case {
    const char* file;
    int w, h;
  };
  const Case cases[] = {
      {"Default.png", 640, 960},
      {"Default-568h@2x.png", 640, 1136},
      {"Default-Portrait~ipad.png", 768, 1024},
      {"pointer.png", 1120, 280},  // four 280 x 280 frames side by side
      {"numbers.png", 180, 46},    // ten 18 x 46 digits from '0'
  };
  for (const Case& c : cases) {
    Picture pic(resourceDir() / "both" / c.file);
    ASSERT_TRUE(pic.ok()) << c.file;
    EXPECT_EQ(pic.width(), c.w) << c.file;
    EXPECT_EQ(pic.height(), c.h) << c.file;
  }
}

TEST(LoosePictures, EveryPointerFrameAndDigitCellHasInk) {
  Picture pointer(resourceDir() / "both" / "pointer.png");
  Picture digits(resourceDir() / "both" / "numbers.png");
  ASSERT_TRUE(pointer.ok() && digits.ok());
  // Tells whether the columns from x0 to x0 + w - 1 hold at least one pixel with alpha above 64,
  // so that a faint trace of colour does not count as a drawing. It stops at the first such pixel.
  auto inked = [](const Picture& p, int x0, int w) {
    for (int y = 0; y < p.height(); ++y)
      for (int x = x0; x < x0 + w; ++x) {
        int r, g, b, a;
        p.rgba(x, y, &r, &g, &b, &a);
        if (a > 64) return true;
      }
    return false;
  };
  // Cells follow each other without gaps: pointer frame 3 covers columns 840 to 1119, and digit 9
  // covers 162 to 179.
  for (int f = 0; f < 4; ++f) EXPECT_TRUE(inked(pointer, 280 * f, 280)) << "pointer frame " << f;
  for (int d = 0; d < 10; ++d) EXPECT_TRUE(inked(digits, 18 * d, 18)) << "digit " << d;
}

}  // namespace
