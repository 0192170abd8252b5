#include "form/pump_throttle.h"

#include <algorithm>

namespace form {

PumpThrottle::PumpThrottle(Clock clock) : clock_(std::move(clock)), lastCheck_(clock_()), lastTurn_(lastCheck_) {}

std::chrono::nanoseconds PumpThrottle::SteadyClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

bool PumpThrottle::Due() {
  if (--callsUntilClockCheck_ > 0) return false;
  const std::chrono::nanoseconds now = clock_();
  const bool slowCalls = now - lastCheck_ >= kSlowCall * callsPerCheck_;
  ExpectNextCall(now - lastCheck_, slowCalls);
  callsPerCheck_ = slowCalls ? 1 : kCallsPerClockCheck;
  callsUntilClockCheck_ = callsPerCheck_;
  lastCheck_ = now;
  if (now - lastTurn_ + expectedCall_ < kInterval) return false;
  NoteGapUntil(now);
  return true;
}

// The slowest of the last calls, forgotten by an eighth a call: one call much slower
// than the rest (the first file in a folder not read before) makes the next few turns
// come early, not every turn after it.
void PumpThrottle::ExpectNextCall(std::chrono::nanoseconds sinceCheck, bool slowCalls) {
  if (!slowCalls) {
    expectedCall_ = std::chrono::nanoseconds{0};
    return;
  }
  expectedCall_ = std::max(sinceCheck / callsPerCheck_, expectedCall_ - expectedCall_ / 8);
}

// The turn's own time does not count as the calls' time.
void PumpThrottle::TurnDone() { lastCheck_ = lastTurn_ = clock_(); }

// An operation's calls may be slower than those before it: its first call reads the clock.
void PumpThrottle::BeginWatch() {
  callsPerCheck_ = callsUntilClockCheck_ = 1;
  expectedCall_ = std::chrono::nanoseconds{0};
  longestGap_ = std::chrono::nanoseconds{0};
  lastCheck_ = lastTurn_ = clock_();
}

void PumpThrottle::EndWatch() { NoteGapUntil(clock_()); }

void PumpThrottle::NoteGapUntil(std::chrono::nanoseconds now) { longestGap_ = std::max(longestGap_, now - lastTurn_); }

}  // namespace form
