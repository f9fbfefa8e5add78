#include "display/frontends/window/helper_threads.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>

namespace display::window {

HelperThreads::HelperThreads(int helpers) : helpers_(std::max(0, helpers)) {}

HelperThreads::~HelperThreads() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int HelperThreads::Spare() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : static_cast<int>(std::min(3U, processors - 1));
}

void HelperThreads::Start() {
  started_ = true;
  // Signals are the window's thread's alone: one taken by a helper would not wake the
  // window's wait on the display, and the run would miss it until the next event.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    for (int worker = 1; worker <= helpers_; ++worker) {
      threads_.emplace_back([this, worker] { Serve(worker); });
    }
  } catch (const std::system_error&) {
    // The threads that started share the work; the caller does the rest.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  helpers_ = static_cast<int>(threads_.size());
}

void HelperThreads::Run(std::size_t count, const Job& job) {
  if (!started_) Start();
  if (helpers_ == 0 || count < 2) {
    for (std::size_t item = 0; item < count; ++item) job(item, 0);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    next_.store(0);
    ++round_;
  }
  work_.notify_all();
  Take(0);
  // Every item is taken; those that helpers took are done once no helper is at work. A helper
  // that wakes after this finds no job and sleeps again.
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return working_ == 0; });
  job_ = nullptr;
}

void HelperThreads::Take(int worker) {
  for (std::size_t item = next_.fetch_add(1); item < count_; item = next_.fetch_add(1)) {
    (*job_)(item, worker);
  }
}

void HelperThreads::Serve(int worker) {
  std::uint64_t served = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || round_ != served; });
      if (stopping_) return;
      served = round_;
      if (job_ == nullptr) continue;  // woke after its round ended
      ++working_;
    }
    Take(worker);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (--working_ == 0) done_.notify_one();
  }
}

}  // namespace display::window
