// The string tables hold a text for every message key the program uses, in both
// languages, with the same printf conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/resource_files.h"

namespace {

namespace fs = std::filesystem;
using Table = std::map<std::string, std::string>;

// The two language tables plus the one without a language suffix, which the tests below call the
// fallback. The checks on named and used keys run over all three.
const char* const kTables[] = {"strings_EN.xml", "strings_CN.xml", "strings.xml"};

// A table that cannot be read records a failure here but does not stop the test: the caller gets
// an empty table and carries on, so the same file may then also be reported as lacking keys.
Table load(const char* name) {
  auto t = restest::readStringTable(restest::resourceDir() / "both" / name);
  EXPECT_TRUE(t) << name << " is not a property list of strings";
  return t ? *t : Table{};
}

// The printf conversions of a text, in order ("%d", "%s", ...); "%%" is no conversion.
std::vector<std::string> conversions(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Steps over digits, flags, precision and length letters, so the character that stops the scan
    // is the conversion letter. "%02d of %s" gives {"%02d", "%s"}. The space is a flag too, so "5%
    // off" would count as having the conversion "% o".
    size_t j = i + 1;
    while (j < s.size() && std::string("0123456789.-+ #lhz").find(s[j]) != std::string::npos) ++j;
    // A percent sign with nothing but flags up to the end of the text yields no entry.
    if (j < s.size() && s[j] != '%') out.push_back(s.substr(i, j - i + 1));
    // Goes on behind the conversion letter. For "%%" this also skips the second sign, which would
    // otherwise start a conversion of its own: "%%d" gives nothing, not "%d".
    i = j;
  }
  return out;
}

// Every literal "msg..." in the program's sources; a literal with a '%' is a format
// that builds keys, and those families are checked on their own.
std::set<std::string> keysUsedBySources() {
  std::set<std::string> keys;
  restest::forEachProgramSource([&](const std::string& text) {
    // The opening quote is part of the search, so only literals that begin with msg are found, not
    // ones that hold it further in.
    for (size_t at = text.find("\"msg"); at != std::string::npos; at = text.find("\"msg", at + 1)) {
      size_t end = at + 1;
      while (end < text.size() && text[end] != '"' && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      // An escape counts as two characters, so an escaped quote does not end the literal. A
      // backslash at the very end of the text puts end one past the size, hence >= and not ==. A
      // literal cut off by a newline is no key either.
      if (end >= text.size() || text[end] != '"') continue;
      std::string key = text.substr(at + 1, end - at - 1);
      // A literal with an escape is dropped because its spelling in the source differs from the
      // key the program has at run time.
      if (key.find('%') == std::string::npos && key.find('\\') == std::string::npos) keys.insert(key);
    }
  });
  return keys;
}

// Expands a format with a single int conversion for each number from first to last, both included:
// "msgChatMsg%02d" with 1 and 12 gives msgChatMsg01 to msgChatMsg12. The buffer holds 63
// characters, and snprintf would cut a longer key short.
std::vector<std::string> family(const char* fmt, int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, i);
    v.push_back(buf);
  }
  return v;
}

// Keys the screens and the online framework show, including those built from formats.
std::vector<std::string> namedKeys() {
  // Kept by hand, since keysUsedBySources cannot supply all of these: it finds only literals that
  // start with msg, so the fmt keys escape it, and it drops formats. Punctuation and spaces belong
  // to the key, so "msgPlayer" and "msgPlayer:" are two entries.
  std::vector<std::string> keys = {"msgHuman",
                                   "msgDull",
                                   "msgJumper",
                                   "msgRadical",
                                   "msgRational",
                                   "msgMaster",
                                   "msgNoName",
                                   "msgMoves",
                                   "msgDone",
                                   "msgPlayer",
                                   "msgRank",
                                   "msgColor",
                                   "msgUID:",
                                   "msgPlayer:",
                                   "msgLevelr:",
                                   "msgScore:",
                                   "msgWinRate:",
                                   "msgWin:",
                                   "msgLoss:",
                                   "msgConfigPlayers",
                                   "msgSelectRole",
                                   "msgEmptyJump",
                                   "msgShowTips",
                                   "msgShowFoots",
                                   "msgWarn",
                                   "msgNeed2MorePlayers",
                                   "msgNeedHumanPlayer",
                                   "msgRateTitle",
                                   "msgRateBody",
                                   "msgRateBonusTitle",
                                   "msgRateBonusMessage",
                                   "msgNetworkIssue",
                                   "msgUnableConnect_CheckNetworkSettings",
                                   "msgWaitGameCenter",
                                   "msgFakeGameCenterUsers",
                                   "msgGettingServerList",
                                   "msgFoundServerList",
                                   "msgRemoteServerLogin",
                                   "msgServerIssue",
                                   "msgServerIsFull",
                                   "msgRefreshingTable",
                                   "msgRoomList_ClickToEnter",
                                   "msgConnectError",
                                   "msgUnableConnectOnlineServer",
                                   "msgRejoinOnlineGame",
                                   "msgLoginError",
                                   "msgYouHaveLoggedThisGame",
                                   "msgGetGameListFailed",
                                   "msgIPBannedWait",
                                   "msgLoginFailed",
                                   "msgAccountBanned",
                                   "msgInvalidPassword",
                                   "msgGettingGameList",
                                   "msgLoggingIn",
                                   "msgRoom",
                                   "msgSitDownFailed",
                                   "msgBecauseOfSetupConflict",
                                   "msgBecuaseOfUnknownReason",
                                   "msgCantChangeRoom",
                                   "msgMustBeIdleWhenChangeRoom",
                                   "msgError",
                                   "msgGameAbort",
                                   "msgSomeoneQuitGame",
                                   "msgDontWantPlayWithYou",
                                   "msgDisconnected_connectInMinute",
                                   "msgSystemReconnecting",
                                   "msgNotice",
                                   "fmtHallChipsGot",
                                   "msgUserName",
                                   "msgStatus",
                                   "msgTableSeat",
                                   "msgWins",
                                   "msgLoses",
                                   "msgDraws",
                                   "msgWinRate",
                                   "msgBreakRate",
                                   "msgScore",
                                   "msgSpeed",
                                   "msgPlatform",
                                   "msgMoney",
                                   "msgMagic",
                                   "msgChips",
                                   "msgOnlineTime",
                                   "msgUnwelcome",
                                   "msgNickname",
                                   "msgFrom",
                                   "msgInviteFriends",
                                   "msgCNCheckers",
                                   "msg, Fast Paced",
                                   "msg, Slow Paced",
                                   "msgYouArePlaying",
                                   "msgCantQuitNow",
                                   "msgLeaveGameTitle",
                                   "msgLeaveGame",
                                   "msgServerStopped",
                                   "msgWatchGameTitle",
                                   "fmtPlayerInfo",
                                   "msgChatSend",
                                   "msgPanelTips",
                                   "msgRoomTips",
                                   "msgSysTips"};
  // Adds 10 + 12 + 3 = 25 keys. Widening a family in the program means changing its range here,
  // because the source scan skips keys built from a format.
  for (const auto& f :
       {family("msgLevelName%02d", 0, 9), family("msgChatMsg%02d", 1, 12), family("msgHelpTips_%02d", 0, 2)})
    keys.insert(keys.end(), f.begin(), f.end());
  return keys;
}

