/*
 * Turns received chat records into one-line history entries and serves them, like the canned
 * lines, to table views as rows. A record gets a sender prefix, is filed in the list of all and
 * one group list when its group matches the player's room, table or id 250, goes to the bubble and
 * may reload the table. Lines of unknown senders are also kept aside, so that a nick learned later
 * can be written into them. The history table reads through shown_ and shownCount_, which
 * updateMsgType and showMessages set. A canned row sends nothing itself: a touch hands its text to
 * the chat box.
 */
#include "chat/chat_lists.h"

#include <algorithm>
#include <cstdio>

#include "chat/chat_box.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "table/game_user.h"
#include "net/auto_lock.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "shell/layout.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "table/game_controller.h"

namespace {

const char* const kSeparator = "line_chat_separate.png";
constexpr float kLineInset = 10;  // a history line's margin on each side

eng::Label* chatLabel(const std::string& text) {
  eng::Label* label = eng::Label::create(text, layout().chatFontName, kChatFontSize);
  label->setColor(kChatTextColor);
  label->enableStroke(kChatTextColor, kStrokeSize);
  label->setAnchorPoint(eng::Point(0, 0));
  return label;
}

// The calling list passes itself three times, as parent, data source and delegate, so the table
// asks the node that holds it for its rows.
eng::TableView* chatTable(eng::Node* owner, eng::TableViewDataSource* source,
                          eng::TableViewDelegate* delegate) {
  eng::TableView* table = eng::TableView::create(source, kChatVisibleSize);
  table->setDelegate(delegate);
  table->setDirection(eng::ScrollDirection::kVertical);
  table->setVerticalFillOrder(eng::VerticalFillOrder::kTopDown);
  table->setAnchorPoint(eng::Point(0, 0));
  table->setPosition(0, 0);
  owner->addChild(table, 1);
  return table;
}

// A dequeued cell can still carry the children of the row it showed before. ChatHistory clears
// them, ChatMsgs finds them by tag and reuses them.
eng::TableViewCell* freshCell(eng::TableView* table) {
  eng::TableViewCell* cell = table->dequeueCell();
  return cell ? cell : eng::TableViewCell::create();
}

}  // namespace

// ---- history ----

ChatHistory* ChatHistory::create() { return eng::createWith(&ChatHistory::init); }

bool ChatHistory::init() {
  if (!eng::Node::init()) return false;
  // Only measured, never added to the node: its letters give the height of a text line in the chat
  // font.
  eng::Label* probe = eng::Label::create("qwerzxcv", layout().chatFontName, kChatFontSize);
  eng::Sprite* separator = frameSpriteOrBlank(kSeparator);
  separatorHeight_ = separator->getContentSize().height;
  // The factor leaves air above the text: a 30 high label and a 2 high separator give a row of
  // 41.6. It is set before the table is made, so the size methods have their answer from the
  // start.
  rowHeight_ = (probe->getContentSize().height + separatorHeight_) * 1.3f;
  table_ = chatTable(this, this, this);

  eng::Label* typeLabel = eng::Label::create("", layout().chatFontName, kChatFontSize);
  typeItem_ = eng::MenuItemLabel::create(typeLabel, [this](eng::Ref* sender) { clickMsgType(sender); });
  typeItem_->setAnchorPoint(eng::Point(0, 0));
  typeItem_->setPosition(0, kChatVisibleSize.height + 10);
  typeMenu_ = eng::Menu::create({typeItem_});
  typeMenu_->setPosition(0, 0);
  // The switch stays hidden and disabled but must exist, because updateMsgType writes its label.
  typeMenu_->setVisible(false);
  typeMenu_->setEnabled(false);
  addChild(typeMenu_, 2);
  updateMsgType();
  return true;
}

void ChatHistory::onEnter() {
  eng::Node::onEnter();
  table_->reloadData();
}

void ChatHistory::receiveChat(ByteSpan content, uint8_t code) {
  if (std::optional<proto::ChatContent> chat = proto::ChatContent::decode(content)) receiveChat(*chat, code);
}

// Needs controller_, which receiveChat checks first. A known user is named by nick, else by user
// name, else by id; kUnknownSenderPrefix comes back only when the controller does not know the
// sender, and receiveChat relies on that to recognise such lines.
std::string ChatHistory::prefixFor(const proto::ChatContent& chat, uint8_t code) const {
  auto userPrefix = [&](std::string fallback) {
    TQGameUser* user = controller_->gameUser(chat.sender);
    if (!user) return fallback;
    if (!user->nickName.empty()) return user->nickName + ": ";
    if (!user->userName.empty()) return user->userName + ": ";
    return std::to_string(user->userId) + ": ";
  };
  if (chat.game == kChatGroupGame) {
    std::string prefix = userPrefix(kUnknownSenderPrefix);
    // Low sender ids with a nonzero code are message sources rather than players; an id that is
    // neither of the two below keeps the user prefix.
    if (chat.sender <= 255 && code != 0) {
      if (chat.sender == kSourcePanelTips) prefix = Settings::getUTF8LocaleString("msgPanelTips");
      if (chat.sender == kSourceRoomTips) prefix = Settings::getUTF8LocaleString("msgRoomTips");
    }
    return prefix;
  }
  if (chat.sender > kServerSourceMaxId) return userPrefix(kUnknownSenderPrefix);
  return Settings::getUTF8LocaleString("msgSysTips");
}

