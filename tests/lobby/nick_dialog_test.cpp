// The nickname box over the title: asked for before the first visit to the game hall, stored
// only when acceptable, offered again from the drop-down panel.
#include "hall/nick_dialog.h"

#include <gtest/gtest.h>

#include "engine/director.h"
#include "engine/keypad.h"
#include "engine/preferences.h"
#include "shell/line_settings.h"
#include "lobby/login_scene.h"
#include "shell/line_scene.h"
#include "table_fixture.h"

namespace {

int logins = 0;
eng::Scene* fakeLogin(const TitleRoutes&) {
  ++logins;
  return eng::Scene::create();
}

class NickDialogTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    logins = 0;
    // The hall's roads as the program has them, with a stand-in login scene.
    addHallRoutes(routes);
    routes.login = &fakeLogin;
    LineSettings::saveUserName("account-7");
  }
  void title() { h().runScene(LineScene::scene(routes)); }
  NickDialog* dialog() { return h().find<NickDialog>(NickDialog::kTag); }
  void tapHall() { h().tapNode(h().findByTag(LineScene::kTagGameHall)); }
  // The splash that the title hands over to posts the login scene.
  bool loginOpened() {
    h().step(1.0);
    return logins == 1;
  }
  TitleRoutes routes;
  std::string stored() const { return eng::Preferences::shared().getString(LineSettings::kNickNameKey); }
};

TEST_F(NickDialogTest, FirstVisitAsksPrefilledAndOpensTheHallOnOk) {
  host_.ownerName = "Mei Lin";
  title();
  tapHall();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->field()->getText(), "Mei Lin");
  EXPECT_TRUE(dialog()->field()->isEditing());
  // The title's buttons below take no touch while the box is up.
  tapHall();
  EXPECT_EQ(h().runningScene()->getChildren().size(), 1u);
  h().tapNode(h().findByTag(NickDialog::kTagOk));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(stored(), "Mei Lin");
  EXPECT_EQ(LineSettings::getNickName(), "Mei Lin");
  EXPECT_TRUE(loginOpened());
}

TEST_F(NickDialogTest, RefusedNamesStayInTheBoxWithTheReason) {
  title();
  tapHall();
  struct Case {
    const char* typed;
    const char* reason;
  } cases[] = {
      {"", "msgNickBlank"},
      {"   ", "msgNickBlank"},
      {"account-7", "msgNickRefused"},  // the login name
      {"tab\x01name", "msgNickRefused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dialog()->field()->setText(c.typed);
    dialog()->field()->pressReturn();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->note()->getString(), Settings::getUTF8LocaleString(c.reason));
    EXPECT_TRUE(dialog()->field()->isEditing());
  }
  EXPECT_EQ(logins, 0);
  // Return with a good name: trimmed, stored, and on to the hall.
  dialog()->field()->setText("  Mei  ");
  dialog()->field()->pressReturn();
  EXPECT_EQ(stored(), "Mei");
  EXPECT_TRUE(loginOpened());
}

TEST_F(NickDialogTest, TypingStopsAt33BytesOnACharacterAndSaysSo) {
  title();
  tapHall();
  eng::EditBox* field = dialog()->field();
  field->setText("");
  field->beginEditing();
  // 11 three-byte characters fill 33 bytes; the 12th is refused whole.
  for (int i = 0; i < 12; ++i) field->insertText("\xe4\xbd\xa0");
  EXPECT_EQ(field->getText().size(), 33u);
  EXPECT_EQ(dialog()->note()->getString(), Settings::getUTF8LocaleString("msgNickTooLong"));
  field->deleteBackward();
  EXPECT_EQ(dialog()->note()->getString(), Settings::getUTF8LocaleString("msgNickNote"));
}

TEST_F(NickDialogTest, CancelAndBackKeyStoreNothingAndAskAgain) {
  title();
  for (bool backKey : {false, true}) {
    SCOPED_TRACE(backKey ? "back key" : "cancel");
    tapHall();
    ASSERT_NE(dialog(), nullptr);
    dialog()->field()->setText("Someone");
    if (backKey)
      eng::Director::getInstance()->getKeypadDispatcher()->dispatchBack();
    else
      h().tapNode(h().findByTag(NickDialog::kTagCancel));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(NickDialog::nickChosen());
  }
  h().step(1.0);
  EXPECT_EQ(logins, 0);
}

TEST_F(NickDialogTest, AChosenNickOpensTheHallAtOnceAndCanBeChangedFromTheDropDown) {
  LineSettings::saveNickName("Mei");
  title();
  tapHall();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(loginOpened());

  title();
  h().tapNode(h().findByTag(LineScene::kTagDrop));
  h().step(0.5);
  h().tapNode(h().findByTag(LineScene::kTagNick));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->field()->getText(), "Mei");
  dialog()->field()->setText("Mei Lin");
  h().tapNode(h().findByTag(NickDialog::kTagOk));
  EXPECT_EQ(stored(), "Mei Lin");
  // A change from the title stays on the title.
  h().step(1.0);
  EXPECT_EQ(logins, 1);
}

TEST_F(NickDialogTest, TheDeviceNameIsNoChoiceAndNoSuggestion) {
  // What an earlier run stored for a player who never chose.
  LineSettings::saveNickName(OSNative::getDeviceName());
  EXPECT_FALSE(NickDialog::nickChosen());
  struct Case {
    const char* owner;
    std::string shown;
  } cases[] = {
      {"Mei Lin", "Mei Lin"},
      {"account-7", ""},  // never the login name
      {"A very long real name of somebody here", "A very long real name of somebody"},  // 33 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    host_.ownerName = c.owner;
    EXPECT_EQ(NickDialog::suggestion(), c.shown);
  }
}

}  // namespace
