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
    for (int part = 1; part <= helpers_; ++part)
      threads_.emplace_back([this, part] { Serve(part); });
  } catch (const std::system_error&) {
    // The threads that started share the work; the caller does the rest.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  helpers_ = static_cast<int>(threads_.size());
}

void HelperThreads::Run(const std::function<void(int part)>& job) {
  if (!started_) Start();
  if (helpers_ == 0) {
    job(0);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    unfinished_ = helpers_;
    ++round_;
  }
  work_.notify_all();
  job(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return unfinished_ == 0; });
  job_ = nullptr;
}

void HelperThreads::Serve(int part) {
  std::uint64_t served = 0;
  for (;;) {
    const std::function<void(int)>* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || round_ != served; });
      if (stopping_) return;
      served = round_;
      job = job_;
    }
    (*job)(part);
    bool last = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      last = --unfinished_ == 0;
    }
    if (last) done_.notify_one();
  }
}

}  // namespace display::window
