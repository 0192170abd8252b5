// Every stored fuzz input, replayed through the same entry the fuzz target runs:
// each one once crashed a reader or broke a property, or is a seed of its target.

// The reference models decode through glibc iconv: POSIX hosts only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "platform/codepage.h"

namespace {

namespace fs = std::filesystem;

struct StoredInput {
  std::string target;
  fs::path file;
};

std::vector<StoredInput> StoredInputs() {
  std::vector<StoredInput> inputs;
  for (const auto& target : fuzzing::Targets()) {
    fs::path folder = fs::path(LUMORA_TEST_DATA_DIR) / "fuzz" / target.name;
    if (!fs::is_directory(folder)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) inputs.push_back({target.name, file});
  }
  return inputs;
}

std::string TestName(const StoredInput& input) {
  std::string name = input.target + "_" + input.file.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

void PrintTo(const StoredInput& input, std::ostream* os) { *os << input.file.string(); }

class FuzzReplay : public testing::TestWithParam<StoredInput> {};

TEST_P(FuzzReplay, HoldsEveryProperty) {
  ASSERT_EQ(platform::AnsiCodePage(), 932) << "the stored inputs assume code page 932";
  const fuzzing::Scratch scratch;
  const std::string data = testsupport::ReadBytes(GetParam().file);
  EXPECT_EQ(fuzzing::FindTarget(GetParam().target)->entry(data, scratch), "");
}

INSTANTIATE_TEST_SUITE_P(StoredInputs, FuzzReplay, testing::ValuesIn(StoredInputs()),
                         [](const auto& info) { return TestName(info.param); });

TEST(FuzzTargets, EveryTargetHasStoredInputs) {
  for (const auto& target : fuzzing::Targets()) {
    fs::path folder = fs::path(LUMORA_TEST_DATA_DIR) / "fuzz" / target.name;
    EXPECT_TRUE(fs::is_directory(folder) && !fs::is_empty(folder)) << target.name;
  }
}

}  // namespace

#endif  // _WIN32
