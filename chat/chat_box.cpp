/*
 * Runs the chat box of a game screen and the bubble that announces a line while the box is closed.
 * Typed text passes from the edit box through ChatSend to the game controller, and received lines
 * go to the history list. Screens lend the box their chat button on a stack; the top button closes
 * the box, anchors the bubble and selects the lookup for a speaker's place. open_ changes when the
 * show or hide animation starts, while the edit box follows only at its end. Sending needs a
 * controller, so setMyGameCtrl comes first.
 */
#include "chat/chat_box.h"

#include "chat/chat_lists.h"
#include "engine/action.h"
#include "engine/director.h"
#include "engine/scene.h"
#include "engine/sprite_frame_cache.h"
#include "net/auto_lock.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "shell/layout.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"
#include "table/game_controller.h"

namespace {

const char* const kClick = "click.m4a";
constexpr float kSendFontSize = 34;
constexpr float kPressedTextScale = 0.9f;
constexpr int kPopupZ = 15;
constexpr int kBlinks = 4;
constexpr float kBlinkHalf = 0.15f;
constexpr float kNoteFontSize = 20;
const eng::Color3B kNoteColour{255, 170, 90};
// The bubble picture's tail: its tip this far in from the left edge; the gap kept between the
// tip and the speaker's picture, the room a bubble below him leaves for the picture, and the
// part of the screen under the title bar.
constexpr float kTailX = 50;
constexpr float kTailGap = 4;
constexpr float kAvatarClear = 60;
constexpr float kTopFree = 0.9f;

// A null sender means that code, not a tap, called the handler, so there is no sound.
void click(eng::Ref* sender) {
  if (sender) SoundApp::playEffect(kClick);
}

// A send-button face: the picture with the localised word centred on it.
eng::Sprite* sendFace(const char* picture, float textScale) {
  eng::Sprite* face = frameSpriteOrBlank(picture);
  eng::Label* text =
      eng::Label::create(Settings::getUTF8LocaleString("msgChatSend"), layout().chatFontName, kSendFontSize);
  const eng::Size size = face->getContentSize();
  text->setPosition(0.5f * size.width, 0.5f * size.height);
  text->setScale(textScale);
  face->addChild(text, 1);
  return face;
}

// Escape closes the open box: a layer of its own, since only layers hear the back key. It
// enters after the screen that shows the box, so it hears the key first.
class BackKey : public eng::Layer {
 public:
  // The keypad is switched on only after box_ is set, so a key press finds the box.
  static BackKey* create(ChatBox* box) {
    BackKey* key = eng::createWith(&BackKey::init);
    if (key) {
      key->box_ = box;
      key->setKeypadEnabled(true);
    }
    return key;
  }
  bool init() override { return eng::Layer::init(); }
  // Passes on the result of close, so with the box already closed the key counts as not handled.
  bool keyBackClicked() override { return box_ && box_->close(); }

 private:
  ChatBox* box_ = nullptr;  // the parent
};

// Made on first use and shared by getInstance and purgeInstance, which both take the lock before
// touching it.
eng::RefPtr<ChatPopup>& popupInstance() {
  static eng::RefPtr<ChatPopup> instance;
  return instance;
}

}  // namespace

// ---- send row ----

ChatSend* ChatSend::create() { return eng::createWith(&ChatSend::init); }

bool ChatSend::init() {
  if (!eng::Node::init()) return false;
  editBox_ = eng::EditBox::create(kChatSendSize, "bg_chat_input.png");
  editBox_->setFontColor(kChatTextColor);
  editBox_->setFont(layout().chatFontName, float(int(kChatFontSize)));
  editBox_->setPlaceHolder("");
  editBox_->setReturnType(eng::KeyboardReturnType::kSend);
  editBox_->setInputMode(eng::EditBoxInputMode::kAny);
  editBox_->setDelegate(this);
  editBox_->setPosition(0, 0);
  addChild(editBox_, 0);
  fullNote_ =
      eng::Label::create(Settings::getUTF8LocaleString("msgChatFull"), layout().chatFontName, kNoteFontSize);
  fullNote_->setColor(kNoteColour);
  // Anchored at its lower right corner, so a longer translation grows to the left.
  fullNote_->setAnchorPoint(eng::Point(1, 0));
  fullNote_->setPosition(0.5f * kChatSendSize.width, 0.5f * kChatSendSize.height + 2);
  fullNote_->setVisible(false);
  addChild(fullNote_, 1);
  return true;
}

