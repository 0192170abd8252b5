// The clock on Windows.

#include "platform/win/host_win.h"

#include "platform/clock.h"

namespace platform {

LocalTime Now() {
  // A pinned time takes the place of the system clock, which is then not read.
  if (std::optional<LocalTime> pinned = detail::PinnedTime()) return *pinned;
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace platform
