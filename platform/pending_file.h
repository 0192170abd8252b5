#pragma once
// The host side of the atomic write (AtomicFile) and of the deferred flush
// (DeferredFlush): a few small steps, implemented once per host (files_posix.cpp,
// files_win.cpp). The fault seam is asked here only by a file's own flush on a
// flushing thread (Windows); AtomicFile and DeferredFlush ask it before every other
// step, in one order for every host. Not for other callers.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/paths.h"

namespace platform::detail {

// A file being written for a target that does not carry the target's name yet:
// without a name where the host has such files, else under a temporary name in
// the target's folder. Destroyed before Place succeeded, it leaves nothing behind.
class PendingFile {
 public:
  virtual ~PendingFile() = default;

  // The host folder the target lies in.
  virtual const HostPath& Folder() const = 0;
  virtual IoResult Write(std::string_view bytes) = 0;
  // After each piece of a file written in pieces: what was written since the last
  // call starts on its way to disk, and what started before it is waited for.
  virtual void PushWritten() = 0;
  // The bytes on disk now.
  virtual IoResult Flush() = 0;
  // Gives the complete file the target's name; Replace::Never never replaces what
  // is there.
  virtual IoResult Place(Replace replace) = 0;
  // After Place: the file closed, and its name on disk with it.
  virtual IoResult MakeNameDurable() = 0;
  // Before Place: the file closed and its temporary name removed (nothing to do
  // where it has none). May fail, while another program holds the file, and be
  // tried again.
  virtual IoResult Discard() = 0;
  // The temporary name as a logical path, for the host to tell whether another
  // program holds the file (HeldFailure); empty where the file has none or the host
  // judges holds by the failure alone.
  virtual Text TemporaryPath() const = 0;
};

// Creates the pending file for the logical path `target` in its folder, which must
// exist. With Replace::Never it fails with "exists" where the host tells cheaply
// that the target is there; elsewhere Place tells.
IoResult CreatePendingFile(TextView target, Replace replace, std::unique_ptr<PendingFile>& file);

// What a host keeps of the files of one DeferredFlush from their naming to its end,
// and what of them it hands to the flush's threads (`threads`, which outlive it).
// Called on the writer's thread; FlushFolder runs on a flushing thread.
class DeferredFiles {
 public:
  virtual ~DeferredFiles() = default;

  // Before the first bytes of a file in `folder` are written.
  virtual void Expect(const HostPath& folder) = 0;
  // After `file` (one this host created, for the logical path `path`) got its name;
  // it is destroyed right after. What it still holds open goes to the threads.
  virtual void Adopt(PendingFile& file, TextView path) = 0;
  // Once every adopted file's own flush is done: makes the names and bytes of the
  // files in `folder` durable, and tells any write error the host saw there since
  // the first of them was expected. Folders may be flushed at the same time.
  virtual IoResult FlushFolder(const HostPath& folder) = 0;
  // Lets go of every folder (those a fault kept from being flushed included).
  virtual void Forget() = 0;
};

std::unique_ptr<DeferredFiles> NewDeferredFiles(FlushingThreads& threads);

// The temporary files of this program's writers, in the target's folder:
// "<start><pid>-<n>-<random>.tmp". No project file or work log ever starts with ".~".
inline constexpr std::string_view kTemporaryStart = ".~lumora-";
inline constexpr std::string_view kTemporaryEnd = ".tmp";

// A name no other temporary file of the process `pid` (this one) has had.
std::string TemporaryName(uint32_t pid);

// The process that made a temporary file of ours, or 0 when `name` is not one.
template <typename Char>
uint32_t WriterOfTemporary(std::basic_string_view<Char> name) {
  const auto holds = [&name](size_t at, std::string_view ascii) {
    return std::equal(ascii.begin(), ascii.end(), name.begin() + at, [](char a, Char c) { return Char(a) == c; });
  };
  const size_t start = kTemporaryStart.size();
  if (name.size() < start + kTemporaryEnd.size()) return 0;
  const size_t end = name.size() - kTemporaryEnd.size();
  if (!holds(0, kTemporaryStart) || !holds(end, kTemporaryEnd)) return 0;
  uint64_t pid = 0;
  size_t at = start;
  for (; at < end && at - start < 10 && name[at] >= Char('0') && name[at] <= Char('9'); ++at)
    pid = pid * 10 + static_cast<uint64_t>(name[at] - Char('0'));
  const bool ours = at > start && at < end && name[at] == Char('-') && pid <= UINT32_MAX;
  return ours ? static_cast<uint32_t>(pid) : 0;
}

// The host's error number for a call on a file that is not open.
int ErrorNotOpen();

}  // namespace platform::detail
