#pragma once
// Levels of a player's score and their localised names.
#include <string>

class DataHandler {
 public:
  // The last level whose threshold the score reaches (0..9); 0 below 10.
  static int findLevelRank(int score);
  // The localised "msgLevelName%02d" of the level clamped to 0..9.
  static std::string findLevelName(int level);
};
