// The hall commands of sternhalma-cli, run as a separate process against scripted peers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "hall_harness.h"
#include "nginx_server.h"

extern char** environ;

namespace {

// A running command; one that is not waited for (a failed assertion) is killed at the end.
struct Child {
  pid_t pid = -1;
  int out = -1, err = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child(Child&& o) noexcept
      : pid(std::exchange(o.pid, -1)), out(std::exchange(o.out, -1)), err(std::exchange(o.err, -1)) {}
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }
};

std::string drain(int& fd) {
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
  close(fd);
  fd = -1;
  return text;
}

Child start(std::vector<std::string> args) {
  args.insert(args.begin(), STERN_CLI);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  Child run;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (posix_spawn(&run.pid, STERN_CLI, &actions, nullptr, argv.data(), environ) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  run.out = out[0];
  run.err = err[0];
  return run;
}

// Waits for the command's end: its exit status, stdout and stderr.
struct Result {
  int status = -1;
  std::string out, err;
};
Result finish(Child run) {
  Result r;
  if (run.pid < 0) return r;
  r.out = drain(run.out);
  r.err = drain(run.err);
  int status = 0;
  if (waitpid(run.pid, &status, 0) == run.pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  run.pid = -1;
  return r;
}

std::string hostPort(const ScriptedPeer& peer) { return "127.0.0.1:" + std::to_string(peer.port()); }

TEST(HallCommands, Servers) {
  ScriptedPeer gate;
  Child run = start({"servers", "--gate", hostPort(gate), "--timeout", "30"});
  ASSERT_TRUE(gate.accept());
  gate.send(replyFrame(0));
  EXPECT_EQ(gate.readFrame(), (std::vector<uint8_t>{9, 0x12, 0x01, 0, 0x07, 0, 0, 0, 0}));
  const uint8_t ip2[] = {10, 0, 0, 2}, ip1[] = {192, 168, 1, 201};
  gate.send(serverListEntry(263, 2, ip2, 4002, 12, "Beta"));
  gate.send(serverListEntry(263, 1, ip1, 4001, 300, "Alpha"));
  gate.send(serverListEntry(263, 3, ip2, 4003, 0, "Ga\x1b[2Jmma\a"));
  gate.send(replyFrame(0));
  Result r = finish(std::move(run));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1 192.168.1.201:4001 300 Alpha - 300\n2 10.0.0.2:4002 12 Beta - 12\n"
            "3 10.0.0.2:4003 0 Ga?[2Jmma? - 0\n");
}

TEST(HallCommands, Games) {
  ScriptedPeer hall;
  Child run = start({"games", "--hall", hostPort(hall), "--timeout", "30"});
  ASSERT_TRUE(hall.accept());
  hall.send(replyFrame(0));
  EXPECT_EQ(hall.readFrame(), (std::vector<uint8_t>{5, 0x01, 0, 0, 0}));
  hall.send(gameListEntry(300, "Other"));
  hall.send(gameListEntry(263, "Tornavel"));
  hall.send(replyFrame(0));
  Result r = finish(std::move(run));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "263 Tornavel\n");
}

TEST(HallCommands, FailuresAndBadInput) {
  RefusingPort refusing4, refusing6(true);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // part of stderr
  } cases[] = {
      {{"games", "--hall", "127.0.0.1:" + std::to_string(refusing4.port())}, 1, "message: "},
      {{"servers", "--gate", "no-such-host.invalid:80", "--timeout", "3"}, 1, "connection failed"},
      {{"games", "--hall", "[::1]:" + std::to_string(refusing6.port())}, 1, "message: "},
      {{"games", "--hall", "[::1:888"}, 2, "HOST:PORT"},
      {{"games", "--hall", "127.0.0.1"}, 2, "HOST:PORT"},
      {{"servers", "--gate", "127.0.0.1:99999"}, 2, "port"},
      {{"discover", "--list-url", "ftp://lists.example/x"}, 2, "--list-url"},
      {{"discover"}, 2, "--list-url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : ""));
    Result r = finish(start(c.args));
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST(HallCommands, SilentHallTimesOut) {
  ScriptedPeer hall;
  Result r = finish(start({"games", "--hall", hostPort(hall), "--timeout", "1"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("timed out"), std::string::npos) << r.err;
}

TEST(HallCommands, Discover) {
  NginxServer server;
  ASSERT_TRUE(server.running());
  server.putFile("games/vantrell.txt", "gate.example:889\r\n");
  Result found = finish(start({"discover", "--list-url", server.url("/games/vantrell.txt")}));
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "gate.example:889\n");
  Result missing = finish(start({"discover", "--list-url", server.url("/games/none.txt")}));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("discover: "), std::string::npos);
}

}  // namespace
