/*
 * Walks thresholds that must ascend to rank a score, and maps a level to its localised name; a
 * score below the first threshold still ranks 0.
 */
#include "boardview/data_handler.h"

#include "boardview/board_layout.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"

int DataHandler::findLevelRank(int score) {
  int level = 0;
  for (int i = 0; i < levelCount && i < 10; ++i) {
    if (levelScores[i] > score) break;
    level = i;
  }
  return level;
}

std::string DataHandler::findLevelName(int level) {
  if (level < 0) level = 0;
  if (level > 9) level = 9;
  return Settings::getUTF8LocaleString(formatString("msgLevelName%02d", level));
}
