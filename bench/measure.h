#pragma once
// Measuring helpers of the benchmark: wall clock, the process's memory high-water
// mark, plain-tool command lines run through the shell, and the longest interval
// between two real turns of the Qt event loop.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Resets VmHWM to the current resident size (Linux 4.0 and later).
inline void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A field of /proc/self/status in MiB ("VmHWM", "VmRSS").
inline double StatusMiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  return -1;
}

// Processor time (user and system) of this process, or of its finished children.
inline double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall time and processor time of one measured piece of work, in seconds.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

// Runs a command line with /bin/sh in the C locale; the wall time is negative
// when it failed.
inline Timing TimeShell(const std::string& command) {
  const std::string line = "LC_ALL=C; export LC_ALL; " + command;
  const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(line.c_str());
  const double s = Seconds(start);
  return {rc == 0 ? s : -s, CpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The calling thread's processor time and its context switches so far: waits for
// the host (voluntary) and preemptions by other processes (involuntary).
struct ThreadClock {
  double cpuNs = 0;
  long waits = 0, preemptions = 0;
  static ThreadClock Now() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {cpu.tv_sec * 1e9 + cpu.tv_nsec, usage.ru_nvcsw, usage.ru_nivcsw};
  }
};

// Watches the event loop from outside: a zero-interval timer fires once per real
// turn, so the longest gap between two firings (and from start to the first and
// from the last to the stop) is the longest time the window could not react. For
// the longest gap it also keeps the thread's own processor time in it and its
// context switches, so a pause of ours tells from one the machine's other work made
// (on a shared machine); and the longest processor time between two turns.
class TurnProbe : public QObject {
 public:
  TurnProbe() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Turn(); });
  }
  void Start() {
    turns_ = 0;
    longestNs_ = 0;
    clock_.start();
    lastNs_ = 0;
    lastThread_ = ThreadClock::Now();
    longestCpuNs_ = longestGapCpuNs_ = 0;
    longestGapWaits_ = longestGapPreemptions_ = 0;
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    startMonotonic_ = mono.tv_sec + mono.tv_nsec / 1e9;
    timer_.start();
  }
  void Stop() {
    Turn();
    timer_.stop();
    --turns_;
  }
  double LongestMs() const { return longestNs_ / 1e6; }
  long Turns() const { return turns_; }
  // When the longest gap began, in ms from Start().
  double LongestAtMs() const { return longestAtNs_ / 1e6; }
  // The same on CLOCK_MONOTONIC, in s (perf record -k mono uses that clock).
  double LongestAtMonotonic() const { return startMonotonic_ + longestAtNs_ / 1e9; }
  // The thread's processor time in the longest gap, and its switches there.
  double LongestGapCpuMs() const { return longestGapCpuNs_ / 1e6; }
  long LongestGapWaits() const { return longestGapWaits_; }
  long LongestGapPreemptions() const { return longestGapPreemptions_; }
  // The most processor time the thread spent between two turns.
  double LongestCpuMs() const { return longestCpuNs_ / 1e6; }
  double LongestCpuAtMonotonic() const { return startMonotonic_ + longestCpuAtNs_ / 1e9; }

 private:
  void Turn() {
    const qint64 now = clock_.nsecsElapsed();
    const ThreadClock thread = ThreadClock::Now();
    if (now - lastNs_ > longestNs_) {
      longestNs_ = now - lastNs_;
      longestAtNs_ = lastNs_;
      longestGapCpuNs_ = thread.cpuNs - lastThread_.cpuNs;
      longestGapWaits_ = thread.waits - lastThread_.waits;
      longestGapPreemptions_ = thread.preemptions - lastThread_.preemptions;
    }
    if (thread.cpuNs - lastThread_.cpuNs > longestCpuNs_) {
      longestCpuNs_ = thread.cpuNs - lastThread_.cpuNs;
      longestCpuAtNs_ = lastNs_;
    }
    lastNs_ = now;
    lastThread_ = thread;
    ++turns_;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastNs_ = 0, longestNs_ = 0, longestAtNs_ = 0;
  ThreadClock lastThread_;
  qint64 longestCpuAtNs_ = 0;
  double longestCpuNs_ = 0, longestGapCpuNs_ = 0, startMonotonic_ = 0;
  long longestGapWaits_ = 0, longestGapPreemptions_ = 0;
  long turns_ = 0;
};

}  // namespace bench
