#pragma once
// The test seams of this layer: what tests (and the benchmarks) pin or inject, and
// nothing else includes. The seams' own code in this layer implements them.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/io_result.h"

namespace platform {

// Tests pin the start folder (StartFolder); nothing restores the real one.
void SetStartFolderForTesting(std::optional<Text> folder);

// Tests take the sleeping out of the pauses of held files: `sleep` is given each
// slice of a pause instead (an empty function restores real sleep).
void SetPauseSleepForTesting(std::function<void(std::chrono::milliseconds)> sleep);

// Tests pin the clock (Now); an empty function restores the real one.
void SetClockForTesting(std::function<LocalTime()> clock);

// ---------------------------------------------------------------- fault seam
// Tests make a chosen call fail as the host would. The hook is asked before each
// operation; a non-zero result is the host error number the operation then fails
// with (errno on POSIX, a Win32 error code on Windows), and nothing is done.
enum class FileOp : int {
  OpenRead,      // InputFile::Open, ReadWholeFile
  Read,          // a read of an open file
  Create,        // creating the temporary or target file of a write, or a copy target
  Write,         // writing bytes of a write or copy
  Flush,         // flushing a written file to disk
  Rename,        // the rename that completes an atomic write
  FlushName,     // making the name it gave durable: asked with the target's folder
  Copy,          // CopyFileNoReplace as a whole
  CreateFolder,  // CreateFolders
  SetCurrent,    // SetCurrentFolder
  Search,        // DirSearch::First
  Attributes,    // reading a path's attributes: FolderExists, FileExists
};
using FaultHook = std::function<int(FileOp op, TextView path)>;
// A hook may keep state: its calls never overlap, whichever thread makes them (a
// deferred file's flush is asked on a flushing thread). A hook that is safe to call
// from several threads at once, and may take long (a slow disk sleeping in it), says
// so with HookCalls::Concurrent, and other threads' operations never wait for it.
enum class HookCalls { OneAtATime, Concurrent };
void SetFaultHookForTesting(FaultHook hook, HookCalls calls = HookCalls::OneAtATime);  // empty: no faults
// How many flushing threads each DeferredFlush made from now on runs (the
// benchmarks measure the sizes); FlushingThreads::kThreads unless set.
void SetFlushingThreadsForTesting(int threads);

// Host error numbers for the faults tests inject.
int ErrorNoSpace();
int ErrorAccessDenied();
int ErrorSharingViolation();
int ErrorNotFound();

#ifndef _WIN32
namespace detail {
// glibc's conversions call by call, which the code page's tables are built from.
Text AnsiToTextByIconvForTesting(std::string_view bytes);
std::string TextToAnsiByIconvForTesting(TextView text);
bool AnsiTablesInUseForTesting();
// How many times a folder has been read for a case-insensitive lookup.
std::size_t FolderReadsForTesting();
}  // namespace detail
#endif

}  // namespace platform
