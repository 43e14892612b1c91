/*
 * Keeps the queue of modal boxes and builds the engine nodes that show the front one. A new front
 * box or design size leads to rebuild, which drops the old tree and makes the panel, texts and
 * buttons anew from queue_.front() and design_. Clicks are tested against buttons_, the rectangles
 * stored in that same pass, and a hit or a key goes to answer, which removes the box before it
 * tells the caller. An empty queue means no tree and no buttons.
 */
#include "host/overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/nine_slice.h"
#include "shell/settings.h"

namespace host {

namespace {
constexpr const char* kFont = "Helvetica-Bold";
constexpr const char* kTextFont = "HelveticaNeue";
constexpr float kButtonHeight = 72;  // the button pictures' own height
constexpr float kMargin = 32;
// Texts of the buttons a box gets when it names none.
constexpr const char* kOkKey = "msgOK";
constexpr const char* kCancelKey = "msgCancel";
constexpr const char* kPanelPicture = "dialog_panel.png";
constexpr const char* kButtonPictures[] = {"dialog_button.png", "dialog_button2.png"};

eng::LayerColor* rect(const eng::Rect& r, eng::Color4B colour) {
  eng::LayerColor* l = eng::LayerColor::create(colour, r.size.width, r.size.height);
  if (l) l->setPosition(r.origin);
  return l;
}

// The picture stretched over `r`; plain colour when the picture is missing.
eng::Node* face(const char* picture, const eng::Rect& r, eng::Color4B colour) {
  eng::Node* n = eng::createNineSlice(picture, r.size);
  if (!n) return rect(r, colour);
  n->setPosition(r.origin);
  return n;
}
}  // namespace

Overlay::Overlay(Answer answer) : answer_(std::move(answer)) {}

Overlay::~Overlay() = default;

void Overlay::showMessage(const std::string& title, const std::string& message) {
  queue_.push_back(Box{false, 0, title, message, "", ""});
  // A box added behind another leaves the picture as it is; it is built once answer has removed
  // those before it.
  if (queue_.size() == 1) rebuild();
}

void Overlay::showDialog(uint64_t handle, const std::string& title, const std::string& message,
                         const std::string& button1, const std::string& button2) {
  // Empty button texts leave the labels to the host (filled in when shown).
  queue_.push_back(Box{true, handle, title, message, button1, button2});
  if (queue_.size() == 1) rebuild();
}

void Overlay::layout(const eng::Size& design) {
  if (design == design_) return;
  design_ = design;
  rebuild();
}

const std::string& Overlay::shownTitle() const {
  // The result is a reference, so the empty case needs a string that outlives the call. For a
  // shown box it is valid until that box is answered.
  static const std::string kNone;
  return queue_.empty() ? kNone : queue_.front().title;
}

std::vector<eng::Rect> Overlay::buttonRects() const { return buttons_; }

void Overlay::rebuild() {
  // Drawn over the scene, outside it: the frame is drawn again with the new box.
  if (eng::Director::hasInstance()) eng::Director::getInstance()->setNeedsDraw();
  // Cleared before the check for an empty queue, so closing the last box leaves root() null and no
  // button to hit.
  root_.reset();
  buttons_.clear();
  if (queue_.empty()) return;
  const Box& box = queue_.front();
  const float W = design_.width, H = design_.height;
  // Whole units, so the slices of the pictures meet without seams.
  const float panelW = std::round(std::min(W * 0.84f, 600.0f));
  // On a 640 wide design the panel is 538 (537.6 rounded) and the texts get 474; on 768 the cap of
  // 600 applies and leaves 536.
  const float textW = panelW - 2 * kMargin;

  eng::Node* root = eng::Node::create();
  root_.reset(root);
  root->addChild(rect(eng::Rect(0, 0, W, H), eng::Color4B{0, 0, 0, 150}));

  eng::Label* title =
      eng::Label::create(box.title, kFont, 32, eng::Size(textW, 0), eng::TextStyle::HAlign::kCenter);
  eng::Label* text =
      eng::Label::create(box.message, kTextFont, 26, eng::Size(textW, 0), eng::TextStyle::HAlign::kCenter);
  // An empty text counts as no height, and the gap of 16 is there only between two texts. A title
  // 38 high and a message 60 high give a panel of 32 + 38 + 16 + 60 + 32 + 72 + 32 = 282.
  const float titleH = box.title.empty() ? 0 : title->getContentSize().height;
  const float textH = box.message.empty() ? 0 : text->getContentSize().height;
  const float panelH = std::round(kMargin + titleH + (titleH > 0 && textH > 0 ? 16 : 0) + textH + kMargin +
                                  kButtonHeight + kMargin);
  const eng::Rect panel(std::round((W - panelW) / 2), std::round((H - panelH) / 2), panelW, panelH);
  root->addChild(face(kPanelPicture, panel, eng::Color4B{28, 50, 82, 245}));

  // y grows upwards: the texts hang down from here by their top-centre anchors, while the buttons
  // stand on the panel's bottom margin.
  float y = panel.getMaxY() - kMargin;
  title->setAnchorPoint(eng::Point(0.5f, 1));
  title->setPosition(eng::Point(W / 2, y));
  title->setColor(eng::Color3B{240, 192, 80});
  root->addChild(title);
  y -= titleH + (titleH > 0 && textH > 0 ? 16 : 0);
  text->setAnchorPoint(eng::Point(0.5f, 1));
  text->setPosition(eng::Point(W / 2, y));
  text->setColor(eng::Color3B{220, 225, 235});
  root->addChild(text);

  // The texts of the language shown, looked up when the box shows.
  auto textOr = [](const std::string& text, const char* key) {
    return text.empty() ? Settings::getUTF8LocaleString(key) : text;
  };
  std::vector<std::string> labels{textOr(box.button1, kOkKey)};
  // There must be no more than two labels, as kButtonPictures has two entries and is indexed by
  // the button's place.
  if (box.dialog) labels.push_back(textOr(box.button2, kCancelKey));
  const float gap = 16;
  // The buttons share the inner width: in a 538 panel two get (538 - 64 - 16) / 2 = 229 each, a
  // single one the full 474.
  const float bw = std::floor((panelW - 2 * kMargin - gap * static_cast<float>(labels.size() - 1)) /
                              static_cast<float>(labels.size()));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    eng::Rect r(panel.origin.x + kMargin + static_cast<float>(i) * (bw + gap), panel.origin.y + kMargin, bw,
                kButtonHeight);
    buttons_.push_back(r);
    root->addChild(face(kButtonPictures[i], r,
                        i == 0 ? eng::Color4B{60, 170, 70, 255} : eng::Color4B{40, 120, 210, 255}));
    eng::Label* l = eng::Label::create(labels[i], kFont, 28);
    l->setPosition(eng::Point(r.getMidX(), r.getMidY()));
    root->addChild(l);
  }
}

void Overlay::answer(int result) {
  if (queue_.empty()) return;
  // A copy, as pop_front destroys the original and its handle is still needed for the callback.
  Box box = queue_.front();
  queue_.pop_front();
  rebuild();
  // The answer may show the next box; the queue is already consistent.
  if (box.dialog && answer_) answer_(box.handle, result);
}

bool Overlay::click(const eng::Point& p) {
  if (queue_.empty()) return false;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].containsPoint(p)) {
      answer(static_cast<int>(i));
      // By now answer has replaced buttons_ with those of the next box; going on would let one
      // click answer that box too.
      break;
    }
  }
  return true;
}

bool Overlay::pressReturn() {
  if (queue_.empty()) return false;
  answer(0);
  return true;
}

bool Overlay::pressEscape() {
  if (queue_.empty()) return false;
  // A message has one button, and its result goes nowhere, since answer reports dialogs only.
  answer(queue_.front().dialog ? 1 : 0);
  return true;
}

}  // namespace host