// Both other tables are compared with the English one, so when both checks pass they also agree
// with each other. An extra key fails just as a missing one does.
TEST(StringTables, AllHoldTheSameKeys) {
  const Table en = load("strings_EN.xml"), cn = load("strings_CN.xml"), fallback = load("strings.xml");
  // Three empty tables would have equal key sets, so the comparisons say something only once the
  // English table has entries.
  ASSERT_FALSE(en.empty());
  auto keysOf = [](const Table& t) {
    std::set<std::string> k;
    for (const auto& [key, text] : t) k.insert(key);
    return k;
  };
  EXPECT_EQ(keysOf(en), keysOf(cn));
  EXPECT_EQ(keysOf(en), keysOf(fallback));
}

TEST(StringTables, HoldEveryKeyTheGameNames) {
  for (const char* name : kTables) {
    const Table t = load(name);
    for (const std::string& key : namedKeys()) {
      auto it = t.find(key);
      // This has to be an ASSERT because the next line reads through the iterator. It ends the
      // test at the first missing key, so further gaps, also in later tables, show up only after
      // that one is filled.
      ASSERT_NE(it, t.end()) << name << " lacks " << key;
      EXPECT_FALSE(it->second.empty()) << name << ": " << key << " is empty";
    }
  }
}

// Complements the list in namedKeys: a key written as a plain literal in new code is checked here
// without anyone adding it to that list. EXPECT lets one run report every missing key in every
// table.
TEST(StringTables, HoldEveryKeyTheSourcesUse) {
  const std::set<std::string> used = keysUsedBySources();
  for (const char* name : kTables) {
    const Table t = load(name);
    for (const std::string& key : used)
      EXPECT_TRUE(t.count(key)) << name << " lacks " << key << ", used in code";
  }
}

// The order counts as well as the kinds, since printf arguments are matched by position: "%s %d"
// and "%d %s" differ here although they hold the same conversions.
TEST(StringTables, TranslationsKeepTheConversionsOfTheirFormats) {
  const Table en = load("strings_EN.xml"), cn = load("strings_CN.xml"), fallback = load("strings.xml");
  for (const auto& [key, text] : en) {
    // A key absent from the other table is compared as an empty text, so it fails here only if the
    // English text has conversions. Absence as such is caught by AllHoldTheSameKeys.
    EXPECT_EQ(conversions(text), conversions(cn.count(key) ? cn.at(key) : "")) << key;
    EXPECT_EQ(conversions(text), conversions(fallback.count(key) ? fallback.at(key) : "")) << key;
  }
  // The one format text: the amount of chips is a number.
  EXPECT_EQ(conversions(en.count("fmtHallChipsGot") ? en.at("fmtHallChipsGot") : ""),
            std::vector<std::string>{"%d"});
}

TEST(StringTables, ChineseTextsAreChinese) {
  // A copy of the English table under the Chinese name would pass every other check.
  const Table en = load("strings_EN.xml"), cn = load("strings_CN.xml");
  int same = 0;
  for (const auto& [key, text] : cn) {
    // The count comes first because at() throws for a key that the English table lacks.
    if (en.count(key) && en.at(key) == text) ++same;
  }
  // Up to two texts may be the same in both languages; the third fails the test.
  EXPECT_LT(same, 3) << "texts identical in both tables";
}

}  // namespace
