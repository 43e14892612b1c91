/*
 * Checks how the connection and name settings are kept in the preferences. Each fixture test
 * begins with an empty store in memory, writes through the setters or directly under the keys, and
 * reads through the getters. Writing under the keys shows what a getter makes of an odd stored
 * value. Asking for a name can also store a default taken from the device, so the order of the
 * calls matters. The list conversions at the end need no store.
 */
#include "shell/line_settings.h"

#include <gtest/gtest.h>

#include "engine/preferences.h"
#include "net/discovery.h"
#include "shell/testing/fake_host.h"

namespace {

class LineSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    eng::Preferences::shared().openInMemory();
    discovery::clearPending();
  }
  eng::Preferences& prefs() { return eng::Preferences::shared(); }
};

TEST_F(LineSettingsTest, DefaultsWhenNothingIsStored) {
  EXPECT_EQ(LineSettings::getLastGateIp(), LineSettings::defaultServerAddress());
  EXPECT_EQ(LineSettings::getLastServerIp(), LineSettings::defaultServerAddress());
  EXPECT_EQ(LineSettings::getLastServerPort(), 888);
  EXPECT_TRUE(LineSettings::getLinePendingChips().empty());
  EXPECT_EQ(LineSettings::getNameColor(), 0xFFFFFFu);
}

TEST_F(LineSettingsTest, StoredValuesAreReadBack) {
  LineSettings::setLastGateIp("10.1.2.3");
  LineSettings::setLastServerIp("10.4.5.6");
  LineSettings::setLastServerPort(889);
  LineSettings::setLinePendingChips({5, -7});
  EXPECT_EQ(prefs().getString(LineSettings::kGateIpKey), "10.1.2.3");
  EXPECT_EQ(LineSettings::getLastGateIp(), "10.1.2.3");
  EXPECT_EQ(LineSettings::getLastServerIp(), "10.4.5.6");
  EXPECT_EQ(LineSettings::getLastServerPort(), 889);
  // A space follows every number, the last one too, and reading the list back accepts it.
  EXPECT_EQ(prefs().getString(LineSettings::kPendingChipsKey), "5 -7 ");
  EXPECT_EQ(LineSettings::getLinePendingChips(), (std::vector<int>{5, -7}));
}

TEST_F(LineSettingsTest, PortIsReadAsSixteenBits) {
  // Only the low 16 bits count: 66425 - 65536 = 889. For 65536 itself they are 0, which is treated
  // like a missing port and gives the default 888.
  prefs().setInteger(LineSettings::kServerPortKey, 65536 + 889);
  EXPECT_EQ(LineSettings::getLastServerPort(), 889);
  prefs().setInteger(LineSettings::kServerPortKey, 65536);
  EXPECT_EQ(LineSettings::getLastServerPort(), 888);
}

TEST_F(LineSettingsTest, NameDefaults) {
  FakeHost host;
  host.deviceId = "device-42";
  host.deviceModel = "Pixel Nine";
  struct Case {
    const char* what;
    const char* storedUser;
    const char* storedNick;
    const char* nick;  // getNickName
    const char* user;  // getUserName afterwards
    const char* storedNickAfter;
  } cases[] = {
      {"nothing stored", "", "", "Pixel Nine", "device-42", "Pixel Nine"},
      // The user name is never sent as the nick; the server shows "player ID".
      {"only a user name", "bob", "", "", "bob", ""},
      {"only a nick", "", "Bobby", "Bobby", "device-42", "Bobby"},
      {"both stored", "bob", "Bobby", "Bobby", "bob", "Bobby"},
      {"a nick that is the user name", "bob", "bob", "", "bob", "bob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prefs().openInMemory();
    prefs().setString(LineSettings::kUserNameKey, c.storedUser);
    prefs().setString(LineSettings::kNickNameKey, c.storedNick);
    // The nick is asked for first, while the user name may still be empty. With nothing stored it
    // becomes the device model and is saved. In the last row it equals the user name, so the
    // answer is empty, yet the stored nick stays as it was.
    EXPECT_EQ(LineSettings::getNickName(), c.nick);
    EXPECT_EQ(LineSettings::getUserName(), c.user);
    EXPECT_EQ(prefs().getString(LineSettings::kUserNameKey), c.user);
    EXPECT_EQ(prefs().getString(LineSettings::kNickNameKey), c.storedNickAfter);
  }
}

TEST(LineSettingsParse, ArrayToStringAndBack) {
  struct Case {
    std::vector<int> list;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{10, 20}, "10 20 "},
      {{-3}, "-3 "},
      {{0, 2147483647}, "0 2147483647 "},
  };
  // Each row is run both ways, so the text must give back the very list it came from, up to the
  // largest 32-bit int.
  for (const auto& c : cases) {
    EXPECT_EQ(LineSettings::parseStringFromArray(c.list), c.text);
    EXPECT_EQ(LineSettings::parseArrayFromString(c.text), c.list);
  }
  struct Read {
    const char* text;
    std::vector<int> list;
  } reads[] = {
      {"  1\t2\n3", {1, 2, 3}},
      {"4 x 5", {4}},            // stops at the first that does not parse
      {"7 99999999999 8", {7}},  // out of range does not parse
      {"abc", {}},
  };
  // Numbers before a bad item are kept and good ones after it are lost, like the 5 in "4 x 5".
  // Tabs and line breaks separate as spaces do.
  for (const auto& r : reads) EXPECT_EQ(LineSettings::parseArrayFromString(r.text), r.list) << r.text;
}

}  // namespace
