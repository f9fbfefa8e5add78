// The helper threads that share the window's painting: each round runs every part exactly once
// and returns only when all are done, helpers never take the process's signals, and none at all
// (or none to spare) leaves the work to the caller.
#include "display/frontends/window/helper_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>
#include <vector>

namespace display::window {
namespace {

TEST(HelperThreads, EveryRoundRunsEachPartOnceAndWaitsForAll) {
  for (const int helpers : {0, 1, 3}) {
    HelperThreads threads(helpers);
    ASSERT_EQ(threads.Parts(), helpers + 1);
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(threads.Parts()));
    for (int round = 1; round <= 200; ++round) {
      threads.Run([&](int part) {
        // A slow part must still be waited for.
        if (part == threads.Parts() - 1 && round % 50 == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        runs[static_cast<std::size_t>(part)].fetch_add(1);
      });
      for (std::size_t part = 0; part < runs.size(); ++part) {
        ASSERT_EQ(runs[part].load(), round) << helpers << " helpers, part " << part;
      }
    }
  }
}

TEST(HelperThreads, PartZeroIsTheCallersAndHelpersBlockEverySignal) {
  HelperThreads threads(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> ids(3);
  std::vector<int> blocks_term(3, -1), blocks_int(3, -1);
  threads.Run([&](int part) {
    ids[static_cast<std::size_t>(part)] = std::this_thread::get_id();
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    blocks_term[static_cast<std::size_t>(part)] = sigismember(&mask, SIGTERM);
    blocks_int[static_cast<std::size_t>(part)] = sigismember(&mask, SIGINT);
  });
  EXPECT_EQ(ids[0], caller);
  EXPECT_NE(ids[1], caller);
  EXPECT_NE(ids[2], caller);
  EXPECT_NE(ids[1], ids[2]);
  // The caller's mask is as it was; the helpers take no signal, so the window's thread gets it.
  EXPECT_EQ(blocks_term[0], 0);
  EXPECT_EQ(blocks_term[1], 1);
  EXPECT_EQ(blocks_term[2], 1);
  EXPECT_EQ(blocks_int[1], 1);
  EXPECT_EQ(blocks_int[2], 1);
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
