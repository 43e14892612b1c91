#include "server/job_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the jobs and ticks did, in order; the first job can be held until opened.
class Log {
 public:
  void add(const std::string& what) {
    std::unique_lock<std::mutex> lock(mutex_);
    seen_.push_back(what);
    changed_.notify_all();
    if (what == "job 0") changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return seen_.size() >= count; });
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
  bool open_ = false;
};

TEST(JobThread, ABoundedThreadHandsBackWhatDoesNotFit) {
  Log log;
  srv::JobThread<std::string> jobs([&](std::string& job) { log.add(job); },
                                   {.maxQueued = 2, .finishOnStop = true, .tick = {}, .tickEvery = 500ms});
  EXPECT_FALSE(jobs.post("job 0"));
  ASSERT_TRUE(log.waitFor(1));  // held in its work: the queue is empty again
  EXPECT_FALSE(jobs.post("job 1"));
  EXPECT_FALSE(jobs.post("job 2"));
  EXPECT_EQ(jobs.post("job 3"), "job 3") << "full: handed back untouched";
  log.open();
  jobs.stop();
  EXPECT_EQ(log.seen(), (std::vector<std::string>{"job 0", "job 1", "job 2"}));
  EXPECT_EQ(jobs.post("late"), "late") << "stopped";
}

TEST(JobThread, StoppedWithoutFinishingItDropsWhatWaits) {
  Log log;
  srv::JobThread<std::string> jobs([&](std::string& job) { log.add(job); },
                                   {.maxQueued = SIZE_MAX, .finishOnStop = false, .tick = {}, .tickEvery = 500ms});
  jobs.post("job 0");
  ASSERT_TRUE(log.waitFor(1));
  jobs.post("job 1");
  std::thread stopper([&] { jobs.stop(); });
  // The queue has no bound, so a refusal says the stop is in; only then may job 0 end.
  while (!jobs.post("probe")) std::this_thread::yield();
  log.open();
  stopper.join();
  EXPECT_EQ(log.seen(), std::vector<std::string>{"job 0"});
}

TEST(JobThread, TheTickComesWhileIdleAndBeforeEachBatch) {
  Log log;
  {
    // A tick a long way off still comes first when a job wakes the thread.
    srv::JobThread<std::string> jobs([&](std::string& job) { log.add(job); },
                                     {.maxQueued = 8, .finishOnStop = true, .tick = [&] { log.add("tick"); },
                                      .tickEvery = std::chrono::hours(1)});
    jobs.post("job 1");
    ASSERT_TRUE(log.waitFor(2));
  }
  EXPECT_EQ(log.seen(), (std::vector<std::string>{"tick", "job 1"}));

  Log idle;
  srv::JobThread<std::string> jobs([&](std::string& job) { idle.add(job); },
                                   {.maxQueued = 8, .finishOnStop = true, .tick = [&] { idle.add("tick"); },
                                    .tickEvery = 1ms});
  EXPECT_TRUE(idle.waitFor(3)) << "ticks with nothing to do";
}

TEST(JobThread, ABatchWorkerTakesWhatGatheredInOrderAndAStopCutsItsWaitShort) {
  std::mutex mutex;
  std::vector<std::vector<int>> batches;
  {
    // An hour's gathering: only the stop ends it, and what waits is still worked off.
    srv::JobThread<int> jobs(
        [&](std::vector<int>& batch) {
          std::lock_guard<std::mutex> lock(mutex);
          batches.push_back(batch);
        },
        {.maxQueued = SIZE_MAX, .finishOnStop = true, .tick = {}, .tickEvery = 500ms,
         .gather = std::chrono::hours(1), .maxBatch = 2});
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(jobs.post(i));
    jobs.stop();
  }
  EXPECT_EQ(batches, (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
}

}  // namespace
