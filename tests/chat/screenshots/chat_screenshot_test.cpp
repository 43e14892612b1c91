// Pictures of the open chat box in the room scene with a few lines in its history, on a phone,
// a tall phone and a tablet, drawn by the SDL backend. Each picture is written beside the test
// binary and checked for what it must show.
#include "chat/chat_box.h"
#include "chat/chat_lists.h"
#include "lobby/room_scene.h"
#include "recorded_table.h"
#include "shell/layout.h"
#include "sternhalma/checkers_desktop.h"
#include "sternhalma/table_recording.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"

namespace {

using namespace onlinetest;
using shot::Rgb;

// A record of a line to a room's group (table 0: the room itself), as the server relays it.
Bytes groupLine(uint32_t sender, const std::string& text, uint8_t room = 1, uint8_t table = 0) {
  Bytes f{uint8_t(text.size() + 17), 6, uint8_t(text.size()), 0};
  const uint32_t group = (uint32_t(kGame) << 16) | (room << 8) | table;
  for (uint32_t v : {sender, group})
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  f.insert(f.end(), {0xFF, 0xFF});
  f.insert(f.end(), text.begin(), text.end());
  f.insert(f.end(), {0, 0, 0});
  return f;
}

class ChatScreenshotTest : public RecordedTableShotTest {
 protected:
  ChatScreenshotTest() : RecordedTableShotTest("chat") {}
  void beforeTearDown() override { ChatPopup::purgeInstance(); }
};

constexpr int kTolerance = 60;

TEST_P(ChatScreenshotTest, OpenBoxShowsTheLatestLines) {
  enterRoom();
  serve(userMessage(kSelf + 1, "Bob", 1));
  serve(userMessage(kSelf + 2, "\xE5\xB0\x8F\xE6\x98\x8E", 1));
  serve(join({groupLine(kSelf + 1, "hello everyone"), groupLine(kSelf + 2, "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x81"),
              groupLine(kSelf, "good luck, have fun")}));
  auto* room = dynamic_cast<RoomScene*>(controller()->getRoomScene());
  auto* box = dynamic_cast<ChatBox*>(controller()->getChatBox());
  ASSERT_NE(room, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->getHistory()->lines(ChatHistory::kRoom).size(), 3u);
  room->toggleChatBox(room->getChatButton());
  box->buttonChatHistory(nullptr);
  box->changeSendText("\xE5\x86\x8D\xE6\x9D\xA5 again");
  h().step(0.7);
  shoot("history");

  const eng::Size win = h().winSize();
  const float targetY = (GetParam() == Device::kTablet ? 0.45f : 0.4f) * win.height;
  EXPECT_NEAR(box->getPositionX(), 0.5f * win.width, 0.01);
  EXPECT_NEAR(box->getPositionY(), targetY, 0.01);
  // The panel's plain upper edge, inside its border.
  eng::Sprite* panel = box->getPanel();
  const eng::Size ps = panel->getContentSize();
  EXPECT_LT(at(panel->convertToWorldSpace(eng::Point(0.5f * ps.width, 0.97f * ps.height)))
                .distance(shot::inPicture("bg_chat_box.png", 0.5f * ps.width, 0.97f * ps.height)),
            kTolerance);
  // White text in every history row that holds a line, and none in the empty last row.
  ChatHistory* history = box->getHistory();
  eng::TableView* table = history->getTable();
  auto whiteIn = [&](eng::TableViewCell* cell) {
    int white = 0;
    const float rowH = history->getRowHeight();
    for (float y = 4; y < rowH; y += 2)
      for (float x = 10; x < 300; x += 2)
        if (at(cell->convertToWorldSpace(eng::Point(x, y))).brightness() > 700) ++white;
    return white;
  };
  for (unsigned i = 0; i <= 3; ++i) {
    eng::TableViewCell* cell = table->cellAtIndex(i);
    ASSERT_NE(cell, nullptr) << "row " << i;
    if (i < 3)
      EXPECT_GT(whiteIn(cell), 10) << "row " << i;
    else
      EXPECT_EQ(whiteIn(cell), 0);
  }
  // The send row shows the typed text on the input picture.
  eng::EditBox* edit = box->getSendRow()->getEditBox();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_GT(edit->shownLabel()->getContentSize().width, 60);
}

TEST_P(ChatScreenshotTest, OpenBoxShowsTheCannedLines) {
  enterRoom();
  auto* room = dynamic_cast<RoomScene*>(controller()->getRoomScene());
  auto* box = dynamic_cast<ChatBox*>(controller()->getChatBox());
  room->toggleChatBox(room->getChatButton());
  h().step(0.7);
  shoot("canned");
  eng::TableViewCell* first = box->getChatMsgs()->getTable()->cellAtIndex(0);
  ASSERT_NE(first, nullptr);
  int white = 0;
  for (float y = 15; y < 50; y += 2)
    for (float x = 15; x < 200; x += 2)
      if (at(first->convertToWorldSpace(eng::Point(x, y))).brightness() > 700) ++white;
  EXPECT_GT(white, 10);
}

TEST_P(ChatScreenshotTest, OpenBoxAtATableInPlay) {
  CNCheckersDesktop* desktop = nullptr;
  ASSERT_NO_FATAL_FAILURE(joinRecordedTable(desktop));
  h().step(1.0);
  const uint8_t room = controller()->selfRoomId(), table = table_recording::kTable;
  serve(join({groupLine(table_recording::kSelfId + 1, "nice jump!", room, table),
              groupLine(table_recording::kSelfId + 2, "\xE5\x8A\xA0\xE6\xB2\xB9", room, table),
              groupLine(table_recording::kSelfId + 10, "anyone for the next game?", room)}));
  auto* box = dynamic_cast<ChatBox*>(controller()->getChatBox());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getHistory()->lines(ChatHistory::kTable).size(), 2u);
  EXPECT_EQ(box->getChatButton(), desktop->getChatButton());
  desktop->toggleChatBox(desktop->getChatButton());
  box->buttonChatHistory(nullptr);
  h().step(0.7);
  shoot("table");
  // Shown whole at the middle of the screen, over the board.
  const eng::Size win = h().winSize();
  eng::Sprite* panel = box->getPanel();
  const eng::Size ps = panel->getContentSize();
  const eng::Point centre = panel->convertToWorldSpace(eng::Point(0.5f * ps.width, 0.5f * ps.height));
  EXPECT_NEAR(centre.x, 0.5f * win.width, 1);
  EXPECT_NEAR(centre.y, 0.5f * win.height, 1);
  const eng::Point corner = panel->convertToWorldSpace(eng::Point(ps.width, ps.height));
  EXPECT_NEAR(corner.x - centre.x, 0.5f * ps.width, 1) << "the box is drawn at its own size";
  EXPECT_LT(at(panel->convertToWorldSpace(eng::Point(0.5f * ps.width, 0.97f * ps.height)))
                .distance(shot::inPicture("bg_chat_box.png", 0.5f * ps.width, 0.97f * ps.height)),
            kTolerance);
}

STERN_ON_EVERY_DEVICE(ChatScreenshotTest);

}  // namespace
