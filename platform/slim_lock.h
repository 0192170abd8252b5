#pragma once
// A lock and the conditions waited for under it, on the host's lightest primitives.
// On Windows they are the slim reader/writer lock and its condition variables, which
// wait without kernel objects; the C++ library of mingw-w64 waits on semaphores,
// and under Wine every signal and every wait on one is a call to the wineserver.

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

// Lockable, so std::lock_guard and std::unique_lock take it.
class SlimLock {
 public:
  SlimLock();
  ~SlimLock();
  SlimLock(const SlimLock&) = delete;
  SlimLock& operator=(const SlimLock&) = delete;

  void lock();
  void unlock();

 private:
  friend class SlimCondition;
  struct Host;
  std::unique_ptr<Host> host_;
};

class SlimCondition {
 public:
  SlimCondition();
  ~SlimCondition();
  SlimCondition(const SlimCondition&) = delete;
  SlimCondition& operator=(const SlimCondition&) = delete;

  // Releases the held lock until notified (or spuriously woken) and takes it again.
  void Wait(std::unique_lock<SlimLock>& held);
  // The same, for at most `timeout`.
  void WaitFor(std::unique_lock<SlimLock>& held, std::chrono::milliseconds timeout);
  template <class Predicate>
  void Wait(std::unique_lock<SlimLock>& held, Predicate done) {
    while (!done()) Wait(held);
  }
  // Until `done` or `timeout` has passed, as std::condition_variable::wait_for.
  template <class Predicate>
  void WaitFor(std::unique_lock<SlimLock>& held, std::chrono::milliseconds timeout, Predicate done) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds::zero()) return;
      WaitFor(held, left);
    }
  }

  void NotifyOne();
  void NotifyAll();

 private:
  struct Host;
  std::unique_ptr<Host> host_;
};

}  // namespace platform
