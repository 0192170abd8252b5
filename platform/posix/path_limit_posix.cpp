// POSIX hosts report a name too long as such (ENAMETOOLONG).
#include "platform/path_limit.h"

namespace platform {

Text FailureReason(TextView, const IoResult& failure) { return failure.message; }

}  // namespace platform
