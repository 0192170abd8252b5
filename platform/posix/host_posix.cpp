// Helpers shared by the POSIX implementations of this layer (host_posix.h), and the
// host's error numbers for the faults tests inject.

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/pending_file.h"
#include "platform/posix/host_posix.h"
#include "platform/reason_language.h"

namespace platform {

IoResult detail::Failure(int code) { return IoResult{false, code, Utf8ToText(ReasonText(code))}; }

std::string detail::HomeFolder() {
  if (const char* home = getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

int detail::ErrorNotOpen() { return EBADF; }

int ErrorNoSpace() { return ENOSPC; }
int ErrorAccessDenied() { return EACCES; }
int ErrorSharingViolation() { return EBUSY; }
int ErrorNotFound() { return ENOENT; }

}  // namespace platform
