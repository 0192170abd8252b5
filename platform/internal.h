#pragma once
// Shared by the portable protocols of this layer and their host sides (posix/,
// win/); not for other callers. Each host implements the host steps declared here.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/io_result.h"
#include "platform/path_pieces.h"
#include "platform/testing.h"

namespace platform::detail {

// The host's failure for its error number `code`, with the host's text for it.
IoResult Failure(int code);
// The failure of opening what is no file on a disk to read it, as the host's `code`.
IoResult NotARegularFile(int code);
// The error number a test asked `op` on `path` to fail with; 0 when none.
int InjectedFault(FileOp op, TextView path);
// The hook in force when it was taken, for an operation done later on another
// thread: a deferred file's flush is asked of the hook in force when it was written.
class FaultHookInForce {
 public:
  int Ask(FileOp op, TextView path) const;
  struct Hook;

 private:
  friend FaultHookInForce CurrentFaultHook();
  std::shared_ptr<const Hook> hook_;
};
FaultHookInForce CurrentFaultHook();
// Runs `attempt` again while it fails because a file is held by another program
// (as HeldFailure judges, for the files and folders `involved`), after the pauses
// of platform/held_files.h, for kHeldRetryTime of pauses in all. The outcome of
// the last try: a success, a failure that is not a hold, the hold once the time is
// spent, or an interruption.
IoResult RetryWhileHeld(const std::function<IoResult()>& attempt, std::initializer_list<TextView> involved);
// The host's one try of CreateFolders.
IoResult CreateFoldersOnce(TextView path);
// The host's judgement of a failure: when it means a file is held by another
// program for now, the failure to report if it lasts (the host's "in use by
// another program" where the host said only "access denied"); nothing when it is
// no hold (missing, denied for good, out of space). It may look at `involved`.
std::optional<IoResult> HeldFailure(const IoResult& failure, std::initializer_list<TextView> involved);
// The failure of a wait the user ended.
IoResult InterruptedFailure();
// The pinned time when a test pinned the clock.
std::optional<LocalTime> PinnedTime();
// The process's current folder when it started, as a logical path (the host's own
// StartFolder).
Text HostStartFolder();
// The form two characters share when they differ only in case (Windows' rule for names).
char16_t FoldCase(char16_t c);

// The names between the separators of a logical path, empty ones left out.
std::vector<TextView> NamesOf(TextView path);
// Calls onName(name) for each of NamesOf(path), in order, with nothing kept.
template <typename OnName>
void ForEachName(TextView path, OnName&& onName) {
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (i > start) onName(path.substr(start, i - start));
    start = i + 1;
  }
}

// The names of a path with "." dropped and each ".." taking away the name kept
// before it, but never one of the first `floor` (a root's names): the one rule of
// "." and ".." on every host, for UTF-16 and for host names alike.
template <typename Name>
std::vector<Name> WithoutDots(std::vector<Name> names, size_t floor = 0) {
  using Char = typename Name::value_type;
  static constexpr Char kDots[] = {Char('.'), Char('.')};
  const std::basic_string_view<Char> dot(kDots, 1), dotDot(kDots, 2);
  size_t kept = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::basic_string_view<Char> name(names[i]);
    if (name == dot) continue;
    if (name == dotDot) {
      if (kept > floor) --kept;
      continue;
    }
    if (kept != i) names[kept] = std::move(names[i]);
    ++kept;
  }
  names.resize(kept);
  return names;
}

}  // namespace platform::detail
