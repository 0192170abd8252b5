#include "form/pump_throttle.h"

#include <algorithm>

namespace form {

PumpThrottle::PumpThrottle(Clock clock) : clock_(std::move(clock)), lastTurn_(clock_()) {}

std::chrono::nanoseconds PumpThrottle::SteadyClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

bool PumpThrottle::Due() {
  if (--callsUntilClockCheck_ > 0) return false;
  callsUntilClockCheck_ = kCallsPerClockCheck;
  const std::chrono::nanoseconds now = clock_();
  if (now - lastTurn_ < kInterval) return false;
  NoteGapUntil(now);
  return true;
}

void PumpThrottle::TurnDone() { lastTurn_ = clock_(); }

void PumpThrottle::BeginWatch() {
  longestGap_ = std::chrono::nanoseconds{0};
  lastTurn_ = clock_();
}

void PumpThrottle::EndWatch() { NoteGapUntil(clock_()); }

void PumpThrottle::NoteGapUntil(std::chrono::nanoseconds now) { longestGap_ = std::max(longestGap_, now - lastTurn_); }

}  // namespace form
