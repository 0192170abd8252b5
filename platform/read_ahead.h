#pragma once
// Read-ahead: an operation that checks many paths one after another on the window's
// thread (a reading of the history, a conversion) names the paths it will check
// soon, and a few threads of the read-ahead's own look at them first, so that the
// system's caches hold them when the window's thread gets there. On cold storage a
// thread asking one thing at a time waits for the disk's latency at every call; the
// same storage asked many things at once answers them in far less time in all.
//
// The threads decide nothing and change nothing. They only read (a path's
// attributes, a file's bytes, a folder's entries), with the host's own calls on the
// path as written (no case-insensitive lookup, no fault seam), and throw away what
// they find: the window's thread still makes every check itself, in its own order,
// and what it sees is what it would see without them. What was named for a step the
// window's thread has already passed is not looked at, nor, once the looks are
// answered from the caches, what was named for a step that is not wanted now
// (Wanted). The owner may wait, its event loop turning, until the looks of a step
// are done (Looked, AwaitLooked): its own checks of that step are then answered from
// the caches instead of stopping its thread for the storage. The owner ends them:
// the destructor drops what waits, waits for the host calls under way and joins the
// threads, so that nothing is touched once it returns.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/io_result.h"
#include "platform/paths.h"
#include "platform/slim_lock.h"

namespace platform {

class ReadAhead {
 public:
  // How many threads look ahead, and how many steps (records of a history, rows of
  // a conversion) ahead of the window's thread paths are named; the benchmarks'
  // measurements chose them (docs/performance.md). On Windows most looks are
  // attribute queries and few open handles (read_ahead_win.cpp): fewer threads.
#ifdef _WIN32
  static constexpr int kThreads = 8;
#else
  static constexpr int kThreads = 16;
#endif
  static constexpr int kDepth = 128;

  // Warm, every look is answered from the caches and the threads' work only
  // competes with the window's thread. A look that took less than kCachedLook was
  // answered so, and counts one up; a slower one counts kSlowLookWeight down. Once
  // the count reaches kWarmLooks only one step in kWarmSample is named, until slow
  // samples take it below again.
  static constexpr std::chrono::microseconds kCachedLook{250};
  static constexpr int kWarmLooks = 64;
  static constexpr int kSlowLookWeight = 16;
  static constexpr uint64_t kWarmSample = 64;

  // With the sizes in force (SetReadAheadForTesting); with 0 threads it does nothing.
  ReadAhead();
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool Enabled() const { return threads_ > 0; }
  int Depth() const { return depth_; }

  // Name what step `step` (steps count up) will look at: a file, read whole; a
  // folder's attributes; the entries of a folder that match `mask`, up to the first
  // file of more than 0 bytes. A host may look at less where looking costs the
  // window's thread more than it saves (on Windows, the attributes alone unless the
  // storage is slow). Named paths wait until Go.
  void File(uint64_t step, TextView path);
  void Folder(uint64_t step, TextView path);
  void FirstNonEmptyFile(uint64_t step, TextView folder, TextView mask);
  // Whether what is named for `step` is looked at: false when there are no threads,
  // and for most steps while the looks are answered from the caches. A caller may
  // skip making the paths of a step not wanted.
  bool Wanted(uint64_t step) const {
    return Enabled() && (cachedLooks_.load(std::memory_order_relaxed) < kWarmLooks || step % kWarmSample == 0);
  }
  // Hands what was named since the last Go to the threads, waking them once.
  void Go();
  // The window's thread has got to `step`: what was named for earlier steps is dropped.
  void Reached(uint64_t step) { reached_.store(step, std::memory_order_relaxed); }
  // Whether the owner's checks of `step` need not wait: every look handed over for
  // it is done or dropped (or none was), or the looks are answered from the caches,
  // where the owner's own check is as quick as waiting for the look.
  bool Looked(uint64_t step);
  // Waits until Looked(step), for at most `most`.
  void AwaitLooked(uint64_t step, std::chrono::milliseconds most);

  enum class Kind : unsigned char { File, Folder, FirstNonEmptyFile };
  struct Task {
    uint64_t step = 0;
    Kind kind = Kind::File;
    Text path;     // as named, for the tests' observer
    HostPath host;
    Text mask;
  };

 private:
  void Name(uint64_t step, Kind kind, TextView path, TextView mask);
  void Work();
  void Done(uint64_t step);  // under lock_

  const int threads_;
  const int depth_;
  std::vector<Task> named_;  // the owner's, until Go
  SlimLock lock_;
  SlimCondition work_;
  std::deque<Task> queue_;
  std::map<uint64_t, int> pending_;       // steps with looks handed over and not done
  std::atomic<size_t> pendingSteps_{0};   // pending_.size(), read without the lock
  uint64_t awaited_ = 0;                  // the step AwaitLooked waits for; 0: none
  SlimCondition looked_;
  bool ending_ = false;
  std::atomic<bool> stop_{false};  // ending_, for the looks under way
  std::atomic<uint64_t> reached_{0};
  std::atomic<int> cachedLooks_{0};  // the count of looks answered from the caches
  std::vector<std::thread> workers_;
};

// The sizes of every ReadAhead made from now on (threads 0: none); negative values
// restore ReadAhead::kThreads and kDepth.
void SetReadAheadForTesting(int threads, int depth);
// Called on a read-ahead thread before each host call it makes, with the path as
// named and the kind of look; empty: none. For tests that count what is touched.
void SetReadAheadObserverForTesting(std::function<void(ReadAhead::Kind, TextView)> observer);
// Read-ahead threads running now, in the whole process.
int ReadAheadThreadsForTesting();

namespace detail {
// The host path of a logical path as written, each component as it stands, found
// without touching the disk; nothing when there is none (a drive with no mapping, a
// path no host call takes). Called on the owner's thread.
std::optional<HostPath> ReadAheadHostPath(TextView logical);
// The host's looks, on a read-ahead thread; every outcome is thrown away. A long
// look (a large file, a folder of many entries) ends early once `stop` is set.
void TouchFile(const HostPath& file, const std::atomic<bool>& stop);
void TouchFolder(const HostPath& folder);
void TouchFirstNonEmptyFile(const HostPath& folder, TextView mask, const std::atomic<bool>& stop);
}  // namespace detail

}  // namespace platform
