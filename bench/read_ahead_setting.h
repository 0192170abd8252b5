#pragma once
// LUMORA_READ_AHEAD=THREADS,DEPTH sets the read-ahead's sizes for a benchmark run
// (THREADS 0: none), so the sizes can be measured side by side.
#include <cstdlib>

#include "platform/read_ahead.h"

namespace bench {

inline void ApplyReadAheadSetting() {
  const char* setting = std::getenv("LUMORA_READ_AHEAD");
  if (!setting || !*setting) return;
  char* end = nullptr;
  const long threads = std::strtol(setting, &end, 10);
  const long depth = (end && *end == ',') ? std::strtol(end + 1, nullptr, 10) : -1;
  platform::SetReadAheadForTesting(static_cast<int>(threads), static_cast<int>(depth));
}

}  // namespace bench
