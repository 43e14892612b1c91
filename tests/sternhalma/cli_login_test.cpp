// sternhalma-cli login as a process of its own, against the scripted server on a thread.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <thread>

#include "net_fixture.h"
#include "online_fixture.h"

namespace onlinetest {
namespace {

struct CliRun {
  std::string out;
  int status = -1;
};

CliRun runCli(const std::string& args) {
  CliRun r;
  FILE* p = popen((std::string(STERN_CLI) + " " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Answers the greeting and the login; after a success: two rooms, the own user, a table map,
// and a success reply to every request that follows until the client leaves.
void serveLogin(nettest::Peer& peer, uint8_t code) {
  if (!peer.accept(30000)) return;
  peer.send(reply(0));
  Bytes login = peer.readFrame(30000);
  if (login.empty()) return;
  peer.send(reply(code));
  if (code >= 0x80) return;
  peer.send(join({roomMessage(1, 20, 6), roomMessage(2, 20, 4, 0, 0), userMessage(kSelf, "Me", 1),
                  userMessage(kSelf + 1, "Ann", 1, 2, 1, 1),
                  tableMap(1, 6, {{2, false, {kSelf + 1, 0, 0, 0, 0, 0}}})}));
  for (;;) {
    Bytes f = peer.readFrame(30000);
    if (f.empty()) return;
    peer.send(reply(0));
  }
}

TEST(CliLogin, PrintsTheRoomsAndUsersOfTheOwnRoom) {
  nettest::Peer peer;
  std::thread server([&] { serveLogin(peer, 0); });
  CliRun r = runCli("login --server 127.0.0.1:" + std::to_string(peer.port()) + " --user me --nick Me");
  peer.closeConnection();
  server.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "login ok\n"
            "room 1 2/60 20 6\n"
            "room 2 0/60 20 4\n"
            "user 10000001 Me 0 0 0 100\n"
            "user 10000002 Ann 2 1 1 100\n");
}

TEST(CliLogin, ARefusedLoginAndNoServerEndWithStatusOne) {
  nettest::Peer peer;
  std::thread server([&] { serveLogin(peer, 154); });
  CliRun refused = runCli("login --server 127.0.0.1:" + std::to_string(peer.port()));
  peer.closeConnection();
  server.join();
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "login failed 154\n");

  // A port with nothing behind it: the listener is closed before the client tries.
  uint16_t port;
  {
    nettest::Peer gone;
    port = gone.port();
  }
  CliRun none = runCli("login --server 127.0.0.1:" + std::to_string(port) + " --timeout 5");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
}

}  // namespace
}  // namespace onlinetest
