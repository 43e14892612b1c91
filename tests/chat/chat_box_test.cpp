// The chat box of a logged-in controller in its room scene, against the scripted game server:
// what a sent line puts on the wire, how received lines are filed and shown, the popup, the
// canned lines and the button stack.
#include "chat/chat_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "chat/chat_lists.h"
#include "engine/director.h"
#include "engine/keypad.h"
#include "lobby/room_scene.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "online_fixture.h"
#include "shell/settings.h"
#include "sternhalma/checkers_desktop.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"

namespace {

using namespace onlinetest;

constexpr uint32_t kBob = kSelf + 1;

// A chat frame written out by hand: header, sender, group, game (big-endian), text, two
// zeros, the general frame's trailing zero.
Bytes chatFrame(uint32_t sender, uint32_t group, uint16_t game, const std::string& text, uint8_t code = 0) {
  Bytes f{uint8_t(text.size() + 17), 6, uint8_t(text.size()), code};
  for (uint32_t v : {sender, group})
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  f.push_back(uint8_t(game >> 8));
  f.push_back(uint8_t(game));
  f.insert(f.end(), text.begin(), text.end());
  f.insert(f.end(), {0, 0, 0});
  return f;
}

// The record of a frame (after its header).
Bytes recordOf(const Bytes& frame) { return Bytes(frame.begin() + 4, frame.end()); }

class ChatTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    enterRoom();
    serve(userMessage(kBob, "Bob", 1));
    takeSent();
  }
  void TearDown() override {
    ChatPopup::purgeInstance();
    OnlineTest::TearDown();
  }
  ChatBox* box() const { return dynamic_cast<ChatBox*>(controller()->getChatBox()); }
  ChatHistory* history() const { return box()->getHistory(); }
  RoomScene* room() const { return dynamic_cast<RoomScene*>(controller()->getRoomScene()); }
  eng::EditBox* edit() const { return box()->getSendRow()->getEditBox(); }
  std::vector<Bytes> chatSent() {
    std::vector<Bytes> out;
    for (Bytes& f : takeSent())
      if (f.size() > 1 && f[1] == 6) out.push_back(f);
    return out;
  }
  void seat(uint8_t table, uint8_t status) {
    controller()->getSelfUser()->tableId = table;
    controller()->getSelfUser()->status = status;
  }
  uint32_t group(uint8_t room, uint8_t table) const { return (uint32_t(kGame) << 16) | (room << 8) | table; }
  void receive(uint32_t sender, uint32_t group, uint16_t game, const std::string& text, uint8_t code = 0) {
    history()->receiveChat(recordOf(chatFrame(sender, group, game, text, code)), code);
  }
  bool popupShown() {
    ChatPopup* popup = ChatPopup::getInstance();
    return popup->getParent() == h().runningScene() && popup->isVisible();
  }
};

