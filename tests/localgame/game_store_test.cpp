// The local game kept in the state folder: written after every move, offered by the
// title, resumed to the same end, set aside when damaged, and the last games kept.
#include "localgame/game_store.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "localgame_fixture.h"
#include "shell/line_scene.h"

namespace {

namespace fs = std::filesystem;

// Checks what the local game leaves on disk against games computed without the screen.
// LocalGameStoreTest gives each test a fresh state folder, in which one file holds the game in
// progress and others the finished games. The tests either play on the real scene or hand records
// straight to LocalGameStore, then read the files back with readText and readGameRecord. Computer
// seats play the same moves for the same position, so LocalTurns run by itself supplies the
// expected end and move list.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class GameStoreTest : public LocalGameStoreTest {
 protected:
  std::string current() const { return folder_ + "/" + LocalGameStore::kCurrentFile; }
  // Runs `scene` and takes its game.
  void run(eng::Scene* scene) {
    // Fatal assertions only leave this helper, not the test that called it. Until game_ points at
    // the new scene, layer() and the stepUntil conditions still look at the previous game.
    ASSERT_NE(scene, nullptr);
    h().runScene(scene);
    game_ = dynamic_cast<GameScene*>(scene->getChildren().front());
    ASSERT_NE(game_, nullptr);
  }
};

// Index 0 is seat 1 and index 3 is seat 4; the records below name kind 5 "Master" and kind 3
// "Radical". With no human seat the game runs to its end without taps.
constexpr std::array<int, 6> kTwoComputers = {5, -1, -1, 3, -1, -1};

std::array<int, kHoleCount> selfPlayBoard(const std::array<int, 6>& kinds) {
  LocalTurns turns(kinds, false);
  // The guard ends the loop after 20000 turns, so a game that never finishes fails a comparison
  // instead of hanging the test.
  for (int guard = 0; guard < 20000 && !turns.isGameOver(); ++guard) turns.playComputerTurn();
  std::array<int, kHoleCount> board{};
  std::copy(turns.board(), turns.board() + kHoleCount, board.begin());
  return board;
}

TEST_F(GameStoreTest, EveryMoveIsKeptAndTheResumedGameEndsAsIfItNeverStopped) {
  seats(kTwoComputers);
  startGame();
  // Nine moves leave the game well begun but unfinished, so the file read next is that of a game
  // in progress.
  ASSERT_TRUE(stepUntil([&] { return game_->record().moves.size() >= 9; }, 600));
  std::string error;
  auto kept = readGameRecord(readText(current()), error);
  ASSERT_TRUE(kept) << error;
  EXPECT_EQ(kept->moves, game_->record().moves) << "written after the move, before its animation";
  EXPECT_EQ(kept->seats, (std::vector<GameRecord::Seat>{{1, "Master"}, {4, "Radical"}}));

  // The program stops here; the next one resumes the game from the file.
  run(GameScene::resumeScene(routes_));
  EXPECT_EQ(game_->record().moves, kept->moves);
  ASSERT_TRUE(stepUntil([&] { return overPanelShown(); }, 3600));
  const int* end = game_->turns().board();
  // Both boards become vectors so that EXPECT_EQ can compare them and print the holes that differ.
  EXPECT_EQ(std::vector<int>(end, end + kHoleCount), [] {
    auto b = selfPlayBoard(kTwoComputers);
    return std::vector<int>(b.begin(), b.end());
  }());

  // Over: no game in progress any more, and the finished one among the kept games.
  EXPECT_FALSE(fs::exists(current()));
  std::vector<std::string> files = LocalGameStore::finishedFiles();
  ASSERT_EQ(files.size(), 1u);
  auto finished = readGameRecord(readText(files[0]), error);
  ASSERT_TRUE(finished) << error;
  EXPECT_TRUE(finished->finished());
  EXPECT_TRUE(replayGameRecord(*finished, error)) << error;
  EXPECT_EQ(finished->result, game_->turns().finishes().resultLines());
}

TEST_F(GameStoreTest, TheTitleOffersTheKeptGameOnceYesResumesItNoDropsIt) {
  seats({0, -1, -1, 5, -1, -1});
  startGame();
  ASSERT_TRUE(stepUntil([&] { return humanToMove(); }, 10));
  tapHole(6);
  tapHole(15);
  ASSERT_TRUE(fs::exists(current()));

  // Yes has to come first: it leaves the file in place, so the second pass still has a game to
  // offer before No deletes it.
  for (int answer : {0, 1}) {
    // Each pass stands for a new run of the program, since the question is asked once a run.
    Settings::resetRunState();
    Settings::loadLanguageDefault(0);
    host_.dialogs.clear();
    h().runScene(LineScene::scene(routes_));
    h().step(0.5);
    ASSERT_EQ(host_.dialogs.size(), 1u);
    EXPECT_EQ(host_.dialogs[0].message, "Continue the last game?");
    EXPECT_EQ(host_.dialogs[0].button1, "Yes");
    host_.answerLastDialog(answer);
    if (answer == 0) {
      // Through the splash into the game where it stood: the human's slide made.
      GameScene* game = nullptr;
      ASSERT_TRUE(stepUntil(
          [&] {
            eng::Scene* running = eng::Director::getInstance()->getRunningScene();
            // The splash may be the running scene for a while, so every step searches the children
            // again until a GameScene turns up.
            if (running)
              for (eng::Node* child : running->getChildren())
                if (auto* g = dynamic_cast<GameScene*>(child)) game = g;
            return game != nullptr;
          },
          30));
      EXPECT_EQ(game->record().moves.front(), (GameRecord::Move{1, 6, 15}));
      EXPECT_EQ(game->turns().board()[15], 1);
    } else {
      h().step(1);
      EXPECT_FALSE(fs::exists(current()));
    }
  }
  // Once a run: entering the title again asks nothing.
  host_.dialogs.clear();
  h().runScene(LineScene::scene(routes_));
  h().step(0.5);
  EXPECT_TRUE(host_.dialogs.empty());
}

