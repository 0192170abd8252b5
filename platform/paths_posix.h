#pragma once
// Logical paths as the POSIX implementations of this layer resolve them, beyond
// ResolvePath. Shared by those implementations; not for other callers.

#include <fcntl.h>

#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform::detail {

// A drive path ("X:...") with every component taken as written: what ResolvePath
// gives whenever that host path exists, found without looking at any folder. A
// call that succeeds on it may skip ResolvePath; one that fails must resolve and
// retry. While folders are kept (KeepResolvedFolders), calls name it relative to
// an open folder: `folder` and `name()` are for the *at() calls, valid until the
// next resolution. Nothing for other paths, a NUL, or a drive without a mapping.
struct ExactPath {
  std::string host;
  int folder = AT_FDCWD;
  size_t nameAt = 0;  // where the part relative to `folder` starts in `host`
  const char* name() const { return host.c_str() + nameAt; }
};
std::optional<ExactPath> ExactDrivePath(TextView logical);

// A host path as the *at() calls take it: relative to the deepest kept open folder
// it lies in while folders are kept, else as it stands (AT_FDCWD). `name` points
// into `host`.
struct HostAt {
  int folder = AT_FDCWD;
  const char* name = nullptr;
};
HostAt AtKeptFolder(const std::string& host);

// Calls the keeper's pump (KeepResolvedFolders), if any: for long host calls.
void BetweenSteps();

}  // namespace platform::detail
