/*
 * Pins down what LineSettings stores, which defaults it falls back to and how it parses lists,
 * URLs and discovery replies. The fixture's tests go through the shared preferences, reopened in
 * memory first so that no test sees another's values. The parsing tests need no fixture: they walk
 * tables of input text and expected result. One test stands apart and checks how TQHallController
 * tells a tablet from a phone.
 */
#include "hall/line_settings.h"

#include <gtest/gtest.h>

#include "engine/preferences.h"
#include "hall/hall_controller.h"
#include "shell/testing/fake_host.h"

namespace {

class LineSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    eng::Preferences::shared().openInMemory();
    LineSettings::clearPending();
  }
  eng::Preferences& prefs() { return eng::Preferences::shared(); }
};

// The addresses are compared with defaultServerAddress() rather than a literal, so that default
// may change freely; port 888 and the white name color are fixed here.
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
  // Reading the raw key as well as the getter shows that the value really reached the preferences
  // under that key.
  EXPECT_EQ(prefs().getString(LineSettings::kGateIpKey), "10.1.2.3");
  EXPECT_EQ(LineSettings::getLastGateIp(), "10.1.2.3");
  EXPECT_EQ(LineSettings::getLastServerIp(), "10.4.5.6");
  EXPECT_EQ(LineSettings::getLastServerPort(), 889);
  // Every number is followed by a space, the last one too.
  EXPECT_EQ(prefs().getString(LineSettings::kPendingChipsKey), "5 -7 ");
  EXPECT_EQ(LineSettings::getLinePendingChips(), (std::vector<int>{5, -7}));
}

// Only the low 16 bits count: 66425 reads as 889. For 65536 they are 0, which is treated as no
// port and gives the default 888, so the cut has to come before the test for zero.
TEST_F(LineSettingsTest, PortIsReadAsSixteenBits) {
  prefs().setInteger(LineSettings::kServerPortKey, 65536 + 889);
  EXPECT_EQ(LineSettings::getLastServerPort(), 889);
  prefs().setInteger(LineSettings::kServerPortKey, 65536);
  EXPECT_EQ(LineSettings::getLastServerPort(), 888);
}

// A missing nickname falls back to the stored user name, then to the device model; a missing user
// name falls back to the device id. Device values are written back to the preferences, but a
// nickname borrowed from the user name is not, which is why the second row still ends with an
// empty stored nickname.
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
      {"only a user name", "bob", "", "bob", "bob", ""},
      {"both stored", "bob", "Bobby", "Bobby", "bob", "Bobby"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prefs().openInMemory();
    // Missing values are stored as empty strings, so the rows also show that an empty entry counts
    // as absent.
    prefs().setString(LineSettings::kUserNameKey, c.storedUser);
    prefs().setString(LineSettings::kNickNameKey, c.storedNick);
    // The nickname has to be asked first: getUserName() stores the device id, and in the first row
    // the nickname would then come out as "device-42" instead of the model.
    EXPECT_EQ(LineSettings::getNickName(), c.nick);
    EXPECT_EQ(LineSettings::getUserName(), c.user);
    EXPECT_EQ(prefs().getString(LineSettings::kUserNameKey), c.user);
    EXPECT_EQ(prefs().getString(LineSettings::kNickNameKey), c.storedNickAfter);
  }
}

// Both answers come from one host, so the kind must follow the current frame and not a value kept
// from the first call.
TEST(DeviceKind, ByTheShapeOfTheFrame) {
  FakeHost host;
  host.setFrame(FakeHost::kTablet);
  EXPECT_EQ(TQHallController::deviceKind(), 6);
  host.setFrame(FakeHost::kPhone);
  EXPECT_EQ(TQHallController::deviceKind(), 7);  // this client runs as the Android build
}

// Writing and reading must be exact inverses, including the empty list, negative numbers and the
// largest 32-bit int.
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
  for (const auto& c : cases) {
    EXPECT_EQ(LineSettings::parseStringFromArray(c.list), c.text);
    EXPECT_EQ(LineSettings::parseArrayFromString(c.text), c.list);
  }
  // These texts are only read, as the writer would not produce them. Numbers before the bad item
  // are kept and everything after it is dropped, so the 8 behind 99999999999 is lost.
  struct Read {
    const char* text;
    std::vector<int> list;
  } reads[] = {
      {"  1\t2\n3", {1, 2, 3}},
      {"4 x 5", {4}},            // stops at the first that does not parse
      {"7 99999999999 8", {7}},  // out of range does not parse
      {"abc", {}},
  };
  for (const auto& r : reads) EXPECT_EQ(LineSettings::parseArrayFromString(r.text), r.list) << r.text;
}