void ChatSend::editBoxTextChanged(eng::EditBox* box, const std::string& text) {
  // `text` is the box's own, which setText replaces.
  const size_t fits = proto::fitUtf8(text, kMaxBytes);
  // Worked out before setText, because afterwards text.size() would be that of the shortened
  // string. The note also shows at exactly kMaxBytes, when nothing has been cut but nothing more
  // fits.
  const bool full = fits < text.size() || text.size() == kMaxBytes;
  if (fits < text.size()) box->setText(text.substr(0, fits));
  fullNote_->setVisible(full);
}

bool ChatSend::sendMessage() {
  if (!controller_ || editBox_->getText().empty()) return false;
  const uint32_t sender = controller_->selfUserId();
  const uint8_t room = controller_->selfRoomId();
  TQGameUser* self = controller_->getSelfUser();
  // The table id counts only while this user is playing; otherwise 0 goes into the group with the
  // game and the room.
  const uint8_t table = self && self->status == TQUserStatusPlaying ? self->tableId : 0;
  sendChat(sender, makeChatGroup(controller_->getGameId(), room, table), kChatGroupGame, editBox_->getText());
  editBox_->setText("");
  fullNote_->setVisible(false);
  return true;
}

// The keyboard's send key takes the same path as the button; the callback may be unset and is
// called only after sendMessage returns true.
void ChatSend::editBoxReturn(eng::EditBox*) {
  if (sendMessage() && onReturnSent_) onReturnSent_();
}

// Cuts the text to the message's own limit, separate from the typing limit above, and returns what
// was really passed on, which can be shorter than the argument. Empty without a controller or when
// the request is turned down.
std::optional<std::string> ChatSend::sendChat(uint32_t sender, uint32_t group, uint16_t game,
                                              const std::string& text) {
  if (!controller_) return std::nullopt;
  proto::ChatContent chat{sender, group, game, text};
  chat.text.resize(proto::fitUtf8(text, proto::ChatContent::kMaxText));
  if (!controller_->requestChat(chat)) return std::nullopt;
  return chat.text;
}

// ---- box ----

ChatBox* ChatBox::create() { return eng::createWith(&ChatBox::init); }

eng::Node* ChatBox::createNode() { return create(); }

