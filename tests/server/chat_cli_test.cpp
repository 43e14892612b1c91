// sternhalma-cli chat against a real server process: a line to the table reaches the table, a
// line to the room the whole room, as the history files them; a text longer than a record
// carries goes out cut at a character, and other players' control characters arrive plain; a
// newcomer's first line is shown under his name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "server_process.h"
#include "temp_dir.h"

#ifdef STERN_CLI
namespace {

using srvtest::ServerProcess;

using ChatCliTest = srvtest::TempDirTest;

// Reads lines until one starts with `until` (or the output ends); all read so far.
std::string readUntil(FILE* f, const std::string& until) {
  std::string out;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    out += line;
    if (std::string(line).rfind(until, 0) == 0) break;
  }
  return out;
}

std::string readAll(FILE* f) {
  std::string out;
  char line[1024];
  while (fgets(line, sizeof line, f)) out += line;
  return out;
}

TEST_F(ChatCliTest, LinesReachTheirGroupThroughARealServer) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--bots-after", "0"}, error)) << error;
  const std::string cli = std::string(STERN_CLI) + " chat --timeout 30 --server 127.0.0.1:" +
                          std::to_string(server.port("game"));
  // Alice sits at table 3 and says a line to her table; it comes back to her from the server.
  FILE* alice = popen((cli + " --user alice-device --nick Alice --sit 3:1 --to table --stay 10"
                             " --say '\xE4\xBD\xA0\xE5\xA5\xBD table'")
                          .c_str(),
                      "r");
  ASSERT_NE(alice, nullptr);
  std::string aliceOut = readUntil(alice, "chat table ");
  ASSERT_NE(aliceOut.find("login ok\n"), std::string::npos) << aliceOut;
  EXPECT_NE(aliceOut.find("chat table Alice: \xE4\xBD\xA0\xE5\xA5\xBD table\n"), std::string::npos) << aliceOut;

  // Bob, in the room but not at the table, says a line longer than a record carries, with an
  // escape in it.
  std::string said = "\x1b[2J!";
  for (int i = 0; i < 100; ++i) said += "\xE4\xB8\xAD";
  FILE* bob = popen((cli + " --user bob-device --nick Bob --stay 2 --say '" + said + "'").c_str(), "r");
  ASSERT_NE(bob, nullptr);
  const std::string bobOut = readAll(bob);
  EXPECT_EQ(pclose(bob), 0) << bobOut;
  // 223 bytes fit: the five before the characters and 72 whole ones, not the 73rd's first two.
  const std::string sent = " [2J!" + said.substr(5, 216);
  EXPECT_NE(bobOut.find("chat room Bob: " + sent + "\n"), std::string::npos) << bobOut;
  EXPECT_EQ(bobOut.find("chat table"), std::string::npos) << bobOut;
  EXPECT_EQ(bobOut.find('\x1b'), std::string::npos);

  // Bob spoke at once, while the room's news of him still waited for its broadcast: Alice has
  // his name all the same.
  aliceOut += readUntil(alice, "chat room ");
  EXPECT_NE(aliceOut.find("chat room Bob: " + sent + "\n"), std::string::npos) << aliceOut;
  EXPECT_EQ(aliceOut.find('\x1b'), std::string::npos);
  // Alice's stay runs out; she ends well.
  aliceOut += readAll(alice);
  EXPECT_EQ(pclose(alice), 0) << aliceOut;
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ChatCliTest, BadArgumentsEndWithStatusTwo) {
  for (const char* args : {"--say hi", "--server 127.0.0.1:1", "--server 127.0.0.1:1 --say hi --to all",
                           "--server 127.0.0.1:1 --say hi --to table",
                           "--server 127.0.0.1:1 --say hi --keep-alive 0"}) {
    const std::string cmd = std::string(STERN_CLI) + " chat " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2) << args;
  }
}

}  // namespace
#endif
