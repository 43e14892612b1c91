// Reading the list URL and the list host's reply; the fetch itself runs against a real HTTP
// server in the hall's tests.
#include "net/discovery.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A missing port becomes 80 and a missing path "/". Brackets around an IPv6 host are taken off and
// keep its colons apart from the port's: [::1]:8080 gives ::1 and 8080.
TEST(DiscoveryParse, ListUrl) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    // Here a port must be all digits and within 1 to 65535, so 0, 70000 and 8a refuse the whole
    // URL.
    uint16_t port;
    // Spaces and line breaks are refused, since in an HTTP request line they would end the path
    // early.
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
    discovery::ListUrl d;
    ASSERT_EQ(discovery::splitListUrl(c.url, d), c.ok);
    // The expected fields of a refused URL are only fillers and are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(d.host, c.host);
    EXPECT_EQ(d.port, c.port);
    EXPECT_EQ(d.dir, c.dir);
  }
}

// The status must be exactly 200, whatever reason follows; host and port are then read from the
// body after the blank line, split at its first colon.
TEST(DiscoveryParse, Reply) {
  struct Case {
    const char* what;
    // Chunk sizes are hexadecimal: d covers the 13 bytes of "gate.ex:889" and its line end, and
    // chunks of 4 and 5 join to "gate.ex:8". A size of ff runs past the body and fails.
    std::string reply;
    bool ok;
    const char* host;
    // Digits are read up to the first other character and cut to 16 bits, so 65537x gives 1; with
    // no digit right after the colon the port is 0 and the reply still counts.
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
    ASSERT_EQ(discovery::parseReply(c.reply, host, port), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
