// A few threads that share a big piece of work with the thread that asks for it: a new chart in
// the window is five megabytes of pixels, which one thread writes into the display's shared
// memory in about half a millisecond, the largest part of the time from a key to its picture.
// The threads start with the first piece of work and sleep between pieces, so that a window
// that waits wakes nothing.
#pragma once

#include <condition_variable>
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

  // The number of parts that Run splits its work into: the helpers and the caller.
  int Parts() const { return helpers_ + 1; }
  // Runs job(part) for every part in [0, Parts()), part 0 on the calling thread, and returns
  // once every part is done.
  void Run(const std::function<void(int part)>& job);

 private:
  void Start();
  void Serve(int part);

  int helpers_;
  bool started_ = false;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;  // a new round, or the end
  std::condition_variable done_;  // the round's last part finished
  const std::function<void(int)>* job_ = nullptr;
  std::uint64_t round_ = 0;
  int unfinished_ = 0;
  bool stopping_ = false;
};

}  // namespace display::window
