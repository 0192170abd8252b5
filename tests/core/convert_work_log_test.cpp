// The Ver.4 work log's backup names and the backup copy that never overwrites.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "convert/ver4_work_log.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/testing.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TempPrefix;
using testsupport::WriteBytes;

// ------------------------------------------------------------ names

struct NameCase {
  const char* name;
  // GoogleTest finds this friend by argument-dependent lookup, so a failure shows the case name
  // instead of a dump of the struct's bytes.
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
  platform::LocalTime time;
  // Counts from 1. Attempt 1 adds no suffix, while 2 and up append an underscore and the number,
  // unpadded.
  int attempt;
  std::u16string expected;
};

class BackupNames : public testing::TestWithParam<NameCase> {};

TEST_P(BackupNames, StampedWithTheStartTime) {
  EXPECT_EQ(convert::BackupName(GetParam().time, GetParam().attempt), GetParam().expected);
}

// The padding case uses single digits for month to second, so 2024-1-2 3:04:05 must become
// 20240102030405; a dropped zero would shorten the stamp.
INSTANTIATE_TEST_SUITE_P(
    Stamps, BackupNames,
    testing::Values(
        NameCase{"AfternoonOnTwentyFourHourClock", {2017, 8, 7, 15, 30, 45}, 1,
                 u"work_log_20170807153045.txt"},
        NameCase{"EveryFieldPaddedToTwoDigits", {2024, 1, 2, 3, 4, 5}, 1,
                 u"work_log_20240102030405.txt"},
        NameCase{"SecondAttemptInTheSameSecond", {2017, 8, 7, 15, 30, 45}, 2,
                 u"work_log_20170807153045_2.txt"},
        NameCase{"TwelfthAttempt", {2017, 12, 31, 23, 59, 59}, 12,
                 u"work_log_20171231235959_12.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the copy

constexpr char16_t kWorkLog[] = u"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\work_log.txt";
constexpr char16_t kBackupFolder[] = u"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\";
// The same folder as kBackupFolder, without the drive and with forward slashes, as passed to
// HostC. Change the two together, or the tests will look in a different place from the code.
constexpr char kFolderHost[] = "users/me/AppData/Roaming/Kestrel4/projects/";
const platform::LocalTime kStart{2017, 8, 7, 15, 30, 45};
// The byte order mark and CRLF line ends make a re-encoded or newline-converted copy differ from
// the source in the byte comparison.
const std::string kOldLog = "\xEF\xBB\xBFold\r\nlog\r\n";

struct CopyCase {
  const char* name;
  friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
  std::vector<std::string> taken;  // backup names that exist already
  std::u16string expectedName;
};

class BackupFolder : public testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so an installed hook can't leak into the next
  // test.
  void TearDown() override { platform::SetFaultHookForTesting({}); }
  TempPrefix prefix_;
};

class BackupCopy : public BackupFolder, public testing::WithParamInterface<CopyCase> {};

TEST_P(BackupCopy, TakesTheFirstFreeNameAndKeepsTheOthers) {
  // Each existing backup holds its own name, so the final loop notices if one was overwritten or
  // swapped with another.
  for (const std::string& name : GetParam().taken)
    WriteBytes(prefix_.HostC(kFolderHost + name), "earlier backup " + name);
  WriteBytes(prefix_.HostC(std::string(kFolderHost) + "work_log.txt"), kOldLog);

  const auto backup = convert::BackupWorkLog(kWorkLog, kBackupFolder, kStart);

  // Must be an ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(backup.has_value());
  EXPECT_EQ(*backup, std::u16string(kBackupFolder) + GetParam().expectedName);
  EXPECT_EQ(ReadBytes(prefix_.HostC(kFolderHost + platform::TextToUtf8(GetParam().expectedName))),
            kOldLog);
  for (const std::string& name : GetParam().taken)
    EXPECT_EQ(ReadBytes(prefix_.HostC(kFolderHost + name)), "earlier backup " + name);
}

// In the last case attempts 1 and 2 hit existing files, so attempt 3 gives the _3 name.
INSTANTIATE_TEST_SUITE_P(
    Names, BackupCopy,
    testing::Values(CopyCase{"NoneTaken", {}, u"work_log_20170807153045.txt"},
                    CopyCase{"PlainTaken", {"work_log_20170807153045.txt"},
                             u"work_log_20170807153045_2.txt"},
                    CopyCase{"PlainAndSecondTaken",
                             {"work_log_20170807153045.txt", "work_log_20170807153045_2.txt"},
                             u"work_log_20170807153045_3.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupFolder, FailedCopyGivesNothingAndLeavesNoFile) {
  WriteBytes(prefix_.HostC(std::string(kFolderHost) + "work_log.txt"), kOldLog);
  // A nonzero result makes the operation fail and 0 lets it proceed, so only the copy step breaks
  // here.
  platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView) {
    return op == platform::FileOp::Copy ? platform::ErrorNoSpace() : 0;
  });
  EXPECT_FALSE(convert::BackupWorkLog(kWorkLog, kBackupFolder, kStart).has_value());
  platform::SetFaultHookForTesting({});
  // This is the attempt 1 name for kStart, the one the copy would take in a folder without
  // backups.
  EXPECT_FALSE(std::filesystem::exists(prefix_.HostC(std::string(kFolderHost) +
                                                     "work_log_20170807153045.txt")));
}

// ------------------------------------------------------------ records

TEST(Ver4Record, FiveLinesInOrderUnchanged) {
  text::LineList lines{u"earlier"};
  convert::AppendRecord(lines, u"遠足", u"", u" ", u"D:\\photo\\ ", u"scode=1,2");
  // The empty line, the lone space and the trailing space after the path must survive, so trimming
  // or skipping blanks would fail here.
  EXPECT_EQ(lines, (text::LineList{u"earlier", u"遠足", u"", u" ", u"D:\\photo\\ ", u"scode=1,2"}));
}

}  // namespace