// The type must be one of the group lists: with kAll the line would go into the first list twice.
// Each list drops its oldest lines on its own, so a line gone from the list of all can still stand
// in a quieter group list.
void ChatHistory::file(Type type, const std::string& line) {
  for (std::deque<std::string>* list : {&lists_[kAll - 1], &lists_[type - 1]}) {
    list->push_back(line);
    while (list->size() > kMaxLines) list->pop_front();
  }
  lastReceivedType_ = type;
  if (filed_) filed_(type, line);
}

// Empty text is dropped before any state changes. The order matters after that: the line is filed
// first, since showMessages decides by lastReceivedType_ whether to reload.
void ChatHistory::receiveChat(const proto::ChatContent& received, uint8_t code) {
  if (!controller_) return;
  const proto::ChatContent* chat = &received;
  if (chat->text.empty()) return;
  // Stands for a line that no group list takes; file() overwrites it with the list used.
  lastReceivedType_ = kAll;
  const std::string prefix = prefixFor(*chat, code);
  const std::string line = chatPlainText(prefix + chat->text);
  if (prefix == kUnknownSenderPrefix) {
    // The line is kept exactly as filed, because renameUnknown finds it in the lists by comparing
    // the text.
    unnamed_.push_back({chat->sender, line});
    while (unnamed_.size() > kMaxLines) unnamed_.pop_front();
  }
  const bool toGroup = chat->game == kChatGroupGame;
  const uint8_t ownRoom = controller_->selfRoomId();
  // Table numbers repeat from room to room, so both the table and the room must match the player's
  // own.
  if (toGroup && GroupIsTable(chat->group)) {
    TQGameUser* self = controller_->getSelfUser();
    if (self && self->tableId == chatGroupTable(chat->group) && ownRoom == chatGroupRoom(chat->group))
      file(kTable, line);
  } else if (toGroup && GroupIsRoom(chat->group)) {
    if (ownRoom == chatGroupRoom(chat->group)) file(kRoom, line);
  } else if (!toGroup && chat->group == kGroup250Id) {
    file(kGroup250, line);
  }
  if (chatBox_) ChatPopup::getInstance()->showMessage(chatBox_, line, chat->sender);
  showMessages();
}

// Entries are worked off oldest first and erased whether or not they could be renamed. If a user
// said "hi" twice, the first pass renames the newest copy; that copy no longer matches, so the
// second pass finds the older one.
void ChatHistory::renameUnknown(uint32_t userId, const std::string& nick) {
  if (nick.empty()) return;
  const std::string unknown = kUnknownSenderPrefix;
  bool renamed = false;
  for (auto it = unnamed_.begin(); it != unnamed_.end();) {
    if (it->sender != userId) {
      ++it;
      continue;
    }
    // The same words from another stranger: which copy is whose is not known, both stay.
    const bool ambiguous = std::any_of(unnamed_.begin(), unnamed_.end(), [&](const Unnamed& u) {
      return u.sender != userId && u.line == it->line;
    });
    // Only the prefix is exchanged. The nick goes through chatPlainText as the whole line did when
    // it was filed.
    const std::string named = chatPlainText(nick + ": ") + it->line.substr(unknown.size());
    for (std::deque<std::string>& list : lists_) {
      if (ambiguous) break;
      // The newest copy of the line in each list is this one.
      auto found = std::find(list.rbegin(), list.rend(), it->line);
      if (found != list.rend()) *found = named;
    }
    renamed = renamed || !ambiguous;
    it = unnamed_.erase(it);
  }
  if (renamed) table_->reloadData();
}

void ChatHistory::showMessages() {
  AutoLock lock;
  while (shown_->size() > kMaxLines) shown_->pop_front();
  // The table is told this count, not the live size, so its number of rows changes only here.
  shownCount_ = shown_->size();
  // A line for another list leaves the shown rows as they are, so the reload is skipped; a changed
  // type or the list of all always reloads.
  if (shownType_ != lastShownType_ || shownType_ == lastReceivedType_ || shownType_ == kAll) {
    lastShownType_ = shownType_;
    table_->reloadData();
    if (table_->getContentSizeOfCells().height > table_->getViewSize().height)
      table_->setContentOffset(eng::Point(0, 0), false);
  }
}

