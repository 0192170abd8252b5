#include "platform/flushing_threads.h"

#include <atomic>
#include <chrono>
#include <utility>

namespace platform {

namespace {
// How often a waiting caller's pump is called; its own throttle decides when the
// event loop turns.
constexpr std::chrono::milliseconds kPumpEvery{5};
}  // namespace

namespace {
std::atomic<int> threadsOfADeferredFlush{FlushingThreads::kThreads};
}  // namespace

void SetFlushingThreadsForTesting(int threads) { threadsOfADeferredFlush = threads; }

int FlushingThreads::OfADeferredFlush() { return threadsOfADeferredFlush; }

FlushingThreads::FlushingThreads(int threads) : threads_(threads < 1 ? 1 : threads) {}

FlushingThreads::~FlushingThreads() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  work_.NotifyAll();
  for (std::thread& worker : workers_) worker.join();
}

void FlushingThreads::HandOver(Flush flush) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(flush));
    if (workers_.size() < static_cast<size_t>(threads_) && queue_.size() + running_ > workers_.size())
      workers_.emplace_back([this] { Work(); });
    wake = queue_.size() >= kWakeEvery;
  }
  if (wake) work_.NotifyOne();
}

IoResult FlushingThreads::WaitForAll(const std::function<void()>& between) {
  work_.NotifyAll();  // for the flushes of a batch not yet full
  std::unique_lock guard(lock_);
  while (!queue_.empty() || running_ > 0) {
    done_.WaitFor(guard, kPumpEvery, [this] { return queue_.empty() && running_ == 0; });
    if (between && (!queue_.empty() || running_ > 0)) {
      guard.unlock();
      between();
      guard.lock();
    }
  }
  return std::exchange(firstFailure_, IoResult{});
}

size_t FlushingThreads::Pending() const {
  std::lock_guard guard(lock_);
  return queue_.size() + running_;
}

// Queued flushes are all done before a thread ends, so none is left unreleased.
void FlushingThreads::Work() {
  std::unique_lock guard(lock_);
  for (;;) {
    work_.Wait(guard, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Flush flush = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    guard.unlock();
    IoResult outcome = flush();
    flush = nullptr;  // what it held is released outside the lock
    guard.lock();
    --running_;
    if (!outcome && firstFailure_.ok) firstFailure_ = std::move(outcome);
    done_.NotifyAll();
  }
}

}  // namespace platform
