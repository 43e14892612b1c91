#pragma once
// The two lists that share one place in the chat box: the history, which files every received
// line by its group, and the canned lines, whose rows fill the send row.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/label.h"
#include "engine/menu.h"
#include "engine/table_view.h"
#include "protocol/bytes.h"
#include "protocol/chat.h"

class ChatBox;
class TQGameController;

class ChatHistory : public eng::Node, public eng::TableViewDataSource, public eng::TableViewDelegate {
 public:
  enum Type { kAll = 1, kRoom = 2, kTable = 3, kGroup250 = 4 };
  static constexpr size_t kMaxLines = 500;
  static constexpr int kLineTag = 8192;
  static constexpr uint32_t kGroup250Id = 250;

  static ChatHistory* create();

  void setChatBox(ChatBox* box) { chatBox_ = box; }
  void setMyGameController(TQGameController* controller) { controller_ = controller; }
  // Hears every line filed, with the list it went to besides the list of all.
  using FiledListener = std::function<void(Type list, const std::string& line)>;
  void setFiledListener(FiledListener listener) { filed_ = std::move(listener); }

  // A chat line and the code byte of its frame.
  void receiveChat(const proto::ChatContent& chat, uint8_t code);
  // A chat content record and the code byte of its frame; a record cut inside its fixed part
  // is dropped.
  void receiveChat(ByteSpan content, uint8_t code);
  void showMessages();
  // The lines a user said before the client knew him, shown as "Unknown: ...", now carry his
  // nick (in every list).
  void renameUnknown(uint32_t userId, const std::string& nick);
  void updateMsgType();
  void clickMsgType(eng::Ref* sender);

  const std::deque<std::string>& lines(Type type) const { return lists_[type - 1]; }
  int getShownType() const { return shownType_; }
  int getLastReceivedType() const { return lastReceivedType_; }
  size_t getShownCount() const { return shownCount_; }
  float getRowHeight() const { return rowHeight_; }
  eng::TableView* getTable() const { return table_; }
  eng::MenuItemLabel* getTypeSwitch() const { return typeItem_; }

  unsigned numberOfCellsInTableView(eng::TableView*) override;
  eng::Size cellSizeForTable(eng::TableView*) override;
  eng::Size tableCellSizeForIndex(eng::TableView*, unsigned idx) override;
  eng::TableViewCell* tableCellAtIndex(eng::TableView*, unsigned idx) override;
  void tableCellTouched(eng::TableView*, eng::TableViewCell*) override {}

  void onEnter() override;

 private:
  bool init() override;
  void file(Type type, const std::string& line);
  std::string prefixFor(const proto::ChatContent& chat, uint8_t code) const;

  std::deque<std::string> lists_[4];
  // Lines filed under "Unknown: ", with their senders, newest last; as many as a list keeps.
  struct Unnamed {
    uint32_t sender;
    std::string line;
  };
  std::deque<Unnamed> unnamed_;
  int shownType_ = kAll, lastShownType_ = kAll, lastReceivedType_ = kAll;
  std::deque<std::string>* shown_ = &lists_[0];
  size_t shownCount_ = 0;
  float rowHeight_ = 0;
  float separatorHeight_ = 0;
  TQGameController* controller_ = nullptr;  // owns the box
  ChatBox* chatBox_ = nullptr;              // the box this list is in
  FiledListener filed_;
  eng::TableView* table_ = nullptr;  // child
  eng::Menu* typeMenu_ = nullptr;    // child, never shown
  eng::MenuItemLabel* typeItem_ = nullptr;
};

class ChatMsgs : public eng::Node, public eng::TableViewDataSource, public eng::TableViewDelegate {
 public:
  static constexpr int kLines = 12;
  static constexpr int kSeparatorTag = 34;
  static constexpr int kLabelTag = 17;

  static ChatMsgs* create();
  void setChatBox(ChatBox* box) { chatBox_ = box; }
  // The text of canned line i (0..11).
  std::string text(unsigned idx) const;
  eng::TableView* getTable() const { return table_; }

  unsigned numberOfCellsInTableView(eng::TableView*) override { return kLines; }
  eng::Size cellSizeForTable(eng::TableView*) override;
  eng::Size tableCellSizeForIndex(eng::TableView*, unsigned idx) override;
  eng::TableViewCell* tableCellAtIndex(eng::TableView*, unsigned idx) override;
  void updateCellInfo(eng::TableViewCell* cell, unsigned idx);
  void tableCellTouched(eng::TableView*, eng::TableViewCell* cell) override;

  void onEnter() override;

 private:
  bool init() override;

  std::vector<std::string> keys_;
  ChatBox* chatBox_ = nullptr;
  eng::TableView* table_ = nullptr;  // child
};
