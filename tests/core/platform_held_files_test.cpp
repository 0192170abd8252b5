// A call that meets a file another program holds for a moment is tried again after
// growing pauses, for the retry time in all, with the operation's pump turning
// during each pause; anything else fails at once.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "platform/held_files.h"
#include "platform/internal.h"
#include "platform/testing.h"

namespace {

using std::chrono::milliseconds;
using platform::IoResult;

template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// A call that fails with `error` its first `failures` times, then succeeds; the
// pauses between its tries are recorded (their slices added up per pause).
class HeldCall {
 public:
  HeldCall(int failures, int error) : failures_(failures), error_(error) {
    platform::SetPauseSleepForTesting([this](milliseconds slice) {
      slices_.push_back(slice);
      pauses_.back() += slice;
    });
  }
  ~HeldCall() { platform::SetPauseSleepForTesting([](milliseconds) {}); }

  IoResult Run() {
    return platform::detail::RetryWhileHeld(
        [this] {
          ++tries_;
          if (tries_ > failures_) return IoResult{};
          pauses_.push_back(milliseconds{0});
          return IoResult{false, error_, u"held"};
        },
        {});
  }

  int tries_ = 0;
  std::vector<milliseconds> pauses_;  // the last entry is a pause that may not have been taken
  std::vector<milliseconds> slices_;

  std::vector<milliseconds> Taken() const {
    std::vector<milliseconds> taken = pauses_;
    while (!taken.empty() && taken.back() == milliseconds{0}) taken.pop_back();
    return taken;
  }

 private:
  int failures_;
  int error_;
};

// ---------------------------------------------------------------- held, then free

struct FreeRow {
  const char* name;
  int failures;
  std::vector<milliseconds> pauses;
};

class HeldThenFree : public ::testing::TestWithParam<FreeRow> {};

TEST_P(HeldThenFree, SucceedsAfterGrowingPauses) {
  HeldCall call(GetParam().failures, platform::ErrorSharingViolation());
  EXPECT_TRUE(call.Run().ok);
  EXPECT_EQ(call.tries_, GetParam().failures + 1);
  EXPECT_EQ(call.Taken(), GetParam().pauses);
}

INSTANTIATE_TEST_SUITE_P(
    Retry, HeldThenFree,
    ::testing::Values(FreeRow{"FreeAtOnce", 0, {}}, FreeRow{"HeldForOneTry", 1, {milliseconds{10}}},
                      FreeRow{"HeldForAQuarterSecond", 5,
                              {milliseconds{10}, milliseconds{20}, milliseconds{40}, milliseconds{80}, milliseconds{160}}},
                      FreeRow{"PausesStopGrowingAtHalfASecond", 8,
                              {milliseconds{10}, milliseconds{20}, milliseconds{40}, milliseconds{80}, milliseconds{160},
                               milliseconds{320}, milliseconds{500}, milliseconds{500}}}),
    RowName<FreeRow>);

// ---------------------------------------------------------------- held for good

TEST(HeldLongerThanTheRetryTime, FailsAsHeldOnceThePausesAddUpToIt) {
  HeldCall call(1'000'000, platform::ErrorSharingViolation());
  const IoResult result = call.Run();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, platform::ErrorSharingViolation());
  EXPECT_FALSE(platform::IsInterrupted(result));
  const std::vector<milliseconds> taken = call.Taken();
  EXPECT_EQ(std::accumulate(taken.begin(), taken.end(), milliseconds{0}), platform::kHeldRetryTime);
  EXPECT_EQ(call.tries_, static_cast<int>(taken.size()) + 1);
}

// ---------------------------------------------------------------- not a hold

struct NotHeldRow {
  const char* name;
  int error;
};

class NotHeld : public ::testing::TestWithParam<NotHeldRow> {};

TEST_P(NotHeld, FailsAtOnce) {
  HeldCall call(1, GetParam().error);
  const IoResult result = call.Run();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, GetParam().error);
  EXPECT_EQ(call.tries_, 1);
  EXPECT_TRUE(call.Taken().empty());
}

INSTANTIATE_TEST_SUITE_P(Retry, NotHeld,
                         ::testing::Values(NotHeldRow{"Missing", platform::ErrorNotFound()},
                                           NotHeldRow{"DeniedWithNothingHeld", platform::ErrorAccessDenied()},
                                           NotHeldRow{"DiskFull", platform::ErrorNoSpace()}),
                         RowName<NotHeldRow>);

// ---------------------------------------------------------------- the window during a pause

// The pump turns at least every few milliseconds of a pause, so the window's event
// loop is never held up by one for longer than its own interval.
TEST(PauseWhileHeld, PumpsAfterEverySliceOfAPause) {
  int pumps = 0;
  const platform::PauseWhileHeld pausing([&] {
    ++pumps;
    return true;
  });
  HeldCall call(3, platform::ErrorSharingViolation());
  EXPECT_TRUE(call.Run().ok);
  EXPECT_EQ(pumps, static_cast<int>(call.slices_.size()));
  for (milliseconds slice : call.slices_) EXPECT_LE(slice, milliseconds{5});
}

// ESC during a pause: the call is not tried again and fails as interrupted.
TEST(PauseWhileHeld, APumpThatSaysStopEndsTheWait) {
  int pumps = 0;
  const platform::PauseWhileHeld pausing([&] { return ++pumps < 3; });
  HeldCall call(10, platform::ErrorSharingViolation());
  const IoResult result = call.Run();
  EXPECT_TRUE(platform::IsInterrupted(result));
  EXPECT_EQ(call.tries_, 2);
  EXPECT_EQ(pumps, 3);
}

// Outside an operation nobody's pump is called; the innermost operation's serves.
TEST(PauseWhileHeld, TheInnermostOperationsPumpServesAndGoesWithIt) {
  int outer = 0, inner = 0;
  const platform::PauseWhileHeld outerPausing([&] { return ++outer, true; });
  {
    const platform::PauseWhileHeld innerPausing([&] { return ++inner, true; });
    HeldCall call(1, platform::ErrorSharingViolation());
    call.Run();
  }
  EXPECT_EQ(outer, 0);
  EXPECT_GT(inner, 0);
  HeldCall call(1, platform::ErrorSharingViolation());
  call.Run();
  EXPECT_GT(outer, 0);
}

}  // namespace