TEST_F(ChatTest, TypedLineGoesOutAsTheRecordByteForByte) {
  struct Case {
    const char* name;
    std::string typed;
    uint8_t table, status;
    uint8_t groupTable;
  } cases[] = {
      {"ascii in the room", "hello", 0, 0, 0},
      {"chinese in the room", "\xE4\xBD\xA0\xE5\xA5\xBD", 0, 0, 0},
      {"seated, not playing", "gg", 3, TQUserStatusReady, 0},
      {"playing at table 3", "\xE5\x8A\xA0\xE6\xB2\xB9 go", 3, TQUserStatusPlaying, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seat(c.table, c.status);
    box()->buttonChatMsgs(nullptr);
    edit()->beginEditing();
    // The input method shows its composition; only the committed text is the box's.
    edit()->setComposition("ni");
    EXPECT_EQ(edit()->getText(), "");
    edit()->insertText(c.typed);
    EXPECT_EQ(edit()->getText(), c.typed);
    box()->buttonChatSend(nullptr);
    pumpFrames(3);
    std::vector<Bytes> sent = chatSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              chatFrame(kSelf, group(1, c.groupTable), 0xFFFF, c.typed, controller()->getHeaderByte()));
    EXPECT_EQ(edit()->getText(), "");
    EXPECT_TRUE(history()->isVisible());
    EXPECT_FALSE(box()->getChatMsgs()->isVisible());
  }
  // Return in the edit box sends too, and shows the history as the send button does.
  seat(0, 0);
  box()->buttonChatMsgs(nullptr);
  edit()->beginEditing();
  edit()->insertText("enter");
  edit()->pressReturn();
  pumpFrames(3);
  std::vector<Bytes> sent = chatSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], chatFrame(kSelf, group(1, 0), 0xFFFF, "enter", controller()->getHeaderByte()));
  EXPECT_TRUE(history()->isVisible());
  // Return on an empty box sends nothing and keeps the list.
  box()->buttonChatMsgs(nullptr);
  edit()->beginEditing();
  edit()->pressReturn();
  pumpFrames(3);
  EXPECT_TRUE(chatSent().empty());
  EXPECT_TRUE(box()->getChatMsgs()->isVisible());
}

TEST_F(ChatTest, EmptyBoxSendsNothingAndStaysOnTheCannedLines) {
  box()->buttonChatMsgs(nullptr);
  box()->buttonChatSend(nullptr);
  pumpFrames(3);
  EXPECT_TRUE(chatSent().empty());
  EXPECT_TRUE(box()->getChatMsgs()->isVisible());
  EXPECT_FALSE(history()->isVisible());
  EXPECT_TRUE(box()->getChatMsgs()->getTable()->isTouchEnabled());
  EXPECT_FALSE(history()->getTable()->isTouchEnabled());
}

TEST_F(ChatTest, TextLongerThanARecordIsCutAtACharacterAndTheSenderSeesWhatWent) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xE4\xB8\xAD";  // 300 bytes
  std::optional<std::string> sent = box()->getSendRow()->sendChat(kSelf, group(1, 0), 0xFFFF, text);
  ASSERT_TRUE(sent);
  // 223 bytes fit; the cut falls on the 74th character's end.
  EXPECT_EQ(sent->size(), 222u);
  EXPECT_EQ(*sent, text.substr(0, 222));
  pumpFrames(3);
  std::vector<Bytes> frames = chatSent();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], chatFrame(kSelf, group(1, 0), 0xFFFF, *sent, controller()->getHeaderByte()));
  // The server's copy of the line is what the sender sees.
  serve(chatFrame(kSelf, group(1, 0), 0xFFFF, *sent));
  ASSERT_FALSE(history()->lines(ChatHistory::kRoom).empty());
  EXPECT_EQ(history()->lines(ChatHistory::kRoom).back(), "Me: " + *sent);

  // Typed, the field takes what a record carries, cut at a character, and says when it is full.
  eng::Label* full = box()->getSendRow()->getFullNote();
  edit()->beginEditing();
  edit()->insertText(text.substr(0, 150));
  EXPECT_FALSE(full->isVisible());
  edit()->insertText(text.substr(150));
  EXPECT_EQ(edit()->getText(), *sent);
  EXPECT_TRUE(full->isVisible());
  edit()->deleteBackward();
  EXPECT_FALSE(full->isVisible());
  edit()->insertText("abcde");  // four bytes fill it to 223
  const std::string typed = text.substr(0, 219) + "abcd";
  EXPECT_EQ(edit()->getText(), typed);
  EXPECT_TRUE(full->isVisible());
  box()->buttonChatSend(nullptr);
  EXPECT_FALSE(full->isVisible());
  pumpFrames(3);
  frames = chatSent();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], chatFrame(kSelf, group(1, 0), 0xFFFF, typed, controller()->getHeaderByte()));
}

