// Every core test runs with the pauses before another try on a held file taking no
// time, so a test that holds a file for good (an injected sharing violation) ends
// as soon as the tries are done. Tests that look at the pauses record them.
#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

class NoRealPauses : public ::testing::Environment {
 public:
  // Also while the tables of parameterized tests are made, before any SetUp: a row
  // may ask the platform for the host's text of a sharing violation.
  NoRealPauses() { SetUp(); }
  void SetUp() override { platform::SetPauseSleepForTesting([](std::chrono::milliseconds) {}); }
  void TearDown() override { platform::SetPauseSleepForTesting({}); }
};

const ::testing::Environment* const kNoRealPauses = ::testing::AddGlobalTestEnvironment(new NoRealPauses);

}  // namespace
