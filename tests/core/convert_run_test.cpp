// The conversion run over a history grid filled as the loader fills it: project
// files and the Ver.4 work log byte for byte, numbering, skip rules, progress,
// refusals, stops, the backup and the final save.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "history/history_grid.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/testing.h"
#include "platform/virtual_store.h"
#include "support/row_status_support.h"
#include "support/test_support.h"
#include "text/text_files.h"

namespace {

namespace fs = std::filesystem;
using history::ColCreated;
using history::ColDestination;
using history::ColLot;
using history::ColProjectName;
using history::ColSerialInfo;
using history::ColStatus;
using testsupport::ReadBytes;
using testsupport::Sjis;
using testsupport::U16;
using testsupport::WriteBytes;

// No backslash at the end: several fault hooks compare the path they are given with this text to
// pick out operations on the folder itself. The host form below does end in a slash, so that file
// names can be appended to it directly.
constexpr char16_t kProjects[] = u"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects";
const std::string kProjectsHost = "users/me/AppData/Roaming/Kestrel4/projects/";
const std::string kBom = "\xEF\xBB\xBF";
const std::string kOldLog = kBom + "old\r\nrecords\r\n";
// The digits are the clock value from SetUp, year to second: 2017, 8, 7, 15, 30, 45 gives
// 20170807153045. Change one and the other has to follow.
const std::string kBackupName = "work_log_20170807153045.txt";  // the pinned start time

constexpr char16_t kSaved[] = u"保存しました。";
constexpr char16_t kAborted[] = u"中断しました。";
constexpr char16_t kFolderNotSet[] = u"プロジェクトフォルダが未設定の為保存出来ませんでした。";
constexpr char16_t kFolderNotCreated[] = u"プロジェクトフォルダを作成出来ませんでした。";
constexpr char16_t kCommaInName[] = u"フォルダ名に半角カンマは使えません";
constexpr char16_t kBackupFailed[] = u"work_logファイルのバックアップが行えませんでした。";
constexpr char16_t kSerialInfoNotSaved[] = u"連番情報ファイルが保存出来ませんでした。";
constexpr char16_t kInsideLegacyInstallation[] = u"旧版インストールフォルダー内には保存出来ません。";

// Tests fill this by position, so a new field belongs after the present ones and needs a default
// value. A row that leaves out the last field gets a serial info file with one line of seven
// commas, which the conversion widens.
struct GridRow {
  std::string name;     // UTF-8
  std::string created;
  std::string serialInfo;  // file name under C:\Kestrel3\data, written when `legacy` is set
  std::string destination;
  std::string lot;
  std::u16string status;
  const char* legacy = "A,B,C,D,E,F,G,H\r\n";  // UTF-8, stored in code page 932; nullptr: no file
};

std::u16string SerialInfoPath(const std::string& file) {
  return U16("C:\\Kestrel3\\data\\" + file);
}

// The host's own text for an error number, as the platform layer gives it.
std::u16string HostReason(int error) {
  // The wording is obtained by making an open fail with the wanted number and keeping the message,
  // so no test has to spell out the host's text. The call replaces the fault hook and then clears
  // it, so it has to come before a test installs its own hook or after that hook is cleared.
  platform::SetFaultHookForTesting([error](platform::FileOp op, platform::TextView) {
    return op == platform::FileOp::OpenRead ? error : 0;
  });
  std::string bytes;
  const std::u16string reason = platform::ReadWholeFile(u"C:\\any", platform::Share::ReadOnly, bytes).message;
  platform::SetFaultHookForTesting({});
  return reason;
}

// A Wine-style prefix with the Ver.4 projects folder, a pinned clock and code page,
// and the process's current folder restored afterwards.
class ConversionRunTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::AnsiCodePage(), 932);
    std::error_code gone;  // an earlier test may have left the process in a removed folder
    // The error_code form returns an empty path on failure instead of throwing. The temporary
    // folder then stands in, so that TearDown has a real folder to go back to.
    savedCurrent_ = fs::current_path(gone);
    if (gone) savedCurrent_ = fs::temp_directory_path();
    // The clock stands still for the whole test, so two runs in one test get the same time stamp.
    // The test of the second backup name depends on this.
    platform::SetClockForTesting([] { return platform::LocalTime{2017, 8, 7, 15, 30, 45}; });
    platform::SetFaultHookForTesting({});
    fs::create_directories(prefix_.HostC(kProjectsHost));
    // The default folder is kept with its backslash at the end, unlike the text of Edit2. The
    // backup of the work log goes to this folder, the project files to the one Edit2 names.
    state_.DefaultProjectFolder = std::u16string(kProjects) + u"\\";
    state_.WorkLogName = u"work_log.txt";
  }
  // This runs before the fixture's members are destroyed, so the process has left the temporary
  // prefix by the time prefix_ goes. If the saved folder no longer exists, the host's temporary
  // folder is used instead.
  void TearDown() override {
    platform::SetFaultHookForTesting({});
    platform::SetClockForTesting({});
    std::error_code gone;
    fs::current_path(savedCurrent_, gone);
    if (gone) fs::current_path(fs::temp_directory_path());
  }

  // Records start at row 1, so n records need n + 1 grid rows. The record count is passed on its
  // own because some tests want it to differ from the number of rows, as in three rows for four
  // records.
  void Fill(const std::vector<GridRow>& rows, int recordCount) {
    grid_.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
      const GridRow& row = rows[static_cast<size_t>(r - 1)];
      grid_.SetCell(ColProjectName, r, U16(row.name));
      grid_.SetCell(ColCreated, r, U16(row.created));
      grid_.SetCell(ColSerialInfo, r, SerialInfoPath(row.serialInfo));
      grid_.SetCell(ColDestination, r, U16(row.destination));
      grid_.SetCell(ColLot, r, U16(row.lot));
      testsupport::ShowStatus(grid_, r, row.status);
      // With nullptr the cell still names a path but no file is written, which is how a missing
      // serial info file is set up.
      if (row.legacy) WriteBytes(prefix_.HostC("Kestrel3/data/" + row.serialInfo), Sjis(row.legacy));
    }
    state_.RecordCount = recordCount;
  }
  // Two convertible projects, a and b.
  void FillTwoProjects() {
    Fill({{"a", "d1", "a.txt", "D:\\a", "scode=1", u""},
          {"b", "d2", "b.txt", "D:\\b", "scode=2", u""}},
         2);
  }

  // A second call works on the same state, grid and port, as the tests that convert twice intend.
  convert::ConvertResult Run(std::u16string projectsFolder = kProjects, std::u16string installFolder = u"C:\\Kestrel3") {
    return convert::ConvertToVer4(state_, grid_, port_, installFolder, projectsFolder);
  }

  fs::path InProjects(const std::string& name) const { return prefix_.HostC(kProjectsHost + name); }
  std::string Bytes(const std::string& name) const { return ReadBytes(InProjects(name)); }
  bool Exists(const std::string& name) const { return fs::exists(InProjects(name)); }
  // Names in the Ver.4 projects folder, sorted.
  std::vector<std::string> Names() const {
    // A directory iterator gives no fixed order, hence the sort. Comparing the full list also
    // catches a temporary file or an extra backup that a check of single names would miss.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(prefix_.HostC(kProjectsHost)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void WriteOldLog() { WriteBytes(InProjects("work_log.txt"), kOldLog); }

  // Declared first and therefore destroyed last, after the state, grid and port that were used
  // with it.
  testsupport::TempPrefix prefix_;
  fs::path savedCurrent_;
  history::FormState state_;
  history::HistoryGrid grid_;
  testsupport::FakePort port_;
};

// ------------------------------------------------------------ a whole run, byte for byte

struct WholeRunCase {
  const char* name;
  friend void PrintTo(const WholeRunCase& c, std::ostream* os) { *os << c.name; }
  // Both forms must lead to the same paths: joining with the file name may neither drop the
  // backslash nor double it.
  std::u16string projectsFolder;  // the text of Edit2
};

class WholeRun : public ConversionRunTest, public testing::WithParamInterface<WholeRunCase> {};

