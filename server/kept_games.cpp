/*
 * Prepares a finished game for the store and serves stored games as pages. keptGame writes the
 * record, parses that text again and takes date and players from the parsed copy; gamesPage turns
 * the store's outcome into a status code. It cuts the prefix off unchecked, so callers ask
 * isGamesPath first.
 */
#include "server/kept_games.h"

#include "server/log.h"

namespace srv {
namespace {

// Far more games than a store will hold, and still a 64-bit integer.
constexpr size_t kMaxIdDigits = 18;

std::optional<int64_t> gameId(const std::string& text) {
  // Without leading zeros each id has a single spelling, and 18 digits stay below 10^18, so the
  // sum cannot overflow.
  if (text.empty() || text.size() > kMaxIdDigits || text[0] == '0') return std::nullopt;
  int64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return id;
}

HttpPage text(int code, std::string body) { return HttpPage{code, "text/plain; charset=utf-8", std::move(body)}; }

}  // namespace

std::optional<KeptGame> keptGame(const GameRecord& record) {
  KeptGame kept;
  kept.record = record.write();
  // Read back as a replay would: what is kept is what the reader takes.
  std::string error;
  std::optional<GameRecord> back = readGameRecord(kept.record, error);
  if (!back || !back->finished()) {
    logError("a finished game's record does not read back; its results are stored without it",
             {{"error", back ? "no result" : error}});
    return std::nullopt;
  }
  kept.date = back->date;
  // Players come in the result's order, not the seats', as in "a 12<TAB>b 7"; a result line
  // without a matching seat adds nothing.
  for (const ResultLine& r : back->result) {
    for (const GameRecord::Seat& s : back->seats) {
      if (s.seat != r.seat) continue;
      if (!kept.players.empty()) kept.players += '\t';
      kept.players += s.player + " " + std::to_string(r.score);
    }
  }
  return kept;
}

bool isGamesPath(const std::string& path) {
  return path.rfind(kGamesPrefix, 0) == 0 && path != kListPath;
}

std::string recentGamesText(const std::vector<GameListing>& games) {
  std::string out;
  for (const GameListing& g : games) out += std::to_string(g.id) + "\t" + g.date + "\t" + g.players + "\n";
  return out;
}

HttpPage gamesPage(AccountStore& store, const std::string& path) {
  const std::string bare = path.substr(0, path.find('?'));
  if (bare == kRecentGamesPath) {
    std::vector<GameListing> games;
    if (!store.recentGames(kRecentGames, games)) return text(503, "store unreachable\n");
    return text(200, recentGamesText(games));
  }
  // A bare "/games/" leaves an empty id and gets 400; on a path shorter than the prefix substr
  // would throw.
  const std::optional<int64_t> id = gameId(bare.substr(std::string(kGamesPrefix).size()));
  if (!id) return text(400, "no such game id: /games/recent or /games/ID (a number)\n");
  std::string record;
  switch (store.gameRecord(*id, record)) {
    case Lookup::kFound:
      return text(200, std::move(record));
    case Lookup::kMissing:
      return text(404, "no game " + std::to_string(*id) + "\n");
    case Lookup::kFailed:
      break;
  }
  return text(503, "store unreachable\n");
}

}  // namespace srv