void ChatHistory::updateMsgType() {
  typeItem_->setString(Settings::getUTF8LocaleString(shownType_ == kAll ? "MsgType_All" : "MsgType_Room"));
  shown_ = &lists_[shownType_ == kRoom ? kRoom - 1 : kAll - 1];
}

// updateMsgType has to come first: showMessages trims and counts whatever list shown_ points to.
void ChatHistory::clickMsgType(eng::Ref*) {
  shownType_ = shownType_ % 4 + 1;
  updateMsgType();
  showMessages();
}

// One row more than there are lines; tableCellAtIndex leaves that last row empty.
unsigned ChatHistory::numberOfCellsInTableView(eng::TableView*) { return unsigned(shownCount_ + 1); }

eng::Size ChatHistory::cellSizeForTable(eng::TableView*) {
  return eng::Size(kChatVisibleSize.width, rowHeight_);
}

eng::Size ChatHistory::tableCellSizeForIndex(eng::TableView*, unsigned idx) {
  return eng::Size(kChatVisibleSize.width, idx == 0 ? rowHeight_ + 5 : rowHeight_);
}

eng::TableViewCell* ChatHistory::tableCellAtIndex(eng::TableView* table, unsigned idx) {
  eng::TableViewCell* cell = freshCell(table);
  cell->removeAllChildren();
  // The second test covers a shown_ that points to a shorter list than the one last counted.
  if (idx < shownCount_ && idx < shown_->size()) {
    eng::Sprite* separator = frameSpriteOrBlank(kSeparator);
    separator->setAnchorPoint(eng::Point(0.5f, 0));
    separator->setPosition(0.5f * kChatVisibleSize.width, 0);
    cell->addChild(separator);
    eng::Label* label = chatLabel("");
    // Shortened to the row's width less both margins, so a long line stays on one row.
    ellipsized(label, (*shown_)[idx], kChatVisibleSize.width - 2 * kLineInset);
    label->setPosition(kLineInset, separatorHeight_);
    cell->addChild(label, 1, kLineTag);
  }
  return cell;
}

// ---- canned lines ----

ChatMsgs* ChatMsgs::create() { return eng::createWith(&ChatMsgs::init); }

bool ChatMsgs::init() {
  if (!eng::Node::init()) return false;
  // The keys run from msgChatMsg01 to msgChatMsg12; with the closing zero they take 13 of the 16
  // bytes.
  for (int i = 1; i <= kLines; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "msgChatMsg%02d", i);
    keys_.emplace_back(key);
  }
  table_ = chatTable(this, this, this);
  return true;
}

void ChatMsgs::onEnter() {
  eng::Node::onEnter();
  table_->reloadData();
}

// Looked up by key at each call, so no text is cached here. An index past the end gives an empty
// string.
std::string ChatMsgs::text(unsigned idx) const {
  return idx < keys_.size() ? Settings::getUTF8LocaleString(keys_[idx]) : std::string();
}

eng::Size ChatMsgs::cellSizeForTable(eng::TableView*) { return eng::Size(kChatVisibleSize.width, 58); }

eng::Size ChatMsgs::tableCellSizeForIndex(eng::TableView*, unsigned idx) {
  return eng::Size(kChatVisibleSize.width, idx == 0 ? 65 : 58);
}

eng::TableViewCell* ChatMsgs::tableCellAtIndex(eng::TableView* table, unsigned idx) {
  eng::TableViewCell* cell = freshCell(table);
  updateCellInfo(cell, idx);
  return cell;
}

// Creates the separator and label only when the cell lacks them. On a reused cell just the frame
// and the text are set again, so scrolling builds no new nodes.
void ChatMsgs::updateCellInfo(eng::TableViewCell* cell, unsigned idx) {
  auto* separator = cell->getChildByTag<eng::Sprite>(kSeparatorTag);
  if (!separator) {
    separator = frameSpriteOrBlank(kSeparator);
    separator->setAnchorPoint(eng::Point(0, 0));
    separator->setPosition(-20, 0);
    cell->addChild(separator, 0, kSeparatorTag);
  }
  auto* label = cell->getChildByTag<eng::Label>(kLabelTag);
  if (!label) {
    label = chatLabel("");
    label->setPosition(15, 15);
    cell->addChild(label, 0, kLabelTag);
  }
  if (eng::SpriteFrame* frame = eng::SpriteFrameCache::getInstance()->spriteFrameByName(kSeparator))
    separator->setDisplayFrame(frame);
  label->setString(text(idx));
}

// The text is looked up again from the cell's index, not read from its label.
void ChatMsgs::tableCellTouched(eng::TableView*, eng::TableViewCell* cell) {
  if (chatBox_ && cell) chatBox_->changeSendText(text(cell->getIdx()));
}