bool ChatBox::init() {
  if (!eng::Node::init()) return false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("chatbox.plist");
  chatButtons_.reset(eng::Array::create());

  panel_ = frameSpriteOrBlank("bg_chat_box.png");
  panel_->setPosition(0, 0);
  addChild(panel_, 0);
  const eng::Size box = panel_->getContentSize();
  const float w = box.width, h = box.height;
  eng::Sprite* frame = frameSpriteOrBlank("bg_chat_history.png");
  // The history frame's centre in panel coordinates, from which the buttons, bar and lists are
  // placed. hw and hh are the full width and height: with f.x = 250 and hw = 400 the left edge is
  // 50 and the buttons start at 55.
  const eng::Point f(0.5f * w, 0.57f * h);
  const float hw = frame->getContentSize().width, hh = frame->getContentSize().height;
  frame->setPosition(f);
  panel_->addChild(frame);

  auto on = [this](void (ChatBox::*handler)(eng::Ref*)) {
    return [this, handler](eng::Ref* sender) { (this->*handler)(sender); };
  };
  msgsButton_ = imageItem("btn_chat_words.png", "btn_chat_words_hover.png", on(&ChatBox::buttonChatMsgs));
  msgsButton_->setAnchorPoint(eng::Point(0, 1));
  msgsButton_->setPosition(f + eng::Point(-0.5f * hw + 5, 0.5f * hh - 4));
  historyButton_ =
      imageItem("btn_chat_history.png", "btn_chat_history_hover.png", on(&ChatBox::buttonChatHistory));
  historyButton_->setAnchorPoint(eng::Point(0, 0));
  historyButton_->setPosition(f + eng::Point(-0.5f * hw + 5, -0.5f * hh + 4));
  sendButton_ = eng::MenuItemSprite::create(sendFace("btn_chat_send.png", 1.0f),
                                            sendFace("btn_chat_send_hover.png", kPressedTextScale),
                                            on(&ChatBox::buttonChatSend));
  sendButton_->setPosition(0.85f * w, 0.09f * h);
  eng::Menu* menu = eng::Menu::create({msgsButton_, historyButton_, sendButton_});
  menu->setPosition(0, 0);
  panel_->addChild(menu, 5);

  eng::Sprite* bar = frameSpriteOrBlank("bg_chat_bar.png");
  bar->setAnchorPoint(eng::Point(0, 0.5f));
  bar->setPosition(f + eng::Point(-0.5f * hw + 5, 0));
  panel_->addChild(bar);

  sendRow_ = ChatSend::create();
  // The sender sees the line come back in the history, whichever way it went.
  sendRow_->setOnReturnSent([this] { showList(true); });
  sendRow_->setPosition(0.4f * w, 0.09f * h);
  panel_->addChild(sendRow_);

  // Both lists share this origin to the right of the bar. A bar 60 wide covers 5 to 65 from the
  // frame's left edge, so the lists begin at 70.
  const eng::Point lists = f + eng::Point(-0.5f * hw + bar->getContentSize().width + 10, -0.5f * hh + 5);
  history_ = ChatHistory::create();
  history_->setPosition(lists);
  history_->setChatBox(this);
  panel_->addChild(history_);
  chatMsgs_ = ChatMsgs::create();
  chatMsgs_->setPosition(lists);
  chatMsgs_->setChatBox(this);
  panel_->addChild(chatMsgs_);
  // Both lists must exist by now, as this shows one and switches the other off.
  showList(false);

  addChild(BackKey::create(this));

  // The same state that hide leaves behind: small, invisible and with the edit box off.
  setScale(kHiddenScale);
  setVisible(false);
  toggleSendText(0);
  return true;
}

void ChatBox::onEnter() {
  TQChatView::onEnter();
  // Registered only while the box is on stage, and onExit must undo it. With swallowing on, a tap
  // outside that closes the box does not also press what lies beneath.
  eng::Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, kOutsideTouchPriority, true,
                                                                          this);
}

void ChatBox::onExit() {
  eng::Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
  TQChatView::onExit();
}

// Converting to the panel's own space takes the box's position and scale into account, so the test
// also holds during the animation.
bool ChatBox::outsidePanel(const eng::Point& world) const {
  const eng::Point p = panel_->convertToNodeSpace(world);
  const eng::Size s = panel_->getContentSize();
  return !eng::Rect(0, 0, s.width, s.height).containsPoint(p);
}

// Claims a touch only if the box is open and the touch begins outside the panel; others go on to
// the buttons and lists.
bool ChatBox::onTouchBegan(eng::Touch* touch) { return isOpen() && outsidePanel(touch->getLocation()); }

void ChatBox::onTouchEnded(eng::Touch* touch) {
  // The touch must end outside as well, so sliding onto the panel before letting go keeps the box
  // open.
  if (outsidePanel(touch->getLocation())) close();
}

// Does not touch open_ itself: that changes when the button's action calls hide. False when the
// box is closed or the top button is not a menu item.
bool ChatBox::close() {
  if (!isOpen()) return false;
  // The screen's own toggle, so that its state follows (the button's tag, the seats shown).
  auto* button = dynamic_cast<eng::MenuItem*>(getChatButton());
  if (!button) return false;
  button->activate();
  return true;
}

void ChatBox::setMyGameCtrl(TQGameController* controller) {
  controller_ = controller;
  sendRow_->setGameController(controller);
  history_->setMyGameController(controller);
}

void ChatBox::receiveChat(const proto::ChatContent& chat, uint8_t code) { history_->receiveChat(chat, code); }

void ChatBox::userKnown(uint32_t userId, const std::string& nick) { history_->renameUnknown(userId, nick); }

