#pragma once
// The kept games on the HTTP port: /games/recent lists the last ones, /games/ID gives one
// game's record. Both are plain text and name players only as their records do.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "board/game_record.h"
#include "server/account_store.h"
#include "server/http_list.h"

namespace srv {

inline constexpr size_t kRecentGames = 100;
inline constexpr const char* kGamesPrefix = "/games/";
inline constexpr const char* kRecentGamesPath = "/games/recent";

// What the store keeps of a finished game's record; nothing (and a line in the log) for a
// record that would not read back.
std::optional<KeptGame> keptGame(const GameRecord& record);

// A path this file answers: /games/ and anything under it but the gate's list file.
bool isGamesPath(const std::string& path);

// The page of such a path, read from `store`: the list or a record (200), a malformed id
// (400), an unknown one (404), or 503 when the store cannot be read.
HttpPage gamesPage(AccountStore& store, const std::string& path);

// The list's text: a game a line, newest first, "ID<TAB>DATE<TAB>PLAYERS".
std::string recentGamesText(const std::vector<GameListing>& games);

}  // namespace srv
