#pragma once
// The local time, as the work logs stamp it.

namespace platform {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime Now();

}  // namespace platform
