#pragma once
// The chat box of the room and table screens: a send row, the canned lines and the history in
// one place with the buttons that switch between them, and the stack of the chat buttons of
// the screens that show it, beside the top one of which a new line pops up.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/containers.h"
#include "engine/edit_box.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/ref.h"
#include "engine/sprite.h"
#include "protocol/chat.h"
#include "table/online_views.h"

class ChatHistory;
class ChatMsgs;

// The edit box of the box and the sending of what is typed.
class ChatSend : public eng::Node, public eng::EditBoxDelegate {
 public:
  // A typed line holds what one chat record carries, cut at a character.
  static constexpr size_t kMaxBytes = proto::ChatContent::kMaxText;

  static ChatSend* create();

  void setGameController(TQGameController* controller) { controller_ = controller; }
  eng::EditBox* getEditBox() const { return editBox_; }

  // Sends the edit box's text to the own room, or the own table while playing, and empties
  // the box; false when nothing was sent.
  bool sendMessage();
  // Sends one chat record on the connection that carries the controller's game. Returns the
  // text as sent (cut at a character boundary to what a record carries), or nothing.
  std::optional<std::string> sendChat(uint32_t sender, uint32_t group, uint16_t game,
                                      const std::string& text);

  void editBoxEditingDidBegin(eng::EditBox*) override {}
  void editBoxEditingDidEnd(eng::EditBox*) override {}
  // Cuts what passes the limit and says so while the line is full.
  void editBoxTextChanged(eng::EditBox* box, const std::string& text) override;
  // Return sends as the send button does.
  void editBoxReturn(eng::EditBox*) override;
  // Told when Return has sent a line.
  void setOnReturnSent(std::function<void()> hook) { onReturnSent_ = std::move(hook); }
  // "The line is full", shown above the field while it is.
  eng::Label* getFullNote() const { return fullNote_; }

 private:
  bool init() override;

  TQGameController* controller_ = nullptr;  // owns the box this row is in
  eng::EditBox* editBox_ = nullptr;         // child
  eng::Label* fullNote_ = nullptr;          // child
  std::function<void()> onReturnSent_;
};

class ChatBox : public TQChatView, public eng::TargetedTouchDelegate {
 public:
  // After the menus: a tap on a screen's button still works, any other tap beside the panel
  // closes the box.
  static constexpr int kOutsideTouchPriority = eng::kMenuHandlerPriority + 1;

  static constexpr int kShowTag = 699402;
  static constexpr float kShowTime = 0.5f;
  static constexpr float kHiddenScale = 0.01f;

  static ChatBox* create();
  // A new box as the title routes make it.
  static eng::Node* createNode();

  virtual eng::Array* getChatButtons() const { return chatButtons_.get(); }
  virtual void setChatButtons(eng::Array* buttons) { chatButtons_.reset(buttons); }

  void setMyGameCtrl(TQGameController* controller);
  void setGameController(TQGameController* controller) override { setMyGameCtrl(controller); }
  TQGameController* getGameController() const { return controller_; }
  void receiveChat(const proto::ChatContent& chat, uint8_t code) override;
  void show(const eng::Point& from, const eng::Point& to) override;
  void hide(const eng::Point& to) override;
  void toggleSendText(int flag);
  // Shown (or growing) in a running screen.
  bool isOpen() const { return open_ && isRunning(); }
  void pushChatButton(eng::Node* button) override;
  void popChatButton(eng::Node* button) override;
  void setSpeakerPlace(eng::Node* button, SpeakerPlace place) override;
  void userKnown(uint32_t userId, const std::string& nick) override;
  // The top screen's place for the speaker's bubble.
  std::optional<eng::Point> speakerPlace(uint32_t user) const;
  // The top screen's chat button, or null.
  eng::Node* getChatButton() const;
  // Closes the open box as its screen's chat button does; false when it was not open.
  bool close();

  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(eng::Touch* touch) override;
  void onTouchEnded(eng::Touch* touch) override;

  void changeSendText(const std::string& text);
  // Button handlers; called without a sender they play no click.
  void buttonChatMsgs(eng::Ref* sender);
  void buttonChatHistory(eng::Ref* sender);
  void buttonChatSend(eng::Ref* sender);

  ChatSend* getSendRow() const { return sendRow_; }
  ChatHistory* getHistory() const { return history_; }
  ChatMsgs* getChatMsgs() const { return chatMsgs_; }
  eng::Sprite* getPanel() const { return panel_; }
  eng::MenuItem* getSendButton() const { return sendButton_; }
  eng::MenuItem* getMsgsButton() const { return msgsButton_; }
  eng::MenuItem* getHistoryButton() const { return historyButton_; }

 private:
  bool init() override;
  // The history or the canned lines in their shared place, the other hidden and deaf.
  void showList(bool history);
  bool outsidePanel(const eng::Point& world) const;

  TQGameController* controller_ = nullptr;  // not owned: the controller owns the box
  eng::RefPtr<eng::Array> chatButtons_;
  std::vector<std::pair<eng::Node*, SpeakerPlace>> places_;  // by screen: its button
  bool open_ = false;
  // Children of the panel.
  eng::Sprite* panel_ = nullptr;
  ChatSend* sendRow_ = nullptr;
  ChatHistory* history_ = nullptr;
  ChatMsgs* chatMsgs_ = nullptr;
  eng::MenuItem* sendButton_ = nullptr;
  eng::MenuItem* msgsButton_ = nullptr;
  eng::MenuItem* historyButton_ = nullptr;
};

// The bubble that shows a new line beside the top screen's chat button. One for the whole run.
class ChatPopup : public eng::Node {
 public:
  static constexpr int kLifeTag = 699403;
  static constexpr int kBlinkTag = 699404;
  static constexpr float kLife = 5.0f;
  static constexpr float kFontSize = 24;

  static ChatPopup* getInstance();
  // Drops the instance (a run's end; tests between directors).
  static void purgeInstance();
  // Beside the top screen's chat button, or pointing at the speaker where that screen shows him.
  void showMessage(ChatBox* chatBox, const std::string& text, uint32_t sender = 0);

  eng::Sprite* getBubble() const { return bubble_; }
  eng::Label* getLabel() const { return label_; }

 private:
  bool init() override;

  eng::Sprite* bubble_ = nullptr;  // child
  eng::Label* label_ = nullptr;    // child of the bubble
};
