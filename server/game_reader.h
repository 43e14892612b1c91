#pragma once
// The kept games' pages, read on a thread and a store connection of their own: a slow or lost
// database holds up neither a game loop (nor the moves it relays) nor the main loop, and a
// read never waits for the store's writes behind the game loops' mutex.
#include <functional>
#include <memory>
#include <string>

#include "server/account_store.h"
#include "server/http_list.h"
#include "server/job_thread.h"
#include "server/measured_store.h"

namespace srv {

// Requests waiting for the reader; past this they are answered 503 at once.
inline constexpr size_t kMaxQueuedReads = 64;

class GameReader {
 public:
  using Answer = std::function<void(HttpPage page)>;
  // A null store answers every read 503; its failures count in `metrics`.
  GameReader(std::unique_ptr<AccountStore> store, ServerMetrics& metrics);
  GameReader(const GameReader&) = delete;
  GameReader& operator=(const GameReader&) = delete;

  // The page of `path` (see gamesPage), handed to `answer` on the reader's thread; false,
  // without a call, when too many wait or the reader has stopped.
  bool read(std::string path, Answer answer);
  // Reads waiting are dropped: their connections are closed by the server.
  void stop() { jobs_.stop(); }

 private:
  struct Job {
    std::string path;
    Answer answer;
  };
  void answer(Job& job);
  void poll();

  std::unique_ptr<AccountStore> store_;
  std::unique_ptr<MeasuredStore> measured_;  // store_ as the reads reach it
  JobThread<Job> jobs_;                      // last: stops before the store goes
};

}  // namespace srv
