#pragma once
// A slow disk for the benchmarks: through the fault seam, every flush of a written
// file or folder takes the given time and then goes on as the host does it, as on a
// disk that needs that long to write back. The pause goals are measured there too.

#include <chrono>
#include <thread>

#include "platform/testing.h"

namespace bench {

inline void MakeEveryFlushTake(std::chrono::milliseconds delay) {
  platform::SetFaultHookForTesting(
      [delay](platform::FileOp op, platform::TextView) {
        if (op == platform::FileOp::Flush) std::this_thread::sleep_for(delay);
        return 0;
      },
      platform::HookCalls::Concurrent);
}

inline void MakeFlushesFast() { platform::SetFaultHookForTesting({}); }

}  // namespace bench