void ChatBox::show(const eng::Point& from, const eng::Point& to) {
  setPosition(from);
  setScale(kHiddenScale);
  // Cancels a hide still under way, whose last steps would otherwise make the box and the edit box
  // vanish after it has opened.
  stopActionByTag(kShowTag);
  open_ = true;
  eng::Action* a = eng::Sequence::create(
      {eng::Show::create(),
       eng::EaseSineIn::create(
           eng::Spawn::create({eng::MoveTo::create(kShowTime, to), eng::ScaleTo::create(kShowTime, 1.0f)})),
       eng::CallFunc::create([this] { toggleSendText(1); })});
  a->setTag(kShowTag);
  runAction(a);
}

// Starts from wherever the box stands, so it can interrupt a show halfway. Stopping that action
// also drops its closing toggleSendText(1), which would bring the edit box back.
void ChatBox::hide(const eng::Point& to) {
  stopActionByTag(kShowTag);
  open_ = false;
  eng::Action* a = eng::Sequence::create(
      {eng::EaseSineIn::create(eng::Spawn::create(
           {eng::MoveTo::create(kShowTime, to), eng::ScaleTo::create(kShowTime, kHiddenScale)})),
       eng::Hide::create(), eng::CallFunc::create([this] { toggleSendText(0); })});
  a->setTag(kShowTag);
  runAction(a);
}

void ChatBox::toggleSendText(int flag) {
  eng::EditBox* edit = sendRow_->getEditBox();
  edit->setVisible(flag != 0);
  edit->setPosition(0, 0);
}

void ChatBox::pushChatButton(eng::Node* button) {
  if (button) chatButtons_->addObject(button);
}

// Takes the button out wherever it is in the stack, not just from the top, together with its
// speaker lookup, so places_ keeps no entry for a button that has gone.
void ChatBox::popChatButton(eng::Node* button) {
  if (!button) return;
  chatButtons_->removeObject(button);
  std::erase_if(places_, [button](const auto& p) { return p.first == button; });
}

// Replaces the button's earlier lookup, so there is at most one for each button; an empty place
// just removes it.
void ChatBox::setSpeakerPlace(eng::Node* button, SpeakerPlace place) {
  if (!button) return;
  std::erase_if(places_, [button](const auto& p) { return p.first == button; });
  if (place) places_.emplace_back(button, std::move(place));
}

// Only the lookup of the top button is asked, even if one further down knows the user. Without one
// the result is empty and the bubble falls back to the button's stored position.
std::optional<eng::Point> ChatBox::speakerPlace(uint32_t user) const {
  eng::Node* top = getChatButton();
  for (const auto& [button, place] : places_)
    if (button == top) return place(user);
  return std::nullopt;
}

eng::Node* ChatBox::getChatButton() const { return dynamic_cast<eng::Node*>(chatButtons_->lastObject()); }

void ChatBox::changeSendText(const std::string& text) { sendRow_->getEditBox()->setText(text); }

// The lists lie on top of each other, so touch is switched along with visibility; otherwise the
// hidden one could react to a drag meant for the other.
void ChatBox::showList(bool history) {
  history_->setVisible(history);
  history_->getTable()->setTouchEnabled(history);
  chatMsgs_->setVisible(!history);
  chatMsgs_->getTable()->setTouchEnabled(!history);
}

void ChatBox::buttonChatMsgs(eng::Ref* sender) {
  click(sender);
  showList(false);
}

void ChatBox::buttonChatHistory(eng::Ref* sender) {
  click(sender);
  showList(true);
}

void ChatBox::buttonChatSend(eng::Ref* sender) {
  click(sender);
  // The null sender avoids a second click sound. If there was nothing to send, the current list
  // stays.
  if (sendRow_->sendMessage()) buttonChatHistory(nullptr);
}

// ---- popup ----

ChatPopup* ChatPopup::getInstance() {
  AutoLock lock;
  eng::RefPtr<ChatPopup>& instance = popupInstance();
  if (!instance) instance.reset(eng::createWith(&ChatPopup::init));
  return instance.get();
}

// Takes the bubble off its scene before dropping the shared reference; a later getInstance builds
// a new one.
void ChatPopup::purgeInstance() {
  AutoLock lock;
  eng::RefPtr<ChatPopup>& instance = popupInstance();
  if (instance) instance->removeFromParentAndCleanup(true);
  instance.reset();
}

