// The helper threads that share the window's painting: each round runs every item exactly once
// and returns only when all are done, helpers never take the process's signals, and none at all
// (or none to spare) leaves the work to the caller.
#include "display/frontends/window/helper_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace display::window {
namespace {

TEST(HelperThreads, EveryItemRunsOnceAndIsDoneWhenRunReturns) {
  for (const int helpers : {0, 1, 3}) {
    HelperThreads threads(helpers);
    ASSERT_EQ(threads.Workers(), helpers + 1);
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{200}}) {
      for (int round = 0; round < 50; ++round) {
        std::vector<std::atomic<int>> runs(count);
        std::atomic<bool> bad_worker{false};
        threads.Run(count, [&](std::size_t item, int worker) {
          if (worker < 0 || worker >= threads.Workers()) bad_worker = true;
          // A slow item must still be waited for.
          if (item == count - 1 && round % 10 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          runs[item].fetch_add(1);
        });
        EXPECT_FALSE(bad_worker);
        for (std::size_t item = 0; item < count; ++item) {
          ASSERT_EQ(runs[item].load(), 1)
              << helpers << " helpers, " << count << " items, round " << round << ", item " << item;
        }
      }
    }
  }
}

TEST(HelperThreads, WorkerZeroIsTheCallerAndHelpersBlockEverySignal) {
  HelperThreads threads(2);
  const std::thread::id caller = std::this_thread::get_id();
  sigset_t callers;
  pthread_sigmask(SIG_SETMASK, nullptr, &callers);
  std::mutex mutex;
  std::condition_variable all_in;
  std::vector<std::thread::id> ids(3);
  std::vector<int> blocks_term(3, -1), blocks_int(3, -1);
  int seen = 0;
  // Each item waits (a while at most) until every worker holds one, so that all three take part.
  threads.Run(3, [&](std::size_t /*item*/, int worker) {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    std::unique_lock<std::mutex> lock(mutex);
    ids[static_cast<std::size_t>(worker)] = std::this_thread::get_id();
    blocks_term[static_cast<std::size_t>(worker)] = sigismember(&mask, SIGTERM);
    blocks_int[static_cast<std::size_t>(worker)] = sigismember(&mask, SIGINT);
    ++seen;
    all_in.notify_all();
    all_in.wait_for(lock, std::chrono::seconds(10), [&] { return seen == 3; });
  });
  // Three threads, the first the caller.
  EXPECT_EQ(ids[0], caller);
  EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(), 3U);
  // The caller's mask is as it was; the helpers take no signal, so the window's thread gets it.
  EXPECT_EQ(blocks_term, (std::vector<int>{sigismember(&callers, SIGTERM), 1, 1}));
  EXPECT_EQ(blocks_int, (std::vector<int>{sigismember(&callers, SIGINT), 1, 1}));
}

TEST(HelperThreads, SpareLeavesAProcessorToTheCallerAndCapsAtThree) {
  const unsigned processors = std::thread::hardware_concurrency();
  const int spare = HelperThreads::Spare();
  EXPECT_GE(spare, 0);
  EXPECT_LE(spare, 3);
  if (processors >= 1) EXPECT_LE(spare, static_cast<int>(processors) - 1);
  if (processors >= 4) EXPECT_EQ(spare, 3);
}

}  // namespace
}  // namespace display::window
