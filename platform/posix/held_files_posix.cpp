// Which failures on POSIX hosts mean that another program holds a file for now:
// EBUSY, which a Windows share mounted over SMB reports for a sharing violation.
// A local file system never refuses a rename or an open because a file is open
// elsewhere; ETXTBSY (writing a running program) cannot meet the new files written here.

#include <cerrno>

#include "platform/internal.h"

namespace platform {

std::optional<IoResult> detail::HeldFailure(const IoResult& failure, std::initializer_list<TextView> /*involved*/) {
  if (failure.code == EBUSY) return failure;
  return std::nullopt;
}

IoResult detail::InterruptedFailure() { return Failure(ECANCELED); }

}  // namespace platform
