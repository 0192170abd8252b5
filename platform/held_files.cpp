// Calls that meet a file another program holds for a moment: tried again after
// growing pauses, with the operation's message pump turning during each pause.
// The host judges which failures are holds (HeldFailure, in the host's files).

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_files.h"
#include "platform/internal.h"

namespace platform {

bool CallInnermostPump();

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstPause{10};
constexpr milliseconds kLongestPause{500};
// How often a pause hands control to the caller's pump (which itself turns the
// event loop only once its interval has passed).
constexpr milliseconds kPauseSlice{5};

// The pumps of the operations running on this thread, innermost last.
// A plain pointer, so that nothing is left to destroy when a thread ends: mingw-w64
// frees a thread's storage before the destructors of its thread_local objects run.
thread_local PauseWhileHeld* innermost = nullptr;

struct PauseSleep {
  std::mutex lock;
  std::function<void(milliseconds)> sleep;
};

PauseSleep& ThePauseSleep() {
  static PauseSleep pauseSleep;
  return pauseSleep;
}

void SleepSlice(milliseconds slice) {
  std::function<void(milliseconds)> sleep;
  {
    std::lock_guard guard(ThePauseSleep().lock);
    sleep = ThePauseSleep().sleep;
  }
  if (sleep)
    sleep(slice);
  else
    std::this_thread::sleep_for(slice);
}

// Sleeps `pause` in slices with the pump turning between them; false when the pump
// says to stop.
bool Pause(milliseconds pause) {
  while (pause > milliseconds::zero()) {
    const milliseconds slice = std::min(pause, kPauseSlice);
    SleepSlice(slice);
    pause -= slice;
    if (!CallInnermostPump()) return false;
  }
  return true;
}

}  // namespace

PauseWhileHeld::PauseWhileHeld(std::function<bool()> pump) : pump_(std::move(pump)), outer_(innermost) {
  innermost = this;
}

PauseWhileHeld::~PauseWhileHeld() { innermost = outer_; }

// The pump of the operation running on this thread; true (go on) where none runs.
bool CallInnermostPump() { return !innermost || innermost->pump_(); }

bool IsInterrupted(const IoResult& result) { return !result.ok && result.code == detail::InterruptedFailure().code; }

void SetPauseSleepForTesting(std::function<void(milliseconds)> sleep) {
  std::lock_guard guard(ThePauseSleep().lock);
  ThePauseSleep().sleep = std::move(sleep);
}

IoResult InputFile::Open(TextView path, Share share) {
  Close();
  return detail::RetryWhileHeld([&] { return OpenOnce(path, share); }, {path});
}

IoResult CreateFolders(TextView path) {
  return detail::RetryWhileHeld([&] { return detail::CreateFoldersOnce(path); }, {path});
}

IoResult detail::RetryWhileHeld(const std::function<IoResult()>& attempt, std::initializer_list<TextView> involved) {
  milliseconds waited{0}, pause = kFirstPause;
  for (;;) {
    IoResult result = attempt();
    if (result) return result;
    std::optional<IoResult> held = HeldFailure(result, involved);
    if (!held) return result;
    if (waited >= kHeldRetryTime) return *held;
    const milliseconds next = std::min(pause, kHeldRetryTime - waited);
    if (!Pause(next)) return InterruptedFailure();
    waited += next;
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace platform
