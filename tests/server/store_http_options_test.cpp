/*
 * Checks the parts of the server that keep or parse data: the SQLite account store, the background
 * writer in front of it, the HTTP answer that hands out an address, and the command line with its
 * default database path. The store tests work on real files under the fixture's temporary folder
 * and judge the store by what it reads back, in places after reopening it or with a trigger that
 * makes one account's updates fail. The writer test puts a gate between writer and store, so it
 * controls when the first write goes through. The HTTP and option tests call plain functions with
 * tables of good and bad input.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

#include "board/game_record.h"
#include "server/account_store.h"
#include "server/http_list.h"
#include "server/options.h"
#include "server/store_writer.h"
#include "tests/server/temp_dir.h"

namespace {

using StoreTest = srvtest::TempDirTest;

// From now on the file refuses every change to that account's row, as a failing disk would.
void refuseUpdatesOf(const std::string& path, uint32_t userId) {
  // A second connection plants the trigger while the store has the file open. The ASSERT below
  // only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop their own
  // test as well.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The trigger is part of the database schema, so it binds the store's own connection too.
  // RAISE(ABORT) undoes just the failing statement and leaves the transaction open: rows written
  // earlier in it vanish only if the store rolls back, which is what the tests look for.
  const std::string trigger = "CREATE TRIGGER refuse BEFORE UPDATE ON accounts WHEN old.id = " +
                              std::to_string(userId) + " BEGIN SELECT RAISE(ABORT, 'disk says no'); END";
  EXPECT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(StoreTest, AccountsAreCreatedOnceKeptAcrossReopeningAndNeverHoldTheLoginName) {
  std::string path = dir + "/a/b/accounts.db";  // folders made as needed
  std::string error;
  // Carries Alice's id out of the block below, whose end closes the store so that the second
  // opening must read everything from disk.
  uint32_t first = 0;
  {
    auto store = srv::openSqliteStore(path, error);
    ASSERT_TRUE(store) << error;
    srv::Account a, b, again, bot;
    ASSERT_TRUE(store->login("device-id-AAAA", "Alice", a));
    ASSERT_TRUE(store->login("device-id-BBBB", "Bob", b));
    EXPECT_EQ(a.userId, srv::kFirstUserId);
    EXPECT_EQ(b.userId, srv::kFirstUserId + 1);
    // The same key with a new nickname must find the old account and rename it, not create
    // another.
    ASSERT_TRUE(store->login("device-id-AAAA", "Alice 2", again));
    EXPECT_EQ(again.userId, a.userId);
    EXPECT_EQ(again.nickName, "Alice 2");
    // A computer player's key never meets a login name, even the same text.
    ASSERT_TRUE(store->botAccount("device-id-AAAA", "Dull", bot));
    EXPECT_NE(bot.userId, a.userId);
    // Each entry is the user id, the score change and whether the player broke off. Bob's -10 with
    // true must therefore show up as one loss and one break after reopening.
    ASSERT_TRUE(store->recordGame({{a.userId, 10, false}, {b.userId, -10, true}}));
    first = a.userId;
  }
  auto store = srv::openSqliteStore(path, error);
  ASSERT_TRUE(store) << error;
  srv::Account a, b;
  ASSERT_TRUE(store->login("device-id-AAAA", "Alice", a));
  EXPECT_EQ(a.userId, first);
  EXPECT_EQ(a.score, 10);
  EXPECT_EQ(a.wins, 1);
  EXPECT_EQ(a.games, 1);
  // Bob got the id right after Alice's, so first + 1 loads him without another login.
  ASSERT_TRUE(store->load(first + 1, b));
  EXPECT_EQ(b.losses, 1);
  EXPECT_EQ(b.breaks, 1);
  EXPECT_FALSE(store->load(12345, b));
  // Closes the database before its files are read as raw bytes.
  store.reset();
  // The file itself: no login name in it anywhere (journal files included).
  for (const auto& e : std::filesystem::directory_iterator(dir + "/a/b")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The prefix is shared by both login names and the computer player's key, so one search covers
    // them all.
    EXPECT_EQ(bytes.find("device-id-"), std::string::npos) << e.path();
  }
}

TEST_F(StoreTest, AResultTheFileRefusesIsLoggedWithSqlitesReasonAndLeavesNoHalfOfIt) {
  const std::string path = dir + "/accounts.db";
  std::string error;
  auto store = srv::openSqliteStore(path, error);
  ASSERT_TRUE(store) << error;
  srv::Account a, b;
  ASSERT_TRUE(store->login("device-id-AAAA", "Alice", a));
  ASSERT_TRUE(store->login("device-id-BBBB", "Bob", b));
  // The second row of the game fails, after the first one was written.
  ASSERT_NO_FATAL_FAILURE(refuseUpdatesOf(path, b.userId));
  // The capture starts after the setup, so the log holds only what the refused write prints. It
  // must be ended by GetCapturedStderr before the checks.
  testing::internal::CaptureStderr();
  const srv::KeptGame game{"2026-12-26T08:00:00Z", "Alice 10\tBob -10", "sternhalma game 1\n"};
  const bool stored = store->recordGame({{a.userId, 10, false}, {b.userId, -10, false}}, &game);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(stored);
  EXPECT_NE(log.find("disk says no"), std::string::npos) << log;
  srv::Account again;
  ASSERT_TRUE(store->load(a.userId, again));
  // The account as login returned it is the state before the game; an unchanged score and game
  // count show that the first row's update was rolled back.
  EXPECT_EQ(again.score, a.score);
  EXPECT_EQ(again.games, a.games);
  std::vector<srv::GameListing> kept;
  ASSERT_TRUE(store->recentGames(10, kept));
  EXPECT_TRUE(kept.empty()) << "nor its record";
}

TEST_F(StoreTest, GamesWrittenTogetherAreEachStoredWholeOrNotAtAll) {
  const std::string path = dir + "/accounts.db";
  std::string error;
  auto store = srv::openSqliteStore(path, error);
  ASSERT_TRUE(store) << error;
  srv::Account a, b, c;
  ASSERT_TRUE(store->login("device-id-AAAA", "Alice", a));
  ASSERT_TRUE(store->login("device-id-BBBB", "Bob", b));
  ASSERT_TRUE(store->login("device-id-CCCC", "Cleo", c));
  ASSERT_NO_FATAL_FAILURE(refuseUpdatesOf(path, b.userId));
  // The middle game touches Bob's row, which the file refuses after Alice's row was written.
  const std::vector<std::vector<srv::GameResult>> results = {
      {{a.userId, 10, false}, {c.userId, -10, false}},
      {{a.userId, 10, false}, {b.userId, -10, false}},
      {{c.userId, 10, false}, {a.userId, -10, false}},
  };
  const std::vector<srv::KeptGame> kept = {{"2026-12-26T08:00:00Z", "Alice 10\tCleo -10", "game 1\n"},
                                           {"2026-12-26T08:01:00Z", "Alice 10\tBob -10", "game 2\n"},
                                           {"2026-12-26T08:02:00Z", "Cleo 10\tAlice -10", "game 3\n"}};
  // Each GameWrite points into results and kept, so both vectors must outlive the call and not
  // change size. The stored flag starts false, so a true one can only come from recordGames.
  std::vector<srv::AccountStore::GameWrite> games;
  for (size_t i = 0; i < results.size(); ++i) games.push_back({&results[i], &kept[i], false});
  testing::internal::CaptureStderr();
  store->recordGames(games);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(games[0].stored);
  EXPECT_FALSE(games[1].stored);
  EXPECT_TRUE(games[2].stored);
  EXPECT_NE(log.find("disk says no"), std::string::npos) << log;
  srv::Account again;
  ASSERT_TRUE(store->load(a.userId, again));
  // Alice's row is touched by all three games: +10 from the first, +10 refused with the second,
  // -10 from the third. A half-kept second game would leave 10 here.
  EXPECT_EQ(again.score, 0) << "+10 and -10; the refused game's +10 is not kept";
  EXPECT_EQ(again.games, 2);
  ASSERT_TRUE(store->load(c.userId, again));
  EXPECT_EQ(again.games, 2);
  std::vector<srv::GameListing> listed;
  ASSERT_TRUE(store->recentGames(10, listed));
  ASSERT_EQ(listed.size(), 2u);
  // The newest game comes first, so game 3 is ahead of game 1 and the refused game 2 leaves no
  // gap.
  EXPECT_EQ(listed[0].players, kept[2].players);
  EXPECT_EQ(listed[1].players, kept[0].players);
}

// The store that holds every write until the test opens it, as a slow disk would.
class HeldStore : public srv::SerializedStore {
 public:
  using srv::SerializedStore::SerializedStore;
  using srv::SerializedStore::recordGame;
  // This override would hide the base's other recordGame overloads, hence the using line above.
  // hold() has let go of its mutex by the time the real write starts.
  bool recordGame(const std::vector<srv::GameResult>& results, const srv::KeptGame* kept) override {
    hold();
    return srv::SerializedStore::recordGame(results, kept);
  }
  // Gated as well, so the writer is held whether it stores games singly or in a batch.
  void recordGames(std::vector<GameWrite>& games) override {
    hold();
    srv::SerializedStore::recordGames(games);
  }
  // Returns once some write has reached the gate. waiting_ never goes down, so it does not matter
  // if the writer got there before this call.
  void waitForWriter() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  // The gate stays open for good: later writes pass through hold() without stopping.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  // Counts the caller in before it sleeps, which is what wakes waitForWriter(). The wait releases
  // the mutex, so open() can get in. Both directions share one condition variable, so each waiter
  // checks its own predicate.
  void hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Guards waiting_ and open_.
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

TEST_F(StoreTest, TheWriterStoresEveryQueuedGameBeforeItStopsAndWritesLaterOnesAtOnce) {
  std::string error;
  auto file = srv::openSqliteStore(dir + "/writer.db", error);
  ASSERT_TRUE(file) << error;
  srv::Account a, b;
  ASSERT_TRUE(file->login("writer-a", "A", a));
  ASSERT_TRUE(file->login("writer-b", "B", b));
  HeldStore held(*file);
  constexpr int kGames = 20;
  GameRecord game;  // each game's record goes with its results
  game.date = "2026-12-26T08:00:00Z";
  game.seats = {{1, "A"}, {4, "B"}};
  game.result = {{1, 5}, {4, -5}};
  std::vector<int> done;  // the games in the order their results came back
  std::mutex doneMutex;
  {
    // Declared after done and doneMutex, which its callbacks use by reference, and so destroyed
    // before them. The loop number g is captured by value because it has moved on when a callback
    // runs.
    srv::StoreWriter writer(held);
    for (int g = 0; g < kGames; ++g)
      writer.record({{a.userId, 5, false}, {b.userId, -5, false}}, game, [&, g](bool ok, std::vector<srv::Account> fresh) {
        std::lock_guard<std::mutex> lock(doneMutex);
        EXPECT_TRUE(ok);
        EXPECT_EQ(fresh.size(), 2u);
        done.push_back(g);
      });
    // The first write is held, the rest queued, when the stop comes (SIGTERM drains the writer).
    held.waitForWriter();
    // Runs on its own thread because it waits for writes that stay held until open() is called; on
    // this thread the test would hang. After the join all 20 callbacks have run.
    std::thread stopper([&] { writer.drain(); });
    held.open();
    stopper.join();
    std::lock_guard<std::mutex> lock(doneMutex);
    ASSERT_EQ(done.size(), size_t(kGames));
    for (int g = 0; g < kGames; ++g) EXPECT_EQ(done[size_t(g)], g) << "in order";
    // Once drained, a game that ends is written by its caller.
    bool late = false;
    // The flag is read right after the call, so this holds only if the callback runs inside
    // record(). The lock on doneMutex is still held here, so this callback must not take it.
    writer.record({{a.userId, 5, false}, {b.userId, -5, false}}, game,
                  [&](bool ok, std::vector<srv::Account>) { late = ok; });
    EXPECT_TRUE(late);
  }
  srv::Account after;
  ASSERT_TRUE(file->load(a.userId, after));
  // 20 queued games and the late one make 21, and at 5 points each a score of 105.
  EXPECT_EQ(after.games, kGames + 1);
  EXPECT_EQ(after.score, 5 * (kGames + 1));
  std::vector<srv::GameListing> kept;
  ASSERT_TRUE(file->recentGames(100, kept));
  EXPECT_EQ(kept.size(), size_t(kGames + 1));
}

TEST_F(StoreTest, GameServersAreListedWhileTheirHeartbeatIsFresh) {
  std::string error;
  auto store = srv::openSqliteStore(db(), error);
  ASSERT_TRUE(store) << error;
  // The last two numbers are the user count and the time of the heartbeat.
  ASSERT_TRUE(store->announceServer({2, "10.0.0.2", 9002, 5, 1000}));
  ASSERT_TRUE(store->announceServer({1, "10.0.0.1", 9001, 7, 990}));  // died without removing itself
  ASSERT_TRUE(store->announceServer({2, "10.0.0.2", 9002, 6, 1003}));  // a heartbeat updates the row
  std::vector<srv::LiveServer> live;
  // Servers last heard from before 995 are left out: server 1 stopped at 990, server 2 was renewed
  // at 1003.
  ASSERT_TRUE(store->liveServers(995, live));
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].id, 2);
  EXPECT_EQ(live[0].address, "10.0.0.2");
  EXPECT_EQ(live[0].port, 9002);
  EXPECT_EQ(live[0].users, 6u);
  // With the limit at 0 the stale row shows up again, so it was only filtered out. Two entries,
  // not three, also show that the second heartbeat made no new row and that the call replaces the
  // old contents of live.
  ASSERT_TRUE(store->liveServers(0, live));
  EXPECT_EQ(live.size(), 2u);
  ASSERT_TRUE(store->removeServer(2));
  ASSERT_TRUE(store->liveServers(995, live));
  EXPECT_TRUE(live.empty());
}

TEST_F(StoreTest, AFileThatIsNoDatabaseIsRefusedWithAMessage) {
  std::string path = dir + "/junk.db";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // store opens it. SQLite looks at a file's contents only on first use, so the store has to read
  // from it to notice.
  std::ofstream(path) << "this is not a database, not at all, and long enough to be read as one";
  std::string error;
  EXPECT_FALSE(srv::openSqliteStore(path, error));
  EXPECT_FALSE(error.empty());
}

TEST(HttpList, AnswersOnlyTheListAndOnlyWellFormedRequests) {
  // The version may be written with a space and lines may end in a bare newline, but the path must
  // match exactly: a query string already gives 404. An unfinished request is kIncomplete until it
  // reaches kMaxHttpRequest, when it is answered with 400 instead of waiting for more.
  struct Case {
    std::string request;
    srv::HttpStatus status;
    std::string start;  // of the response
  } cases[] = {
      {"GET /games/vantrell.txt HTTP/1.1\r\nHost: x\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 200 OK\r\n"},
      {"GET /games/vantrell.txt HTTP/1.0\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 200 OK\r\n"},
      {"GET /games/vantrell.txt HTTP 1.1\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 200 OK\r\n"},
      {"GET /games/vantrell.txt HTTP/1.1\n\n", srv::HttpStatus::kAnswered, "HTTP/1.1 200 OK\r\n"},
      {"GET /games/other.txt HTTP/1.1\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 404"},
      {"GET /games/vantrell.txt?x HTTP/1.1\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 404"},
      {"POST /games/vantrell.txt HTTP/1.1\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 405"},
      {"GET /games/vantrell.txt HTTP/2\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 400"},
      {"GET\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 400"},
      {"GET /a\x01 HTTP/1.1\r\n\r\n", srv::HttpStatus::kAnswered, "HTTP/1.1 400"},
      {"GET /games/vantrell.txt HTTP/1.1\r\nHost: x\r\n", srv::HttpStatus::kIncomplete, ""},
      {std::string(srv::kMaxHttpRequest, 'A'), srv::HttpStatus::kAnswered, "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    std::string response;
    EXPECT_EQ(srv::answerHttp(c.request, "10.0.0.1:8881", response), c.status) << c.request.substr(0, 40);
    // rfind from position 0 tests for a prefix. The empty start of the incomplete case matches
    // anything, so there only the status counts.
    EXPECT_EQ(response.rfind(c.start, 0), 0u) << c.request.substr(0, 40) << " -> " << response;
  }
  std::string ok;
  srv::answerHttp("GET /games/vantrell.txt HTTP/1.1\r\n\r\n", "10.0.0.1:8881", ok);
  // The body begins after the blank line, four characters past where it is found.
  EXPECT_EQ(ok.substr(ok.find("\r\n\r\n") + 4), "10.0.0.1:8881\r\n");
  std::string head;
  srv::answerHttp("HEAD /games/vantrell.txt HTTP/1.1\r\n\r\n", "10.0.0.1:8881", head);
  EXPECT_EQ(head.find("10.0.0.1"), std::string::npos) << "HEAD has no body";
}

TEST(ServerOptions, ParsesEveryOptionAndRefusesBadValues) {
  srv::ServerOptions o;
  std::string error;
  ASSERT_TRUE(srv::parseOptions({"--listen", "0.0.0.0", "--http-port", "0", "--hall-port", "8888", "--gate-port",
                                 "1", "--game-port", "65535", "--db", "/tmp/x.db", "--bots-after", "0",
                                 "--log-level", "debug", "--role", "game", "--server-id", "7", "--announce",
                                 "192.168.1.7", "--expert-rooms", "2,32,2"},
                                o, error))
      << error;
  EXPECT_EQ(o.listen, "0.0.0.0");
  EXPECT_EQ(o.httpPort, 0);
  EXPECT_EQ(o.hallPort, 8888);
  EXPECT_EQ(o.gatePort, 1);
  EXPECT_EQ(o.gamePort, 65535);
  EXPECT_EQ(o.dbPath, "/tmp/x.db");
  EXPECT_EQ(o.botsAfter, 0);
  EXPECT_EQ(o.logLevel, srv::LogLevel::kDebug);
  EXPECT_EQ(o.role, srv::ServerRole::kGame);
  EXPECT_EQ(o.serverId, 7);
  EXPECT_EQ(o.announce, "192.168.1.7");
  // Rooms count from 1, so room n is bit n - 1: 2 sets bit 1 and 32 sets bit 31. The repeated 2
  // changes nothing.
  EXPECT_EQ(o.expertRooms, (1u << 1) | (1u << 31));
  EXPECT_EQ(srv::ServerOptions{}.expertRooms, 0u);
  // Several of these sit just past a limit, such as port 65536 and room 33. Each list is parsed
  // alone into fresh options, so no failure can hide another.
  const std::vector<std::vector<std::string>> bad = {
      {"--game-port", "65536"}, {"--game-port", "-1"},  {"--game-port", "8x"},   {"--listen", "example.org"},
      {"--listen", "::1"},      {"--bots-after", "-3"}, {"--log-level", "LOUD"}, {"--tables", "129"},
      {"--seats", "1"},         {"--db", ""},           {"--db"},                {"--nothing"},
      {"--role", "hall"},       {"--server-id", "0"},   {"--server-id", "65536"}, {"--announce", "::1"},
      {"--expert-rooms", "0"},  {"--expert-rooms", "33"}, {"--expert-rooms", "1,"}, {"--expert-rooms", ""},
  };
  for (const auto& args : bad) {
    srv::ServerOptions x;
    EXPECT_FALSE(srv::parseOptions(args, x, error)) << args[0];
    // The message must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(ServerOptions, DefaultDatabaseLivesInTheStateOrDataFolder) {
  const char* saved = getenv("XDG_DATA_HOME");
  // Copied at once, because setenv below may invalidate the pointer from getenv. Afterwards saved
  // only tells whether the variable was set.
  std::string keep = saved ? saved : "";
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  // A systemd service's state folder comes first (the first of several); a relative one is ignored.
  setenv("STATE_DIRECTORY", "/var/lib/sternhalma:/var/lib/other", 1);
  EXPECT_EQ(srv::defaultDatabasePath(), "/var/lib/sternhalma/server.db");
  // Without a leading slash the state folder is skipped and the data folder is next in line.
  setenv("STATE_DIRECTORY", "var/lib/sternhalma", 1);
  EXPECT_EQ(srv::defaultDatabasePath(), "/data/home/sternhalma/server.db");
  unsetenv("STATE_DIRECTORY");
  EXPECT_EQ(srv::defaultDatabasePath(), "/data/home/sternhalma/server.db");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  setenv("HOME", "/home/someone", 1);
  // With no state folder and a relative data folder, the path falls back to .local/share under
  // HOME.
  EXPECT_EQ(srv::defaultDatabasePath(), "/home/someone/.local/share/sternhalma/server.db");
  setenv("HOME", home.c_str(), 1);
  // A variable that was not set before is removed again, since an empty one is not the same as
  // none.
  if (saved) {
    setenv("XDG_DATA_HOME", keep.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
