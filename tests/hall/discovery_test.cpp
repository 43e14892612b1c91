// Discovery of the gate server against a real HTTP server and against peers that misbehave.
#include "net/discovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "engine/preferences.h"
#include "shell/line_settings.h"
#include "nginx_server.h"

using namespace std::chrono_literals;

namespace {

class DiscoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    eng::Preferences::shared().openInMemory();
    discovery::clearPending();
    discovery::setTimeout(30000ms);
    savedUrl_ = LineSettings::serverListUrl();
  }
  void TearDown() override {
    discovery::setTimeout(10000ms);
    LineSettings::overrideServerListUrl(savedUrl_);
    discovery::clearPending();
  }
  // Runs one discovery against url and waits for its thread to end.
  void discover(const std::string& url) {
    LineSettings::overrideServerListUrl(url);
    unsigned before = discovery::finished();
    ASSERT_TRUE(LineSettings::checkNewServers());
    ASSERT_TRUE(discovery::waitFor(before, 60s));
  }

  std::string savedUrl_;
};

TEST_F(DiscoveryTest, AgainstNginx) {
  NginxServer server;
  ASSERT_TRUE(server.running());
  struct Case {
    const char* what;
    const char* body;  // null: no file (404)
    bool applied;
    const char* gate;
    uint16_t port;
  } cases[] = {
      {"seven-character host, port 889", "gate.ex:889\n", true, "gate.ex", 889},
      {"port 0", "gate.example:0\n", false, "", 0},
      {"three-character host", "abc:889\n", false, "", 0},
      {"missing file", nullptr, false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    eng::Preferences::shared().openInMemory();
    discovery::clearPending();
    std::string path = std::string("/games/") + (c.body ? "vantrell.txt" : "missing.txt");
    if (c.body) server.putFile("games/vantrell.txt", c.body);
    discover(server.url(path));
    std::string gate = LineSettings::getLastGateIp();
    if (c.applied) {
      EXPECT_EQ(gate, c.gate);
      EXPECT_EQ(eng::Preferences::shared().getString(LineSettings::kGateIpKey), c.gate);
      EXPECT_EQ(LineSettings::getLastServerPort(), c.port);
      EXPECT_EQ(discovery::pendingGatePort(), 0);  // handed off once
    } else {
      EXPECT_EQ(gate, LineSettings::defaultServerAddress());
      EXPECT_EQ(LineSettings::getLastServerPort(), 888);
    }
  }
}

TEST_F(DiscoveryTest, OversizedReplyGivesNothing) {
  NginxServer server;
  ASSERT_TRUE(server.running());
  server.putFile("games/vantrell.txt", "gate.example:889\n" + std::string(discovery::kMaxReply, '#'));
  discover(server.url("/games/vantrell.txt"));
  EXPECT_EQ(discovery::pendingGatePort(), 0);
  EXPECT_EQ(LineSettings::getLastGateIp(), LineSettings::defaultServerAddress());
}

// A peer that takes the connection and the request and never answers.
TEST_F(DiscoveryTest, SilentServerTimesOutAndTheRequestIsValidHttp) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  uint16_t port = ntohs(a.sin_port);

  discovery::setTimeout(300ms);
  LineSettings::overrideServerListUrl("http://127.0.0.1:" + std::to_string(port) + "/games/vantrell.txt");
  unsigned before = discovery::finished();
  ASSERT_TRUE(LineSettings::checkNewServers());

  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 30000), 1);
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd q{peer, POLLIN, 0};
    ASSERT_EQ(poll(&q, 1, 30000), 1);
    char chunk[256];
    ssize_t n = recv(peer, chunk, sizeof chunk, 0);
    ASSERT_GT(n, 0);
    request.append(chunk, size_t(n));
  }
  EXPECT_EQ(request, "GET /games/vantrell.txt HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nConnection: close\r\n\r\n");

  ASSERT_TRUE(discovery::waitFor(before, 60s));
  EXPECT_EQ(discovery::pendingGatePort(), 0);
  close(peer);
  close(listener);
}

TEST_F(DiscoveryTest, NoServerAtAll) {
  RefusingPort refusing;
  discover("http://127.0.0.1:" + std::to_string(refusing.port()) + "/games/vantrell.txt");
  EXPECT_EQ(discovery::pendingGatePort(), 0);
  discover("http://no-such-host.invalid/games/vantrell.txt");
  EXPECT_EQ(discovery::pendingGatePort(), 0);
}

}  // namespace
