// The clock on POSIX hosts.

#include <ctime>

#include "platform/clock.h"
#include "platform/internal.h"

namespace platform {

// A pinned time, when set, wins over the system's local time.
LocalTime Now() {
  if (auto pinned = detail::PinnedTime()) return *pinned;
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0: 124, 0 becomes 2024, 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace platform
