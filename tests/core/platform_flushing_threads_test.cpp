// The flushing threads: every flush handed over is done before the wait ends, the
// first failure is told once, the caller's pump turns while it waits, and nothing
// handed over is left unreleased.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/flushing_threads.h"

namespace {

using platform::FlushingThreads;
using platform::IoResult;

IoResult Failed(int code) { return IoResult{false, code, u"failed"}; }

struct ThreadsRow {
  std::string name;
  int threads;
  int flushes;
};

class EveryFlushDone : public testing::TestWithParam<ThreadsRow> {};

TEST_P(EveryFlushDone, BeforeTheWaitEnds) {
  std::atomic<int> done{0};
  FlushingThreads flushing(GetParam().threads);
  for (int i = 0; i < GetParam().flushes; ++i)
    flushing.HandOver([&done] {
      ++done;
      return IoResult{};
    });
  EXPECT_TRUE(flushing.WaitForAll({}).ok);
  EXPECT_EQ(done, GetParam().flushes);
  EXPECT_EQ(flushing.Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, EveryFlushDone,
                         testing::Values(ThreadsRow{"OneThread", 1, 50}, ThreadsRow{"TwoThreads", 2, 50},
                                         ThreadsRow{"FourThreads", 4, 50}, ThreadsRow{"NothingHandedOver", 2, 0},
                                         ThreadsRow{"FewerThanWakeAThread", 2, FlushingThreads::kWakeEvery - 1}),
                         [](const auto& info) { return info.param.name; });

struct OutcomeRow {
  std::string name;
  std::vector<int> codes;  // each flush's outcome, 0 for success
  int told;                // the failure the wait tells, 0 for none
};

class WaitOutcome : public testing::TestWithParam<OutcomeRow> {};

// One thread does the flushes in the order they were handed over.
TEST_P(WaitOutcome, IsTheFirstFailureOnce) {
  FlushingThreads flushing(1);
  for (int code : GetParam().codes) flushing.HandOver([code] { return code ? Failed(code) : IoResult{}; });
  const IoResult outcome = flushing.WaitForAll({});
  EXPECT_EQ(outcome.ok, GetParam().told == 0);
  EXPECT_EQ(outcome.code, GetParam().told);
  EXPECT_TRUE(flushing.WaitForAll({}).ok) << "a failure is told once";
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WaitOutcome,
                         testing::Values(OutcomeRow{"AllSucceed", {0, 0, 0}, 0}, OutcomeRow{"OneFails", {0, 5, 0}, 5},
                                         OutcomeRow{"TwoFailTheFirstIsTold", {0, 7, 5}, 7}),
                         [](const auto& info) { return info.param.name; });

// A flush that lasts until the caller's pump has turned three times.
TEST(FlushingThreadsWait, TurnsThePumpWhileAFlushLasts) {
  std::mutex lock;
  std::condition_variable turned;
  int turns = 0;
  FlushingThreads flushing;
  flushing.HandOver([&] {
    std::unique_lock guard(lock);
    turned.wait(guard, [&] { return turns >= 3; });
    return IoResult{};
  });
  EXPECT_TRUE(flushing.WaitForAll([&] {
                        {
                          std::lock_guard guard(lock);
                          ++turns;
                        }
                        turned.notify_all();
                      }).ok);
  EXPECT_GE(turns, 3);
}

// What a flush holds is released however the flushing threads end.
TEST(FlushingThreadsEnd, ReleasesEveryFlushHandedOver) {
  auto held = std::make_shared<int>(0);
  {
    FlushingThreads flushing(2);
    for (int i = 0; i < 20; ++i) flushing.HandOver([held] { return IoResult{}; });
  }
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
