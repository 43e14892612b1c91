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
      thread_([this] { run(); }) {}

GameReader::~GameReader() { stop(); }

bool GameReader::read(std::string path, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_ || jobs_.size() >= kMaxQueuedReads) return false;
  jobs_.push_back({std::move(path), std::move(answer)});
  wake_.notify_one();
  return true;
}

void GameReader::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void GameReader::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<uint32_t> ignored;  // a reader holds no logins
  for (;;) {
    wake_.wait_for(lock, kPollEvery, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;  // the connections waiting are closed by the server
    lock.unlock();
    if (measured_) measured_->poll(ignored);
    ignored.clear();
    lock.lock();
    while (!jobs_.empty() && !stopping_) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job.answer(measured_ ? gamesPage(*measured_, job.path) : HttpPage{503, "text/plain", "store unreachable\n"});
      lock.lock();
    }
  }
}

}  // namespace srv