// Only plain http URLs with a host are accepted. Spaces and line breaks are refused, since they
// would break up the request line that the path ends up in.
TEST(LineSettingsParse, ListUrl) {
  struct Case {
    const char* url;
    bool ok;
    // An IPv6 host loses its brackets: "[::1]" gives "::1". An unclosed or empty pair is refused.
    const char* host;
    // 80 when the URL names none. Unlike the stored port, 70000 is refused and not cut to 16 bits,
    // and so are 0 and "8a".
    uint16_t port;
    const char* dir;
  } cases[] = {
      {"http://lists.example/games/vantrell.txt", true, "lists.example", 80, "/games/vantrell.txt"},
      {"http://127.0.0.1:8080/games/vantrell.txt", true, "127.0.0.1", 8080, "/games/vantrell.txt"},
      {"http://lists.example", true, "lists.example", 80, "/"},
      {"http://h/", true, "h", 80, "/"},
      {"http://[::1]:8080/games/vantrell.txt", true, "::1", 8080, "/games/vantrell.txt"},
      {"http://[::1]/x", true, "::1", 80, "/x"},
      {"http://[::1/x", false, "", 0, ""},
      {"http://[]/x", false, "", 0, ""},
      {"https://lists.example/x", false, "", 0, ""},
      {"http://", false, "", 0, ""},
      {"http://:80/x", false, "", 0, ""},
      {"http://host:0/x", false, "", 0, ""},
      {"http://host:70000/x", false, "", 0, ""},
      {"http://host:8a/x", false, "", 0, ""},
      {"http://host/a b", false, "", 0, ""},
      {"http://host/a\r\nX-Evil: 1", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    LineSettings::Discovery d;
    ASSERT_EQ(LineSettings::splitListUrl(c.url, d), c.ok);
    // The outputs of a refused URL are left unchecked; the blank columns in those rows are only
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(d.host, c.host);
    EXPECT_EQ(d.port, c.port);
    EXPECT_EQ(d.dir, c.dir);
  }
}

// A reply counts only with an HTTP status of exactly 200, a blank line after the headers and a
// colon in the body.
TEST(LineSettingsParse, DiscoveryReply) {
  struct Case {
    const char* what;
    // Chunk sizes are hex: "d" is 13, the length of "gate.ex:889" plus its line break. In the
    // split case 4 and 5 bytes join to "gate.ex:8". The header matches in any letter case, but
    // only above the blank line; below it, the same words are body text and become the host.
    std::string reply;
    bool ok;
    const char* host;
    // Digits are read up to the first other character and cut to 16 bits, so "65537x" gives 1. No
    // digits give 0, and the reply is still accepted.
    uint16_t port;
  } cases[] = {
      {"1.1 with reason", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\ngate.ex:889\r\n", true, "gate.ex", 889},
      {"1.0, other reason", "HTTP/1.0 200 Fine\r\n\r\n10.0.0.9:5000", true, "10.0.0.9", 5000},
      {"no reason text", "HTTP/1.1 200\r\n\r\nhost1:7", true, "host1", 7},
      {"port cut to 16 bits", "HTTP/1.1 200 OK\r\n\r\nhost1:65537x", true, "host1", 1},
      {"no port digits", "HTTP/1.1 200 OK\r\n\r\nhost1:\r\n", true, "host1", 0},
      {"chunked body",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nd\r\ngate.ex:889\r\n\r\n0\r\n\r\n", true,
       "gate.ex", 889},
      {"chunked in two, with an extension",
       "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n4;x=1\r\ngate\r\n5\r\n.ex:8\r\n0\r\n\r\n", true,
       "gate.ex", 8},
      {"chunk longer than the body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nff\r\ngate.ex:889",
       false, "", 0},
      {"chunk size not hex",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\ngate.ex:889\r\n0\r\n", false, "", 0},
      {"chunked only in the body", "HTTP/1.1 200 OK\r\n\r\nTransfer-Encoding: chunked:5", true,
       "Transfer-Encoding", 0},
      {"404", "HTTP/1.1 404 Not Found\r\n\r\nhost1:889", false, "", 0},
      {"2000 is not 200", "HTTP/1.1 2000 OK\r\n\r\nhost1:889", false, "", 0},
      {"no body separator", "HTTP/1.1 200 OK\r\nhost1:889", false, "", 0},
      {"no colon", "HTTP/1.1 200 OK\r\n\r\nhost1 889", false, "", 0},
      {"not HTTP", "SSH-2.0-x\r\n\r\nhost1:889", false, "", 0},
      {"empty", "", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string host;
    uint16_t port = 0;
    ASSERT_EQ(LineSettings::parseDiscoveryReply(c.reply, host, port), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
