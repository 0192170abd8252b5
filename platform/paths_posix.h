#pragma once
// Logical paths as the POSIX implementations of this layer resolve them, beyond
// ResolvePath. Shared by those implementations; not for other callers.

#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform::detail {

// The host path of a drive path ("X:...") with every component taken as written:
// what ResolvePath gives whenever that host path exists, found without looking at
// any folder. Nothing for other paths, a NUL, or a drive without a mapping. A call
// that succeeds on it may skip ResolvePath; one that fails must resolve and retry.
std::optional<std::string> ExactDrivePath(TextView logical);

}  // namespace platform::detail