TEST_F(ChatTest, ATapBesideTheOpenBoxOrTheBackKeyClosesItAsItsButtonDoes) {
  eng::MenuItem* button = room()->getChatButton();
  eng::Director* director = eng::Director::getInstance();
  struct Case {
    const char* name;
    std::function<void()> close;
  } cases[] = {
      {"a tap beside it", [&] { h().tap(eng::Point(20, 20)); }},
      {"the back key", [&] { director->getKeypadDispatcher()->dispatchBack(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room()->toggleChatBox(button);
    h().step(0.6);
    ASSERT_TRUE(box()->isOpen());
    // A tap on the panel keeps it open.
    h().tapNode(box()->getPanel());
    h().step(0.1);
    EXPECT_TRUE(box()->isOpen());
    c.close();
    h().step(0.6);
    EXPECT_FALSE(box()->isOpen());
    EXPECT_EQ(button->getTag(), 0);
    EXPECT_FLOAT_EQ(controller()->getUserCanvasView()->getPositionY(), 0);  // the seats are back
  }
  // Closed, neither is the box's: the back key goes on to the screens.
  EXPECT_FALSE(box()->close());
}

TEST_F(ChatTest, ReceivedLinesAreFiledByGroupWithTheirPrefix) {
  const std::string panel = Settings::getUTF8LocaleString("msgPanelTips");
  const std::string roomTips = Settings::getUTF8LocaleString("msgRoomTips");
  const std::string sys = Settings::getUTF8LocaleString("msgSysTips");
  ASSERT_FALSE(panel.empty());
  using T = ChatHistory::Type;
  struct Case {
    const char* name;
    uint32_t sender, group;
    uint16_t game;
    uint8_t code, ownTable;
    int list;  // 0: not filed
    std::string line;
  } cases[] = {
      {"room line", kBob, group(1, 0), 0xFFFF, 0, 0, T::kRoom, "Bob: hi"},
      {"other room", kBob, group(2, 0), 0xFFFF, 0, 0, 0, "Bob: hi"},
      {"own table", kBob, group(1, 3), 0xFFFF, 0, 3, T::kTable, "Bob: hi"},
      {"other table", kBob, group(1, 4), 0xFFFF, 0, 3, 0, "Bob: hi"},
      {"no table", kBob, group(1, 3), 0xFFFF, 0, 0, 0, "Bob: hi"},
      {"table of another room", kBob, group(2, 3), 0xFFFF, 0, 3, 0, "Bob: hi"},
      {"group 250 from a user", kBob, 250, kGame, 0, 0, T::kGroup250, "Bob: hi"},
      {"group 250 from the server", 42, 250, kGame, 0, 0, T::kGroup250, sys + "hi"},
      {"unknown sender", kSelf + 77, group(1, 0), 0xFFFF, 0, 0, T::kRoom, "Unknown: hi"},
      {"253 without code", 253, group(1, 0), 0xFFFF, 0, 0, T::kRoom, "Unknown: hi"},
      {"253 with code", 253, group(1, 0), 0xFFFF, 1, 0, T::kRoom, panel + "hi"},
      {"254 with code", 254, group(1, 0), 0xFFFF, 1, 0, T::kRoom, roomTips + "hi"},
      {"other group, not a group record", kBob, 251, kGame, 0, 0, 0, "Bob: hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seat(c.ownTable, c.ownTable ? TQUserStatusPlaying : 0);
    std::array<size_t, 4> before;
    for (int t = 1; t <= 4; ++t) before[t - 1] = history()->lines(T(t)).size();
    receive(c.sender, c.group, c.game, "hi", c.code);
    for (int t = 2; t <= 4; ++t)
      EXPECT_EQ(history()->lines(T(t)).size(), before[t - 1] + (t == c.list ? 1 : 0)) << "list " << t;
    EXPECT_EQ(history()->lines(T::kAll).size(), before[0] + (c.list ? 1 : 0));
    if (c.list) {
      EXPECT_EQ(history()->lines(T(c.list)).back(), c.line);
      EXPECT_EQ(history()->lines(T::kAll).back(), c.line);
    }
    EXPECT_EQ(history()->getLastReceivedType(), c.list ? c.list : 1);
    // Filed or not, the popup shows the line.
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(ChatPopup::getInstance()->getLabel()->getString(), c.line);
  }
}

TEST_F(ChatTest, BadRecordsAndOtherPlayersTextStayPlain) {
  receive(kBob, group(1, 0), 0xFFFF, "one");
  ASSERT_EQ(history()->getLastReceivedType(), ChatHistory::kRoom);
  const size_t lines = history()->lines(ChatHistory::kAll).size();
  h().audio().clear();
  // An empty text is ignored whole: no popup, no sound, the last type stays.
  ChatPopup::getInstance()->setVisible(false);
  receive(kBob, group(1, 0), 0xFFFF, "");
  EXPECT_EQ(history()->getLastReceivedType(), ChatHistory::kRoom);
  EXPECT_FALSE(ChatPopup::getInstance()->isVisible());
  EXPECT_TRUE(h().effectsPlayed().empty());
  // A frame cut inside the record's fixed part is dropped; one without the ending zeros is
  // read to its own end and no further, though its buffer goes on.
  Bytes cut = chatFrame(kBob, group(1, 0), 0xFFFF, "hi");
  cut.resize(12);
  cut[0] = 12;
  serve(cut);
  EXPECT_EQ(history()->lines(ChatHistory::kAll).size(), lines);
  Bytes open = chatFrame(kBob, group(1, 0), 0xFFFF, "abc");
  open.resize(open.size() - 3);  // no zero after the text
  open[0] = uint8_t(open.size());
  Bytes garbage = open;
  garbage.insert(garbage.end(), {'X', 'Y', 'Z'});
  controller()->handleFrame(garbage);
  ASSERT_EQ(history()->lines(ChatHistory::kAll).size(), lines + 1);
  EXPECT_EQ(history()->lines(ChatHistory::kAll).back(), "Bob: abc");

  // Line breaks, escapes, format signs and broken UTF-8 are shown as they are or as plain
  // stand-ins, never acted on.
  serve(userMessage(kSelf + 2, "E\x1b[2Jve\n", 1));
  receive(kSelf + 2, group(1, 0), 0xFFFF, "a\nb\r%s%n\x1b[31m\xC2\x85z\xFF\xE4\xB8");
  const std::string line = history()->lines(ChatHistory::kAll).back();
  EXPECT_EQ(line, "E [2Jve : a b %s%n [31m z\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(ChatPopup::getInstance()->getLabel()->getString().find('\n'), std::string::npos);
  eng::TableView* table = history()->getTable();
  eng::TableViewCell* cell = table->cellAtIndex(unsigned(history()->getShownCount() - 1));
  if (cell) {
    auto* label = cell->getChildByTag<eng::Label>(ChatHistory::kLineTag);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), line);
  }
}

TEST_F(ChatTest, LinesOfAStrangerTakeHisNickOnceHisDescriptionComes) {
  constexpr uint32_t kKim = kSelf + 7;
  receive(kKim, group(1, 0), 0xFFFF, "hi");
  receive(kBob, group(1, 0), 0xFFFF, "hi");
  receive(kKim, group(1, 0), 0xFFFF, "anyone?");
  EXPECT_EQ(history()->lines(ChatHistory::kAll).back(), "Unknown: anyone?");
  serve(userMessage(kKim, "Kim", 1));
  for (auto type : {ChatHistory::kAll, ChatHistory::kRoom}) {
    const auto& lines = history()->lines(type);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Kim: hi", "Bob: hi", "Kim: anyone?"}));
  }
}

TEST_F(ChatTest, ListsKeepTheNewestFiveHundredLines) {
  for (int i = 0; i < 501; ++i) receive(kBob, group(1, 0), 0xFFFF, "line " + std::to_string(i));
  for (auto type : {ChatHistory::kAll, ChatHistory::kRoom}) {
    ASSERT_EQ(history()->lines(type).size(), 500u);
    EXPECT_EQ(history()->lines(type).front(), "Bob: line 1");
    EXPECT_EQ(history()->lines(type).back(), "Bob: line 500");
  }
  eng::TableView* table = history()->getTable();
  EXPECT_EQ(history()->getShownCount(), 500u);
  EXPECT_EQ(history()->numberOfCellsInTableView(table), 501u);
  EXPECT_FLOAT_EQ(history()->tableCellSizeForIndex(table, 0).height, history()->getRowHeight() + 5);
  EXPECT_FLOAT_EQ(history()->tableCellSizeForIndex(table, 7).height, history()->getRowHeight());
  // The newest lines are in view: the last row is the empty one.
  box()->buttonChatHistory(nullptr);
  h().stepFrames(1);
  std::vector<unsigned> inView = table->indicesInView();
  ASSERT_FALSE(inView.empty());
  EXPECT_EQ(*std::max_element(inView.begin(), inView.end()), 500u);
  // Any list switch shows at most 500 rows.
  for (int i = 0; i < 4; ++i) {
    history()->clickMsgType(nullptr);
    EXPECT_LE(history()->numberOfCellsInTableView(table), 501u);
  }
  EXPECT_EQ(history()->getShownType(), ChatHistory::kAll);
}

TEST_F(ChatTest, PopupShowsWhileTheBoxIsClosedAndNotWhileItIsOpen) {
  eng::MenuItem* button = room()->getChatButton();
  // The room scene pushed its button when it entered.
  ASSERT_EQ(box()->getChatButton(), button);
  h().audio().clear();
  receive(kBob, group(1, 0), 0xFFFF, "first");
  ASSERT_TRUE(popupShown());
  ChatPopup* popup = ChatPopup::getInstance();
  EXPECT_EQ(popup->getPosition(), eng::Point(float(int(0.52f * 640)), float(int(0.87f * 960))));
  EXPECT_TRUE(popup->getBubble()->isFlipY());  // one screen: the button is above the bubble
  EXPECT_EQ(h().effectsPlayed(), std::vector<std::string>{"chat.m4a"});
  // The button blinks: hidden now and then, shown at the end.
  bool hidden = false;
  for (int i = 0; i < 20; ++i) {
    h().stepFrames(1);
    hidden = hidden || !button->isVisible();
  }
  EXPECT_TRUE(hidden);
  h().step(1.5);
  EXPECT_TRUE(button->isVisible());
  // Three lines within the life of the bubble: the latest shows, each blinks again.
  receive(kBob, group(1, 0), 0xFFFF, "second");
  h().step(1);
  receive(kBob, group(1, 0), 0xFFFF, "third");
  EXPECT_EQ(popup->getLabel()->getString(), "Bob: third");
  h().stepFrames(2);
  EXPECT_FALSE(button->isVisible());
  h().step(4.5);
  EXPECT_TRUE(popupShown());  // a new line got its whole life
  h().step(1);
  EXPECT_FALSE(popup->getParent());

  // A line wider than the bubble is cut at a character and ends in "...".
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\xE4\xB8\xAD";
  receive(kBob, group(1, 0), 0xFFFF, wide);
  const std::string shown = popup->getLabel()->getString();
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  const std::string kept = shown.substr(0, shown.size() - 3);
  EXPECT_EQ(("Bob: " + wide).compare(0, kept.size(), kept), 0);
  EXPECT_EQ((kept.size() - 5) % 3, 0u) << "cut inside a character";
  EXPECT_LE(popup->getLabel()->getContentSize().width, 0.8f * popup->getBubble()->getContentSize().width);
  // So is its row in the history, to the width of the list.
  box()->buttonChatHistory(nullptr);
  history()->getTable()->reloadData();
  eng::TableViewCell* row = history()->getTable()->cellAtIndex(unsigned(history()->getShownCount() - 1));
  ASSERT_NE(row, nullptr);
  auto* rowLabel = row->getChildByTag<eng::Label>(ChatHistory::kLineTag);
  ASSERT_NE(rowLabel, nullptr);
  const std::string inRow = rowLabel->getString();
  EXPECT_EQ(inRow.substr(inRow.size() - 3), "...");
  EXPECT_EQ((inRow.size() - 3 - 5) % 3, 0u) << "cut inside a character";
  EXPECT_GT(inRow.size(), shown.size());
  EXPECT_LE(rowLabel->getContentSize().width, 475 - 20);
  h().step(5.1);

  // Open, the box shows the lines itself.
  room()->toggleChatBox(button);
  h().step(0.6);
  ASSERT_TRUE(box()->isOpen());
  h().audio().clear();
  receive(kBob, group(1, 0), 0xFFFF, "seen");
  EXPECT_FALSE(popupShown());
  EXPECT_TRUE(h().effectsPlayed().empty());
  EXPECT_EQ(history()->lines(ChatHistory::kAll).back(), "Bob: seen");
  room()->toggleChatBox(button);
  receive(kBob, group(1, 0), 0xFFFF, "closed");
  EXPECT_TRUE(popupShown());

  // With no screen's button there is nothing to show and nothing plays.
  ChatPopup::getInstance()->removeFromParent();
  box()->popChatButton(button);
  h().audio().clear();
  receive(kBob, group(1, 0), 0xFFFF, "nobody");
  EXPECT_FALSE(popupShown());
  EXPECT_TRUE(h().effectsPlayed().empty());
}

TEST_F(ChatTest, ButtonStackFollowsTheRoomSceneAndATable) {
  eng::MenuItem* roomButton = room()->getChatButton();
  ASSERT_EQ(box()->getChatButton(), roomButton);
  room()->toggleChatBox(roomButton);
  ASSERT_EQ(box()->getParent(), room());
  // At a playing table the table's screen comes on top with its own chat button.
  serve(tableMap(1, 6, {{3, true, {kSelf, kBob, 0, 0, 0, 0}}}));
  TQCell* cell = controller()->cell(3);
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->getGamePanel(), nullptr);
  h().stepFrames(1);
  ASSERT_EQ(h().runningScene(), cell->getGamePanel());
  auto* desktop = dynamic_cast<CNCheckersDesktop*>(cell->getGamePanel()->getGameDesktop());
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(box()->getChatButton(), desktop->getChatButton());
  EXPECT_EQ(box()->getParent(), nullptr);  // the room scene let it go
  const eng::Size win = h().winSize();
  receive(kBob, group(1, 3), 0xFFFF, "at the table");
  EXPECT_EQ(history()->lines(ChatHistory::kTable).back(), "Bob: at the table");
  ASSERT_TRUE(popupShown());
  // Bob speaks at his seat: the tail's tip is just above his picture.
  ChatPopup* popup = ChatPopup::getInstance();
  eng::MenuItem* bob = desktop->getBoardLayer()->avatarButton(2);
  ASSERT_TRUE(bob && bob->isVisible());
  const eng::Point top =
      bob->convertToWorldSpace(eng::Point(0.5f * bob->getContentSize().width, bob->getContentSize().height));
  const eng::Size bubble = popup->getBubble()->getContentSize();
  const float side = popup->getBubble()->isFlipX() ? 1.0f : -1.0f,
              up = popup->getBubble()->isFlipY() ? 1.0f : -1.0f;
  const eng::Point tip =
      popup->getPosition() + eng::Point(side * (0.5f * bubble.width - 50), up * 0.46f * bubble.height);
  EXPECT_LT(std::abs(tip.x - top.x), 2.0f);
  EXPECT_LT(std::abs(tip.y - top.y), 12.0f) << tip.y << " " << top.y;
  EXPECT_GE(popup->getPositionX() - 0.5f * bubble.width, 0.0f);
  EXPECT_LE(popup->getPositionX() + 0.5f * bubble.width, win.width);
  // Someone who is not at the table: the bubble goes by the table's chat button.
  receive(kSelf + 5, group(1, 0), 0xFFFF, "from the room");
  EXPECT_EQ(popup->getPosition(), eng::Point(float(int(0.5f * win.width)), float(int(0.93f * win.height))));
  // The table's screen shows the box on its board, and a line shows there, not in a bubble.
  desktop->toggleChatBox(desktop->getChatButton());
  h().step(0.6);
  ASSERT_NE(box()->getParent(), nullptr);
  EXPECT_TRUE(box()->isOpen());
  ChatPopup::getInstance()->removeFromParent();
  receive(kBob, group(1, 3), 0xFFFF, "seen at the table");
  EXPECT_FALSE(popupShown());
  // Leaving the table's screen brings the room scene back on top of the stack.
  h().director()->popScene();
  h().stepFrames(2);
  ASSERT_EQ(h().runningScene(), room()->getParent());
  EXPECT_EQ(box()->getChatButton(), roomButton);
  EXPECT_EQ(box()->getChatButtons()->count(), 1u);
  EXPECT_FALSE(box()->isOpen());
}

TEST_F(ChatTest, CannedLinesFillTheSendRow) {
  ChatMsgs* msgs = box()->getChatMsgs();
  eng::TableView* table = msgs->getTable();
  ASSERT_EQ(msgs->numberOfCellsInTableView(table), 12u);
  EXPECT_FLOAT_EQ(msgs->tableCellSizeForIndex(table, 0).height, 65);
  EXPECT_FLOAT_EQ(msgs->tableCellSizeForIndex(table, 11).height, 58);
  for (unsigned i = 0; i < 12; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "msgChatMsg%02u", i + 1);
    EXPECT_EQ(msgs->text(i), Settings::getUTF8LocaleString(key));
    EXPECT_NE(msgs->text(i), key);
  }
  // Open the box and touch the first row: its text goes into the send row, unsent.
  room()->toggleChatBox(room()->getChatButton());
  h().step(0.6);
  ASSERT_TRUE(box()->isOpen());
  EXPECT_TRUE(edit()->isVisible());
  eng::TableViewCell* first = table->cellAtIndex(0);
  ASSERT_NE(first, nullptr);
  auto* label = first->getChildByTag<eng::Label>(ChatMsgs::kLabelTag);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getString(), msgs->text(0));
  h().tap(first->convertToWorldSpace(eng::Point(100, 30)));
  EXPECT_EQ(edit()->getText(), msgs->text(0));
  pumpFrames(3);
  EXPECT_TRUE(chatSent().empty());
}

TEST_F(ChatTest, ShowAndHideShareOneAnimation) {
  eng::MenuItem* button = room()->getChatButton();
  EXPECT_FALSE(box()->isVisible());
  EXPECT_FALSE(edit()->isVisible());
  room()->toggleChatBox(button);
  h().step(0.2);
  EXPECT_TRUE(box()->isVisible());
  EXPECT_FALSE(edit()->isVisible());  // shown when the box has grown
  // A second press while it still grows turns it back.
  room()->toggleChatBox(button);
  h().step(0.6);
  EXPECT_FALSE(box()->isVisible());
  EXPECT_NEAR(box()->getScale(), ChatBox::kHiddenScale, 1e-4);
  EXPECT_FALSE(edit()->isVisible());
  room()->toggleChatBox(button);
  h().step(0.6);
  EXPECT_TRUE(box()->isVisible());
  EXPECT_NEAR(box()->getScale(), 1.0f, 1e-4);
  EXPECT_NEAR(box()->getPositionX(), 320, 0.01);
  EXPECT_NEAR(box()->getPositionY(), 0.4f * 960, 0.01);
  EXPECT_TRUE(edit()->isVisible());
}

}  // namespace
