// Nothing is lost when a file operation fails or the user presses ESC: every fault
// the host can raise, at every point of a conversion run and of a reading, leaves
// the Ver.4 projects folder in a state from which no work log, backup or project
// file is lost, and the window is told what happened.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "crash/installation_fixture.h"
#include "history/history_loader.h"
#include "support/test_support.h"
#include "text/text_files.h"

namespace {

using platform::FileOp;
using platform::Text;
using platform::TextView;
using testsupport::FakePort;
using testsupport::TempPrefix;
using testsupport::U16;
namespace ff = faultfixture;

enum class Fault { NoSpace, AccessDenied, SharingViolation, NotFound };
enum class Point {
  Ver4WorkLogProbe,  // the test whether a Ver.4 work log exists, which decides the backup
  BackupCopy,
  ProjectFirst,
  ProjectMiddle,
  ProjectLast,
  SerialInfoMiddle,
  FinalWorkLog,
  // Reading
  WorkLog,
  SerialInfo,
  SerialFolder,
};

const char* Name(Fault f) {
  switch (f) {
    case Fault::NoSpace: return "NoSpace";
    case Fault::AccessDenied: return "AccessDenied";
    case Fault::SharingViolation: return "SharingViolation";
    case Fault::NotFound: return "NotFound";
  }
  return "?";
}
const char* Name(Point p) {
  switch (p) {
    case Point::Ver4WorkLogProbe: return "Ver4WorkLogProbe";
    case Point::BackupCopy: return "BackupCopy";
    case Point::ProjectFirst: return "ProjectFirst";
    case Point::ProjectMiddle: return "ProjectMiddle";
    case Point::ProjectLast: return "ProjectLast";
    case Point::SerialInfoMiddle: return "SerialInfoMiddle";
    case Point::FinalWorkLog: return "FinalWorkLog";
    case Point::WorkLog: return "WorkLog";
    case Point::SerialInfo: return "SerialInfo";
    case Point::SerialFolder: return "SerialFolder";
  }
  return "?";
}
const char* Name(FileOp op) {
  switch (op) {
    case FileOp::OpenRead: return "OpenRead";
    case FileOp::Read: return "Read";
    case FileOp::Create: return "Create";
    case FileOp::Write: return "Write";
    case FileOp::Flush: return "Flush";
    case FileOp::Rename: return "Rename";
    case FileOp::Copy: return "Copy";
    case FileOp::CreateFolder: return "CreateFolder";
    case FileOp::SetCurrent: return "SetCurrent";
    case FileOp::Search: return "Search";
    case FileOp::Attributes: return "Attributes";
  }
  return "?";
}

int ErrorOf(Fault f) {
  switch (f) {
    case Fault::NoSpace: return platform::ErrorNoSpace();
    case Fault::AccessDenied: return platform::ErrorAccessDenied();
    case Fault::SharingViolation: return platform::ErrorSharingViolation();
    case Fault::NotFound: return platform::ErrorNotFound();
  }
  return 0;
}

bool Contains(TextView text, TextView part) { return text.find(part) != TextView::npos; }

// The file an operation belongs to. Reads and writes of an open file may come
// without a path: they belong to the file opened or created last.
class OperationTarget {
 public:
  Text Of(FileOp op, TextView path) {
    if (op == FileOp::OpenRead) lastOpened_ = Text(path);
    if (op == FileOp::Create || op == FileOp::Copy) lastCreated_ = Text(path);
    if (!path.empty()) return Text(path);
    if (op == FileOp::Read) return lastOpened_;
    return lastCreated_;
  }