bool ChatPopup::init() {
  if (!eng::Node::init()) return false;
  eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("chatbox.plist");
  bubble_ = frameSpriteOrBlank("bg_chat_bubble.png");
  bubble_->setPosition(0, 0);
  addChild(bubble_);
  label_ = eng::Label::create("...", layout().chatFontName, kFontSize);
  label_->setColor(kChatTextColor);
  label_->setAnchorPoint(eng::Point(0.5f, 0.5f));
  label_->enableStroke(kChatTextColor, kStrokeSize);
  bubble_->addChild(label_);
  setVisible(false);
  return true;
}

void ChatPopup::showMessage(ChatBox* chatBox, const std::string& text, uint32_t sender) {
  eng::Node* button = chatBox ? chatBox->getChatButton() : nullptr;
  // Nothing to announce while the lines are in view.
  if (!button || chatBox->isOpen()) return;
  eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
  if (!scene) return;
  SoundApp::playEffect("chat.m4a");
  const eng::Size bubble = bubble_->getContentSize();
  const std::optional<eng::Point> speaker = chatBox->speakerPlace(sender);
  eng::Point at;
  bool below, right = false;
  if (speaker) {
    // The tail's tip (near the picture's bottom left corner) just above the speaker, or below
    // him when the bubble would cover the title bar; mirrored on the right half.
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    // The distance from the tail's tip to the bubble's centre. For a bubble of 300 x 120, reach is
    // 100 and rise 64: a speaker at (200, 300) on a 960 x 640 screen puts the centre at (300,
    // 364), with the tip 4 above him.
    const float reach = 0.5f * bubble.width - kTailX, rise = 0.5f * bubble.height + kTailGap;
    right = speaker->x > 0.5f * win.width;
    // Twice rise is the bubble's height plus both gaps. In the same example a speaker at y = 500
    // gives 628, over the limit of 576, so the bubble goes below him with its centre at 500 - 64 -
    // 60 = 376.
    below = speaker->y + 2 * rise > kTopFree * win.height;
    at = *speaker + eng::Point(right ? -reach : reach, below ? -rise - kAvatarClear : rise);
    // Keeps the whole bubble on screen, even if the tail then no longer points exactly at the
    // speaker. Needs a bubble no wider than the window.
    at.x = std::clamp(at.x, 0.5f * bubble.width, win.width - 0.5f * bubble.width);
  } else {
    below = chatBox->getChatButtons()->count() < 2;  // one screen: the button is above the bubble
    // The button's user value packs a point, x in the upper 16 bits and y in the lower: 0x014000C8
    // is (320, 200).
    const std::intptr_t place = button->getUserValue();
    at = eng::Point(float((place >> 16) & 0xFFFF), float(place & 0xFFFF));
  }
  bubble_->setFlipY(below);
  bubble_->setFlipX(right);
  // The text sits off the picture's centre, so its position is mirrored along with the flips: 0.45
  // becomes 0.55 across and 0.6 becomes 0.4 up.
  label_->setPosition((right ? 0.55f : 0.45f) * bubble.width, (below ? 0.4f : 0.6f) * bubble.height);

  // A node has one parent, so the bubble leaves its old scene before joining the running one, and
  // keep holds it in between. Removal without cleanup leaves its actions in place, which is why
  // the old life timer is stopped by tag below.
  eng::RefPtr<ChatPopup> keep(this);
  removeFromParentAndCleanup(false);
  ellipsized(label_, text, 0.8f * bubble.width);
  setVisible(true);
  setPosition(at);
  scene->addChild(this, kPopupZ);
  // A new line gets the bubble's whole life.
  stopActionByTag(kLifeTag);
  eng::Action* life = eng::Sequence::create({eng::DelayTime::create(kLife), eng::RemoveSelf::create(true)});
  life->setTag(kLifeTag);
  runAction(life);

  // An earlier blink may be stopped in its hidden half, so the button is made visible before the
  // new one starts. Each round ends with Show, leaving it visible after 4 * 0.3 = 1.2 s.
  button->stopActionByTag(kBlinkTag);
  button->setVisible(true);
  eng::Action* blink =
      eng::Repeat::create(eng::Sequence::create({eng::Hide::create(), eng::DelayTime::create(kBlinkHalf),
                                                 eng::Show::create(), eng::DelayTime::create(kBlinkHalf)}),
                          kBlinks);
  blink->setTag(kBlinkTag);
  button->runAction(blink);
}
