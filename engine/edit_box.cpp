/*
 * Runs a one-line text field from touch to picture. A tap that begins and ends inside gives the
 * box the focus, which one box holds at a time; the host then feeds it typed text, which is
 * filtered, cut to the length limit, stored as UTF-8 and reported to the delegate. Setters that
 * change what is shown go through refresh(), which rebuilds the label from text, composition and
 * style. visit() draws the background, the clipped label and the caret, and records the caret
 * state that the scheduled blink check compares.
 */
#include "engine/edit_box.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/texture.h"

namespace eng {

namespace {

// A plain pointer that keeps no box alive, so endEditing() and the destructor both clear it.
EditBox* g_focused = nullptr;
const char* const kCaretKey = "eng.editbox.caret";

std::function<void(EditBox*, bool)>& inputHook() {
  static std::function<void(EditBox*, bool)> hook;
  return hook;
}

// Byte offsets of each code point's start; a stray continuation byte counts as one.
std::vector<std::size_t> charStarts(const std::string& s) {
  // A non-empty string gives at least one start, since its first byte is taken whatever it is;
  // deleteBackward() relies on that. "aé" is three bytes and gives 0 and 1.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80 || out.empty() || i - out.back() >= 4) out.push_back(i);
  }
  return out;
}

std::size_t charCount(const std::string& s) { return charStarts(s).size(); }

// The first `n` characters.
std::string firstChars(const std::string& s, std::size_t n) {
  auto starts = charStarts(s);
  // starts[n] is the offset of the first character dropped: two characters of "aéb" (starts 0, 1,
  // 3) are its first 3 bytes.
  return n >= starts.size() ? s : s.substr(0, starts[n]);
}

// `current` includes the characters already accepted from the same insertion, so "1.2.3" typed in
// decimal mode comes out as "1.23".
bool allowed(EditBoxInputMode mode, const std::string& ch, const std::string& current) {
  unsigned char c = static_cast<unsigned char>(ch[0]);
  if (c < 0x20 || c == 0x7F) return false;  // control characters, newlines included
  switch (mode) {
    case EditBoxInputMode::kNumeric:
      return ch.size() == 1 && c >= '0' && c <= '9';
    case EditBoxInputMode::kPhoneNumber:
      return ch.size() == 1 && ((c >= '0' && c <= '9') ||
                                std::string("+-*#() ").find(static_cast<char>(c)) != std::string::npos);
    case EditBoxInputMode::kDecimal:
      return ch.size() == 1 &&
             ((c >= '0' && c <= '9') || (c == '.' && current.find('.') == std::string::npos));
    default:
      return true;
  }
}

}  // namespace

EditBox::EditBox() { anchorPoint_ = Point(0.5f, 0.5f); }

EditBox::~EditBox() {
  if (g_focused == this) g_focused = nullptr;
  if (registered_ && Director::hasInstance())
    Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
}

EditBox* EditBox::create(const Size& size, const std::string& background) {
  return createWith(&EditBox::initWithSize, size, background);
}

bool EditBox::initWithSize(const Size& size, const std::string& background) {
  backgroundFile_ = background;
  background_ = Node::create();
  addChild(background_, -1);
  label_ = Label::create("", fontName_, fontSize_);
  label_->setAnchorPoint(Point(0, 0.5f));
  addChild(label_, 1);
  // Comes after both children exist, because the override skips a child that is still null.
  setContentSize(size);
  refresh();
  return true;
}

void EditBox::setContentSize(const Size& size) {
  Node::setContentSize(size);
  if (background_) layoutBackground();
  if (label_) refresh();
}

void EditBox::layoutBackground() {
  background_->removeAllChildren();
  if (Node* slices = createNineSlice(backgroundFile_, contentSize_)) background_->addChild(slices);
}

void EditBox::refresh() {
  const bool empty = text_.empty() && composition_.empty();
  std::string shown = text_;
  if (inputFlag_ == EditBoxInputFlag::kPassword) {
    shown.clear();
    for (std::size_t i = charCount(text_); i > 0; --i) shown += "\xE2\x80\xA2";  // a bullet per character
  }
  shown += composition_;
  label_->setFontName(fontName_);
  label_->setFontSize(fontSize_);
  label_->setString(empty ? placeholder_ : shown);
  label_->setColor(empty ? placeholderColour_ : fontColour_);
  // The end of a long text stays in view; the box clips the rest.
  const float room = contentSize_.width - 2 * 8;
  const float width = label_->getContentSize().width;
  // The label's x is its left edge. In a box 200 wide, room is 184, so a text 250 wide sits at 8 +
  // 184 - 250 = -58 and ends at 192, 8 short of the right edge.
  label_->setPosition(Point(width > room ? 8 + room - width : 8, contentSize_.height / 2));
}

void EditBox::setText(const std::string& text) {
  std::string cut = text;
  if (maxLength_ > 0) cut = firstChars(cut, static_cast<std::size_t>(maxLength_));
  text_ = cut;
  refresh();
}

void EditBox::setPlaceHolder(const std::string& text) {
  placeholder_ = text;
  refresh();
}

void EditBox::setFont(const std::string& name, float size) {
  fontName_ = name;
  fontSize_ = size;
  refresh();
}

void EditBox::setFontColor(const Color3B& colour) {
  fontColour_ = colour;
  refresh();
}

void EditBox::setPlaceholderFontColor(const Color3B& colour) {
  placeholderColour_ = colour;
  refresh();
}

void EditBox::setMaxLength(int length) {
  maxLength_ = length;
  // setText() makes the cut, so a lowered limit shortens the text without a delegate call.
  if (maxLength_ > 0 && charCount(text_) > static_cast<std::size_t>(maxLength_)) setText(text_);
}

