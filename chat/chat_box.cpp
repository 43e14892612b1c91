#include "chat/chat_box.h"

#include "engine/action.h"
#include "engine/sprite_frame_cache.h"
#include "net/cocoa_data.h"

namespace {
constexpr size_t kChatHeader = 4;
constexpr float kHiddenScale = 0.01f;
}  // namespace

ChatBox* ChatBox::create() { return eng::createWith(&ChatBox::init); }

void ChatBox::install() {
  online_views::setChatBoxFactory([]() -> TQChatView* { return ChatBox::create(); });
}

bool ChatBox::init() {
  if (!eng::Node::init()) return false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("chatbox.plist");
  chatButtons_.reset(eng::Array::create());
  setScale(kHiddenScale);
  setVisible(false);
  return true;
}

void ChatBox::receiveChat(CocoaData* packet) {
  if (!packet) return;
  size_t n = std::min<size_t>(packet->length(), packet->length() ? packet->bytes()[0] : 0);
  if (n < kChatHeader) return;
  Received r;
  r.content.assign(packet->bytes() + kChatHeader, packet->bytes() + n);
  r.kind = packet->bytes()[3];
  received_.push_back(std::move(r));
}

void ChatBox::show(const eng::Point& from, const eng::Point& to) {
  setPosition(from);
  setScale(kHiddenScale);
  stopActionByTag(kShowTag);
  eng::Action* a = eng::Sequence::create(
      {eng::Show::create(),
       eng::Spawn::create({eng::MoveTo::create(kShowTime, to), eng::ScaleTo::create(kShowTime, 1.0f)})});
  a->setTag(kShowTag);
  runAction(a);
}

void ChatBox::hide(const eng::Point& to) {
  stopActionByTag(kShowTag);
  eng::Action* a = eng::Sequence::create({eng::Spawn::create({eng::MoveTo::create(kShowTime, to),
                                                              eng::ScaleTo::create(kShowTime, kHiddenScale)}),
                                          eng::Hide::create()});
  a->setTag(kShowTag);
  runAction(a);
}

void ChatBox::pushChatButton(eng::Node* button) {
  if (button) chatButtons_->addObject(button);
}

void ChatBox::popChatButton(eng::Node* button) {
  if (button) chatButtons_->removeObject(button);
}

eng::Node* ChatBox::getChatButton() const { return dynamic_cast<eng::Node*>(chatButtons_->lastObject()); }
