/*
 * Builds and runs a modal box in which the player types a nickname. init lays out the dimmed
 * backdrop, panel, title, edit field, note and two buttons, and the field and buttons then call
 * back into the dialog. The OK button and the keyboard's return key both end in accept, which puts
 * the text through refusal: a refused nick gets its reason in the note and the box stays, an
 * accepted one is stored, the box closes and the caller's callback runs. The same refusal test
 * guards the suggestion that fills the field at the start.
 */
#include "hall/nick_dialog.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/nine_slice.h"
#include "hall/hall_text.h"
#include "shell/line_settings.h"
#include "protocol/bytes.h"
#include "protocol/chat.h"
#include "protocol/hall_records.h"
#include "shell/os_native.h"
#include "shell/sound_app.h"

namespace {

// Counts UTF-8 bytes, not characters, so a nick made of two-byte letters can hold only half as
// many of them.
constexpr size_t kNickBytes = proto::Login::kNickNameField - 1;
constexpr const char* kTitleFont = "Helvetica-Bold";
constexpr const char* kTextFont = "HelveticaNeue";
constexpr float kMargin = 32;
constexpr float kButtonHeight = 72;
constexpr float kPanelWidth = 540;
const eng::Color3B kTitleColour{240, 192, 80};
const eng::Color3B kTextColour{220, 225, 235};
const eng::Color3B kWarningColour{255, 140, 110};

// Strips spaces and tabs only. Text of nothing else returns early, since there is no first
// character to cut from. For "  Al " first is 2 and the last kept index 3, which gives a length of
// 2.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The picture stretched over `r`; a plain colour when it is missing.
eng::Node* face(const char* picture, const eng::Rect& r, eng::Color4B colour) {
  eng::Node* n = eng::createNineSlice(picture, r.size);
  if (!n) n = eng::LayerColor::create(colour, r.size.width, r.size.height);
  n->setPosition(r.origin);
  return n;
}

// The faces are built at the origin because the item itself carries the position; with its anchor
// at (0, 0), r.origin is the button's lower left corner. Normal and pressed faces each get a label
// of their own.
eng::MenuItem* button(const char* picture, eng::Color4B colour, const eng::Rect& r, const char* key,
                      eng::MenuCallback callback) {
  const eng::Rect local(0, 0, r.size.width, r.size.height);
  eng::Node* normal = face(picture, local, colour);
  eng::Node* pressed = face(picture, local, colour);
  pressed->setScale(0.96f);
  for (eng::Node* f : {normal, pressed}) {
    eng::Label* text = eng::Label::create(hallText(key), kTitleFont, 28);
    text->setPosition(0.5f * r.size.width, 0.5f * r.size.height);
    f->addChild(text);
  }
  eng::MenuItemSprite* item = eng::MenuItemSprite::create(normal, pressed, std::move(callback));
  item->setContentSize(r.size);
  item->setAnchorPoint(eng::Point(0, 0));
  item->setPosition(r.origin);
  return item;
}

}  // namespace

NickDialog* NickDialog::create(std::function<void()> chosen) {
  NickDialog* d = eng::createWith(&NickDialog::init);
  // The callback is put in only after init has run, so init must not count on chosen_.
  if (d) d->chosen_ = std::move(chosen);
  return d;
}

bool NickDialog::nickChosen() {
  const std::string nick = LineSettings::getNickName();
  // The device's name is what a player gets who never chose.
  return proto::acceptableNickName(nick) && nick != hallDeviceName();
}

std::string NickDialog::suggestion() {
  if (nickChosen()) return LineSettings::getNickName();
  std::string name = chatPlainText(trimmed(OSNative::getOwnerName()));
  // Cutting comes before the check, so a long owner name is shortened instead of being refused as
  // too long. If the rest is still refused, the field starts empty.
  name.resize(proto::fitUtf8(name, kNickBytes));
  return refusal(name) ? std::string() : name;
}

const char* NickDialog::refusal(const std::string& nick) {
  // Trims for itself, so callers may pass raw text; what they store must be trimmed by them, as
  // accept does.
  const std::string t = trimmed(nick);
  if (t.empty()) return "msgNickBlank";
  if (t.size() > kNickBytes) return "msgNickTooLong";
  // The login name is the account's credential; a nick must not show it.
  if (t == LineSettings::getUserName() || !proto::acceptableNickName(t)) return "msgNickRefused";
  return nullptr;
}

void NickDialog::ask(eng::Node* parent, std::function<void()> chosen) {
  // While a box with this tag is on the parent, a second request does nothing and its callback is
  // dropped.
  if (!parent || parent->getChildByTag(kTag)) return;
  if (NickDialog* d = create(std::move(chosen))) parent->addChild(d, 30, kTag);
}

