#pragma once
// Why a call on a path failed, as a message that names the path tells it.

#include "platform/io_result.h"

namespace platform {

// The reason to show for `failure`, met by a call on `path`. On Windows every call
// on a path of MAX_PATH (260) characters or more fails, and is often told as a
// path not found or an invalid name: the reason is then the system's text for a
// name too long. Otherwise (and on POSIX hosts, where ENAMETOOLONG says so itself)
// the failure's own text.
Text FailureReason(TextView path, const IoResult& failure);

}  // namespace platform
