#pragma once
// The resolver of logical paths on a POSIX host, with Wine's rules, and what it
// keeps between lookups. Owned by the lookup session (paths_posix.h), which serves
// it to this layer's POSIX implementations; not for other callers.
//
// The rules:
//  - A logical path is a Windows path in UTF-16. "\" and "/" both separate; empty
//    names are dropped; a NUL resolves to nothing (the host would cut the path there).
//  - The prefix is $WINEPREFIX, else ~/.wine. Drive "X:" (either case) is the host
//    folder the prefix's dosdevices/x: names: a link (a relative one taken from
//    dosdevices/), or a folder standing there. A drive without an entry has no
//    mapping, except z:, which is then "/".
//  - "\\server\share\rest" lies in <prefix>/dosdevices/unc/server/share/rest;
//    without a server and a share it names nothing.
//  - "\rest" lies on the drive of the process's current folder; a path beginning
//    with "/" is a host path (backslashes in it still separate); any other
//    relative path is taken from the process's current folder.
//  - "." is dropped and ".." takes away the name before it, never above the root:
//    the drive's folder, the share, "/" (detail::WithoutDots).
//  - Each name, server and share included, is matched exactly and, failing that,
//    without regard to case by Windows' rule (SameNameIgnoringCase; the first entry
//    the host lists when several match). A name that does not exist is kept as
//    written, so a file can be created there, and so is every name after it.
//  - Back from the host (DriveOf): the drive whose folder is the longest prefix of
//    a host path, z: last.
//
// What it keeps, for its own life (one lookup session: an operation's
// KeepResolvedFolders, else one call):
//  - each drive's mapping, read at its first use. A change of $WINEPREFIX drops
//    them all at the next lookup; a changed dosdevices entry is seen by the next
//    session.
//  - the listings of large folders read to match a name without regard to case
//    (FolderListings, folder_cache_posix.h). One serves while the folder's
//    identity and change stamp are those it was read with, or those this
//    process's own change left: the session reports each of its changes
//    (BeforeChange, AfterChange). Another program's change moves the stamp, and the
//    next lookup reads the folder again.
// The folders kept open belong to the session; the resolver reaches host paths
// through it (HostReach), and calls its pump while it reads a long folder.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_result.h"
#include "platform/posix/folder_cache_posix.h"
#include "platform/posix/host_posix.h"

namespace platform::detail {

class WineLookup {
 public:
  explicit WineLookup(const HostReach& reach);
  WineLookup(const WineLookup&) = delete;
  WineLookup& operator=(const WineLookup&) = delete;

  // ResolvePath (platform/paths.h).
  std::optional<std::string> Resolve(TextView logical);

  // The host folder of a drive's dosdevices entry, without the z: fallback; `letter`
  // in lower case.
  std::optional<std::string> MappedDrive(char letter);
  // The host folder of drive `letter` (either case), z: falling back to "/".
  std::optional<std::string> DriveRoot(char16_t letter);
  // The same, kept by the resolver: valid until its next lookup; null without one.
  const std::string* DriveFolder(char16_t letter);
  // The drive (upper-case letter) and the rest of `host`, an absolute normalised
  // host path, for the longest mapped prefix, z: last; 0 when no drive holds it.
  char DriveOf(const std::string& host, std::string& rest);
  // The host folder of the drive or share a logical path lies on; "/" for host
  // paths and relative ones. Nothing when the drive has no mapping.
  std::optional<std::string> DriveRootOf(TextView logical);

  // Around one system call of this process that changes the names in the host
  // folder `folder` (FolderListings' BeforeChange and AfterChange).
  void BeforeChange(const std::string& folder) { listings_.BeforeChange(folder); }
  void AfterChange(const std::string& folder, const std::string& removed, const std::string& added) {
    listings_.AfterChange(folder, removed, added);
  }

 private:
  const std::optional<std::string>& Mapped(char letter);  // MappedDrive's, kept
  std::optional<std::string> CurrentDriveRoot();
  std::string Walk(const std::string& root, const std::vector<std::string>& names);
  bool Exists(const std::string& host);

  const HostReach& reach_;
  std::string prefix_;
  std::array<std::optional<std::optional<std::string>>, 26> mapped_;  // outer: read yet
  FolderListings listings_;
};

// An absolute host path with "." and ".." resolved and no empty names.
std::string NormalizeHost(const std::string& absolute);
// The process's current folder ("/" when it cannot be told).
std::string CurrentFolder();

}  // namespace platform::detail
