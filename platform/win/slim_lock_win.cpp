/*
 * Carries out SlimLock and SlimCondition with a Windows slim reader/writer lock, taken
 * exclusively, and a Windows condition variable, each kept in a heap-allocated Host.
 */
#include "platform/windows_api.h"

#include "platform/slim_lock.h"

namespace platform {

struct SlimLock::Host {
  SRWLOCK lock = SRWLOCK_INIT;
};

struct SlimCondition::Host {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

SlimLock::SlimLock() : host_(std::make_unique<Host>()) {}
SlimLock::~SlimLock() = default;
void SlimLock::lock() { AcquireSRWLockExclusive(&host_->lock); }
void SlimLock::unlock() { ReleaseSRWLockExclusive(&host_->lock); }

SlimCondition::SlimCondition() : host_(std::make_unique<Host>()) {}
SlimCondition::~SlimCondition() = default;

// The caller must hold the lock: the call gives it up while asleep and has it back on return. A
// wake can come without a notify, so callers test their condition again.
void SlimCondition::Wait(std::unique_lock<SlimLock>& held) {
  SleepConditionVariableSRW(&host_->condition, &held.mutex()->host_->lock, INFINITE, 0);
}

void SlimCondition::WaitFor(std::unique_lock<SlimLock>& held, std::chrono::milliseconds timeout) {
  SleepConditionVariableSRW(&host_->condition, &held.mutex()->host_->lock, static_cast<DWORD>(timeout.count()), 0);
}

void SlimCondition::NotifyOne() { WakeConditionVariable(&host_->condition); }
void SlimCondition::NotifyAll() { WakeAllConditionVariable(&host_->condition); }

}  // namespace platform
