// What operators watch: the metrics and health pages of a real server moving with its games, the
// metrics' text format, and the log lines' fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "server/log.h"
#include "server/metrics.h"
#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"

namespace srvtest {
namespace {

// The value of one series of a metrics page ("name{labels}"), -1 when it is missing.
double sample(const std::string& page, const std::string& series) {
  // Reads the page line by line, so a series is matched only where a line begins and never inside
  // a HELP or TYPE comment.
  std::istringstream in(page);
  std::string line;
  while (std::getline(in, line)) {
    // The added space ends the name and labels, so only the complete series matches, and the
    // number starts right after it: size() + 1 skips the series and that space.
    if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
  }
  // No series checked here can be negative, so -1 keeps a missing series apart from one that reads
  // 0. A check for 0 therefore also proves that the series is on the page.
  return -1;
}

class MetricsProcessTest : public TempDirTest {};

#ifdef STERN_CLI
// Compiled only where STERN_CLI is defined, as it is the command the test runs as its player. The
// order matters: read the zero counters, cause one drop, play one game to its end, then read the
// page again.
TEST_F(MetricsProcessTest, CountersMoveWithTheGamesAndHealthAnswers) {
  ServerProcess server;
  std::string error;
  // With two seats, the one command-line player needs a single computer player to fill the table.
  ASSERT_TRUE(server.start({"--db", db(), "--seats", "2", "--bots-after", "1", "--bot-delay-ms", "0"}, error))
      << error;
  const uint16_t http = server.port("list");
  std::string health = httpGet(http, "/healthz");
  EXPECT_EQ(health.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << health;
  EXPECT_EQ(health.substr(health.find("\r\n\r\n") + 4), "ok\n");

  const std::string id = "{server_id=\"1\"}";
  std::string before = httpGet(http, "/metrics");
  ASSERT_NE(before.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << before;
  // The zeros taken here let the later checks use plain totals: 0 before and 1 after means exactly
  // one game.
  EXPECT_EQ(sample(before, "sternhalma_games_started_total" + id), 0);
  EXPECT_EQ(sample(before, "sternhalma_moves_relayed_total" + id), 0);

  // A connection that sends a malformed frame is dropped under its reason.
  FrameClient bad;
  ASSERT_TRUE(bad.connect(server.port("game")));
  ASSERT_TRUE(bad.waitReply());
  const uint8_t tooShort[] = {2, 0x20};
  bad.sendRaw(tooShort, sizeof tooShort);
  // Waiting for the close puts the server's drop ahead of the second reading of the page.
  EXPECT_TRUE(bad.waitClosed());

  // One whole game of the command-line player against a computer player.
  std::string cmd = std::string(STERN_CLI) + " play --kind Jumper --games 1 --timeout 120 --server 127.0.0.1:" +
                    std::to_string(server.port("game"));
  FILE* player = popen(cmd.c_str(), "r");
  ASSERT_NE(player, nullptr);
  std::string out;
  // The output is read to its end before pclose, since a player writing to a full or closed pipe
  // could hang or be killed. It is also what a failure prints.
  char line[256];
  while (fgets(line, sizeof line, player)) out += line;
  // pclose gives the player's wait status, so 0 means it exited normally with code 0.
  ASSERT_EQ(pclose(player), 0) << out;

  std::string after = httpGet(http, "/metrics");
  EXPECT_EQ(sample(after, "sternhalma_games_started_total" + id), 1) << after;
  EXPECT_EQ(sample(after, "sternhalma_games_finished_total" + id), 1);
  const double moves = sample(after, "sternhalma_moves_relayed_total" + id);
  EXPECT_GT(moves, 10);
  // Every move the person's connection sent was timed; the computer player's come from timers.
  const double timed = sample(after, "sternhalma_relay_latency_seconds_count" + id);
  EXPECT_GT(timed, 0);
  // Strictly less, because the computer player's moves are relayed and counted but not timed.
  EXPECT_LT(timed, moves);
  // Buckets are cumulative, so the +Inf one must hold as many observations as the count.
  EXPECT_EQ(sample(after, "sternhalma_relay_latency_seconds_bucket{server_id=\"1\",le=\"+Inf\"}"), timed);
  EXPECT_GT(sample(after, "sternhalma_relay_latency_seconds_sum" + id), 0);
  // Logins (the player's and the computer player's) and the game's results were written.
  EXPECT_GE(sample(after, "sternhalma_store_write_seconds_count" + id), 3);
  EXPECT_EQ(sample(after, "sternhalma_store_errors_total" + id), 0);
  EXPECT_EQ(sample(after, "sternhalma_connections_dropped_total{server_id=\"1\",reason=\"malformed\"}"), 1);
  EXPECT_EQ(sample(after, "sternhalma_connections_dropped_total{server_id=\"1\",reason=\"idle\"}"), 0);
  // The bad frame above counts as a dropped connection, not as a refused login, though both series
  // have a "malformed" reason.
  EXPECT_EQ(sample(after, "sternhalma_logins_refused_total{server_id=\"1\",reason=\"malformed\"}"), 0);
  // Unlike the totals, this value goes down again once the game is over.
  EXPECT_EQ(sample(after, "sternhalma_tables_playing" + id), 0);
  EXPECT_EQ(server.stop(), 0);
}
#endif

TEST_F(MetricsProcessTest, AGameServerAloneAnswersMetricsAndHealthButNoListFile) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--role", "game", "--server-id", "7"}, error, 2)) << error;
  // In this role the port is looked up as "http", where the first test's server has it under
  // "list".
  const uint16_t http = server.port("http");
  ASSERT_NE(http, 0);
  // The newline in the searched text pins the value to exactly 0, and the label must carry the 7
  // given as --server-id.
  EXPECT_NE(httpGet(http, "/metrics").find("sternhalma_connected_users{server_id=\"7\"} 0\n"), std::string::npos);
  // A query string must not change which page is found.
  EXPECT_EQ(httpGet(http, "/healthz?verbose").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(httpGet(http, "/games/vantrell.txt").rfind("HTTP/1.1 404", 0), 0u);
  EXPECT_EQ(server.stop(), 0);
}

TEST(ServerMetrics, HistogramBucketsAndTheTextFormat) {
  srv::ServerMetrics m;
  m.relayLatency.observe(0.00005);  // on a bound: in that bucket
  m.relayLatency.observe(0.003);
  m.relayLatency.observe(10);  // beyond every bound
  m.drop(srv::DropReason::kTooFast);
  m.connectionsOpened.add(3);
  m.connectionsClosed.add(1);
  // The connected users come from the two counters, 3 opened - 1 closed = 2. The 5 logged in and
  // the 2 tables are passed in.
  const std::string page = srv::renderMetrics(m, {5, 2}, 7);
  const std::string at = "server_id=\"7\"";
  EXPECT_EQ(sample(page, "sternhalma_relay_latency_seconds_bucket{" + at + ",le=\"5e-05\"}"), 1);
  // Each bucket counts everything up to its bound: 0.003 is above 0.0025, so this one still holds
  // 1, and the next, 0.005, holds 2. The 10 shows up only in +Inf, making 3.
  EXPECT_EQ(sample(page, "sternhalma_relay_latency_seconds_bucket{" + at + ",le=\"0.0025\"}"), 1);
  EXPECT_EQ(sample(page, "sternhalma_relay_latency_seconds_bucket{" + at + ",le=\"0.005\"}"), 2);
  EXPECT_EQ(sample(page, "sternhalma_relay_latency_seconds_bucket{" + at + ",le=\"2.5\"}"), 2);
  EXPECT_EQ(sample(page, "sternhalma_relay_latency_seconds_bucket{" + at + ",le=\"+Inf\"}"), 3);
  EXPECT_EQ(sample(page, "sternhalma_relay_latency_seconds_count{" + at + "}"), 3);
  // 0.00005 + 0.003 + 10 = 10.00305, compared with a tolerance because the sum is floating point
  // and has been through text.
  EXPECT_NEAR(sample(page, "sternhalma_relay_latency_seconds_sum{" + at + "}"), 10.00305, 1e-6);
  EXPECT_EQ(sample(page, "sternhalma_connected_users{" + at + "}"), 2);
  EXPECT_EQ(sample(page, "sternhalma_logged_in_users{" + at + "}"), 5);
  EXPECT_EQ(sample(page, "sternhalma_tables_playing{" + at + "}"), 2);
  EXPECT_EQ(sample(page, "sternhalma_connections_dropped_total{" + at + ",reason=\"too_fast\"}"), 1);
  // Every line is a comment or one sample: name{labels} value.
  const std::regex line(R"((# (HELP|TYPE) \w+ .+)|(\w+\{(\w+="[^"]*",?)+\} [-+0-9.e]+))");
  std::istringstream in(page);
  std::string l;
  while (std::getline(in, l)) EXPECT_TRUE(std::regex_match(l, line)) << l;
  // Checked apart from the loop, as getline returns a last line the same way with or without its
  // newline.
  EXPECT_EQ(page.back(), '\n');
}

TEST(ServerLog, LinesCarryTimeLevelMessageAndFieldsAsTextOrJson) {
  // The time is passed in as text, so whole lines can be compared exactly.
  const std::string t = "2026-01-02T03:04:05Z";
  // One row is the input and the exact line expected. In text form a value is quoted only when it
  // needs it, so stopped and 10000001 stay bare, while JSON quotes all values. Quotes and
  // backslashes are escaped, and a newline or tab becomes a question mark.
  struct Case {
    srv::LogFormat format;
    srv::LogLevel level;
    std::string text;
    std::vector<srv::LogField> fields;
    std::string line;
  } cases[] = {
      {srv::LogFormat::kText, srv::LogLevel::kInfo, "user logged in", {{"user", "10000001"}},
       "time=2026-01-02T03:04:05Z level=info msg=\"user logged in\" user=10000001"},
      {srv::LogFormat::kText, srv::LogLevel::kWarn, "stopped", {{"reason", "a \"b\" c\\"}},
       "time=2026-01-02T03:04:05Z level=warn msg=stopped reason=\"a \\\"b\\\" c\\\\\""},
      // A newline from outside never starts a forged line.
      {srv::LogFormat::kText, srv::LogLevel::kError, "bad\nlevel=info msg=forged", {},
       "time=2026-01-02T03:04:05Z level=error msg=\"bad?level=info msg=forged\""},
      {srv::LogFormat::kJson, srv::LogLevel::kInfo, "game over", {{"room", "1"}, {"counted", "yes"}},
       "{\"time\":\"2026-01-02T03:04:05Z\",\"level\":\"info\",\"msg\":\"game over\",\"room\":\"1\",\"counted\":\"yes\"}"},
      {srv::LogFormat::kJson, srv::LogLevel::kDebug, "say \"hi\"\t\\", {},
       "{\"time\":\"2026-01-02T03:04:05Z\",\"level\":\"debug\",\"msg\":\"say \\\"hi\\\"?\\\\\"}"},
  };
  for (const Case& c : cases) {
    std::string line;
    // A braced list has its length fixed in the source, so each field count needs its own call.
    // The default case passes exactly two fields: a row with three would lose its last one, so a
    // longer row needs a new case.
    switch (c.fields.size()) {
      case 0:
        line = srv::formatLogLine(c.format, t, c.level, c.text, {});
        break;
      case 1:
        line = srv::formatLogLine(c.format, t, c.level, c.text, {c.fields[0]});
        break;
      default:
        line = srv::formatLogLine(c.format, t, c.level, c.text, {c.fields[0], c.fields[1]});
        break;
    }
    EXPECT_EQ(line, c.line);
  }
  srv::LogFormat f;
  EXPECT_TRUE(srv::parseLogFormat("json", f));
  EXPECT_EQ(f, srv::LogFormat::kJson);
  // An unknown name is reported by the return value, and f is not read after it.
  EXPECT_FALSE(srv::parseLogFormat("xml", f));
}

}  // namespace
}  // namespace srvtest
