/*
 * Lists the sprite sheets and the frame names each one holds, without drawing anything. build()
 * fills one SheetSpec per sheet, with small helpers that spell out the hover, language and
 * numbered variants of a base name, and sheetSpecs() keeps the result for the whole run. A frame
 * name is the only link to its picture, so it has to match a key that addSheetPictures puts in the
 * catalogue. The same name may stand in several sheets, as btnForbidSign.png does.
 */
#include "tools/assetgen/sheets.h"

#include <cstdio>

namespace assetgen {

namespace {

void pair(std::vector<std::string>& v, const std::string& base) {
  v.push_back(base + ".png");
  v.push_back(base + "_hover.png");
}

// The hover mark comes before the language: btnStart with hover gives btnStart_EN.png,
// btnStart_hover_EN.png and the same two for _CN. lpair in ui_art.cpp builds its names in this
// order, so change both together.
void localised(std::vector<std::string>& v, const std::string& base, bool hover) {
  for (const char* sx : {"_EN", "_CN"}) {
    v.push_back(base + sx + ".png");
    if (hover) v.push_back(base + "_hover" + sx + ".png");
  }
}

// Both ends are included: 1 to 6 gives six names, and a from above to gives none. fmt must take
// exactly one int, and a name of more than 31 characters would be cut short by the buffer.
void numbered(std::vector<std::string>& v, const char* fmt, int from, int to) {
  for (int i = from; i <= to; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, i);
    v.push_back(buf);
  }
}

std::vector<SheetSpec> build() {
  std::vector<SheetSpec> specs;

  SheetSpec line{"linescene", {}};
  localised(line.frames, "bg_title", false);
  localised(line.frames, "btnGameHall", true);
  localised(line.frames, "btnGameSingle", true);
  for (const char* b : {"btnClose", "btnDrop", "btnhelp", "btnMusic", "btnSound", "moregames", "rank", "btnNick",
                        "btnGames"})
    pair(line.frames, b);
  line.frames.push_back("btnForbidSign.png");
  line.frames.push_back("bg_drop.png");
  line.frames.push_back("bg_gamelist.png");
  line.frames.push_back("bg_gamerow.png");
  specs.push_back(line);

  SheetSpec game{"gamescene",
                 {"CCBoard.png", "hint7.png", "bg_info.png", "bg_finishinfo.png", "btnTrust_off.png",
                  "clock_panel.png", "indicator.png"}};
  numbered(game.frames, "marble%d.png", 1, 6);
  numbered(game.frames, "foot%d.png", 1, 6);
  numbered(game.frames, "win%d.png", 1, 6);
  numbered(game.frames, "pointer%d.png", 1, 6);
  for (int i = 1; i <= 6; ++i) pair(game.frames, "Female" + std::to_string(i));
  for (const char* b : {"btnPause", "btnHint", "btnTrust", "btnTrustCancel", "btnChat", "btnReplayBack",
                        "btnReplayFirst", "btnReplayPrevious", "btnReplayPlay", "btnReplayPause", "btnReplayNext",
                        "btnReplayLast"})
    pair(game.frames, b);
  localised(game.frames, "title_Me", false);
  localised(game.frames, "status_trust", false);
  specs.push_back(game);

  SheetSpec popup{"popup",
                  {"bg_pausepanel.png", "bg_FinalPanel.png", "bg_selfTitle.png", "bg_playerinfo.png",
                   "btnForbidSign.png"}};
  for (const char* b : {"btnMenu", "btnMusic", "btnSound", "btnContinue", "btnClose", "btn_addfriends"})
    pair(popup.frames, b);
  numbered(popup.frames, "rank%d.png", 0, 6);
  localised(popup.frames, "btnStart", true);
  localised(popup.frames, "btnReplay", true);
  specs.push_back(popup);

  SheetSpec menu{"menuscene", {"bg_top.png", "bg_Select.png", "bg_hint.png"}};
  pair(menu.frames, "btnOn");
  pair(menu.frames, "btnOff");
  localised(menu.frames, "btnStart", true);
  localised(menu.frames, "btnBack", true);
  for (const char* k : {"None", "Human", "Dull", "Jumper", "Radical", "Rational", "Master", "Expert"})
    localised(menu.frames, std::string("btn") + k, true);
  specs.push_back(menu);

  // bg_hint.png is in menuscene too. main picks the override with the light bar by comparing the
  // sheet's name with helpscene, so renaming this sheet would drop it.
  SheetSpec help{"helpscene", {"bg_hint.png"}};
  numbered(help.frames, "help%02d.png", 1, 3);
  localised(help.frames, "btnStart", true);
  specs.push_back(help);

  SheetSpec room{"roomscene",
                 {"bg_roomTitle.png", "table.png", "AvatarMale.png", "AvatarFemale.png", "AvatarSecret.png",
                  "ready.png", "indicator.png", "CNCheckers.png", "icon.png"}};
  for (const char* b : {"btnBack", "btnRoom", "btnChat", "btnChooseroom", "seat"}) pair(room.frames, b);
  for (int i = 1; i <= 6; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "seat%02d", i);
    pair(room.frames, buf);
  }
  localised(room.frames, "loading", false);
  localised(room.frames, "btnAutoSeat", true);
  specs.push_back(room);

  SheetSpec chat{"chatbox",
                 {"bg_chat_box.png", "bg_chat_history.png", "bg_chat_bar.png", "bg_chat_input.png",
                  "bg_chat_bubble.png", "line_chat_separate.png"}};
  for (const char* b : {"btn_chat_words", "btn_chat_history", "btn_chat_send"}) pair(chat.frames, b);
  specs.push_back(chat);
  return specs;
}

}  // namespace

// Built on the first call and kept until the program ends, so the references that main's packing
// jobs hold to single specs stay valid while the worker threads run.
const std::vector<SheetSpec>& sheetSpecs() {
  static const std::vector<SheetSpec> specs = build();
  return specs;
}

}  // namespace assetgen