TEST_F(GameStoreTest, ADamagedOrForeignFileIsSetAsideWithALineOnStderr) {
  GameRecord good;
  good.date = recordDate(0);
  good.seats = {{1, "Human"}, {4, "Master"}};
  good.moves = {{1, 6, 15}};
  const std::string text = good.write();
  struct Case {
    const char* what;
    std::string text;
  };
  // The positions found in text also fit the fresh copies, because the same record is written each
  // time. If a searched word were absent, replace would throw rather than leave the case
  // undamaged. The last case stays well formed, and only its move, 6 to 60, is wrong.
  const Case cases[] = {
      {"cut short", text.substr(0, text.size() / 2)},
      {"another program's file", "{\"board\": []}\n"},
      {"a nick where a kind goes", GameRecord{good}.write().replace(text.find("Master"), 6, "Alice")},
      {"a move against the rules", GameRecord{good}.write().replace(text.find("6 15"), 4, "6 60")}};
  for (const Case& c : cases) {
    // The unnamed stream closes at the end of this statement, so the whole text is on disk before
    // loadCurrent reads it.
    std::ofstream(current()) << c.text;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LocalGameStore::loadCurrent()) << c.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("set aside"), std::string::npos) << c.what << ": " << said;
    EXPECT_FALSE(fs::exists(current())) << c.what;
    EXPECT_EQ(readText(current() + ".bad"), c.text) << c.what;
  }
  // No offer then; the title starts as usual.
  h().runScene(LineScene::scene(routes_));
  h().step(0.5);
  EXPECT_TRUE(host_.dialogs.empty());

  // The unaltered text loads, so each refusal above came from the alteration alone.
  std::ofstream(current()) << text;
  EXPECT_TRUE(LocalGameStore::loadCurrent());
}

TEST_F(GameStoreTest, AKilledGameLosesAtMostTheMoveInFlight) {
  // A real process playing and saving after every move, killed at some point.
  LocalTurns straight(kTwoComputers, false);
  GameRecord whole;
  for (int guard = 0; guard < 20000 && !straight.isGameOver(); ++guard) {
    LocalTurns::Turn t = straight.playComputerTurn();
    // A turn without a valid move is a pass and adds nothing to the list.
    if (t.move.valid()) whole.moves.push_back({t.seat, t.move.from, t.move.to});
  }
  GameRecord start;
  start.date = recordDate(0);
  start.seats = {{1, "Master"}, {4, "Radical"}};
  for (int round = 0; round < 3; ++round) {
    ::unlink(current().c_str());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      GameRecord r = start;
      for (;;) {  // again and again, until killed
        for (const GameRecord::Move& m : whole.moves) {
          r.moves.push_back(m);
          // _exit skips the test's teardown, which would remove the folder the parent still uses.
          // An exit code instead of a signal also makes the WIFSIGNALED check below fail when a
          // save fails.
          if (!LocalGameStore::saveCurrent(r)) ::_exit(2);
        }
        r.moves.clear();
      }
    }
    // Killed after a few more writes each round (each write renames a new file in place).
    ino_t last = 0;
    int writes = 0;
    // The loop stops once 2, 7 and 12 new files have been seen in rounds 0, 1 and 2, or after
    // 30000 polls. Polling can miss quick writes, so the child may have saved more often than
    // that.
    for (int i = 0; i < 30000 && writes <= 1 + 5 * round; ++i) {
      struct stat st {};
      if (::stat(current().c_str(), &st) == 0 && st.st_ino != last) {
        last = st.st_ino;
        ++writes;
      }
      ::usleep(1000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::string error;
    auto kept = readGameRecord(readText(current()), error);
    ASSERT_TRUE(kept) << error;
    // This must hold before std::equal, which reads as many moves from whole as kept has.
    ASSERT_LE(kept->moves.size(), whole.moves.size());
    EXPECT_TRUE(std::equal(kept->moves.begin(), kept->moves.end(), whole.moves.begin()));
  }
}

TEST_F(GameStoreTest, TheLastFiftyFinishedGamesAreKept) {
  GameRecord r;
  r.seats = {{1, "Human"}, {4, "Master"}};
  r.result = {{1, 20}, {4, 21}};
  // These 53 games and the repeated minute below make 54 files. Keeping 50 drops minutes 0 to 3,
  // so the newest file is of minute 52 and the oldest of minute 4.
  for (int k = 0; k < 53; ++k) {
    r.date = recordDate(1800000000 + 60 * k);
    ASSERT_TRUE(LocalGameStore::keepFinished(r));
  }
  r.date = recordDate(1800000000 + 60 * 52);  // the same minute again: a file of its own
  ASSERT_TRUE(LocalGameStore::keepFinished(r));
  std::vector<std::string> files = LocalGameStore::finishedFiles();
  ASSERT_EQ(files.size(), LocalGameStore::kFinishedKept);
  std::string error;
  EXPECT_EQ(readGameRecord(readText(files[0]), error)->date, recordDate(1800000000 + 60 * 52));
  EXPECT_EQ(readGameRecord(readText(files.back()), error)->date, recordDate(1800000000 + 60 * 4));
}

}  // namespace
