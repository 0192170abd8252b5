// Every core test runs without the read-ahead's threads unless it asks for them
// (platform::SetReadAheadForTesting): how often the reading's event loop turns
// depends on when their looks end, and the tests that count the turns pin them.
// tests/core/read_ahead_test.cpp runs the read-ahead itself.
#include <gtest/gtest.h>

#include "platform/read_ahead.h"

namespace {

class NoReadAhead : public ::testing::Environment {
 public:
  NoReadAhead() { SetUp(); }
  void SetUp() override { platform::SetReadAheadForTesting(0, 1); }
  void TearDown() override { platform::SetReadAheadForTesting(-1, -1); }
};

const ::testing::Environment* const kNoReadAhead = ::testing::AddGlobalTestEnvironment(new NoReadAhead);

}  // namespace
