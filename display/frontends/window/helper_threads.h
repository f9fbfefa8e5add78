// A few threads that share a big piece of work with the thread that asks for it: a new chart in
// the window is five megabytes of pixels, which one thread writes into the display's shared
// memory in about half a millisecond, the largest part of the time from a key to its picture.
// The threads start with the first piece of work and sleep between pieces, so that a window
// that waits wakes nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace display::window {

class HelperThreads {
 public:
  // `helpers` threads besides the caller's; 0 (or threads that cannot start) leaves all to the
  // caller.
  explicit HelperThreads(int helpers);
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;
  ~HelperThreads();

  // As many helpers as the machine has processors to spare, at most three (more only contend
  // for the memory the work writes).
  static int Spare();

  // The threads that may share a Run: the helpers and the caller.
  int Workers() const { return helpers_ + 1; }
  // Calls job(item, worker) once for every item in [0, count) and returns once all are done.
  // Worker 0 is the calling thread, which takes items until none are left; the helpers (1 to
  // Workers() - 1) take items too as they wake, so that one slow to wake delays nothing: it
  // finds the work taken, and a round never waits for a helper that has not begun.
  using Job = std::function<void(std::size_t item, int worker)>;
  void Run(std::size_t count, const Job& job);

 private:
  void Start();
  void Serve(int worker);
  void Take(int worker);

  int helpers_;
  bool started_ = false;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;  // a new round, or the end
  std::condition_variable done_;  // the last helper at work has finished
  const Job* job_ = nullptr;      // the round's, while it runs
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};  // the first item not yet taken
  std::uint64_t round_ = 0;
  int working_ = 0;  // helpers taking items
  bool stopping_ = false;
};

}  // namespace display::window
