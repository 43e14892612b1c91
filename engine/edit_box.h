#pragma once
// A one-line text field. It shows a stretched background picture (nine slices,
// corners kept), the text in its font and colour or, when empty, the placeholder.
// A tap on it starts editing: the box becomes the focused one and the host feeds
// it what is typed (insertText, deleteBackward, pressReturn); a tap anywhere
// else ends editing. Its touches come at kScrollHandlerPriority - 1, ahead of
// scroll views and menus, and only touches that begin on the box are claimed.
//
// The delegate hears, in this order of a session: began, text changed (after
// every change the user makes, not after setText), ended, and return (the return
// key ends editing first). The maximum length counts characters (code points);
// typed text that would pass it is cut. The input mode filters what may be typed.
#include <functional>
#include <string>

#include "engine/node.h"
#include "engine/touch.h"

namespace eng {

class EditBox;
class Label;

enum class EditBoxInputMode { kAny, kEmailAddress, kNumeric, kPhoneNumber, kUrl, kDecimal, kSingleLine };
enum class EditBoxInputFlag {
  kNone,
  kPassword,
  kSensitive,
  kInitialCapsWord,
  kInitialCapsSentence,
  kInitialCapsAll
};
enum class KeyboardReturnType { kDefault, kDone, kSend, kSearch, kGo };

class EditBoxDelegate {
 public:
  virtual ~EditBoxDelegate() = default;
  virtual void editBoxEditingDidBegin(EditBox*) {}
  virtual void editBoxEditingDidEnd(EditBox*) {}
  virtual void editBoxTextChanged(EditBox*, const std::string&) {}
  virtual void editBoxReturn(EditBox*) {}
};

class EditBox : public Node, public TargetedTouchDelegate {
 public:
  static constexpr int kTouchPriority = kScrollHandlerPriority - 1;

  // `background` is a picture file (empty or missing: no background).
  static EditBox* create(const Size& size, const std::string& background);
  EditBox();  // for createWith; use create
  ~EditBox() override;
  bool initWithSize(const Size& size, const std::string& background);

  void setText(const std::string& text);  // cut to the maximum length
  const std::string& getText() const { return text_; }
  void setPlaceHolder(const std::string& text);
  const std::string& getPlaceHolder() const { return placeholder_; }
  void setFont(const std::string& name, float size);
  void setFontName(const std::string& name) { setFont(name, fontSize_); }
  void setFontSize(float size) { setFont(fontName_, size); }
  const std::string& getFontName() const { return fontName_; }
  float getFontSize() const { return fontSize_; }
  void setFontColor(const Color3B& colour);
  const Color3B& getFontColor() const { return fontColour_; }
  void setPlaceholderFontColor(const Color3B& colour);
  // 0 or less: no limit.
  void setMaxLength(int length);
  int getMaxLength() const { return maxLength_; }
  void setReturnType(KeyboardReturnType type) { returnType_ = type; }
  KeyboardReturnType getReturnType() const { return returnType_; }
  void setInputMode(EditBoxInputMode mode) { inputMode_ = mode; }
  EditBoxInputMode getInputMode() const { return inputMode_; }
  void setInputFlag(EditBoxInputFlag flag);
  EditBoxInputFlag getInputFlag() const { return inputFlag_; }
  void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
  EditBoxDelegate* getDelegate() const { return delegate_; }
  void setContentSize(const Size& size) override;

  // ---- editing ----
  bool isEditing() const { return focused() == this; }
  void beginEditing();
  void endEditing();
  // The box being edited, or null.
  static EditBox* focused();
  // What the user typed (UTF-8); filtered and cut, then the delegate hears the change.
  void insertText(const std::string& text);
  // Removes the last character.
  void deleteBackward();
  // Text an input method is still composing: shown after the text, not part of
  // it (no delegate call); what is typed or the end of editing clears it.
  void setComposition(const std::string& text);
  const std::string& getComposition() const { return composition_; }
  // The return key: ends editing, then the delegate's return.
  void pressReturn();
  // The host's hook to show or hide its text input when editing begins or ends.
  static void setTextInputHook(std::function<void(EditBox* box, bool editing)> hook);

  // What is shown: the text (dots for a password) or the placeholder.
  const Label* shownLabel() const { return label_; }

  void onEnter() override;
  void onExit() override;
  void setVisible(bool visible) override;
  bool onTouchBegan(Touch* touch) override;
  void onTouchEnded(Touch* touch) override;
  void visit(Renderer& renderer) override;
  void draw(Renderer& renderer) override;

 protected:
  void refresh();
  void layoutBackground();
  // Whether the blinking caret shows at this moment of the director's time.
  static bool caretLit();
  bool contains(const Point& worldPoint) const;

  std::string text_;
  std::string placeholder_;
  std::string composition_;
  std::string fontName_ = "Helvetica";
  float fontSize_ = 24;
  Color3B fontColour_{255, 255, 255};
  Color3B placeholderColour_{166, 166, 166};
  int maxLength_ = 0;
  KeyboardReturnType returnType_ = KeyboardReturnType::kDefault;
  EditBoxInputMode inputMode_ = EditBoxInputMode::kAny;
  EditBoxInputFlag inputFlag_ = EditBoxInputFlag::kNone;
  EditBoxDelegate* delegate_ = nullptr;
  Label* label_ = nullptr;      // child
  Node* background_ = nullptr;  // child holding the slices
  std::string backgroundFile_;
  bool registered_ = false;
  bool pressed_ = false;
  bool caretShown_ = false;  // as last drawn
};

}  // namespace eng
