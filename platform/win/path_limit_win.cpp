// The reason of a failure on a path too long for the system's calls.
#include "platform/win/host_win.h"

#include "platform/path_limit.h"
#include "platform/paths.h"

namespace platform {

namespace {

// How the system tells a call on a path it cannot take.
bool MayMeanTooLong(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return true;
    default:
      return false;
  }
}

}  // namespace

Text FailureReason(TextView path, const IoResult& failure) {
  if (failure.ok || !MayMeanTooLong(failure.code)) return failure.message;
  const std::optional<Text> full = FullPath(path);
  if (!full || full->size() < MAX_PATH) return failure.message;
  return detail::ErrorText(ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace platform
