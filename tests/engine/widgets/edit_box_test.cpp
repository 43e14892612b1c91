/*
 * Drives an edit box by taps and by direct calls that type, delete and compose text, then checks
 * its text, the label it shows, its focus and its delegate calls. Recorder turns delegate calls
 * into lines of the fixture's log, which makes their order testable. A tap on the box starts
 * editing, and return, a tap elsewhere, hiding or removal ends it. Text calls work without a tap
 * too, so the tests of limits and filters skip it.
 */
#include "engine/edit_box.h"

#include <gtest/gtest.h>

#include "engine/label.h"
#include "widgets_fixture.h"

namespace eng {
namespace {

// The log is borrowed from the fixture and must outlive the recorder.
class Recorder : public EditBoxDelegate {
 public:
  explicit Recorder(std::vector<std::string>* log) : log_(log) {}
  void editBoxEditingDidBegin(EditBox*) override { log_->push_back("began"); }
  void editBoxEditingDidEnd(EditBox*) override { log_->push_back("ended"); }
  void editBoxTextChanged(EditBox*, const std::string& text) override { log_->push_back("changed " + text); }
  void editBoxReturn(EditBox*) override { log_->push_back("return"); }

 private:
  std::vector<std::string>* log_;
};

class EditBoxTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    box = EditBox::create(Size(300, 60), "");
    box->setPosition(Point(320, 480));  // spans 170..470 x 450..510
    box->setDelegate(&recorder);
    layer->addChild(box);
  }
  // The recorder goes before the scene does, and a box still editing then ends its editing.
  ~EditBoxTest() override { box->setDelegate(nullptr); }
  Recorder recorder{&log};
  EditBox* box = nullptr;
};

TEST_F(EditBoxTest, TapEditsTypingChangesReturnEnds) {
  h.tap(Point(320, 480));
  EXPECT_TRUE(box->isEditing());
  EXPECT_EQ(EditBox::focused(), box);
  box->insertText("hi");
  box->insertText("!");
  box->pressReturn();
  EXPECT_FALSE(box->isEditing());
  // Return ends the editing first and is reported after that.
  EXPECT_EQ(log, (std::vector<std::string>{"began", "changed hi", "changed hi!", "ended", "return"}));
  EXPECT_EQ(box->getText(), "hi!");
}

TEST_F(EditBoxTest, TheCaretBlinksOnlyWhileTheBoxIsOnScreen) {
  auto& rec = h.recordDrawing();
  // This step draws whatever the new scene still had pending, so the counts below start from a
  // still screen.
  h.stepFrames(1);
  // Steps the given number of frames and returns how many of them were really drawn.
  auto drawnIn = [&](int frames) {
    const int before = rec.frames();
    h.stepFrames(frames);
    return rec.frames() - before;
  };
  EXPECT_EQ(drawnIn(60), 0);  // not editing: still
  h.tap(Point(320, 480));
  EXPECT_EQ(drawnIn(1), 1);
  EXPECT_EQ(drawnIn(60), 4);  // on and off, twice a second
  box->insertText("a");
  EXPECT_EQ(drawnIn(1), 1);
  layer->setVisible(false);
  // Hiding the layer may itself cause a redraw, so one step is left out of the count.
  h.stepFrames(1);
  EXPECT_EQ(drawnIn(60), 0);
}

TEST_F(EditBoxTest, TapElsewhereEndsEditingAndGoesOn) {
  h.tap(Point(320, 480));
  h.tap(Point(20, 20));
  EXPECT_FALSE(box->isEditing());
  EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(EditBoxTest, MaximumLengthCountsCharacters) {
  box->setMaxLength(4);
  // The two Chinese characters take three bytes apiece, so the four characters kept are 2+3+3=8
  // bytes.
  box->insertText("ab\xE4\xB8\xAD\xE6\x96\x87xyz");  // "ab中文xyz"
  EXPECT_EQ(box->getText(), "ab\xE4\xB8\xAD\xE6\x96\x87");
  box->insertText("q");
  EXPECT_EQ(log.size(), 1u);  // the refused character changes nothing
  box->deleteBackward();      // a whole character, not a byte
  EXPECT_EQ(box->getText(), "ab\xE4\xB8\xAD");
  box->setText("0123456789");
  // Text set by code is cut to the same limit as typed text.
  EXPECT_EQ(box->getText(), "0123");
}

TEST_F(EditBoxTest, InputModeFiltersWhatIsTyped) {
  struct Case {
    EditBoxInputMode mode;
    const char* typed;
    const char* kept;
  };
  // Refused characters are left out and the rest is kept: the second dot of "1.2.3" goes but its 3
  // stays, giving "1.23".
  const Case cases[] = {
      {EditBoxInputMode::kAny, "a b\n\x01?", "a b?"},
      {EditBoxInputMode::kNumeric, "4a2.5", "425"},
      {EditBoxInputMode::kDecimal, "1.2.3", "1.23"},
      {EditBoxInputMode::kPhoneNumber, "+1 (555) x", "+1 (555) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Typed text is added to what is there, so the previous case must be cleared first.
    box->setText("");
    box->setInputMode(c.mode);
    box->insertText(c.typed);
    EXPECT_EQ(box->getText(), c.kept);
  }
}

TEST_F(EditBoxTest, ShowsPlaceholderWhenEmptyAndDotsForPasswords) {
  box->setPlaceHolder("name");
  EXPECT_EQ(box->shownLabel()->getString(), "name");
  box->setText("abc");
  EXPECT_EQ(box->shownLabel()->getString(), "abc");
  box->setInputFlag(EditBoxInputFlag::kPassword);
  // One bullet per character, three bytes apiece in UTF-8.
  EXPECT_EQ(box->shownLabel()->getString(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

TEST_F(EditBoxTest, CompositionShowsButIsNotText) {
  h.tap(Point(320, 480));
  box->insertText("ni");
  log.clear();
  // Text being composed shows after the real text, but changes neither getText() nor the log.
  box->setComposition("hao");
  EXPECT_EQ(box->getText(), "ni");
  EXPECT_EQ(box->shownLabel()->getString(), "nihao");
  EXPECT_TRUE(log.empty());
  box->insertText("\xE5\xA5\xBD");  // the input method's choice replaces what it composed
  EXPECT_EQ(box->shownLabel()->getString(), "ni\xE5\xA5\xBD");
  box->setComposition("x");
  // Ending the editing discards the unfinished x instead of adding it to the text.
  box->endEditing();
  EXPECT_EQ(box->getComposition(), "");
  EXPECT_EQ(box->shownLabel()->getString(), "ni\xE5\xA5\xBD");
}

TEST_F(EditBoxTest, HidingOrLeavingTheSceneEndsEditing) {
  h.tap(Point(320, 480));
  box->setVisible(false);
  EXPECT_EQ(EditBox::focused(), nullptr);
  box->setVisible(true);
  // Showing the box again does not resume editing, so a new tap is needed before the removal can
  // end it.
  h.tap(Point(320, 480));
  box->removeFromParent();
  EXPECT_EQ(EditBox::focused(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"began", "ended", "began", "ended"}));
}

TEST_F(EditBoxTest, HostHookHearsEditingStartAndStop) {
  std::vector<bool> states;
  EditBox::setTextInputHook([&](EditBox*, bool editing) { states.push_back(editing); });
  h.tap(Point(320, 480));
  box->pressReturn();
  // The hook is shared by all boxes and refers to a local list, so it is removed before that list
  // goes.
  EditBox::setTextInputHook(nullptr);
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace eng