 private:
  Text lastOpened_, lastCreated_;
};

bool IsAt(Point point, FileOp op, TextView file) {
  switch (point) {
    case Point::Ver4WorkLogProbe: return file == ff::kVer4Folder + u"work_log.txt";
    case Point::BackupCopy: return op == FileOp::Copy || Contains(file, u"work_log_");
    case Point::ProjectFirst: return Contains(file, u"project00001");
    case Point::ProjectMiddle: return Contains(file, u"project00003");
    case Point::ProjectLast: return Contains(file, u"project00004");
    case Point::SerialInfoMiddle:
    case Point::SerialInfo: return Contains(file, u"undoukai.csv");
    case Point::FinalWorkLog: return op != FileOp::Copy && Contains(file, u"work_log.txt");
    case Point::WorkLog: return Contains(file, u"work_log.txt");
    case Point::SerialFolder: return Contains(file, u"運動会");
  }
  return false;
}

// Fails the first operation of the given kind at the given point, once.
class InjectedFault {
 public:
  InjectedFault(Fault fault, Point point, FileOp op) {
    platform::SetFaultHookForTesting([this, fault, point, op](FileOp o, TextView path) {
      Text file = target_.Of(o, path);
      if (struck_ || o != op || !IsAt(point, o, file)) return 0;
      struck_ = true;
      return ErrorOf(fault);
    });
  }
  ~InjectedFault() { platform::SetFaultHookForTesting({}); }
  bool Struck() const { return struck_; }

 private:
  OperationTarget target_;
  bool struck_ = false;
};

class PinnedClock {
 public:
  PinnedClock() { platform::SetClockForTesting(ff::PinnedTime); }
  ~PinnedClock() { platform::SetClockForTesting({}); }
};

// A conversion over the fixture installation, the grid filled as a reading leaves it.
struct Conversion {
  TempPrefix prefix;
  PinnedClock clock;
  ff::Installation installation{prefix.drive_c()};
  history::FormState state;
  history::HistoryGrid grid;
  FakePort port;
  std::optional<convert::ConvertResult> result;  // none when the run threw
  std::optional<Text> error;  // the message of a failed final save

