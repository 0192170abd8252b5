#pragma once
// Flushing threads: a flush takes as long as the disk needs, so finished files (an
// open handle or descriptor, or a folder whose file system is flushed) are handed to
// a few threads of their own, which touch nothing but them, while the thread that
// wrote them goes on. Before anything relies on those files, the writer waits for
// every flush with its pump turning.

#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "platform/io_result.h"
#include "platform/slim_lock.h"

namespace platform {

class FlushingThreads {
 public:
  // One flush of one handed-over file or folder; it owns what it flushes and
  // releases it (closes the handle) whatever the outcome.
  using Flush = std::function<IoResult()>;

  // How many flushes run at once (docs/performance.md has the sizes measured).
  static constexpr int kThreads = 2;

  // A sleeping thread is woken once this many flushes wait, or by a wait for all,
  // so the writer does not make a system call for every file handed over.
  static constexpr size_t kWakeEvery = 8;

  // kThreads, or what a benchmark set (SetFlushingThreadsForTesting).
  static int OfADeferredFlush();

  explicit FlushingThreads(int threads = kThreads);
  // Waits for every flush handed over (their outcome is lost) and ends the threads.
  ~FlushingThreads();
  FlushingThreads(const FlushingThreads&) = delete;
  FlushingThreads& operator=(const FlushingThreads&) = delete;

  // The threads start with the first flush handed over; see kWakeEvery.
  void HandOver(Flush flush);

  // Waits until every flush handed over so far is done, calling `between` (the
  // caller's pump) every few milliseconds meanwhile. The outcome of the first flush
  // that failed since the last wait, else success.
  IoResult WaitForAll(const std::function<void()>& between);

  // Flushes handed over and not yet done.
  size_t Pending() const;

 private:
  void Work();

  const int threads_;
  mutable SlimLock lock_;
  SlimCondition work_;  // a flush was handed over, or the threads are to end
  SlimCondition done_;  // a flush is done
  std::deque<Flush> queue_;
  size_t running_ = 0;
  bool ending_ = false;
  IoResult firstFailure_;
  std::vector<std::thread> workers_;
};

}  // namespace platform
