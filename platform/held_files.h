#pragma once
// Files held for a moment by other programs: the waits of this layer's calls for them.

#include <chrono>
#include <functional>

#include "platform/io_result.h"

namespace platform {

// On Windows other programs (an on-access virus scanner, the search indexer, a
// backup or sync client, the Ver.4 program) open a new or changed file for a
// moment, often without sharing it. A call of this layer that then fails (naming a
// written file, with or without replacing, removing its temporary file, copying,
// flushing, creating a folder, opening a file to read) is tried again after a
// growing pause, 10 ms doubling up to 0.5 s, until kHeldRetryTime of pauses have
// passed, and only then fails, as "held by another program". Only a failure that
// means a file is held for now is tried again (Windows: a sharing or lock
// violation, or access denied where a file involved is open without sharing delete
// or about to be deleted; POSIX: EBUSY, which a Windows share reports for a
// sharing violation); a missing file, or access denied for good, fails at once.
// A scanner holds a new file for tens to hundreds of milliseconds, longer on a
// slow disk; five seconds outlast that many times over and still fail while the
// user watches, and ESC ends the wait sooner.
inline constexpr std::chrono::milliseconds kHeldRetryTime{5000};

// While one lives (an operation), a pause calls `betweenTries` every few
// milliseconds: the caller's message pump, so the window stays responsive. When it
// returns false (the user asked to stop) the wait ends and the call fails as
// interrupted (IsInterrupted). Outside one a pause only sleeps. For the UI thread;
// may nest (the innermost serves).
class PauseWhileHeld {
 public:
  explicit PauseWhileHeld(std::function<bool()> betweenTries);
  ~PauseWhileHeld();
  PauseWhileHeld(const PauseWhileHeld&) = delete;
  PauseWhileHeld& operator=(const PauseWhileHeld&) = delete;

 private:
  friend bool CallInnermostPump();
  std::function<bool()> pump_;
  PauseWhileHeld* outer_;  // the one that lived before this on the same thread
};

// Whether a call failed because the user ended its wait for a held file.
bool IsInterrupted(const IoResult& result);

}  // namespace platform