TEST_P(WholeRun, WritesEveryProjectFileAndTheWorkLogExactly) {
  // Row 2's serial info file is missing; with CheckBox1 clear it is recorded with " "
  // and row 3 takes the number it would have had. Row 3 was saved twice.
  Fill({{"卒業写真，2017", "2017/03/01", "a.txt", "D:\\写真\\卒業", "scode=100,lot=1", u"",
         "写真,1,2,3,4,5,6,7\r\nヘッダ\r\n"},
        {"遠足", "2017/05/10", "missing.txt", "D:\\写真\\遠足", "scode=200",
         history::StatusNoSerialInfo, nullptr},
        {"運動会", "2017/10/08", "c.txt", "", "scode=300", history::StatusNoSerialFiles,
         ",,,,,,,\r\n"}},
       4);
  WriteOldLog();
  // Both skip options are cleared, so all three rows go into the work log, the one with the
  // missing file and the one without serial files included.
  port_.skipMissingFolders = false;
  port_.skipMissingFiles = false;
  port_.unitPrice = u"120";

  ASSERT_EQ(Run(GetParam().projectsFolder), convert::ConvertResult::Saved);

  EXPECT_EQ(Names(), (std::vector<std::string>{"project00001.txt", "project00002.txt",
                                               "work_log.txt", kBackupName}));
  EXPECT_EQ(Bytes("project00001.txt"),
            "\xEF\xBB\xBF"
            "\xE5\x86\x99\xE7\x9C\x9F,1,2,3,4,5,6,2,\xE5\xB0\x8F,120,7\r\n"
            "\xE3\x83\x98\xE3\x83\x83\xE3\x83\x80\r\n");
  EXPECT_EQ(Bytes("project00002.txt"), "\xEF\xBB\xBF,,,,,,,2,\xE5\xB0\x8F,120,\r\n");
  // A project takes five lines: name, creation date, project file, destination and lot. Row 3 has
  // no destination and still gets its line, an empty one, because leaving it out would shift the
  // lines after it. The first literal is split before 2017 since a hex escape takes in all hex
  // digits that follow it.
  EXPECT_EQ(Bytes("work_log.txt"),
            "\xEF\xBB\xBF"
            "\xE5\x8D\x92\xE6\xA5\xAD\xE5\x86\x99\xE7\x9C\x9F\xEF\xBC\x8C" "2017\r\n"
            "2017/03/01\r\n"
            "C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\project00001.txt\r\n"
            "D:\\\xE5\x86\x99\xE7\x9C\x9F\\\xE5\x8D\x92\xE6\xA5\xAD\r\n"
            "scode=100,lot=1\r\n"
            "\xE9\x81\xA0\xE8\xB6\xB3\r\n"
            "2017/05/10\r\n"
            " \r\n"
            "D:\\\xE5\x86\x99\xE7\x9C\x9F\\\xE9\x81\xA0\xE8\xB6\xB3\r\n"
            "scode=200\r\n"
            "\xE9\x81\x8B\xE5\x8B\x95\xE4\xBC\x9A\r\n"
            "2017/10/08\r\n"
            "C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\project00002.txt\r\n"
            "\r\n"
            "scode=300\r\n");
  EXPECT_EQ(Bytes(kBackupName), kOldLog);
  EXPECT_EQ(port_.panels[1], kSaved);
  // Row number times 100 over the record count of 4 gives 25, 50 and 75 for the three rows. The
  // closing 100 comes with the save, not from a row.
  EXPECT_EQ(port_.progress, (std::vector<int>{0, 25, 50, 75, 100}));
  // One turn for each of the three rows, the row without a serial info file included.
  EXPECT_EQ(port_.pumps, 3);
  EXPECT_FALSE(state_.Busy);
}

