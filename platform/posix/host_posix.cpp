// Helpers shared by the POSIX implementations of this layer, and the host's error
// numbers for the faults tests inject.

#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/pending_file.h"
#include "platform/reason_language.h"

namespace platform {

IoResult detail::Failure(int code) { return IoResult{false, code, Utf8ToText(ReasonText(code))}; }

int detail::ErrorNotOpen() { return EBADF; }

int ErrorNoSpace() { return ENOSPC; }
int ErrorAccessDenied() { return EACCES; }
int ErrorSharingViolation() { return EBUSY; }
int ErrorNotFound() { return ENOENT; }

}  // namespace platform
