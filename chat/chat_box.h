#pragma once
// The chat box of the room and table screens. It keeps the stack of the chat buttons of the
// screens that show it and what was received; the history and the sending are built on it.
#include <vector>

#include "engine/containers.h"
#include "engine/ref.h"
#include "table/online_views.h"

class ChatBox : public TQChatView {
 public:
  static constexpr int kShowTag = 699402;
  static constexpr float kShowTime = 0.5f;

  static ChatBox* create();
  // Makes the chat box the one every game controller creates.
  static void install();

  virtual eng::Array* getChatButtons() const { return chatButtons_.get(); }
  virtual void setChatButtons(eng::Array* buttons) { chatButtons_.reset(buttons); }

  void setMyGameCtrl(TQGameController* controller) override { controller_ = controller; }
  TQGameController* getGameController() const { return controller_; }
  void receiveChat(CocoaData* packet) override;
  void show(const eng::Point& from, const eng::Point& to) override;
  void hide(const eng::Point& to) override;
  void pushChatButton(eng::Node* button) override;
  void popChatButton(eng::Node* button) override;
  // The top screen's chat button, or null.
  eng::Node* getChatButton() const;

  // Chat records received (data after the frame header) with their kind byte, oldest first.
  struct Received {
    std::vector<uint8_t> content;
    uint8_t kind = 0;
  };
  const std::vector<Received>& received() const { return received_; }

 private:
  bool init() override;

  TQGameController* controller_ = nullptr;  // not owned: the controller owns the box
  eng::RefPtr<eng::Array> chatButtons_;
  std::vector<Received> received_;
};
