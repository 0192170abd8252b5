#pragma once
// When the long operations' message pump hands control to the event loop. The
// operations call the pump once per work-log line, serial info line, directory
// entry or converted project: millions of calls. A turn of the event loop costs far
// more than a call, so it happens only once the interval has passed since the last
// turn. The clock is read on every few calls while calls are quick (a
// line of text), and on every call once they are slow (a whole project's files, which
// take milliseconds under Wine). While calls are slow the throttle expects the next
// one to take as long as the slowest of the last few and turns before it when it
// would end past the interval, so a stretch without a turn is about one call longer
// than the interval only where a call is much slower than those before it.

#include <chrono>
#include <cstdint>
#include <functional>

namespace form {

class PumpThrottle {
 public:
  using Clock = std::function<std::chrono::nanoseconds()>;  // monotonic
  // A turn is due once this long has passed since the last one (docs/performance.md
  // has the runs that chose it).
  static constexpr std::chrono::nanoseconds kInterval = std::chrono::milliseconds(10);
  // While calls are quick, only every this many calls reads the clock: a clock read
  // costs more than a pump that is not due.
  static constexpr int kCallsPerClockCheck = 8;
  // Calls at least this far apart each read the clock.
  static constexpr std::chrono::nanoseconds kSlowCall = std::chrono::microseconds(100);

  explicit PumpThrottle(Clock clock = SteadyClock);

  // Whether the event loop should turn now. Call TurnDone() after it turned.
  bool Due();
  void TurnDone();
  // The next call comes after the operation waited (for the disk, for other
  // threads): it reads the clock, however quick the calls before the wait were.
  void AfterWait() { callsUntilClockCheck_ = 1; }

  // The longest stretch without a turn, from BeginWatch to EndWatch (the
  // benchmark reads it after each operation).
  void BeginWatch();
  void EndWatch();
  std::chrono::nanoseconds LongestGap() const { return longestGap_; }

  static std::chrono::nanoseconds SteadyClock();

 private:
  void NoteGapUntil(std::chrono::nanoseconds now);
  void ExpectNextCall(std::chrono::nanoseconds sinceCheck, bool slowCalls);

  Clock clock_;
  int callsPerCheck_ = 1;
  int callsUntilClockCheck_ = 1;
  std::chrono::nanoseconds lastCheck_{0};
  std::chrono::nanoseconds lastTurn_{0};
  std::chrono::nanoseconds expectedCall_{0};  // what the next call is expected to take; 0 while calls are quick
  std::chrono::nanoseconds longestGap_{0};
};

}  // namespace form