INSTANTIATE_TEST_SUITE_P(
    Edit2Forms, WholeRun,
    testing::Values(WholeRunCase{"FolderWithoutTrailingBackslash", kProjects},
                    WholeRunCase{"FolderWithTrailingBackslash", std::u16string(kProjects) + u"\\"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ numbering

struct NumberingCase {
  const char* name;
  friend void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.name; }
  // These are written with their own name in the content, so a file that was replaced or mixed up
  // with another shows in the comparison after the run.
  std::vector<std::string> existingFiles;
  std::vector<std::string> existingFolders;
  std::string first, second;  // where the two projects go
};

class Numbering : public ConversionRunTest, public testing::WithParamInterface<NumberingCase> {};

// Both projects are converted in one run, so the second number shows that the search takes account
// of the file the run has just written itself.
TEST_P(Numbering, LowestFreeNumberFirstAndNothingReplaced) {
  const NumberingCase& c = GetParam();
  for (const std::string& name : c.existingFiles) WriteBytes(InProjects(name), "existing " + name);
  for (const std::string& name : c.existingFolders) fs::create_directories(InProjects(name));
  FillTwoProjects();

  ASSERT_EQ(Run(), convert::ConvertResult::Saved);

  // The price 50 is what FakePort holds when a test sets none.
  const std::string widened = kBom + "A,B,C,D,E,F,G,2,\xE5\xB0\x8F,50,H\r\n";
  EXPECT_EQ(Bytes(c.first), widened);
  EXPECT_EQ(Bytes(c.second), widened);
  for (const std::string& name : c.existingFiles) EXPECT_EQ(Bytes(name), "existing " + name);
  const std::string log = Bytes("work_log.txt");
  // The backslash in front and the line break behind tie the search to the whole file name, so a
  // longer name that contains it does not count.
  EXPECT_NE(log.find("\\" + c.first + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("\\" + c.second + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, Numbering,
    testing::Values(
        NumberingCase{"GapsFilledFirst", {"project00001.txt", "project00003.txt"}, {},
                      "project00002.txt", "project00004.txt"},
        NumberingCase{"NamesMatchIgnoringCase", {"PROJECT00001.TXT", "Project00002.Txt"}, {},
                      "project00003.txt", "project00004.txt"},
        NumberingCase{"OtherNamesLeaveNumbersFree",
                      {"project1.txt", "project000001.txt", "project00001.txt.bak",
                       "project0000a.txt", "project00000.txt"},
                      {}, "project00001.txt", "project00002.txt"},
        NumberingCase{"FolderOfAProjectNameIsPassedOver", {}, {"project00001.txt"},
                      "project00002.txt", "project00003.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder of thousands of project files took 40-50 ms to list, the window standing.
TEST_F(ConversionRunTest, WindowTurnsWhileAFullProjectsFolderIsListed) {
  // Numbers 1 to 30 are taken, so the two projects become 31 and 32. The test uses the first of
  // these as the mark that listing is over.
  constexpr int kExisting = 30;
  for (int n = 1; n <= kExisting; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "project%05d.txt", n);
    WriteBytes(InProjects(name), "existing");
  }
  FillTwoProjects();
  int turnsBeforeTheFirstWrite = 0;
  // Adds one for each turn of the window that comes while project00031.txt does not exist yet, so
  // turns during the writing and flushing after it are left out.
  port_.onWaitPump = [&] { turnsBeforeTheFirstWrite += !Exists("project00031.txt"); };

  ASSERT_EQ(Run(), convert::ConvertResult::Saved);

  // At least one turn per existing file is asked for, which a run that lists the whole folder in
  // one go would not reach.
  EXPECT_GE(turnsBeforeTheFirstWrite, kExisting);
  EXPECT_TRUE(Exists("project00032.txt"));
}

// ------------------------------------------------------------ skip rules

struct SkipCase {
  const char* name;
  friend void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }
  std::u16string status;
  bool serialInfoExists;
  bool checkBox1, checkBox2;
  // True when the row gets a record in the work log. A project file exists only if the serial info
  // file does too; with CheckBox1 clear a row can be recorded without one.
  bool converted;
};

class SkipRules : public ConversionRunTest, public testing::WithParamInterface<SkipCase> {};

TEST_P(SkipRules, DecidedPerRowFromStatusAndSerialInfoFile) {
  const SkipCase& c = GetParam();
  Fill({{"p", "d", "p.txt", "D:\\p", "scode=1", c.status,
         c.serialInfoExists ? "x\r\n" : nullptr}},
       1);
  port_.skipMissingFolders = c.checkBox1;
  port_.skipMissingFiles = c.checkBox2;

  ASSERT_EQ(Run(), convert::ConvertResult::Saved);

  EXPECT_EQ(Exists("project00001.txt"), c.converted && c.serialInfoExists);
  // A skipped row is passed over before the window is given its turn, so the number of turns also
  // tells which way the row went.
  EXPECT_EQ(port_.pumps, c.converted ? 1 : 0);
  // A recorded row without a serial info file gets a single blank as its third line, so the record
  // keeps its five lines.
  const std::string line3 =
      c.serialInfoExists ? "C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\project00001.txt" : " ";
  // A run that skips its one row still saves a work log, which then holds the byte order mark
  // alone.
  EXPECT_EQ(Bytes("work_log.txt"),
            c.converted ? kBom + "p\r\nd\r\n" + line3 + "\r\nD:\\p\r\nscode=1\r\n" : kBom);
}

// CheckBox1 decides over rows without a destination or a serial info file, CheckBox2 over rows
// without serial files. SerialInfoDeletedAfterReading has an empty status and is still skipped, so
// the run looks for the file itself and does not go by the status alone. The last case has a blank
// at the end of its status and is converted with both boxes set, so a near match is no match.
INSTANTIATE_TEST_SUITE_P(
    Rows, SkipRules,
    testing::Values(
        SkipCase{"EmptyStatusConverted", u"", true, true, true, true},
        SkipCase{"NoDestinationSkipped", history::StatusNoDestination, true, true, true, false},
        SkipCase{"NoSerialFolderSkipped", history::StatusNoSerialFolder, true, true, true, false},
        SkipCase{"NoSerialInfoSkipped", history::StatusNoSerialInfo, false, true, true, false},
        SkipCase{"SerialInfoDeletedAfterReadingSkipped", u"", false, true, true, false},
        SkipCase{"NoSerialFilesSkippedByCheckBox2", history::StatusNoSerialFiles, true, true, true,
                 false},
        SkipCase{"NoSerialFilesConvertedWithCheckBox2Clear", history::StatusNoSerialFiles, true,
                 true, false, true},
        SkipCase{"NoDestinationConvertedWithCheckBox1Clear", history::StatusNoDestination, true,
                 false, true, true},
        SkipCase{"MissingSerialInfoRecordedWithCheckBox1Clear", history::StatusNoSerialInfo, false,
                 false, true, true},
        SkipCase{"StatusComparedAsWholeText", u"連番ファイル無し ", true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The two rows are skipped for different reasons, one under each check box; FakePort starts with
// both options set. The run counts as saved all the same, so the old records survive in the backup
// alone.
TEST_F(ConversionRunTest, EveryRowSkippedLeavesAnEmptyWorkLogAndTheOldOneInTheBackup) {
  Fill({{"a", "d1", "a.txt", "D:\\a", "scode=1", history::StatusNoDestination},
        {"b", "d2", "b.txt", "D:\\b", "scode=2", history::StatusNoSerialFiles}},
       2);
  WriteOldLog();
  ASSERT_EQ(Run(), convert::ConvertResult::Saved);
  EXPECT_EQ(Bytes("work_log.txt"), kBom);
  EXPECT_EQ(Bytes(kBackupName), kOldLog);
  EXPECT_EQ(Names(), (std::vector<std::string>{"work_log.txt", kBackupName}));
  EXPECT_EQ(port_.panels[1], kSaved);
}

// ------------------------------------------------------------ progress

struct ProgressCase {
  const char* name;
  friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
  int recordCount;
  int emptyNameRow;  // 0: every row named
  std::vector<int> expected;
};

class Progress : public ConversionRunTest, public testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, RowTimesHundredOverRecordCountThenHundredWhenSaved) {
  std::vector<GridRow> rows;
  // There are four rows in each case; what varies is the record count and which row, if any, has
  // no name.
  for (int r = 1; r <= 4; ++r)
    rows.push_back({r == GetParam().emptyNameRow ? "" : "p" + std::to_string(r), "d",
                    "p" + std::to_string(r) + ".txt", "D:\\", "scode=", u""});
  Fill(rows, GetParam().recordCount);
  ASSERT_EQ(Run(), convert::ConvertResult::Saved);
  EXPECT_EQ(port_.progress, GetParam().expected);
  EXPECT_EQ(port_.panels[1], kSaved);
}

// The division drops the fraction: over 6 records the four rows show 16, 33, 50 and 66. With 2
// records, row 3 would come to 150 and is shown as 100, and the walk ends there without reaching
// row 4. A row without a name still shows its share, 75 for row 3 of 4, before it ends the walk.
// The last 100 in each list is the save.
INSTANTIATE_TEST_SUITE_P(
    Walks, Progress,
    testing::Values(ProgressCase{"FourRecordsOverFourRows", 4, 0, {0, 25, 50, 75, 100, 100}},
                    ProgressCase{"SixRecordsOverFourRows", 6, 0, {0, 16, 33, 50, 66, 100}},
                    ProgressCase{"RowBeyondRecordCountEndsTheWalk", 2, 0, {0, 50, 100, 100, 100}},
                    ProgressCase{"RowWithoutNameEndsTheWalk", 4, 3, {0, 25, 50, 75, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ refusals

enum class Refusal {
  // Busy is set before the call, as if another operation were under way.
  AlreadyBusy,
  NothingRead,
  InstallFolderEmpty,
  ProjectsFolderEmpty,
  // Neither entering nor creating the folder is allowed.
  ProjectsFolderCannotBeMade,
  // The comma sits in the second project, so refusing here means that all names are checked before
  // the first project is converted.
  HalfWidthCommaInName,
  BackupFails,
};

struct RefusalCase {
  const char* name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  Refusal refusal;
  std::u16string panel0, panel1;
  // True for AlreadyBusy alone: the run clears a flag it has set itself and leaves one that it
  // found set.
  bool busyAfter;
  int (*reason)() = nullptr;  // panel 1 goes on with a blank and the host's text for this error
};

class Refused : public ConversionRunTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refused, WritesNothingAndTellsWhy) {
  const RefusalCase& c = GetParam();
  FillTwoProjects();
  WriteOldLog();
  std::u16string installFolder = u"C:\\Kestrel3", projectsFolder = kProjects;
  switch (c.refusal) {
    case Refusal::AlreadyBusy: state_.Busy = true; break;
    case Refusal::NothingRead: state_.RecordCount = 0; break;
    case Refusal::InstallFolderEmpty: installFolder.clear(); break;
    case Refusal::ProjectsFolderEmpty: projectsFolder.clear(); break;
    case Refusal::ProjectsFolderCannotBeMade:
      // SetUp has already made this folder, so both ways to it are denied: making it the current
      // folder and creating it.
      platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView) {
        return op == platform::FileOp::SetCurrent || op == platform::FileOp::CreateFolder
                   ? platform::ErrorAccessDenied()
                   : 0;
      });
      break;
    case Refusal::HalfWidthCommaInName: grid_.SetCell(ColProjectName, 2, u"b,c"); break;
    case Refusal::BackupFails:
      // Copying is the step that makes the backup. Its failure ends the run before anything is
      // converted, since the old work log would otherwise be replaced without a copy.
      platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView) {
        return op == platform::FileOp::Copy ? platform::ErrorNoSpace() : 0;
      });
      break;
  }

  EXPECT_EQ(Run(projectsFolder, installFolder), convert::ConvertResult::Refused);

  // This has to come before the panel check, because HostReason installs and clears a hook of its
  // own.
  platform::SetFaultHookForTesting({});
  EXPECT_EQ(port_.panels[0], c.panel0);
  EXPECT_EQ(port_.panels[1], c.reason ? c.panel1 + u" " + HostReason(c.reason()) : c.panel1);
  EXPECT_EQ(state_.Busy, c.busyAfter);
  // The progress bar is set back to 0 even when the run is refused, the case where it was already
  // busy included.
  EXPECT_EQ(port_.progress.front(), 0);
  EXPECT_EQ(port_.pumps, 0);
  // The full list shows that a refusal leaves neither a project file nor a backup behind.
  EXPECT_EQ(Names(), (std::vector<std::string>{"work_log.txt"}));
  EXPECT_EQ(Bytes("work_log.txt"), kOldLog);
}

// A run that is already busy and one with nothing read are refused with both panels empty. The
// other cases give a text, and where a folder or file is at fault its path and the host's reason
// are told too.
INSTANTIATE_TEST_SUITE_P(
    Refusals, Refused,
    testing::Values(
        RefusalCase{"AlreadyBusy", Refusal::AlreadyBusy, u"", u"", true},
        RefusalCase{"NothingRead", Refusal::NothingRead, u"", u"", false},
        RefusalCase{"InstallFolderEmpty", Refusal::InstallFolderEmpty, u"", kFolderNotSet, false},
        RefusalCase{"ProjectsFolderEmpty", Refusal::ProjectsFolderEmpty, u"", kFolderNotSet, false},
        RefusalCase{"ProjectsFolderCannotBeMade", Refusal::ProjectsFolderCannotBeMade,
                    kFolderNotCreated, kProjects, false, platform::ErrorAccessDenied},
        RefusalCase{"HalfWidthCommaInName", Refusal::HalfWidthCommaInName, u"", kCommaInName, false},
        RefusalCase{"BackupFails", Refusal::BackupFails, u"",
                    kBackupFailed + (u" ファイル \"" + std::u16string(kProjects) + u"\\work_log.txt\" をコピーできません。") +
                        HostReason(platform::ErrorNoSpace()),
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A backup written whole whose name could not be made durable was told as a work
// log that could not be copied, and taken for a name lost to another writer: two
// more backups were made. The run is refused with the one backup named.
TEST_F(ConversionRunTest, BackupWhoseNameIsNotDurableNamesTheBackup) {
  FillTwoProjects();
  WriteOldLog();
  // The hook looks for the folder's path because a file name is made durable through the folder
  // that holds it. The backup's content has been written by then; what fails is the confirmation
  // of its name.
  platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView path) {
    return op == platform::FileOp::FlushName && path == kProjects ? platform::ErrorNoSpace() : 0;
  });
  EXPECT_EQ(Run(), convert::ConvertResult::Refused);
  platform::SetFaultHookForTesting({});
  // The name is plain ASCII, so widening it character by character gives the right UTF-16 text.
  const std::u16string backup = std::u16string(kProjects) + u"\\" + std::u16string(kBackupName.begin(), kBackupName.end());
  EXPECT_EQ(port_.panels[1], kBackupFailed + (u" ファイル \"" + backup + u"\" に書き込めません。") +
                                 HostReason(platform::ErrorNoSpace()));
  EXPECT_FALSE(state_.Busy);
  EXPECT_EQ(Names(), (std::vector<std::string>{"work_log.txt", kBackupName}));
  EXPECT_EQ(Bytes("work_log.txt"), kOldLog);
  EXPECT_EQ(Bytes(kBackupName), kOldLog);
}

// A Ver.4 projects folder whose name is too long for the host was refused with
// its path alone, and the reason was never told.
TEST_F(ConversionRunTest, ProjectsFolderNameTooLongIsToldSo) {
  FillTwoProjects();
  // One name of 300 letters is beyond the 255 that common file systems allow, so this error comes
  // from the host itself and needs no hook. The long folder would lie inside the projects folder,
  // where the list below would show it.
  const std::u16string tooLong = std::u16string(kProjects) + u"\\" + std::u16string(300, u'a');
  EXPECT_EQ(Run(tooLong), convert::ConvertResult::Refused);
  EXPECT_EQ(port_.panels[0], kFolderNotCreated);
  EXPECT_EQ(port_.panels[1], tooLong + u" " + HostReason(testsupport::ErrorNameTooLong()));
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// ------------------------------------------------------------ stops part-way

enum class Stop {
  // The abort flag is already set when the run starts. The run does not clear it: the backup is
  // made, and the stop comes before the first project.
  EscBeforeRun,
  EscAtSecondProject,
  // A file locked by another program exists, so this is a failure and not a missing file that
  // CheckBox1 could skip.
  SerialInfoUnreadableWithCheckBox1,
  // The work log changes after it was backed up, and the second backup that this calls for fails.
  WorkLogChangedMeanwhileCannotBeBackedUp,
};

struct StopCase {
  const char* name;
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
  Stop stop;
  std::u16string panel0, panel1;
  std::vector<std::string> namesAfter;
  // Most stops leave the old log in place. The case that rewrites the log during the run gives its
  // own text.
  std::string workLogAfter = kOldLog;
};

class Stopped : public ConversionRunTest, public testing::WithParamInterface<StopCase> {};

TEST_P(Stopped, KeepsBackupAndProjectFilesButNotTheWorkLog) {
  const StopCase& c = GetParam();
  FillTwoProjects();
  WriteOldLog();
  switch (c.stop) {
    case Stop::EscBeforeRun: state_.AbortRequested = true; break;
    case Stop::EscAtSecondProject:
      // The second turn comes just before the second project, so the first project file is already
      // in place and stays. The flag is assigned on each turn, which makes it true on that turn
      // and false on the others.
      port_.onPump = [this] { state_.AbortRequested = port_.pumps == 2; };
      break;
    case Stop::SerialInfoUnreadableWithCheckBox1:
      // The path test limits the fault to the second project's file, so the first one is converted
      // normally.
      platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView path) {
        return op == platform::FileOp::OpenRead && path == SerialInfoPath("b.txt")
                   ? platform::ErrorSharingViolation()
                   : 0;
      });
      break;
    case Stop::WorkLogChangedMeanwhileCannotBeBackedUp:
      // The hook that denies copying is installed on the second turn, after the backup at the
      // start has gone through. Installed earlier, it would have the run refused instead of
      // stopped.
      port_.onPump = [this] {
        if (port_.pumps != 2) return;
        WriteBytes(InProjects("work_log.txt"), kBom + "changed\r\n");
        platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView) {
          return op == platform::FileOp::Copy ? platform::ErrorNoSpace() : 0;
        });
      };
      break;
  }

  EXPECT_EQ(Run(), convert::ConvertResult::Stopped);

  platform::SetFaultHookForTesting({});
  EXPECT_EQ(port_.panels[0], c.panel0);
  EXPECT_EQ(port_.panels[1], c.panel1);
  EXPECT_FALSE(state_.Busy);
  EXPECT_EQ(Names(), c.namesAfter);
  // In the case with the changed log this is the new content: a log that cannot be backed up may
  // not be replaced, even with both projects converted.
  EXPECT_EQ(Bytes("work_log.txt"), c.workLogAfter);
  EXPECT_EQ(Bytes(kBackupName), kOldLog);
}

// The second panel holds the abort text for the two ESC cases and the failed file with the host's
// reason for the others. Project files written before the stop are kept, so the number of them in
// each list shows how far the run got.
INSTANTIATE_TEST_SUITE_P(
    Stops, Stopped,
    testing::Values(
        StopCase{"EscBeforeRun", Stop::EscBeforeRun, u"", kAborted,
                 {"work_log.txt", kBackupName}},
        StopCase{"EscAtSecondProject", Stop::EscAtSecondProject, u"", kAborted,
                 {"project00001.txt", "work_log.txt", kBackupName}},
        StopCase{"SerialInfoUnreadableWithCheckBox1", Stop::SerialInfoUnreadableWithCheckBox1,
                 kSerialInfoNotSaved, u"ファイル \"C:\\Kestrel3\\data\\b.txt\" を開けません。" + HostReason(platform::ErrorSharingViolation()),
                 {"project00001.txt", "work_log.txt", kBackupName}},
        StopCase{"WorkLogChangedMeanwhileCannotBeBackedUp",
                 Stop::WorkLogChangedMeanwhileCannotBeBackedUp, u"",
                 kBackupFailed + (u" ファイル \"" + std::u16string(kProjects) + u"\\work_log.txt\" をコピーできません。") +
                     HostReason(platform::ErrorNoSpace()),
                 {"project00001.txt", "project00002.txt", "work_log.txt", kBackupName},
                 kBom + "changed\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ names taken during the run

enum class Taker { PumpBeforeTheNameIsTested, AnotherWriterDuringTheWrite };

struct TakenCase {
  const char* name;
  Taker taker;
  friend void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }
};

class NameTakenDuringTheRun : public ConversionRunTest,
                              public testing::WithParamInterface<TakenCase> {};

// Whoever takes the name, the outcome must be the same: the foreign file stays as it is, and both
// projects move up by one number.
TEST_P(NameTakenDuringTheRun, IsNotOverwrittenAndTheProjectTakesTheNextNumber) {
  FillTwoProjects();
  const auto takeFirstName = [this] { WriteBytes(InProjects("project00001.txt"), "written meanwhile"); };
  if (GetParam().taker == Taker::PumpBeforeTheNameIsTested) {
    // The first turn comes before the run looks whether project00001.txt is free, so the ordinary
    // test for an existing name is what has to notice the file.
    port_.onPump = [this, takeFirstName] {
      if (port_.pumps == 1) takeFirstName();
    };
  } else {
    // Here the name is still free when it is tested. The foreign file appears at the moment the
    // finished file is about to be renamed to it, so the rename has to refuse an existing target
    // and the run has to try the next number. The hook returns 0: it injects no error, and the
    // collision is a real one.
    platform::SetFaultHookForTesting([takeFirstName](platform::FileOp op, platform::TextView path) {
      if (op == platform::FileOp::Rename && path.ends_with(u"\\project00001.txt")) takeFirstName();
      return 0;
    });
  }
  ASSERT_EQ(Run(), convert::ConvertResult::Saved);
  platform::SetFaultHookForTesting({});
  EXPECT_EQ(Bytes("project00001.txt"), "written meanwhile");
  const std::string widened = kBom + "A,B,C,D,E,F,G,2,\xE5\xB0\x8F,50,H\r\n";
  EXPECT_EQ(Bytes("project00002.txt"), widened);
  EXPECT_EQ(Bytes("project00003.txt"), widened);
  const std::string log = Bytes("work_log.txt");
  // Searching for the file name together with the destination on the next line ties each number to
  // its project: a to 2 and b to 3.
  EXPECT_NE(log.find("\\project00002.txt\r\nD:\\a\r\n"), std::string::npos);
  EXPECT_NE(log.find("\\project00003.txt\r\nD:\\b\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Takers, NameTakenDuringTheRun,
    testing::Values(TakenCase{"PumpBeforeTheNameIsTested", Taker::PumpBeforeTheNameIsTested},
                    TakenCase{"AnotherWriterDuringTheWrite", Taker::AnotherWriterDuringTheWrite}),
    [](const auto& info) { return std::string(info.param.name); });

// The pinned clock gives both runs the same stamp, so the second backup gets the ending _2. The
// log is read between the two runs, because the second run replaces it.
TEST_F(ConversionRunTest, SecondRunInTheSameSecondKeepsTheFirstBackup) {
  FillTwoProjects();
  WriteOldLog();
  ASSERT_EQ(Run(), convert::ConvertResult::Saved);
  const std::string firstRunLog = Bytes("work_log.txt");
  ASSERT_EQ(Run(), convert::ConvertResult::Saved);
  EXPECT_EQ(Bytes(kBackupName), kOldLog);
  EXPECT_EQ(Bytes("work_log_20170807153045_2.txt"), firstRunLog);
  EXPECT_TRUE(Exists("project00004.txt"));  // a second run converts again, under new numbers
}

struct BackupFolderCase {
  const char* name;
  std::u16string defaultProjectFolder;
  std::string hostFolder;  // where the backup lands
  friend void PrintTo(const BackupFolderCase& c, std::ostream* os) { *os << c.name; }
};

class BackupFolder : public ConversionRunTest,
                     public testing::WithParamInterface<BackupFolderCase> {};

// Edit2 keeps its default, kProjects, while the default project folder varies, so the place of the
// backup shows which of the two was used.
TEST_P(BackupFolder, IsTheDefaultProjectFolderWhateverEdit2Names) {
  state_.DefaultProjectFolder = GetParam().defaultProjectFolder;
  FillTwoProjects();
  WriteOldLog();
  ASSERT_EQ(Run(), convert::ConvertResult::Saved);
  EXPECT_EQ(ReadBytes(prefix_.HostC(GetParam().hostFolder + kBackupName)), kOldLog);
}

// The first folder does not exist beforehand, so the backup step has to create it. With an empty
// default folder the backup lands beside the project files, in the folder that Edit2 names.
INSTANTIATE_TEST_SUITE_P(
    Folders, BackupFolder,
    testing::Values(
        BackupFolderCase{"MissingDefaultFolderIsCreated",
                         u"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\default\\",
                         "users/me/AppData/Roaming/Kestrel4/default/"},
        BackupFolderCase{"NoDefaultFolderMeansTheCurrentOne", u"", kProjectsHost}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ a work log the backup step missed

enum class LateLog { AppearsDuringTheRun, ChangedDuringTheRun, FirstExistenceTestFails };

struct LateLogCase {
  const char* name;
  LateLog late;
  std::vector<std::pair<std::string, std::string>> backups;  // name, bytes
  friend void PrintTo(const LateLogCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kLogWrittenMeanwhile = kBom + "written by Ver.4\r\n";

class WorkLogMissedByTheBackupStep : public ConversionRunTest,
                                     public testing::WithParamInterface<LateLogCase> {};

// The backup at the start does not cover these logs, so the run has to look at the work log once
// more before it replaces it. Losing records written by another program meanwhile is what this
// prevents.
TEST_P(WorkLogMissedByTheBackupStep, IsBackedUpBeforeItIsReplaced) {
  FillTwoProjects();
  if (GetParam().late != LateLog::AppearsDuringTheRun) WriteOldLog();
  if (GetParam().late == LateLog::FirstExistenceTestFails) {
    // The flag makes the fault strike once: the first look at work_log.txt reports it as not
    // found, and later looks see the real file. It is held by a shared pointer so that copies of
    // the hook share one flag.
    auto struck = std::make_shared<bool>(false);
    platform::SetFaultHookForTesting([struck](platform::FileOp op, platform::TextView path) {
      if (*struck || op != platform::FileOp::Attributes || !path.ends_with(u"\\work_log.txt")) return 0;
      *struck = true;
      return platform::ErrorNotFound();  // wrongly taken for a missing file
    });
  } else {
    // Used for both remaining cases. What differs is whether a log existed at the start: if so, it
    // has been backed up already and the new content needs a second backup.
    port_.onPump = [this] {
      if (port_.pumps == 1) WriteBytes(InProjects("work_log.txt"), kLogWrittenMeanwhile);
    };
  }

  ASSERT_EQ(Run(), convert::ConvertResult::Saved);

  platform::SetFaultHookForTesting({});
  for (const auto& [name, bytes] : GetParam().backups) EXPECT_EQ(Bytes(name), bytes) << name;
  // The 3 stands for two project files and the work log. An unneeded backup, such as a second copy
  // of an unchanged log, would raise the count.
  EXPECT_EQ(Names().size(), 3 + GetParam().backups.size());
  EXPECT_EQ(port_.panels[1], kSaved);
}

// A log that appears during the run gets the plain backup name, as nothing was backed up before. A
// changed one finds that name taken by the old log's backup and gets _2. In the last case the
// existing log is found on the second look and is backed up once.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkLogMissedByTheBackupStep,
    testing::Values(
        LateLogCase{"AppearsDuringTheRun", LateLog::AppearsDuringTheRun,
                    {{kBackupName, kLogWrittenMeanwhile}}},
        LateLogCase{"ChangedDuringTheRun", LateLog::ChangedDuringTheRun,
                    {{kBackupName, kOldLog},
                     {"work_log_20170807153045_2.txt", kLogWrittenMeanwhile}}},
        LateLogCase{"FirstExistenceTestFails", LateLog::FirstExistenceTestFails,
                    {{kBackupName, kOldLog}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the final save fails

struct SaveFailureCase {
  const char* name;
  friend void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }
  platform::FileOp op;
  // The start of the expected message, up to where the host's reason begins.
  std::u16string messagePrefix;
};

class FinalSaveFails : public ConversionRunTest,
                       public testing::WithParamInterface<SaveFailureCase> {};

// By this point both projects are converted and the backup is made, so what is tested is the last
// step alone: the error reaches the caller as an exception, not as a result value.
TEST_P(FinalSaveFails, ThrowsTheWritersErrorWithBusyClearedAndOldLogIntact) {
  FillTwoProjects();
  WriteOldLog();
  const platform::FileOp failing = GetParam().op;
  // The backup's name goes on with an underscore after work_log and does not contain work_log.txt,
  // so the backup succeeds and the fault hits the final save.
  platform::SetFaultHookForTesting([failing](platform::FileOp op, platform::TextView path) {
    return op == failing && path.find(u"work_log.txt") != platform::TextView::npos
               ? platform::ErrorNoSpace()
               : 0;
  });
  try {
    Run();
    // Reached when Run returns normally, which would otherwise let the test pass without a check
    // of the error.
    ADD_FAILURE() << "no error raised";
  } catch (const text::FileError& e) {
    EXPECT_EQ(e.message().substr(0, GetParam().messagePrefix.size()), GetParam().messagePrefix);
    EXPECT_TRUE(e.message().ends_with(HostReason(platform::ErrorNoSpace()))) << e.what();
  }
  platform::SetFaultHookForTesting({});
  EXPECT_FALSE(state_.Busy);
  EXPECT_EQ(port_.panels[0], u"work_logファイルが保存出来ませんでした。");
  // Six UTF-16 units: the four of ファイル, a blank and the quotation mark. The panel starts with the
  // file even for the full disk, where the exception's message has a stream error text in front.
  EXPECT_EQ(port_.panels[1].substr(0, 6), u"ファイル \"");
  EXPECT_TRUE(port_.panels[1].ends_with(HostReason(platform::ErrorNoSpace()))) << platform::TextToUtf8(port_.panels[1]);
  EXPECT_EQ(Bytes("work_log.txt"), kOldLog);
  EXPECT_EQ(Bytes(kBackupName), kOldLog);
  EXPECT_TRUE(Exists("project00002.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FinalSaveFails,
    testing::Values(
        SaveFailureCase{"CreateFails", platform::FileOp::Create,
                        u"ファイル \"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\work_log.txt\" を作成できません。"},
        SaveFailureCase{"RenameFails", platform::FileOp::Rename,
                        u"ファイル \"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\work_log.txt\" を作成できません。"},
        SaveFailureCase{"DiskFullWhileWriting", platform::FileOp::Write,
                        u"ストリームへの書き込みエラー ファイル \"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\work_log.txt\" に書き込めません。"}),
    [](const auto& info) { return std::string(info.param.name); });

// The Ver.4 work log lists the project files; it is not written when they may not
// be on disk.
TEST_F(ConversionRunTest, FailedFlushOfProjectFilesKeepsTheOldWorkLog) {
  FillTwoProjects();
  WriteOldLog();
  // This is the flush of the folder with the project files, a different operation from FlushName,
  // which confirms a single name.
  platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView path) {
    return op == platform::FileOp::Flush && path == kProjects ? platform::ErrorNoSpace() : 0;
  });
  try {
    Run();
    ADD_FAILURE() << "no error raised";
  } catch (const text::FileError& e) {
    // The panel shows the message without its leading stream error text, so the two are checked
    // against each other and the panel against the full wording below.
    EXPECT_EQ(e.message(), u"ストリームへの書き込みエラー " + port_.panels[1]);
  }
  platform::SetFaultHookForTesting({});
  EXPECT_FALSE(state_.Busy);
  EXPECT_EQ(port_.panels[0], u"work_logファイルが保存出来ませんでした。");
  EXPECT_EQ(port_.panels[1], u"フォルダ \"" + std::u16string(kProjects) + u"\" に書き込めません。" +
                                 HostReason(platform::ErrorNoSpace()));
  EXPECT_EQ(Bytes("work_log.txt"), kOldLog);
  EXPECT_EQ(Bytes(kBackupName), kOldLog);
}

// A new work log in place whose name could not be made durable is no stop that
// kept the old log, ESC pressed or not: the writer's error is raised.
TEST_F(ConversionRunTest, WorkLogInPlaceWhoseNameIsNotDurableIsNoStop) {
  FillTwoProjects();
  WriteOldLog();
  // Marks the moment at which the new log is put in place. The backup's name is made durable
  // through the same folder earlier in the run, and without this flag the fault would hit that
  // step and have the run refused.
  bool placed = false;
  platform::SetFaultHookForTesting([&](platform::FileOp op, platform::TextView path) {
    // The backslash and the plain name match the final log and not the backup, whose name goes on
    // after work_log.
    if (op == platform::FileOp::Rename && path.ends_with(u"\\work_log.txt")) {
      placed = true;
      state_.AbortRequested = true;  // ESC while the log is written
    }
    return op == platform::FileOp::FlushName && path == kProjects && placed ? platform::ErrorNoSpace() : 0;
  });
  try {
    Run();
    ADD_FAILURE() << "no error raised";
  } catch (const text::FileError& e) {
    EXPECT_EQ(e.message(), u"ストリームへの書き込みエラー " + port_.panels[1]);
    // Tells the caller that the old content is gone from the target although an error was raised.
    // The other failures of the final save leave the old log in place.
    EXPECT_TRUE(e.TargetReplaced());
  }
  platform::SetFaultHookForTesting({});
  EXPECT_FALSE(state_.Busy);
  // ESC was pressed before the error came up. The abort text would suggest that the old log had
  // been kept, so it may not hide the message about the replaced file.
  EXPECT_NE(port_.panels[1], u"中断しました。");
  EXPECT_EQ(port_.panels[1], u"ファイル \"" + std::u16string(kProjects) +
                                 u"\\work_log.txt\" は新しい内容に置き換わりましたが、ディスクへの記録を確かめられません。" +
                                 HostReason(platform::ErrorNoSpace()));
  EXPECT_NE(Bytes("work_log.txt"), kOldLog);
  EXPECT_EQ(Bytes(kBackupName), kOldLog);
}

// The window turns while the project files are flushed, before the Ver.4 work log
// is written, and ESC pressed then stops the run there: the flush of the folder
// lasts until the pump has turned with it under way.
TEST_F(ConversionRunTest, EscDuringTheFlushOfProjectFilesKeepsTheOldWorkLog) {
  FillTwoProjects();
  WriteOldLog();
  std::mutex lock;
  std::condition_variable turned;
  bool flushing = false, pumpedWhileFlushing = false;
  // The hook holds the flush until the pump has turned, so the flush must run beside the window's
  // thread. If the run flushed on that thread itself, this wait would have no end and the test
  // would hang. The concurrent mode is asked for because the hook blocks while the run goes on.
  platform::SetFaultHookForTesting(
      [&](platform::FileOp op, platform::TextView path) {
        if (op != platform::FileOp::Flush || path != kProjects) return 0;
        std::unique_lock guard(lock);
        flushing = true;
        // Waiting gives up the lock, which lets the pump handler below take it and set the flag.
        turned.wait(guard, [&] { return pumpedWhileFlushing; });
        return 0;
      },
      platform::HookCalls::Concurrent);
  port_.onWaitPump = [&] {
    {
      std::lock_guard guard(lock);
      // Turns before the flush, such as those while the folder is listed, are passed over, so that
      // ESC is not pressed too early.
      if (!flushing) return;
      pumpedWhileFlushing = true;
    }
    // Set before the flush is released, so the request is there when the run goes on after the
    // flush and decides about writing the work log.
    state_.AbortRequested = true;
    turned.notify_all();
  };
  const convert::ConvertResult result = Run();
  platform::SetFaultHookForTesting({});
  EXPECT_EQ(result, convert::ConvertResult::Stopped);
  EXPECT_EQ(port_.panels[1], u"中断しました。");
  EXPECT_FALSE(state_.Busy);
  EXPECT_EQ(Bytes("work_log.txt"), kOldLog);
  // Both projects were finished before ESC, and a stop does not take project files back.
  EXPECT_TRUE(Exists("project00002.txt"));
}

// ESC stops the run between two projects; the panel says so while the window turns
// for the flush of the project file already written.
TEST_F(ConversionRunTest, AStoppedRunShowsItsPanelWhileTheProjectFilesFlush) {
  FillTwoProjects();
  WriteOldLog();
  std::mutex lock;
  std::condition_variable turned;
  bool flushing = false, pumpedWhileFlushing = false;
  std::u16string shownWhileFlushing;
  // As in the test above, the flush stands still until the window has turned once, which gives the
  // pump handler a moment when the flush is certainly under way.
  platform::SetFaultHookForTesting(
      [&](platform::FileOp op, platform::TextView path) {
        if (op != platform::FileOp::Flush || path != kProjects) return 0;
        std::unique_lock guard(lock);
        flushing = true;
        turned.wait(guard, [&] { return pumpedWhileFlushing; });
        return 0;
      },
      platform::HookCalls::Concurrent);
  port_.onPump = [&] {
    // The first project file is written by then, so there is something to flush although the run
    // is stopping.
    if (port_.pumps == 2) state_.AbortRequested = true;  // before the second project
  };
  port_.onWaitPump = [&] {
    {
      std::lock_guard guard(lock);
      // Later turns are passed over, so the text kept is the one shown on the first turn during
      // the flush and not one that was set after it.
      if (!flushing || pumpedWhileFlushing) return;
      pumpedWhileFlushing = true;
      shownWhileFlushing = port_.panels[1];
    }
    turned.notify_all();
  };
  const convert::ConvertResult result = Run();
  platform::SetFaultHookForTesting({});
  EXPECT_EQ(result, convert::ConvertResult::Stopped);
  // The panel has to carry the abort text before the flush ends. Setting it after the flush would
  // pass the next check and fail this one.
  EXPECT_EQ(shownWhileFlushing, u"中断しました。");
  EXPECT_EQ(port_.panels[1], u"中断しました。");
  EXPECT_EQ(Bytes("work_log.txt"), kOldLog);
  EXPECT_TRUE(Exists("project00001.txt"));
  EXPECT_FALSE(Exists("project00002.txt"));
}

// An event handler that throws while the run pumps ends the run with that error,
// which reaches the standard error display as any handler's does. The window does
// not turn while it unwinds: a second throw then would end the program. The flush
// of the project files written so far waits a while for a turn of the window.
TEST_F(ConversionRunTest, AHandlerThrowingDuringThePumpEndsTheRunWithoutAPumpWhileUnwinding) {
  FillTwoProjects();
  WriteOldLog();
  std::mutex lock;
  std::condition_variable turned;
  bool thrown = false, pumpedAfterTheThrow = false;
  platform::SetFaultHookForTesting(
      [&](platform::FileOp op, platform::TextView path) {
        if (op != platform::FileOp::Flush || path != kProjects) return 0;
        std::unique_lock guard(lock);
        // The expected outcome is that no turn comes, so the wait needs a limit, and a correct run
        // sits out the two seconds in full. Giving the window this time makes a turn during the
        // unwinding show up.
        turned.wait_for(guard, std::chrono::seconds(2), [&] { return pumpedAfterTheThrow; });
        return 0;
      },
      platform::HookCalls::Concurrent);
  port_.onPump = [&] {
    // Throwing on the second turn means that one project file has been written and is flushed
    // while the exception passes through.
    if (port_.pumps < 2) return;  // the second project's pump, after the first file
    std::lock_guard guard(lock);
    thrown = true;
    throw std::runtime_error("handler");
  };
  port_.onWaitPump = [&] {
    {
      std::lock_guard guard(lock);
      // Turns before the throw are normal and go by without effect. A turn after it is noted first
      // and then throws as well, as a handler that fails again would.
      if (!thrown) return;
      pumpedAfterTheThrow = true;
    }
    turned.notify_all();
    throw std::runtime_error("handler again");
  };
  try {
    Run();
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& e) {
    // The caller must get the first error, so the text is compared and not just the type, which
    // both throws share.
    EXPECT_STREQ(e.what(), "handler");
  }
  platform::SetFaultHookForTesting({});
  EXPECT_FALSE(pumpedAfterTheThrow);
  // The flag has to be cleared on the way out by exception too, or all later runs would be refused
  // as busy.
  EXPECT_FALSE(state_.Busy);
  EXPECT_EQ(Bytes("work_log.txt"), kOldLog);
  EXPECT_TRUE(Exists("project00001.txt"));
}

// ------------------------------------------------------------ the text of Edit2

struct FolderTextCase {
  const char* name;
  friend void PrintTo(const FolderTextCase& c, std::ostream* os) { *os << c.name; }
  std::u16string edit2;
  std::u16string startFolder;  // the folder current when the program started
  std::string hostFolder;      // where the files land, below drive C: ("" for its root)
  std::u16string logFolder;    // how line 3 of the Ver.4 work log names that folder
};

class Edit2Text : public ConversionRunTest, public testing::WithParamInterface<FolderTextCase> {
 protected:
  // The start folder is set outside the fixture and would carry over to the next test. The base
  // version is called explicitly, since overriding it would otherwise leave the clock, the hook
  // and the current folder as they are.
  void TearDown() override {
    platform::SetStartFolderForTesting(std::nullopt);
    ConversionRunTest::TearDown();
  }
};

// "\" gave the network paths "\\work_log.txt", and a relative folder was made
// current and then joined again, one level deeper on every run. The folder is
// resolved once, to a full path, and every run uses the same one.
TEST_P(Edit2Text, NamesOneFullFolderForEveryRun) {
  const FolderTextCase& c = GetParam();
  // Relative texts are resolved against this folder, which the case fixes so that the expected
  // paths do not depend on where the test program was started.
  platform::SetStartFolderForTesting(c.startFolder);
  FillTwoProjects();
  ASSERT_EQ(Run(c.edit2), convert::ConvertResult::Saved);
  // The second run shows that the folder stays the same: its projects take 3 and 4 beside 1 and 2.
  // A folder one level deeper would be empty and start again at 1.
  ASSERT_EQ(Run(c.edit2), convert::ConvertResult::Saved);

  const auto host = [&](const std::string& name) { return prefix_.HostC(c.hostFolder + name); };
  for (const char* name : {"project00001.txt", "project00002.txt", "project00003.txt", "project00004.txt"})
    EXPECT_TRUE(fs::exists(host(name))) << name;
  const std::string log = ReadBytes(host("work_log.txt"));
  // The log is the second run's, which lists project 3 first. The full path in it must be the
  // resolved folder and not the text typed into Edit2.
  EXPECT_NE(log.find(platform::TextToUtf8(c.logFolder) + "project00003.txt\r\n"), std::string::npos) << log;
  EXPECT_EQ(port_.panels[1], kSaved);
}

// With C:\base as the start folder, "out" and "C:out" both give C:\base\out\. A leading backslash
// keeps just the drive, so "\V4\" gives C:\V4\. "C:" alone means the root of the drive and not the
// start folder. ".." is resolved and forward slashes are turned, so the log holds one plain form.
INSTANTIATE_TEST_SUITE_P(
    Forms, Edit2Text,
    testing::Values(FolderTextCase{"RelativeFolder", u"out", u"C:\\base", "base/out/", u"C:\\base\\out\\"},
                    FolderTextCase{"DriveRelativeFolder", u"C:out", u"C:\\base", "base/out/", u"C:\\base\\out\\"},
                    FolderTextCase{"FromTheRootOfTheStartDrive", u"\\V4\\", u"C:\\base", "V4/", u"C:\\V4\\"},
                    FolderTextCase{"DriveRoot", u"C:\\", u"C:\\base", "", u"C:\\"},
                    FolderTextCase{"DriveAlone", u"C:", u"C:\\base", "", u"C:\\"},
                    FolderTextCase{"DotDot", u"C:\\a\\..\\V4\\", u"C:\\base", "V4/", u"C:\\V4\\"},
                    FolderTextCase{"ForwardSlashes", u"C:/V4/", u"C:\\base", "V4/", u"C:\\V4\\"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoFolderCase {
  const char* name;
  friend void PrintTo(const NoFolderCase& c, std::ostream* os) { *os << c.name; }
  std::u16string edit2;
};

class Edit2NamingNoFolder : public ConversionRunTest, public testing::WithParamInterface<NoFolderCase> {};

// The refusal comes before the backup step, so the folder holds the old log and nothing else.
TEST_P(Edit2NamingNoFolder, IsRefusedAsNotSet) {
  FillTwoProjects();
  WriteOldLog();
  EXPECT_EQ(Run(GetParam().edit2), convert::ConvertResult::Refused);
  EXPECT_EQ(port_.panels[1], kFolderNotSet);
  EXPECT_EQ(port_.pumps, 0);
  EXPECT_FALSE(state_.Busy);
  EXPECT_EQ(Names(), (std::vector<std::string>{"work_log.txt"}));
}

// The NUL case gives its length, because a string built from the plain literal would end at C:\V4,
// which names a usable folder.
INSTANTIATE_TEST_SUITE_P(
    Texts, Edit2NamingNoFolder,
    testing::Values(NoFolderCase{"Backslash", u"\\"}, NoFolderCase{"OneLetter", u"C"},
                    NoFolderCase{"TwoBackslashes", u"\\\\"},
                    NoFolderCase{"NulInside", std::u16string(u"C:\\V4\0x", 8)}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ which file failed

struct ProjectFileFailureCase {
  const char* name;
  friend void PrintTo(const ProjectFileFailureCase& c, std::ostream* os) { *os << c.name; }
  platform::FileOp op;
  // A function and not a number, so the platform's value is asked for when the test runs.
  int (*error)();
  std::u16string what;
};

class ProjectFileNotWritten : public ConversionRunTest,
                              public testing::WithParamInterface<ProjectFileFailureCase> {};

// A full disk or a read-only Ver.4 folder was reported as the serial info file's
// fault, with its path, though that file was fine.
TEST_P(ProjectFileNotWritten, IsNamedWithTheHostsReason) {
  const ProjectFileFailureCase& c = GetParam();
  FillTwoProjects();
  WriteOldLog();
  // Fetched before the hook below is installed, since HostReason would replace and then clear it.
  const std::u16string reason = HostReason(c.error());
  platform::SetFaultHookForTesting([&c](platform::FileOp op, platform::TextView path) {
    // The source file's path does not match, so reading it succeeds and the fault lies with the
    // project file alone.
    return op == c.op && path.ends_with(u"\\project00001.txt") ? c.error() : 0;
  });
  EXPECT_EQ(Run(), convert::ConvertResult::Stopped);
  platform::SetFaultHookForTesting({});
  // The first panel keeps the general text about serial info files. The path in the second panel
  // is what tells the user which file it was.
  EXPECT_EQ(port_.panels[0], kSerialInfoNotSaved);
  EXPECT_EQ(port_.panels[1], u"ファイル \"" + std::u16string(kProjects) + u"\\project00001.txt\" " + c.what + reason);
  // Neither the failed project file nor a temporary one is left, and the run does not go on to the
  // second project.
  EXPECT_EQ(Names(), (std::vector<std::string>{"work_log.txt", kBackupName}));
  EXPECT_EQ(Bytes("work_log.txt"), kOldLog);
}

// The wording follows the operation and not the error: a full disk gives "cannot create" when the
// file is being made and "cannot write" once it is open.
INSTANTIATE_TEST_SUITE_P(
    Faults, ProjectFileNotWritten,
    testing::Values(ProjectFileFailureCase{"DiskFullCreatingIt", platform::FileOp::Create, platform::ErrorNoSpace,
                                           u"を作成できません。"},
                    ProjectFileFailureCase{"DiskFullWritingIt", platform::FileOp::Write, platform::ErrorNoSpace,
                                           u"に書き込めません。"},
                    ProjectFileFailureCase{"FolderReadOnly", platform::FileOp::Create, platform::ErrorAccessDenied,
                                           u"を作成できません。"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ litter

// A writer killed half-way left a temporary file in the Ver.4 projects folder that
// no later run removed.
TEST_F(ConversionRunTest, TemporaryFilesOfKilledWritersAreRemoved) {
  FillTwoProjects();
  const std::string stale = ".~lumora-999999996-3-0000abcd.tmp";  // its writer no longer runs
  WriteBytes(InProjects(stale), "cut short");
  ASSERT_EQ(Run(), convert::ConvertResult::Saved);
  // No old work log exists in this test, so no backup is expected, and the list shows the leftover
  // file gone.
  EXPECT_EQ(Names(), (std::vector<std::string>{"project00001.txt", "project00002.txt", "work_log.txt"}));
}

// ------------------------------------------------------------ the backup without an application-data folder

// With no application-data folder the backup went by a name relative to the current
// folder; with Edit2 = "C:\" that was "C:", which Windows reads as drive C's
// remembered folder, not its root.
TEST_F(ConversionRunTest, BackupWithoutApplicationDataFolderGoesToTheVer4Folder) {
  state_.DefaultProjectFolder.clear();
  FillTwoProjects();
  // The old log lies in the root of drive C:, the folder that Edit2 names in this test.
  WriteBytes(prefix_.HostC("work_log.txt"), kOldLog);
  fs::create_directories(prefix_.HostC("elsewhere"));
  // Another current folder is chosen on purpose: a backup written under a relative name would land
  // in it, and the check for an empty folder below would show that.
  ASSERT_TRUE(platform::SetCurrentFolder(u"C:\\elsewhere"));

  ASSERT_EQ(Run(u"C:\\"), convert::ConvertResult::Saved);

  EXPECT_EQ(ReadBytes(prefix_.HostC(kBackupName)), kOldLog);
  EXPECT_TRUE(fs::is_empty(prefix_.HostC("elsewhere")));
  EXPECT_EQ(port_.panels[1], kSaved);
}

// ------------------------------------------------------------ the VirtualStore

struct SerialInfoCopyCase {
  const char* name;
  friend void PrintTo(const SerialInfoCopyCase& c, std::ostream* os) { *os << c.name; }
  const char* inProgramFiles;  // bytes of C:\Program Files\Kestrel\data\a.txt; nullptr: none
};

class SerialInfoCopy : public ConversionRunTest, public testing::WithParamInterface<SerialInfoCopyCase> {};

// An edition in Program Files reads its serial info files from the VirtualStore
// copy that Windows made of them: the stale file, or none, was converted instead
// (or the project skipped as having no serial info file).
TEST_P(SerialInfoCopy, IsTheFileConverted) {
  FillTwoProjects();
  // Row 1 is pointed at the Program Files path. The file that Fill wrote for it under Kestrel3
  // still exists but is no longer named by the grid.
  grid_.SetCell(ColSerialInfo, 1, u"C:\\Program Files\\Kestrel\\data\\a.txt");
  if (GetParam().inProgramFiles) WriteBytes(prefix_.HostC("Program Files/Kestrel/data/a.txt"), GetParam().inProgramFiles);
  // The content differs from both other files, so the converted project shows which one was read.
  WriteBytes(prefix_.HostVirtualStore("Program Files/Kestrel/data/a.txt"), Sjis("写真,1,2,3,4,5,6,7\r\n"));

  ASSERT_EQ(Run(), convert::ConvertResult::Saved);

  EXPECT_EQ(Bytes("project00001.txt"), kBom + "\xE5\x86\x99\xE7\x9C\x9F,1,2,3,4,5,6,2,\xE5\xB0\x8F,50,7\r\n");
  // Reading through the copy must leave the file in Program Files as it was.
  if (GetParam().inProgramFiles)
    EXPECT_EQ(ReadBytes(prefix_.HostC("Program Files/Kestrel/data/a.txt")), GetParam().inProgramFiles);
}

INSTANTIATE_TEST_SUITE_P(VirtualStore, SerialInfoCopy,
                         testing::Values(SerialInfoCopyCase{"CopyWinsOverTheStaleFile", "stale,file\r\n"},
                                         SerialInfoCopyCase{"OnlyTheCopy", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

struct VirtualStoreOutputCase {
  const char* name;
  friend void PrintTo(const VirtualStoreOutputCase& c, std::ostream* os) { *os << c.name; }
  std::u16string belowTwin;  // Edit2: the install folder's VirtualStore twin and this
};

class Ver4FolderInTheVirtualStore : public ConversionRunTest,
                                    public testing::WithParamInterface<VirtualStoreOutputCase> {};

// The legacy program takes the VirtualStore copy of its install folder for its
// own: nothing is ever written there.
TEST_P(Ver4FolderInTheVirtualStore, IsRefusedAsTheLegacyInstallation) {
  FillTwoProjects();
  fs::create_directories(prefix_.HostC("Program Files/Kestrel"));
  // A work log of the legacy program in the twin folder. It must come through unchanged, and it is
  // the one file the folder may hold at the end.
  WriteBytes(prefix_.HostVirtualStore("Program Files/Kestrel/projects/work_log.txt"), "legacy");
  const std::u16string twin = platform::LocalAppDataFolder() + u"\\VirtualStore\\Program Files\\Kestrel";
  const std::u16string edit2 = twin + GetParam().belowTwin;

  // The install folder ends in a backslash and the twin path does not, so the refusal may not
  // depend on how the folder is spelled.
  EXPECT_EQ(Run(edit2, u"C:\\Program Files\\Kestrel\\"), convert::ConvertResult::Refused);

  EXPECT_EQ(port_.panels[0], kInsideLegacyInstallation);
  EXPECT_EQ(port_.panels[1], edit2);
  EXPECT_EQ(ReadBytes(prefix_.HostVirtualStore("Program Files/Kestrel/projects/work_log.txt")), "legacy");
  // Listed with all subfolders, so that a folder created before the refusal, such as Ver4 in the
  // last case, would show. The twin holds a single chain of one folder and one file, so the order
  // of the list is certain without sorting.
  std::vector<std::string> below;
  for (const auto& e : fs::recursive_directory_iterator(prefix_.HostVirtualStore("Program Files/Kestrel")))
    below.push_back(e.path().filename().string());
  EXPECT_EQ(below, (std::vector<std::string>{"projects", "work_log.txt"}));
}

// The twin itself, an existing folder in it and one that is still to be created are all refused,
// so the check covers everything below the twin and does not need the folder to exist.
INSTANTIATE_TEST_SUITE_P(VirtualStore, Ver4FolderInTheVirtualStore,
                         testing::Values(VirtualStoreOutputCase{"TheTwinItself", u""},
                                         VirtualStoreOutputCase{"ItsProjectsFolder", u"\\projects"},
                                         VirtualStoreOutputCase{"NewFolderInIt", u"\\Ver4\\projects"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