bool NickDialog::init() {
  if (!eng::Layer::init()) return false;
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  const float W = win.width, H = win.height;
  addChild(eng::LayerColor::create(eng::Color4B{0, 0, 0, 150}, W, H));

  // A 480 wide window gives a panel of 432 and a text width of 368; from 600 upwards the panel
  // stays at 540 and the text at 476.
  const float panelW = std::round(std::min(W * 0.9f, kPanelWidth));
  const float textW = panelW - 2 * kMargin;
  eng::Label* title = eng::Label::create(hallText("msgNickTitle"), kTitleFont, 32, eng::Size(textW, 0),
                                         eng::TextStyle::HAlign::kCenter);
  note_ = eng::Label::create(hallText("msgNickNote"), kTextFont, 24, eng::Size(textW, 0),
                             eng::TextStyle::HAlign::kCenter);
  // Room for a two-line note whichever text it shows.
  const float noteH = std::max(note_->getContentSize().height, 2 * 24 * 1.25f);
  const float titleH = title->getContentSize().height;
  // These terms must match the steps taken by y and by below, or the note and buttons would
  // collide. The fixed parts add up to 256, so a 40 high title and the minimum note of 60 give
  // 356.
  const float panelH =
      std::round(kMargin + titleH + 16 + kFieldHeight + 12 + noteH + kMargin + kButtonHeight + kMargin);
  const eng::Rect panel(std::round((W - panelW) / 2), std::round((H - panelH) / 2), panelW, panelH);
  addChild(face("dialog_panel.png", panel, eng::Color4B{28, 50, 82, 245}));

  // y is the top edge of the next item and moves down by that item's height plus the gap; hence
  // the anchors at top centre.
  float y = panel.getMaxY() - kMargin;
  title->setAnchorPoint(eng::Point(0.5f, 1));
  title->setPosition(W / 2, y);
  title->setColor(kTitleColour);
  addChild(title);
  y -= titleH + 16;

  field_ = eng::EditBox::create(eng::Size(std::min(kFieldWidth, textW), kFieldHeight), "dialog_field.png");
  field_->setAnchorPoint(eng::Point(0.5f, 1));
  field_->setPosition(W / 2, y);
  field_->setFont(kTextFont, 30);
  field_->setFontColor(eng::Color3B{255, 255, 255});
  field_->setReturnType(eng::KeyboardReturnType::kDone);
  field_->setInputMode(eng::EditBoxInputMode::kSingleLine);
  field_->setText(suggestion());
  field_->setDelegate(this);
  addChild(field_, 1, kTagField);
  y -= kFieldHeight + 12;

  note_->setAnchorPoint(eng::Point(0.5f, 1));
  note_->setPosition(W / 2, y);
  note_->setColor(kTextColour);
  addChild(note_, 1, kTagNote);

  auto on = [this](void (NickDialog::*handler)(eng::Ref*)) {
    return [this, handler](eng::Ref* sender) { (this->*handler)(sender); };
  };
  const float gap = 16;
  // Rounding down keeps both buttons and the gap inside the text width: 476 gives two buttons of
  // 230.
  const float bw = std::floor((textW - gap) / 2);
  const float by = panel.origin.y + kMargin;
  eng::MenuItem* ok =
      button("dialog_button.png", eng::Color4B{60, 170, 70, 255},
             eng::Rect(panel.origin.x + kMargin, by, bw, kButtonHeight), "msgOK", on(&NickDialog::accept));
  ok->setTag(kTagOk);
  eng::MenuItem* cancel = button("dialog_button2.png", eng::Color4B{40, 120, 210, 255},
                                 eng::Rect(panel.origin.x + kMargin + bw + gap, by, bw, kButtonHeight),
                                 "msgCancel", on(&NickDialog::cancel));
  cancel->setTag(kTagCancel);
  eng::Menu* menu = eng::Menu::create({ok, cancel});
  menu->setPosition(0, 0);
  // Ahead of the box itself, which takes every other touch at the menus' priority and so
  // hides the buttons of the screen below.
  menu->setTouchPriority(eng::kMenuHandlerPriority - 1);
  addChild(menu, 2);

  // Every touch that the box's own items do not take ends here.
  takeTouchesBelow(eng::kMenuHandlerPriority);
  return true;
}

void NickDialog::onEnter() {
  eng::Layer::onEnter();
  // Typing goes straight into the field.
  field_->beginEditing();
}

void NickDialog::say(const char* key, bool warning) {
  note_->setString(hallText(key));
  note_->setColor(warning ? kWarningColour : kTextColour);
}

void NickDialog::editBoxTextChanged(eng::EditBox* box, const std::string& text) {
  // The untrimmed text is measured, so blanks at the ends use up room here although accept drops
  // them later.
  const size_t fits = proto::fitUtf8(text, kNickBytes);
  if (fits < text.size()) {
    box->setText(text.substr(0, fits));
    say("msgNickTooLong", true);
  } else {
    say("msgNickNote", false);
  }
}

// The null sender marks a call that came from no button, so accept plays no click.
void NickDialog::editBoxReturn(eng::EditBox*) { accept(nullptr); }

void NickDialog::accept(eng::Ref* sender) {
  if (sender) SoundApp::playEffect("click.m4a");
  const std::string nick = trimmed(field_->getText());
  // A refusal leaves chosen_ in place and returns to the field, so the player can correct the nick
  // and try again.
  if (const char* why = refusal(nick)) {
    say(why, true);
    field_->beginEditing();
    return;
  }
  LineSettings::saveNickName(nick);
  // close takes the dialog off its parent, which may drop the last reference; this one keeps it
  // alive until the function returns. The callback is moved out and run after the removal, so it
  // can call ask on the same parent without meeting the old box's tag.
  eng::RefPtr<NickDialog> hold(this);
  std::function<void()> then = std::move(chosen_);
  close();
  if (then) then();
}

void NickDialog::cancel(eng::Ref* sender) {
  if (sender) SoundApp::playEffect("click.m4a");
  close();
}

bool NickDialog::keyBackClicked() {
  cancel(nullptr);
  return true;
}

// Editing is ended while the field is still attached. After the removal the dialog may be gone, so
// a caller that goes on to use members needs its own reference.
void NickDialog::close() {
  if (field_->isEditing()) field_->endEditing();
  removeFromParentAndCleanup(true);
}
