// The read-ahead's threads and their queue, over the host's looks
// (read_ahead_posix.cpp, read_ahead_win.cpp).
#include "platform/read_ahead.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Named looks gather in a list that the owner's thread fills without locking; Go moves them under
// the lock into a shared queue and starts the workers at its first use. Each worker takes one task
// at a time, drops it if it has gone stale, otherwise makes the host call with the lock released,
// and times it. Those timings feed a count that thins out further naming, while a per-step tally
// of unfinished looks lets the owner ask or wait for a step.
std::atomic<int> threadsInForce{ReadAhead::kThreads};
std::atomic<int> depthInForce{ReadAhead::kDepth};
std::atomic<int> threadsRunning{0};

std::mutex observerLock;
std::function<void(ReadAhead::Kind, TextView)> observer;
std::atomic<bool> observed{false};

// The relaxed flag spares each look the mutex when no observer is set. The hook is tested again
// under the lock because it may have been cleared in between, and it runs with the lock held, so
// its calls never overlap and it must not set the observer itself.
void Observe(ReadAhead::Kind kind, TextView path) {
  if (!observed.load(std::memory_order_relaxed)) return;
  std::lock_guard guard(observerLock);
  if (observer) observer(kind, path);
}

}  // namespace

void SetReadAheadForTesting(int threads, int depth) {
  threadsInForce = threads < 0 ? ReadAhead::kThreads : threads;
  depthInForce = depth < 0 ? ReadAhead::kDepth : depth;
}

void SetReadAheadObserverForTesting(std::function<void(ReadAhead::Kind, TextView)> hook) {
  std::lock_guard guard(observerLock);
  observer = std::move(hook);
  observed = static_cast<bool>(observer);
}

int ReadAheadThreadsForTesting() { return threadsRunning; }

// The sizes are read once, so a later change affects only objects made afterwards. A depth of 0
// becomes 1.
ReadAhead::ReadAhead() : threads_(threadsInForce), depth_(depthInForce < 1 ? 1 : depthInForce.load()) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
    stop_ = true;
    queue_.clear();
  }
  work_.NotifyAll();
  // Joined with the lock released, since a worker must take it again to see ending_ and leave.
  for (std::thread& worker : workers_) worker.join();
  detail::OwnerChecked();
}

void ReadAhead::Reached(uint64_t step) {
  reached_.store(step, std::memory_order_relaxed);
  if (Enabled()) detail::OwnerChecked();
}

void ReadAhead::File(uint64_t step, TextView path) { Name(step, Kind::File, path, {}); }
void ReadAhead::Folder(uint64_t step, TextView path) { Name(step, Kind::Folder, path, {}); }
void ReadAhead::FirstNonEmptyFile(uint64_t step, TextView folder, TextView mask) {
  Name(step, Kind::FirstNonEmptyFile, folder, mask);
}

void ReadAhead::Name(uint64_t step, Kind kind, TextView path, TextView mask) {
  if (!Wanted(step)) return;
  auto host = detail::ReadAheadHostPath(path);
  if (!host) return;
  named_.push_back(Task{step, kind, Text(path), std::move(*host), Text(mask)});
}

void ReadAhead::Go() {
  if (named_.empty()) return;
  size_t wake = named_.size();
  {
    std::lock_guard guard(lock_);
    for (Task& task : named_) {
      // Counted under the same lock that queues the task, so no worker can finish a look before it
      // is counted.
      ++pending_[task.step];
      queue_.push_back(std::move(task));
    }
    pendingSteps_.store(pending_.size(), std::memory_order_relaxed);
    while (workers_.size() < static_cast<size_t>(threads_)) workers_.emplace_back([this] { Work(); });
    wake = std::min(wake, workers_.size());
  }
  named_.clear();
  // A thread for each look handed over, up to all: waking idle threads for nothing
  // costs the owner's thread a system call each. Warm, one thread takes them all:
  // each is answered from the caches, and they are only samples of the caches.
  if (cachedLooks_.load(std::memory_order_relaxed) >= kWarmLooks) wake = 1;
  if (wake == workers_.size()) {
    work_.NotifyAll();
  } else {
    for (size_t i = 0; i < wake; ++i) work_.NotifyOne();
  }
}

bool ReadAhead::Looked(uint64_t step) {
  if (!Enabled()) return true;
  // The atomic size lets the common case of nothing pending skip the lock.
  if (pendingSteps_.load(std::memory_order_relaxed) > 0 && cachedLooks_.load(std::memory_order_relaxed) < kWarmLooks) {
    std::lock_guard guard(lock_);
    if (pending_.find(step) != pending_.end()) return false;
  }
  return detail::OwnerMayCheck();
}

void ReadAhead::AwaitLooked(uint64_t step, std::chrono::milliseconds most) {
  {
    std::unique_lock guard(lock_);
    awaited_ = step;
    looked_.WaitFor(guard, most, [&] { return pending_.find(step) == pending_.end(); });
    awaited_ = 0;
    if (pending_.find(step) != pending_.end()) return;
  }
  if (!detail::OwnerMayCheck()) detail::AwaitOwnerMayCheck(most);
}

void ReadAhead::Done(uint64_t step) {
  const auto found = pending_.find(step);
  // With three looks for a step the tally goes 3, 2, 1 and returns early; the third call brings it
  // to 0 and erases the step, which is what Looked tests for.
  if (found == pending_.end() || --found->second > 0) return;
  pending_.erase(found);
  pendingSteps_.store(pending_.size(), std::memory_order_relaxed);
  if (step == awaited_) looked_.NotifyAll();
}

void ReadAhead::Work() {
  ++threadsRunning;
  std::unique_lock guard(lock_);
  for (;;) {
    work_.Wait(guard, [this] { return ending_ || !queue_.empty(); });
    if (ending_) break;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    // Wanted is asked again because the count may have turned warm since naming: step 130 is then
    // dropped, step 128 still looked at. A dropped task must also go through Done, or its step
    // would stay pending.
    if (task.step < reached_.load(std::memory_order_relaxed) || !Wanted(task.step)) {
      Done(task.step);
      continue;
    }
    guard.unlock();
    Observe(task.kind, task.path);
    const auto start = std::chrono::steady_clock::now();
    switch (task.kind) {
      case Kind::File: detail::TouchFile(task.host, stop_); break;
      case Kind::Folder: detail::TouchFolder(task.host); break;
      case Kind::FirstNonEmptyFile: detail::TouchFirstNonEmptyFile(task.host, task.mask, stop_); break;
    }
    const bool cached = std::chrono::steady_clock::now() - start < kCachedLook;
    const int count = cachedLooks_.load(std::memory_order_relaxed);
    // The cap of 128 bounds how long warmth outlasts a change: five slow looks in a row take the
    // count from 128 to 48, below the threshold of 64.
    cachedLooks_.store(cached ? std::min(count + 1, 2 * kWarmLooks) : std::max(count - kSlowLookWeight, 0),
                       std::memory_order_relaxed);
    guard.lock();
    Done(task.step);
  }
  guard.unlock();
  --threadsRunning;
}

}  // namespace platform
