#pragma once
// A thread of its own working through a queue of jobs in the order they come, so that a
// slow store holds up only that thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace srv {

template <class Job>
class JobThread {
 public:
  struct Rules {
    // Past this many waiting, post() refuses.
    size_t maxQueued = std::numeric_limits<size_t>::max();
    // On stop: true works off what waits first, false drops it.
    bool finishOnStop = true;
    // With a tick: called at least this often while idle, and before each batch of jobs.
    std::function<void()> tick;
    std::chrono::milliseconds tickEvery{500};
    // For a batch worker: once a job comes, wait this long for more before the batch starts,
    // and take at most this many at once.
    std::chrono::microseconds gather{0};
    size_t maxBatch = std::numeric_limits<size_t>::max();
  };

  JobThread(std::function<void(Job&)> work, Rules rules = {})
      : work_(std::move(work)), rules_(std::move(rules)), thread_([this] { run(); }) {}
  // Works through what waits a batch at a time, in order (see Rules::gather).
  JobThread(std::function<void(std::vector<Job>&)> work, Rules rules = {})
      : batchWork_(std::move(work)), rules_(std::move(rules)), thread_([this] { run(); }) {}
  ~JobThread() { stop(); }
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Queues the job; hands it back untouched when too many wait or the thread has stopped.
  std::optional<Job> post(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || jobs_.size() >= rules_.maxQueued) return std::optional<Job>(std::move(job));
    jobs_.push_back(std::move(job));
    // A thread busy with jobs, or gathering a batch, takes this one without a wake-up.
    if (jobs_.size() == 1) wake_.notify_one();
    return std::nullopt;
  }

  // Stops the thread by the rules and waits for it; later posts are refused.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return stopping_ || !jobs_.empty(); };
    for (;;) {
      if (rules_.tick) {
        wake_.wait_for(lock, rules_.tickEvery, ready);
      } else {
        wake_.wait(lock, ready);
      }
      if (stopping_ && (!rules_.finishOnStop || jobs_.empty())) return;
      if (rules_.tick) {
        lock.unlock();
        rules_.tick();
        lock.lock();
      }
      if (batchWork_) {
        runBatches(lock);
        continue;
      }
      while (!jobs_.empty() && (!stopping_ || rules_.finishOnStop)) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        work_(job);
        lock.lock();
      }
    }
  }

  void runBatches(std::unique_lock<std::mutex>& lock) {
    if (rules_.gather.count() > 0 && !jobs_.empty() && jobs_.size() < rules_.maxBatch)
      wake_.wait_for(lock, rules_.gather, [this] { return stopping_; });
    std::vector<Job> batch;
    while (!jobs_.empty() && (!stopping_ || rules_.finishOnStop)) {
      batch.clear();
      while (!jobs_.empty() && batch.size() < rules_.maxBatch) {
        batch.push_back(std::move(jobs_.front()));
        jobs_.pop_front();
      }
      lock.unlock();
      batchWork_(batch);
      lock.lock();
    }
  }

  const std::function<void(Job&)> work_;
  const std::function<void(std::vector<Job>&)> batchWork_;
  const Rules rules_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is there
};

}  // namespace srv
