#pragma once
// Logical paths and their lookup on the host. Every file-system call of the system
// takes a logical path (a Windows path: UTF-16, "\" separators, drive letters,
// exactly as the legacy program writes them) and lets this layer resolve it.
//
// On Windows a logical path is the host path. On POSIX hosts logical paths resolve
// the way Wine resolves them, so the converter sees what the legacy program running
// under Wine sees (see ResolvePath).

#include <functional>
#include <optional>
#include <string>

#include "platform/io_result.h"

namespace platform {

#ifdef _WIN32
using HostPath = std::wstring;  // the host's own UTF-16 path
#else
using HostPath = std::string;   // UTF-8 bytes, as Wine keeps names on disk
#endif

// The host path a logical path names, or nothing when it cannot exist (a drive
// with no mapping, a UNC path). POSIX rules:
//  - the prefix is $WINEPREFIX, or ~/.wine; "X:" resolves through the prefix's
//    dosdevices/x: entry; "z:" is "/" when the prefix has no entry for it;
//  - after the drive, "\" and "/" both separate; each component is matched exactly,
//    failing that without regard to case; components that do not exist are kept
//    as they stand (so a file can be created there);
//  - a path beginning with "/" is a host path (backslashes in it still separate);
//  - a relative path resolves against the process's current folder.
std::optional<HostPath> ResolvePath(TextView logical);

// An operation's lookups (a reading, a conversion): while one lives, each drive's
// mapping is read once, the folders that paths are resolved below stay open, so
// a path is looked up from there (a long operation resolves thousands of paths
// below the same few folders), and the listings of large folders read to match
// names without regard to case are kept while each folder's stamp says nobody
// else changed it. A mapping changed, or a kept folder renamed or replaced,
// meanwhile is seen once the last one is gone; outside one, each call looks up
// afresh. `betweenSteps` (the caller's message pump) is called now and then
// during a long host call (reading a folder of many thousand names); it must not
// resolve paths itself. For the UI thread; may nest (the first keeper's pump serves).
class KeepResolvedFolders {
 public:
  explicit KeepResolvedFolders(std::function<void()> betweenSteps = {});
  ~KeepResolvedFolders();
  KeepResolvedFolders(const KeepResolvedFolders&) = delete;
  KeepResolvedFolders& operator=(const KeepResolvedFolders&) = delete;
};

// The logical path of a host path (what the open dialog returns): the drive whose
// mapped folder is the longest prefix of it, z: last. Empty when no drive holds it.
Text LogicalPath(const HostPath& host);

// The folder that was current when the program started, as a logical path. Folders
// the user gives without a drive or a root are taken from it, so they mean the
// same folder however often the process's current folder has changed since.
// Empty when no drive holds it.
Text StartFolder();

// The full logical path a path names: "/" becomes "\", repeated separators one,
// "." and ".." are resolved (never above the root), trailing separators dropped
// except the root's own ("C:\"). "X:" alone is the root of X; a relative path, a
// drive-relative one ("X:name") and one from the root ("\name") are completed
// from StartFolder(). On POSIX hosts a path beginning with "/" is a host path and
// becomes the logical path of its drive. Nothing when the path names no folder
// (empty, a NUL, a network path without its share, no start folder to complete it
// from, a host path no drive holds).
std::optional<Text> FullPath(TextView path);

// Whether `path` is `folder` or lies inside it, judged by the host's identity of
// folders: spellings that differ in case, "..", links or the drive mapped to the
// same folder all name the same folder. A path that does not exist yet is judged
// by its nearest existing folder. False when `folder` does not exist.
bool LiesWithin(TextView path, TextView folder);
// Whether two paths name one existing file (the same file on the host, however
// reached).
bool SameFile(TextView a, TextView b);

}  // namespace platform