  Conversion() {
    ff::FillGrid(grid);
    state.RecordCount = static_cast<int>(ff::Projects().size());
    state.DefaultProjectFolder = ff::kVer4Folder;
  }
  void Run() {
    try {
      result = convert::ConvertToVer4(state, grid, port, ff::kInstallFolder, ff::kVer4Folder);
    } catch (const text::FileError& e) {
      error = e.message();
    }
  }
  ff::FolderReport Folder() { return ff::Ver4FolderChecker(installation.ver4).Check(); }
  bool OldWorkLogBackedUp() {
    for (const auto& entry : std::filesystem::directory_iterator(installation.ver4)) {
      std::string name = entry.path().filename().string();
      if (ff::IsBackupName(name) && name != ff::kSeededBackupName &&
          ff::ReadBytes(entry.path()) == ff::OldVer4WorkLog())
        return true;
    }
    return false;
  }
};

std::u16string SerialInfoText(int projectIndex) {
  return U16(ff::SerialInfoPath(ff::Projects()[projectIndex]));
}

// ---------------------------------------------------------------- baseline

TEST(FaultFreeConversion, WritesEveryProjectAndTheNewWorkLogExactly) {
  Conversion c;
  c.Run();
  ASSERT_FALSE(c.error);
  EXPECT_EQ(c.result, convert::ConvertResult::Saved);
  EXPECT_EQ(c.port.panels[1], u"保存しました。");
  std::string folder = ff::kVer4FolderUtf8 + "\\";
  EXPECT_EQ(ff::ReadBytes(c.installation.ver4 / "work_log.txt"),
            ff::OutputFile({"春の遠足", "2017/04/10 09:00:00", folder + "project00001.txt",
                            "C:\\Kestrel3\\dest\\遠足", "scode=A001",
                            "運動会", "2017/10/01 08:30:00", folder + "project00003.txt",
                            "C:\\Kestrel3\\dest\\運動会", "scode=B002",
                            "卒業式", "2018/03/15 10:00:00", folder + "project00004.txt",
                            "C:\\Kestrel3\\dest\\卒業式", "scode=C003"}));
  auto report = c.Folder();
  EXPECT_EQ(ff::Join(report.violations), "");
  EXPECT_EQ(report.projectFiles, 3);
  EXPECT_EQ(report.temporaries, 0);
  EXPECT_TRUE(c.OldWorkLogBackedUp());
}

// The Ver.4 program may write its work log while a run is under way; the run found
// none to back up, so it must not replace the one that appeared.
TEST(ConcurrentVer4Program, WorkLogWrittenDuringTheRunIsNotLost) {
  Conversion c;
  std::filesystem::remove(c.installation.ver4 / "work_log.txt");
  c.port.onPump = [&] {
    if (c.port.pumps == 1) ff::WriteBytes(c.installation.ver4 / "work_log.txt", ff::OldVer4WorkLog());
  };
  c.Run();
  EXPECT_EQ(ff::Join(c.Folder().violations), "");
  EXPECT_FALSE(c.state.Busy);
}

// ---------------------------------------------------------------- conversion faults

struct ConversionFaultCase {
  Fault fault;
  Point point;
  FileOp op;
  bool skipMissingFolders;  // CheckBox1
};

std::string CaseName(const ConversionFaultCase& c) {
  return std::string(Name(c.fault)) + "_" + Name(c.point) + "_" + Name(c.op) +
         (c.skipMissingFolders ? "" : "_SkipOff");
}

std::vector<ConversionFaultCase> ConversionFaultCases() {
  const std::vector<std::pair<Point, std::vector<FileOp>>> points = {
      {Point::Ver4WorkLogProbe, {FileOp::Attributes}},
      {Point::BackupCopy, {FileOp::Copy, FileOp::Create, FileOp::Write, FileOp::Flush}},
      {Point::ProjectFirst, {FileOp::Create, FileOp::Write, FileOp::Rename}},
      {Point::ProjectMiddle, {FileOp::Create, FileOp::Write, FileOp::Rename}},
      {Point::ProjectLast, {FileOp::Create, FileOp::Write, FileOp::Rename}},
      {Point::SerialInfoMiddle, {FileOp::OpenRead, FileOp::Read}},
      {Point::FinalWorkLog, {FileOp::Create, FileOp::Write, FileOp::Flush, FileOp::Rename}},
  };
  std::vector<ConversionFaultCase> cases;
  for (Fault fault : {Fault::NoSpace, Fault::AccessDenied, Fault::SharingViolation, Fault::NotFound})
    for (const auto& [point, ops] : points)
      for (FileOp op : ops)
        for (bool skip : {true, false}) cases.push_back({fault, point, op, skip});
  return cases;
}

int ProjectIndexOf(Point p) {
  switch (p) {
    case Point::ProjectFirst: return 0;
    case Point::ProjectMiddle:
    case Point::SerialInfoMiddle: return 1;
    case Point::ProjectLast: return 2;
    default: return -1;
  }
}

void PrintTo(const ConversionFaultCase& c, std::ostream* os) { *os << CaseName(c); }

class ConversionFault : public testing::TestWithParam<ConversionFaultCase> {};

TEST_P(ConversionFault, LosesNothingAndSaysWhatHappened) {
  const auto& param = GetParam();
  Conversion c;
  c.port.skipMissingFolders = param.skipMissingFolders;
  {
    InjectedFault fault(param.fault, param.point, param.op);
    c.Run();
    ASSERT_TRUE(fault.Struck()) << "the run never reached this point";
  }
  auto report = c.Folder();
  EXPECT_EQ(ff::Join(report.violations), "");
  EXPECT_EQ(report.temporaries, 0) << "temporary file left behind";
  EXPECT_FALSE(c.state.Busy);

  const int failed = ProjectIndexOf(param.point);
  if (param.point == Point::Ver4WorkLogProbe) return;  // nothing may be lost; any outcome will do
  if (param.point == Point::BackupCopy) {
    EXPECT_EQ(c.result, convert::ConvertResult::Refused);
    EXPECT_EQ(c.port.panels[1], u"work_logファイルのバックアップが行えませんでした。");
    EXPECT_FALSE(report.newWorkLog);
    EXPECT_EQ(report.projectFiles, 0);
    return;
  }
  EXPECT_TRUE(c.OldWorkLogBackedUp());
  if (param.point == Point::FinalWorkLog) {
    ASSERT_TRUE(c.error) << "a failed final save must reach the error display";
    EXPECT_FALSE(report.newWorkLog);
    EXPECT_EQ(report.projectFiles, 3);
    EXPECT_NE(c.port.panels[1], u"保存しました。");
    const Text created = u"ファイル \"" + ff::kVer4Folder + u"work_log.txt\" を作成できません。";
    if (param.op == FileOp::Create)
      EXPECT_EQ(c.error->substr(0, created.size()), created);
    else if (param.op == FileOp::Write)
      EXPECT_EQ(*c.error, u"ストリームへの書き込みエラー");
    else
      EXPECT_TRUE(c.error->substr(0, created.size()) == created || *c.error == u"ストリームへの書き込みエラー");
    return;
  }
  ASSERT_FALSE(c.error);
  if (param.skipMissingFolders) {
    EXPECT_EQ(c.result, convert::ConvertResult::Stopped);
    EXPECT_EQ(c.port.panels[0], u"連番情報ファイルが保存出来ませんでした。");
    EXPECT_EQ(c.port.panels[1], SerialInfoText(failed));
    EXPECT_FALSE(report.newWorkLog);
    EXPECT_EQ(report.projectFiles, failed);
  } else {
    EXPECT_EQ(c.result, convert::ConvertResult::Saved);
    EXPECT_EQ(c.port.panels[1], u"保存しました。");
    EXPECT_TRUE(report.newWorkLog);
    EXPECT_EQ(report.projectFiles, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(FaultsByPoint, ConversionFault, testing::ValuesIn(ConversionFaultCases()),
                         [](const auto& info) { return CaseName(info.param); });

// ---------------------------------------------------------------- ESC

struct EscapeCase {
  const char* name;
  int atPump;  // 0: pressed before the run
};

class EscapeDuringConversion : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeDuringConversion, KeepsTheOldWorkLogAndEveryFileWritten) {
  Conversion c;
  const int atPump = GetParam().atPump;
  c.state.AbortRequested = atPump == 0;
  c.port.onPump = [&] {
    if (c.port.pumps == atPump) c.state.AbortRequested = true;
  };
  c.Run();
  ASSERT_FALSE(c.error);
  EXPECT_EQ(c.result, convert::ConvertResult::Stopped);
  EXPECT_EQ(c.port.panels[1], u"中断しました。");
  EXPECT_FALSE(c.state.Busy);
  auto report = c.Folder();
  EXPECT_EQ(ff::Join(report.violations), "");
  EXPECT_FALSE(report.newWorkLog);
  EXPECT_EQ(report.temporaries, 0);
  EXPECT_EQ(report.projectFiles, atPump == 0 ? 0 : atPump - 1);
  EXPECT_TRUE(c.OldWorkLogBackedUp());
}

INSTANTIATE_TEST_SUITE_P(Points, EscapeDuringConversion,
                         testing::Values(EscapeCase{"BeforeTheRun", 0}, EscapeCase{"AtFirstProject", 1},
                                         EscapeCase{"AtMiddleProject", 2}, EscapeCase{"AtLastProject", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- reading faults

struct ReadingFaultCase {
  Fault fault;
  Point point;
  FileOp op;
};

void PrintTo(const ReadingFaultCase& c, std::ostream* os) {
  *os << Name(c.fault) << "_" << Name(c.point) << "_" << Name(c.op);
}

struct ReadingOutcome {
  history::LoadResult result;
  int32_t recordCount;
  const char16_t* middleStatus;  // status text of the second project's row
  bool unitPriceVisible;
};

ReadingOutcome ExpectedReading(Point point) {
  switch (point) {
    case Point::WorkLog: return {history::LoadResult::Read, 0, u"", false};  // reported like a normal end, empty grid
    case Point::SerialInfo: return {history::LoadResult::Read, 3, u"", false};  // silently not scanned
    case Point::SerialFolder: return {history::LoadResult::Read, 3, history::StatusNoSerialFiles, true};
    default: return {};
  }
}

std::vector<ReadingFaultCase> ReadingFaultCases() {
  const std::vector<std::pair<Point, FileOp>> points = {
      {Point::WorkLog, FileOp::OpenRead}, {Point::WorkLog, FileOp::Read},
      {Point::SerialInfo, FileOp::OpenRead}, {Point::SerialInfo, FileOp::Read},
      {Point::SerialFolder, FileOp::Search}};
  std::vector<ReadingFaultCase> cases;
  for (Fault fault : {Fault::NoSpace, Fault::AccessDenied, Fault::SharingViolation, Fault::NotFound})
    for (const auto& [point, op] : points) cases.push_back({fault, point, op});
  return cases;
}

struct Reading {
  TempPrefix prefix;
  ff::Installation installation{prefix.drive_c()};
  history::FormState state;
  history::HistoryGrid grid;
  FakePort port;
  std::optional<history::LoadResult> result;

  Reading() {
    state.HistorySubfolder = u"projects\\";
    state.WorkLogName = u"work_log.txt";
    port.panels[1] = u"前回の表示";
  }
  void Run() { result = history::LoadProjectHistory(state, grid, port, ff::kInstallFolder); }
};

TEST(FaultFreeReading, ListsEveryProjectWithoutStatus) {
  Reading r;
  r.Run();
  EXPECT_EQ(r.result, history::LoadResult::Read);
  EXPECT_EQ(r.state.RecordCount, 3);
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(r.grid.Cell(history::ColStatus, row), u"") << row;
  EXPECT_TRUE(r.port.unitPriceVisible);
}

class ReadingFault : public testing::TestWithParam<ReadingFaultCase> {};

TEST_P(ReadingFault, GivesTheStatusAndGoesOnOrStopsAsDesigned) {
  const auto& param = GetParam();
  Reading r;
  {
    InjectedFault fault(param.fault, param.point, param.op);
    r.Run();
    ASSERT_TRUE(fault.Struck()) << "the reading never reached this point";
  }
  const auto expected = ExpectedReading(param.point);
  EXPECT_EQ(r.result, expected.result);
  EXPECT_EQ(r.port.panels[0], u"プロジェクト履歴を読込みました。");
  EXPECT_EQ(r.port.panels[1], u"");
  EXPECT_FALSE(r.state.Busy);
  EXPECT_EQ(r.state.RecordCount, expected.recordCount);
  EXPECT_EQ(r.port.unitPriceVisible, expected.unitPriceVisible);
  if (expected.recordCount == 0) {
    EXPECT_EQ(r.grid.Cell(history::ColProjectName, 1), u"");
    return;
  }
  EXPECT_EQ(r.grid.Cell(history::ColProjectName, 2), U16("運動会"));
  EXPECT_EQ(r.grid.Cell(history::ColStatus, 1), u"");
  EXPECT_EQ(r.grid.Cell(history::ColStatus, 2), Text(expected.middleStatus));
  EXPECT_EQ(r.grid.Cell(history::ColStatus, 3), u"");
}

INSTANTIATE_TEST_SUITE_P(FaultsByPoint, ReadingFault, testing::ValuesIn(ReadingFaultCases()),
                         [](const auto& info) {
                           return std::string(Name(info.param.fault)) + "_" + Name(info.param.point) +
                                  "_" + Name(info.param.op);
                         });

}  // namespace
