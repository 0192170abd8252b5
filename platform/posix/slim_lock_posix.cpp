/*
 * Backs a lock and a condition with std::mutex and std::condition_variable, each behind a pointer
 * to its Host.
 */
#include <condition_variable>
#include <mutex>

#include "platform/slim_lock.h"

namespace platform {

struct SlimLock::Host {
  std::mutex mutex;
};

struct SlimCondition::Host {
  std::condition_variable condition;
};

SlimLock::SlimLock() : host_(std::make_unique<Host>()) {}
SlimLock::~SlimLock() = default;
void SlimLock::lock() { host_->mutex.lock(); }
void SlimLock::unlock() { host_->mutex.unlock(); }

SlimCondition::SlimCondition() : host_(std::make_unique<Host>()) {}
SlimCondition::~SlimCondition() = default;

// The condition variable takes the held lock's own mutex, which stays held after.
void SlimCondition::Wait(std::unique_lock<SlimLock>& held) {
  std::unique_lock<std::mutex> mutex(held.mutex()->host_->mutex, std::adopt_lock);
  // Can return without a notification, so a caller must test its own condition again.
  host_->condition.wait(mutex);
  // Otherwise this local lock's destructor would unlock the mutex the caller still counts as held.
  mutex.release();
}

void SlimCondition::WaitFor(std::unique_lock<SlimLock>& held, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> mutex(held.mutex()->host_->mutex, std::adopt_lock);
  // The result is dropped: a timeout looks the same as a notification.
  host_->condition.wait_for(mutex, timeout);
  mutex.release();
}

void SlimCondition::NotifyOne() { host_->condition.notify_one(); }
void SlimCondition::NotifyAll() { host_->condition.notify_all(); }

}  // namespace platform
