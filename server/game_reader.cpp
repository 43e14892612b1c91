/*
 * Queues each path for one job thread, which builds the page through the measured store and calls
 * the requester's answer there. Polls run on that same thread between batches of jobs, so a read
 * and a poll never overlap.
 */
#include "server/game_reader.h"

#include <chrono>
#include <vector>

#include "server/kept_games.h"

namespace srv {
namespace {
// How often an idle reader lets its store reconnect.
constexpr auto kPollEvery = std::chrono::milliseconds(500);
}  // namespace

GameReader::GameReader(std::unique_ptr<AccountStore> store, ServerMetrics& metrics)
    : store_(std::move(store)),
      measured_(store_ ? std::make_unique<MeasuredStore>(*store_, metrics) : nullptr),
      jobs_([this](Job& job) { answer(job); },
            {.maxQueued = kMaxQueuedReads, .finishOnStop = false, .tick = [this] { poll(); }, .tickEvery = kPollEvery}) {}

bool GameReader::read(std::string path, Answer answer) {
  // post hands a refused job back, so an empty result means it was queued.
  return !jobs_.post({std::move(path), std::move(answer)});
}

void GameReader::answer(Job& job) {
  job.answer(measured_ ? gamesPage(*measured_, job.path) : HttpPage{503, "text/plain", "store unreachable\n"});
}

void GameReader::poll() {
  if (!measured_) return;
  std::vector<uint32_t> ignored;  // a reader holds no logins
  measured_->poll(ignored);
}

}  // namespace srv
