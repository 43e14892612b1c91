#pragma once
// Where the local game keeps its games, as game records in a folder of the
// host's (the state folder on a desktop): the game in progress, written anew
// after every move, and the last finished games.
#include <optional>
#include <string>
#include <vector>

#include "board/game_record.h"

class LocalGameStore {
 public:
  static constexpr size_t kFinishedKept = 50;
  static constexpr const char* kCurrentFile = "current-game.txt";
  static constexpr const char* kFinishedFolder = "games";

  // Empty (the default): nothing is kept.
  static void setFolder(const std::string& folder);
  static const std::string& folder();

  // Writes the game in progress whole or not at all (a temporary file, then a rename).
  static bool saveCurrent(const GameRecord& record);
  // The game in progress when there is one a local game can resume. A damaged or
  // foreign file is set aside (renamed with ".bad") with a line on stderr.
  static std::optional<GameRecord> loadCurrent();
  static bool hasCurrent() { return loadCurrent().has_value(); }
  static void discardCurrent();

  // Keeps a finished game; the oldest beyond kFinishedKept go.
  static bool keepFinished(const GameRecord& record);
  // The files of the finished games kept, newest first.
  static std::vector<std::string> finishedFiles();
  // The finished games kept, newest first; a file that is not a finished game's
  // record is left out, with a line on stderr.
  static std::vector<GameRecord> finishedGames();
};

// Writes `text` to `path` through a temporary file in the same folder, synced,
// then renamed over it; the folders are made first. False leaves `path` as it was.
bool writeFileAtomically(const std::string& path, const std::string& text);