void EditBox::setInputFlag(EditBoxInputFlag flag) {
  inputFlag_ = flag;
  refresh();
}

EditBox* EditBox::focused() { return g_focused; }

void EditBox::setTextInputHook(std::function<void(EditBox*, bool)> hook) { inputHook() = std::move(hook); }

void EditBox::beginEditing() {
  if (g_focused == this) return;
  // The other box finishes first, so its delegate hears the end before this one hears the begin.
  if (g_focused) g_focused->endEditing();
  // The hook or the delegate may drop the last reference to the box; this keeps it alive until the
  // method returns.
  RefPtr<EditBox> hold(this);
  g_focused = this;
  pictureChanged();
  // The caret blinks: a change of the picture while the box is on screen.
  schedule(
      [this](float) {
        if (caretLit() != caretShown_) pictureChanged();
      },
      kCaretKey);
  if (inputHook()) inputHook()(this, true);
  if (delegate_) delegate_->editBoxEditingDidBegin(this);
}

void EditBox::endEditing() {
  // Does nothing unless this box has the focus, so onExit(), setVisible() and a touch elsewhere
  // can call it without checking.
  if (g_focused != this) return;
  RefPtr<EditBox> hold(this);
  // Cleared before the callbacks, so a nested endEditing() returns at once and isEditing() is
  // already false for this box.
  g_focused = nullptr;
  unschedule(kCaretKey);
  pictureChanged();
  setComposition("");
  if (inputHook()) inputHook()(this, false);
  if (delegate_) delegate_->editBoxEditingDidEnd(this);
}

void EditBox::setComposition(const std::string& text) {
  if (text == composition_) return;
  composition_ = text;
  refresh();
}

void EditBox::insertText(const std::string& text) {
  if (!composition_.empty()) setComposition("");
  if (text.empty()) return;
  std::string next = text_;
  std::size_t count = charCount(next);
  auto starts = charStarts(text);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Refused characters do not use up the limit: with a limit of 3 in numeric mode, "12" plus
    // "a345" becomes "123".
    if (maxLength_ > 0 && count >= static_cast<std::size_t>(maxLength_)) break;
    std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    std::string ch = text.substr(starts[i], end - starts[i]);
    if (!allowed(inputMode_, ch, next)) continue;
    next += ch;
    ++count;
  }
  if (next == text_) return;
  text_ = next;
  refresh();
  RefPtr<EditBox> hold(this);
  if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::deleteBackward() {
  if (text_.empty()) return;
  auto starts = charStarts(text_);
  text_.resize(starts.back());
  refresh();
  RefPtr<EditBox> hold(this);
  if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::pressReturn() {
  // Held across endEditing() as well, because delegate_ is read after its callbacks. The return is
  // reported even when the box was not being edited.
  RefPtr<EditBox> hold(this);
  endEditing();
  if (delegate_) delegate_->editBoxReturn(this);
}

void EditBox::onEnter() {
  Node::onEnter();
  if (!registered_) {
    Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, kTouchPriority, true, this);
    registered_ = true;
  }
}

void EditBox::onExit() {
  if (registered_) {
    Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
    registered_ = false;
  }
  endEditing();
  Node::onExit();
}

void EditBox::setVisible(bool visible) {
  Node::setVisible(visible);
  if (!visible) endEditing();
}

bool EditBox::contains(const Point& worldPoint) const {
  Point p = convertToNodeSpace(worldPoint);
  return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

bool EditBox::onTouchBegan(Touch* touch) {
  if (!contains(touch->getLocation())) {
    // A touch elsewhere closes the keyboard and goes on to whoever wants it.
    endEditing();
    return false;
  }
  pressed_ = true;
  return true;
}

void EditBox::onTouchEnded(Touch* touch) {
  // A press that is dragged out and released elsewhere does not start editing.
  if (pressed_ && contains(touch->getLocation())) beginEditing();
  pressed_ = false;
}

void EditBox::visit(Renderer& renderer) {
  if (!visible_) return;
  renderer.pushTransform(nodeToParentTransform());
  std::size_t i = 0;
  // Stops at the first child at zero or above, so children_ must be in z order here. These are
  // drawn before the clip is set, which leaves the background whole.
  for (; i < children_.size() && children_[i]->getZOrder() < 0; ++i) children_[i]->visit(renderer);
  draw(renderer);
  // The text is clipped to the box, less a small margin.
  renderer.pushClip(Rect(4, 0, std::max(0.0f, contentSize_.width - 8), contentSize_.height));
  for (; i < children_.size(); ++i) children_[i]->visit(renderer);
  if (isEditing()) {
    // Kept for the blink check in beginEditing(), which asks for a new picture only when the state
    // has flipped since.
    caretShown_ = caretLit();
    if (caretShown_) {
      // After the last character.
      float x = label_->getPositionX() + (text_.empty() ? 0 : label_->getContentSize().width) + 2;
      float h = fontSize_ * 1.1f;
      renderer.pushTransform(AffineTransform::translation(x, (contentSize_.height - h) / 2));
      ColorRectCommand caret;
      caret.transform = renderer.currentTransform();
      caret.node = this;
      caret.color = fontColour_;
      caret.opacity = 255;
      caret.size = Size(2, h);
      renderer.drawColorRect(caret);
      renderer.popTransform();
    }
  }
  renderer.popClip();
  renderer.popTransform();
}

void EditBox::draw(Renderer&) {}

// Lit for the first 0.6 of each second: at 12.3 it shows, at 12.7 it does not.
bool EditBox::caretLit() {
  // Blinking at 1 Hz.
  return std::fmod(Director::getInstance()->getTotalTime(), 1.0) < 0.6;
}

}  // namespace eng
