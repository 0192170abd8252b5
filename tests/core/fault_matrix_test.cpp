// Nothing is lost when a file operation fails or the user presses ESC: every fault
// the host can raise, at every point of a conversion run and of a reading, leaves
// the Ver.4 projects folder in a state from which no work log, backup or project
// file is lost, and the window is told what happened.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "crash/installation_fixture.h"
#include "history/history_loader.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/held_files.h"
#include "platform/testing.h"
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

// SharingViolation: another program holds the file for a moment (one try fails).
// HeldLongerThanTheRetryTime: it holds the file from the first try until the
// pauses of the retry have passed, and a moment longer.
enum class Fault { NoSpace, AccessDenied, SharingViolation, HeldLongerThanTheRetryTime, NotFound };
enum class Point {
  Ver4WorkLogProbe,  // the test whether a Ver.4 work log exists, which decides the backup
  BackupCopy,
  ProjectFirst,
  ProjectMiddle,
  ProjectLast,
  SerialInfoMiddle,
  ProjectsFlush,  // the flush of the project files, before the Ver.4 work log is written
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
    case Fault::HeldLongerThanTheRetryTime: return "HeldLongerThanTheRetryTime";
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
    case Point::ProjectsFlush: return "ProjectsFlush";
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
    case FileOp::FlushName: return "FlushName";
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
    case Fault::SharingViolation:
    case Fault::HeldLongerThanTheRetryTime: return platform::ErrorSharingViolation();
    case Fault::NotFound: return platform::ErrorNotFound();
  }
  return 0;
}

// The calls that wait for a file another program holds and try again: creating,
// flushing and naming a written file, opening a file to read.
bool WaitsForHeldFiles(FileOp op) {
  return op == FileOp::Create || op == FileOp::Flush || op == FileOp::Rename || op == FileOp::OpenRead;
}

// A sharing violation that a wait outlasts: the run goes on as if there had been none.
bool OutlastedByTheWait(Fault fault, FileOp op) { return fault == Fault::SharingViolation && WaitsForHeldFiles(op); }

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
    case Point::ProjectsFlush:
      return op == FileOp::Flush && (Text(file) + u"\\" == ff::kVer4Folder || Contains(file, u"project0"));
    case Point::FinalWorkLog: return op != FileOp::Copy && Contains(file, u"work_log.txt");
    case Point::WorkLog: return Contains(file, u"work_log.txt");
    case Point::SerialFolder: return Contains(file, u"運動会");
  }
  return false;
}

// Fails the first operation of the given kind at the given point, once; a file held
// longer than the retry time fails every try of that operation until the pauses
// between them (taking no time here, but counted) have passed, and a moment longer.
class InjectedFault {
 public:
  InjectedFault(Fault fault, Point point, FileOp op) {
    platform::SetPauseSleepForTesting([this](std::chrono::milliseconds pause) { paused_ += pause; });
    platform::SetFaultHookForTesting([this, fault, point, op](FileOp o, TextView path) {
      Text file = target_.Of(o, path);
      if (o != op || !IsAt(point, o, file)) return 0;
      if (fault == Fault::HeldLongerThanTheRetryTime) {
        if (!heldSince_) heldSince_ = paused_;
        if (paused_ - *heldSince_ > platform::kHeldRetryTime) return 0;
      } else if (struck_) {
        return 0;
      }
      struck_ = true;
      return ErrorOf(fault);
    });
  }
  ~InjectedFault() {
    platform::SetFaultHookForTesting({});
    platform::SetPauseSleepForTesting([](std::chrono::milliseconds) {});
  }
  bool Struck() const { return struck_; }

 private:
  OperationTarget target_;
  bool struck_ = false;
  std::chrono::milliseconds paused_{0};
  std::optional<std::chrono::milliseconds> heldSince_;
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
      if (ff::IsPlainFile(entry) && ff::IsBackupName(name) && name != ff::kSeededBackupName &&
          ff::ReadBytes(entry.path()) == ff::OldVer4WorkLog())
        return true;
    }
    return false;
  }
};

std::u16string SerialInfoText(int projectIndex) {
  return U16(ff::SerialInfoPath(ff::Projects()[projectIndex]));
}

// The host's own text for an error number, as the platform layer gives it.
Text HostReason(int error) {
  platform::SetFaultHookForTesting([error](FileOp op, TextView) { return op == FileOp::OpenRead ? error : 0; });
  std::string bytes;
  const Text reason = platform::ReadWholeFile(u"C:\\any", platform::Share::ReadOnly, bytes).message;
  platform::SetFaultHookForTesting({});
  return reason;
}

// "ファイル "<path>" <what><the host's reason>": how panel 1 names a file that failed.
Text FileFailure(TextView path, TextView what, int error) {
  return u"ファイル \"" + Text(path) + u"\" " + Text(what) + HostReason(error);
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
      {Point::BackupCopy, {FileOp::Copy, FileOp::Create, FileOp::Write, FileOp::Flush, FileOp::Rename}},
      {Point::ProjectFirst, {FileOp::Create, FileOp::Write, FileOp::Rename}},
      {Point::ProjectMiddle, {FileOp::Create, FileOp::Write, FileOp::Rename}},
      {Point::ProjectLast, {FileOp::Create, FileOp::Write, FileOp::Rename}},
      {Point::SerialInfoMiddle, {FileOp::OpenRead, FileOp::Read}},
      {Point::ProjectsFlush, {FileOp::Flush}},
      {Point::FinalWorkLog, {FileOp::Create, FileOp::Write, FileOp::Flush, FileOp::Rename}},
  };
  std::vector<ConversionFaultCase> cases;
  for (Fault fault : {Fault::NoSpace, Fault::AccessDenied, Fault::SharingViolation, Fault::HeldLongerThanTheRetryTime,
                      Fault::NotFound})
    for (const auto& [point, ops] : points)
      for (FileOp op : ops)
        for (bool skip : {true, false})
          if ((fault != Fault::HeldLongerThanTheRetryTime || WaitsForHeldFiles(op)) &&
              (point != Point::ProjectsFlush || fault == Fault::NoSpace || fault == Fault::AccessDenied))
            cases.push_back({fault, point, op, skip});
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

// Panel 1 after a failed project: the file that failed, serial info file or project
// file, and the host's reason.
Text FailedFileText(const ConversionFaultCase& c, int project) {
  const int error = ErrorOf(c.fault);
  if (c.point == Point::SerialInfoMiddle) return FileFailure(SerialInfoText(project), u"を開けません。", error);
  const Text projectFile = ff::kVer4Folder + (project == 0 ? u"project00001.txt"
                                              : project == 1 ? u"project00003.txt"
                                                             : u"project00004.txt");
  return FileFailure(projectFile, c.op == FileOp::Write ? u"に書き込めません。" : u"を作成できません。", error);
}

// Panel 1 after a failed backup: the refusal, then the file that failed and the
// host's reason (the copy as a whole fails on the work log).
Text BackupFailureText(const ConversionFaultCase& c) {
  const int error = ErrorOf(c.fault);
  const Text refusal = u"work_logファイルのバックアップが行えませんでした。 ";
  if (c.op == FileOp::Copy) return refusal + FileFailure(ff::kVer4Folder + u"work_log.txt", u"をコピーできません。", error);
  const Text backup = ff::kVer4Folder + u"work_log_20240102030405_2.txt";
  const bool written = c.op == FileOp::Write || c.op == FileOp::Flush;
  return refusal + FileFailure(backup, written ? u"に書き込めません。" : u"を作成できません。", error);
}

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
  if (OutlastedByTheWait(param.fault, param.op)) {
    ASSERT_FALSE(c.error);
    EXPECT_EQ(c.result, convert::ConvertResult::Saved);
    EXPECT_EQ(c.port.panels[1], u"保存しました。");
    EXPECT_TRUE(report.newWorkLog);
    EXPECT_EQ(report.projectFiles, 3);
    EXPECT_TRUE(c.OldWorkLogBackedUp());
    return;
  }
  if (param.point == Point::BackupCopy) {
    EXPECT_EQ(c.result, convert::ConvertResult::Refused);
    EXPECT_EQ(c.port.panels[1], BackupFailureText(param));
    EXPECT_FALSE(report.newWorkLog);
    EXPECT_EQ(report.projectFiles, 0);
    return;
  }
  if (param.point == Point::ProjectsFlush) {
    const Text folder = ff::kVer4Folder.substr(0, ff::kVer4Folder.size() - 1);
    ASSERT_TRUE(c.error) << "a failed flush must reach the error display";
    EXPECT_FALSE(report.newWorkLog);
    EXPECT_EQ(report.projectFiles, 3);
    EXPECT_TRUE(c.OldWorkLogBackedUp());
    EXPECT_EQ(c.port.panels[0], u"work_logファイルが保存出来ませんでした。");
    EXPECT_EQ(c.port.panels[1], u"フォルダ \"" + folder + u"\" に書き込めません。" + HostReason(ErrorOf(param.fault)));
    EXPECT_EQ(*c.error, u"ストリームへの書き込みエラー " + c.port.panels[1]);
    return;
  }
  EXPECT_TRUE(c.OldWorkLogBackedUp());
  if (param.point == Point::FinalWorkLog) {
    ASSERT_TRUE(c.error) << "a failed final save must reach the error display";
    EXPECT_FALSE(report.newWorkLog);
    EXPECT_EQ(report.projectFiles, 3);
    EXPECT_NE(c.port.panels[1], u"保存しました。");
    EXPECT_EQ(c.port.panels[0], u"work_logファイルが保存出来ませんでした。");
    const Text workLog = ff::kVer4Folder + u"work_log.txt";
    const int error = ErrorOf(param.fault);
    if (param.op == FileOp::Write || param.op == FileOp::Flush) {
      EXPECT_EQ(c.port.panels[1], FileFailure(workLog, u"に書き込めません。", error));
      EXPECT_EQ(*c.error, u"ストリームへの書き込みエラー " + c.port.panels[1]);
    } else {
      EXPECT_EQ(c.port.panels[1], FileFailure(workLog, u"を作成できません。", error));
      EXPECT_EQ(*c.error, c.port.panels[1]);
    }
    return;
  }
  ASSERT_FALSE(c.error);
  if (param.skipMissingFolders) {
    EXPECT_EQ(c.result, convert::ConvertResult::Stopped);
    EXPECT_EQ(c.port.panels[0], u"連番情報ファイルが保存出来ませんでした。");
    EXPECT_EQ(c.port.panels[1], FailedFileText(param, failed));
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

// A run that ESC stopped: the old work log stays and is backed up, the project files
// written before are whole and no temporary file is left.
void ExpectStoppedByEscapeLosingNothing(Conversion& c, int projectFilesWritten) {
  EXPECT_EQ(c.result, convert::ConvertResult::Stopped);
  EXPECT_EQ(c.port.panels[1], u"中断しました。");
  EXPECT_FALSE(c.state.Busy);
  auto report = c.Folder();
  EXPECT_EQ(ff::Join(report.violations), "");
  EXPECT_FALSE(report.newWorkLog);
  EXPECT_EQ(report.temporaries, 0);
  EXPECT_EQ(report.projectFiles, projectFilesWritten);
  EXPECT_TRUE(c.OldWorkLogBackedUp());
}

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
  ExpectStoppedByEscapeLosingNothing(c, atPump == 0 ? 0 : atPump - 1);
}

INSTANTIATE_TEST_SUITE_P(Points, EscapeDuringConversion,
                         testing::Values(EscapeCase{"BeforeTheRun", 0}, EscapeCase{"AtFirstProject", 1},
                                         EscapeCase{"AtMiddleProject", 2}, EscapeCase{"AtLastProject", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ESC while the run waits for a project file another program holds: the wait ends
// at once and the run stops as at any ESC.
TEST(EscapeWhileWaitingForAHeldFile, EndsTheWaitAndLosesNothing) {
  Conversion c;
  int tries = 0;
  platform::SetFaultHookForTesting([&](FileOp op, TextView path) {
    if (op != FileOp::Rename || !Contains(path, u"project00003")) return 0;
    ++tries;
    return platform::ErrorSharingViolation();
  });
  c.port.onWaitPump = [&] {
    if (tries > 0) c.state.AbortRequested = true;
  };
  c.Run();
  platform::SetFaultHookForTesting({});
  ASSERT_FALSE(c.error);
  EXPECT_EQ(tries, 1);
  ExpectStoppedByEscapeLosingNothing(c, 1);
}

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
  Text panel0, panel1;
};

constexpr char16_t kReadDone[] = u"プロジェクト履歴を読込みました。";
constexpr char16_t kWorkLogNotRead[] = u"work_logファイルを読込めませんでした。";
const Text kLegacyWorkLog = u"C:\\Kestrel3\\projects\\work_log.txt";

// A work log that cannot be opened or read keeps the result of a normal end and
// its empty grid, and says so with the host's reason; an unreadable serial info
// file gets a status the skip rules act on.
ReadingOutcome ExpectedReading(const ReadingFaultCase& c) {
  const int error = ErrorOf(c.fault);
  if (OutlastedByTheWait(c.fault, c.op)) return {history::LoadResult::Read, 3, u"", true, kReadDone, u""};
  switch (c.point) {
    case Point::WorkLog:
      return {history::LoadResult::Read, 0, u"", false, kWorkLogNotRead,
              FileFailure(kLegacyWorkLog, c.op == FileOp::OpenRead ? u"を開けません。" : u"を読み込めません。", error)};
    case Point::SerialInfo:
      return {history::LoadResult::Read, 3, history::StatusSerialInfoUnreadable, false, kReadDone, u""};
    case Point::SerialFolder:
      return {history::LoadResult::Read, 3, history::StatusNoSerialFiles, true, kReadDone, u""};
    default: return {};
  }
}

std::vector<ReadingFaultCase> ReadingFaultCases() {
  const std::vector<std::pair<Point, FileOp>> points = {
      {Point::WorkLog, FileOp::OpenRead}, {Point::WorkLog, FileOp::Read},
      {Point::SerialInfo, FileOp::OpenRead}, {Point::SerialInfo, FileOp::Read},
      {Point::SerialFolder, FileOp::Search}};
  std::vector<ReadingFaultCase> cases;
  for (Fault fault : {Fault::NoSpace, Fault::AccessDenied, Fault::SharingViolation, Fault::HeldLongerThanTheRetryTime,
                      Fault::NotFound})
    for (const auto& [point, op] : points)
      if (fault != Fault::HeldLongerThanTheRetryTime || WaitsForHeldFiles(op)) cases.push_back({fault, point, op});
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
  const auto expected = ExpectedReading(param);
  EXPECT_EQ(r.result, expected.result);
  EXPECT_EQ(r.port.panels[0], expected.panel0);
  EXPECT_EQ(r.port.panels[1], expected.panel1);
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

// ---------------------------------------------------------------- reading, then converting

// A reading of the fixture installation followed by a conversion, as the window
// runs them one after the other.
struct ReadAndConvert {
  TempPrefix prefix;
  PinnedClock clock;
  ff::Installation installation{prefix.drive_c()};
  history::FormState state;
  history::HistoryGrid grid;
  FakePort port;
  Text installFolder = ff::kInstallFolder;  // Edit1
  Text projectsFolder = ff::kVer4Folder;    // Edit2
  std::optional<history::LoadResult> read;
  std::optional<convert::ConvertResult> result;  // none when the run threw
  std::optional<Text> error;

  ReadAndConvert() {
    state.HistorySubfolder = u"projects\\";
    state.WorkLogName = u"work_log.txt";
    state.DefaultProjectFolder = ff::kVer4Folder;
  }
  void Read() { read = history::LoadProjectHistory(state, grid, port, installFolder); }
  void Convert() {
    try {
      result = convert::ConvertToVer4(state, grid, port, installFolder, projectsFolder);
    } catch (const text::FileError& e) {
      error = e.message();
    }
  }
  ff::FolderReport Folder() { return ff::Ver4FolderChecker(installation.ver4).Check(); }
  // The names the new Ver.4 work log lists, in order.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    const auto lines = ff::SplitCrLf(ff::ReadBytes(installation.ver4 / "work_log.txt").substr(3));
    for (size_t i = 0; i + 4 < lines.size(); i += 5) names.push_back(lines[i]);
    return names;
  }
};

// Everything below a host folder: file bytes, link targets, "folder" or "special",
// without following links or opening anything that is not a plain file.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status))
      tree[name] = "link to " + fs::read_symlink(it->path()).generic_string();
    else if (fs::is_regular_file(status))
      tree[name] = ff::ReadBytes(it->path());
    else
      tree[name] = fs::is_directory(status) ? "folder" : "special";
  }
  return tree;
}

// Pins the folder relative texts are taken from, for one test.
class PinnedStartFolder {
 public:
  explicit PinnedStartFolder(std::optional<Text> folder) {
    if (folder) platform::SetStartFolderForTesting(folder);
  }
  ~PinnedStartFolder() { platform::SetStartFolderForTesting(std::nullopt); }
};

std::vector<std::string> Names(const std::vector<int>& projects) {
  std::vector<std::string> names;
  for (int p : projects) names.push_back(ff::Projects()[static_cast<size_t>(p)].name);
  return names;
}

// ---------------------------------------------------------------- the legacy installation is never written

constexpr char16_t kInsideLegacyInstallation[] = u"旧版インストールフォルダー内には保存出来ません。";

struct LegacyCase {
  const char* name;
  std::u16string edit2;                 // the Ver.4 projects folder as typed
  std::u16string defaultProjectFolder;  // receives the backup; empty: the fixture's
  std::optional<Text> startFolder;      // what relative texts are taken from
  std::function<void(ReadAndConvert&)> arrange;  // links, drives, Edit1 changed after the reading
  std::u16string refused;               // panel 1: the output that would have landed there
};

void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

std::vector<LegacyCase> LegacyCases() {
  std::vector<LegacyCase> cases = {
      {"FolderOfTheWorkLog", u"C:\\Kestrel3\\projects\\", u"", std::nullopt, {}, u"C:\\Kestrel3\\projects"},
      {"WithoutTrailingBackslash", u"C:\\Kestrel3\\projects", u"", std::nullopt, {}, u"C:\\Kestrel3\\projects"},
      {"OtherCase", u"c:\\KESTREL3\\Projects\\", u"", std::nullopt, {}, u"c:\\KESTREL3\\Projects"},
      {"DotDot", u"C:\\Kestrel3\\dest\\..\\projects", u"", std::nullopt, {}, u"C:\\Kestrel3\\projects"},
      {"ForwardSlashes", u"C:/Kestrel3/projects/", u"", std::nullopt, {}, u"C:\\Kestrel3\\projects"},
      {"InstallFolderItself", u"C:\\Kestrel3\\", u"", std::nullopt, {}, u"C:\\Kestrel3"},
      {"NewFolderInsideTheInstallFolder", u"C:\\Kestrel3\\Ver4\\projects", u"", std::nullopt, {},
       u"C:\\Kestrel3\\Ver4\\projects"},
      {"RelativeToTheStartFolder", u"projects", u"", Text(u"C:\\Kestrel3"), {}, u"C:\\Kestrel3\\projects"},
      {"FromTheRootOfTheStartDrive", u"\\Kestrel3\\projects", u"", Text(u"C:\\users"), {},
       u"C:\\Kestrel3\\projects"},
      {"BackupFolderIsTheWorkLogFolder", ff::kVer4Folder, u"C:\\Kestrel3\\projects\\", std::nullopt, {},
       u"C:\\Kestrel3\\projects\\"},
      {"InstallFolderChangedAfterTheReading", u"C:\\Kestrel3\\projects", u"", std::nullopt,
       [](ReadAndConvert& r) {
         std::filesystem::create_directories(r.prefix.HostC("Other"));
         r.installFolder = u"C:\\Other\\";
       },
       u"C:\\Kestrel3\\projects"},
  };
#ifndef _WIN32  // links and drive mappings made by the test
  namespace fs = std::filesystem;
  const std::vector<LegacyCase> posix = {
      {"LinkToTheWorkLogFolder", u"C:\\link", u"", std::nullopt,
       [](ReadAndConvert& r) { fs::create_directory_symlink(r.prefix.HostC("Kestrel3/projects"), r.prefix.HostC("link")); },
       u"C:\\link"},
      {"OtherDriveMappedToTheInstallFolder", u"D:\\projects", u"", std::nullopt,
       [](ReadAndConvert& r) { r.prefix.MapDrive('d', r.prefix.HostC("Kestrel3")); }, u"D:\\projects"},
      {"HostPathOfTheFolder", u"", u"", std::nullopt,
       [](ReadAndConvert& r) { r.projectsFolder = U16(r.prefix.HostC("Kestrel3/projects").string()); },
       u"C:\\Kestrel3\\projects"},
      {"Ver4WorkLogLinkedToTheLegacyOne", ff::kVer4Folder, u"", std::nullopt,
       [](ReadAndConvert& r) {
         fs::remove(r.installation.ver4 / "work_log.txt");
         fs::create_symlink(r.prefix.HostC("Kestrel3/projects/work_log.txt"), r.installation.ver4 / "work_log.txt");
       },
       ff::kVer4Folder + u"work_log.txt"},
      {"Ver4WorkLogHardLinkOfTheLegacyOne", ff::kVer4Folder, u"", std::nullopt,
       [](ReadAndConvert& r) {
         fs::remove(r.installation.ver4 / "work_log.txt");
         fs::create_hard_link(r.prefix.HostC("Kestrel3/projects/work_log.txt"), r.installation.ver4 / "work_log.txt");
       },
       ff::kVer4Folder + u"work_log.txt"},
  };
  cases.insert(cases.end(), posix.begin(), posix.end());
#endif
  return cases;
}

class LegacyInstallation : public testing::TestWithParam<LegacyCase> {};

// With the Ver.4 projects folder set to the legacy one, the legacy work log was
// replaced by a Ver.4 log and its only copy went where nobody looks.
TEST_P(LegacyInstallation, IsNeverWrittenAndTheRunIsRefused) {
  const LegacyCase& c = GetParam();
  PinnedStartFolder start(c.startFolder);
  ReadAndConvert r;
  r.projectsFolder = c.edit2;
  if (!c.defaultProjectFolder.empty()) r.state.DefaultProjectFolder = c.defaultProjectFolder;
  r.Read();
  ASSERT_EQ(r.state.RecordCount, 3);
  if (c.arrange) c.arrange(r);
  const auto installBefore = Snapshot(r.prefix.HostC("Kestrel3"));
  const auto ver4Before = Snapshot(r.installation.ver4);

  r.Convert();

  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.result, convert::ConvertResult::Refused);
  EXPECT_EQ(r.port.panels[0], kInsideLegacyInstallation);
  EXPECT_EQ(r.port.panels[1], c.refused);
  EXPECT_FALSE(r.state.Busy);
  EXPECT_TRUE(Snapshot(r.prefix.HostC("Kestrel3")) == installBefore) << "the legacy installation changed";
  EXPECT_TRUE(Snapshot(r.installation.ver4) == ver4Before) << "the Ver.4 projects folder changed";
}

INSTANTIATE_TEST_SUITE_P(Edit2Settings, LegacyInstallation, testing::ValuesIn(LegacyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- records cut short

struct CutShortCase {
  const char* name;
  std::vector<int> saved;    // projects saved completely, in work-log order
  int cutShort;              // the project whose last save was cut short
  int linesWritten;          // lines of that save in the work log (5: a LOT line without "scode=")
  bool escBeforeLine4;       // ESC pressed after its serial info line instead
  std::vector<int> listed;   // what the new Ver.4 work log lists (no log after an ESC)
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.name; }

class RecordCutShort : public testing::TestWithParam<CutShortCase> {};

// A project saved twice made RecordCount exceed the rows, so the row of a record
// cut short lay within the walk and was converted with an empty destination and
// LOT line.
TEST_P(RecordCutShort, IsNeitherConvertedNorListed) {
  const CutShortCase& c = GetParam();
  ReadAndConvert r;
  std::string log;
  auto lines = [](const ff::Project& p) {
    return std::vector<std::string>{p.name, p.created, ff::SerialInfoPath(p), ff::DestinationPath(p), p.lot};
  };
  for (int p : c.saved)
    for (const auto& line : lines(ff::Projects()[static_cast<size_t>(p)])) log += ff::Sjis(line) + "\r\n";
  auto cut = lines(ff::Projects()[static_cast<size_t>(c.cutShort)]);
  if (c.linesWritten == 5) cut[4] = "SCODE=" + cut[4].substr(6);
  for (int i = 0; i < (c.escBeforeLine4 ? 5 : c.linesWritten); ++i) log += ff::Sjis(cut[static_cast<size_t>(i)]) + "\r\n";
  ff::WriteBytes(r.prefix.HostC("Kestrel3/projects/work_log.txt"), log);
  const int cutRow = c.cutShort + 1;
  if (c.escBeforeLine4)
    r.port.onPump = [&] {
      if (!r.grid.Cell(history::ColSerialInfo, cutRow).empty()) r.state.AbortRequested = true;
    };
  r.port.skipMissingFolders = r.port.skipMissingFiles = false;  // convert all that may be

  r.Read();
  r.port.onPump = nullptr;
  ASSERT_GT(r.state.RecordCount, r.grid.RowCount() - 2) << "the cut-short row must lie within the walk";
  EXPECT_EQ(r.grid.Cell(history::ColStatus, cutRow), history::StatusRecordCutShort);
  r.Convert();

  ASSERT_FALSE(r.error);
  const auto report = r.Folder();
  EXPECT_EQ(ff::Join(report.violations), "");
  if (c.escBeforeLine4) {  // the ESC also stops the run at its first project, as always
    EXPECT_EQ(r.result, convert::ConvertResult::Stopped);
    EXPECT_EQ(r.port.panels[1], u"中断しました。");
    EXPECT_FALSE(report.newWorkLog);
    return;
  }
  EXPECT_EQ(r.result, convert::ConvertResult::Saved);
  EXPECT_EQ(r.Listed(), Names(c.listed));
  EXPECT_EQ(report.projectFiles, static_cast<int>(c.listed.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RecordCutShort,
    testing::Values(CutShortCase{"LotLineWithoutScode", {0, 1, 0}, 2, 5, false, {0, 1}},
                    CutShortCase{"EndOfTheWorkLog", {0, 1, 0}, 2, 3, false, {0, 1}},
                    CutShortCase{"EscDuringTheRecord", {0, 1, 0}, 2, 3, true, {}},
                    CutShortCase{"RepeatedSaveCutShort", {0, 1, 2}, 1, 4, false, {0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a serial info file that cannot be read

// It got no status, so the conversion stopped on it part-way.
TEST(UnreadableSerialInfo, IsShownAndSkippedBeforeConverting) {
  ReadAndConvert r;
  platform::SetFaultHookForTesting([](FileOp op, TextView path) {
    return op == FileOp::OpenRead && path.ends_with(u"undoukai.csv") ? platform::ErrorSharingViolation() : 0;
  });
  r.Read();
  EXPECT_EQ(r.grid.Cell(history::ColStatus, 2), history::StatusSerialInfoUnreadable);
  r.Convert();
  platform::SetFaultHookForTesting({});
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.result, convert::ConvertResult::Saved);
  EXPECT_EQ(r.port.panels[1], u"保存しました。");
  EXPECT_EQ(r.Listed(), Names({0, 2}));
  EXPECT_EQ(ff::Join(r.Folder().violations), "");
}

// ---------------------------------------------------------------- the window while a file is held

struct HeldStepCase {
  const char* name;
  FileOp op;
  const char16_t* file;  // a part of the held file's path
};

void PrintTo(const HeldStepCase& c, std::ostream* os) { *os << c.name; }

// Another program holds the file of one step of a reading and a conversion for the
// first three tries (10, 20 and 40 ms of pauses). Each slice of each pause is
// followed by a turn of the window's pump, so the window never stops for a wait,
// and the step then succeeds.
class WaitForAHeldFile : public testing::TestWithParam<HeldStepCase> {};

TEST_P(WaitForAHeldFile, TurnsTheWindowAfterEverySliceOfEveryPause) {
  const HeldStepCase& c = GetParam();
  ReadAndConvert r;
  int tries = 0, slices = 0, slicesWithoutTurn = 0;
  bool sliceAwaitsTurn = false;
  platform::SetPauseSleepForTesting([&](std::chrono::milliseconds) {
    ++slices;
    slicesWithoutTurn += sliceAwaitsTurn;
    sliceAwaitsTurn = true;
  });
  r.port.onWaitPump = [&] { sliceAwaitsTurn = false; };
  platform::SetFaultHookForTesting([&](FileOp op, TextView path) {
    if (op != c.op || !Contains(path, c.file) || tries >= 4) return 0;
    return ++tries <= 3 ? platform::ErrorSharingViolation() : 0;
  });
  r.Read();
  r.Convert();
  platform::SetFaultHookForTesting({});
  platform::SetPauseSleepForTesting([](std::chrono::milliseconds) {});
  slicesWithoutTurn += sliceAwaitsTurn;

  EXPECT_EQ(tries, 4);
  EXPECT_EQ(slices, (10 + 20 + 40) / 5);
  EXPECT_EQ(slicesWithoutTurn, 0);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.result, convert::ConvertResult::Saved);
  EXPECT_EQ(r.Listed(), Names({0, 1, 2}));
  EXPECT_EQ(r.Folder().temporaries, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WaitForAHeldFile,
    testing::Values(HeldStepCase{"ReadingTheLegacyWorkLog", FileOp::OpenRead, u"Kestrel3\\projects\\work_log.txt"},
                    HeldStepCase{"ReadingASerialInfoFile", FileOp::OpenRead, u"undoukai.csv"},
                    HeldStepCase{"ReadingTheVer4WorkLogForTheBackup", FileOp::OpenRead, u"Kestrel4\\projects\\work_log.txt"},
                    HeldStepCase{"CopyingTheVer4WorkLogToTheBackup", FileOp::Create, u"work_log_"},
                    HeldStepCase{"NamingAProjectFile", FileOp::Rename, u"project00003"},
                    HeldStepCase{"ReplacingTheVer4WorkLog", FileOp::Rename, u"Kestrel4\\projects\\work_log.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tests that no output lies in the legacy installation open folders: under Wine
// they stopped the window for 30-120 ms before the first project. The window turns
// between them, the run already busy, so no handler can start another operation.
TEST(CheckingTheOutputFolders, TurnsTheWindowWithTheRunBusy) {
  Conversion c;
  int turnsBeforeTheFirstProject = 0, turnsWhileIdle = 0;
  c.port.onWaitPump = [&] {
    if (c.port.pumps == 0) ++turnsBeforeTheFirstProject;
    if (!c.state.Busy) ++turnsWhileIdle;
  };
  c.Run();
  EXPECT_EQ(c.result, convert::ConvertResult::Saved);
  EXPECT_GE(turnsBeforeTheFirstProject, 2);
  EXPECT_EQ(turnsWhileIdle, 0);
}

#ifndef _WIN32  // pipes, devices and drive mappings of POSIX hosts
// ---------------------------------------------------------------- pipes and devices

// Ends the test process if a call hangs, so a hang fails the test instead of the run.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
};

enum class SpecialAt { LegacyWorkLog, SerialInfo, Ver4WorkLog, BackupName, ProjectFileName, Destination };
enum class SpecialKind { Fifo, EndlessDevice };

struct SpecialCase {
  SpecialAt at;
  SpecialKind kind;
};

const char* Name(SpecialAt at) {
  switch (at) {
    case SpecialAt::LegacyWorkLog: return "LegacyWorkLog";
    case SpecialAt::SerialInfo: return "SerialInfo";
    case SpecialAt::Ver4WorkLog: return "Ver4WorkLog";
    case SpecialAt::BackupName: return "BackupName";
    case SpecialAt::ProjectFileName: return "ProjectFileName";
    case SpecialAt::Destination: return "Destination";
  }
  return "?";
}

std::string CaseName(const SpecialCase& c) {
  return std::string(c.kind == SpecialKind::Fifo ? "Fifo" : "EndlessDevice") + "At" + Name(c.at);
}
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << CaseName(c); }

std::filesystem::path HostOf(SpecialAt at, const ReadAndConvert& r) {
  switch (at) {
    case SpecialAt::LegacyWorkLog: return r.prefix.HostC("Kestrel3/projects/work_log.txt");
    case SpecialAt::SerialInfo: return r.prefix.HostC("Kestrel3/data/undoukai.csv");
    case SpecialAt::Ver4WorkLog: return r.installation.ver4 / "work_log.txt";
    case SpecialAt::BackupName: return r.installation.ver4 / "work_log_20240102030405_2.txt";
    case SpecialAt::ProjectFileName: return r.installation.ver4 / "project00001.txt";
    case SpecialAt::Destination: return r.prefix.HostC("Kestrel3/dest/運動会");
  }
  return {};
}

class SpecialFileAtAPath : public testing::TestWithParam<SpecialCase> {};

// A pipe at a path the program opened froze the window in open() for good; an
// endless device grew memory until allocation failed.
TEST_P(SpecialFileAtAPath, CannotBeReadAndNothingHangsOrIsLost) {
  namespace fs = std::filesystem;
  const SpecialCase& c = GetParam();
  ReadAndConvert r;
  const fs::path at = HostOf(c.at, r);
  fs::remove_all(at);
  if (c.kind == SpecialKind::Fifo)
    ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
  else
    fs::create_symlink("/dev/zero", at);
  const auto typeBefore = fs::symlink_status(at).type();

  {
    Watchdog watchdog(60);
    r.Read();
    r.Convert();
  }

  ASSERT_FALSE(r.error);
  EXPECT_FALSE(r.state.Busy);
  EXPECT_EQ(fs::symlink_status(at).type(), typeBefore) << "the special file was replaced";
  const auto report = r.Folder();
  EXPECT_EQ(ff::Join(report.violations), "");
  EXPECT_EQ(report.temporaries, 0);
  switch (c.at) {
    case SpecialAt::LegacyWorkLog:
      EXPECT_EQ(r.port.panels[0], kWorkLogNotRead);
      EXPECT_EQ(r.port.panels[1], u"ファイル \"" + kLegacyWorkLog + u"\" を開けません。通常のファイルではありません。");
      EXPECT_EQ(r.state.RecordCount, 0);
      EXPECT_EQ(r.result, convert::ConvertResult::Refused);
      EXPECT_FALSE(report.newWorkLog);
      break;
    case SpecialAt::SerialInfo:
    case SpecialAt::Destination:
      EXPECT_EQ(r.grid.Cell(history::ColStatus, 2), c.at == SpecialAt::SerialInfo ? history::StatusSerialInfoUnreadable
                                                                                  : history::StatusNoDestination);
      EXPECT_EQ(r.result, convert::ConvertResult::Saved);
      EXPECT_EQ(r.Listed(), Names({0, 2}));
      break;
    case SpecialAt::Ver4WorkLog:
      EXPECT_EQ(r.result, convert::ConvertResult::Refused);
      EXPECT_EQ(r.port.panels[1], u"work_logファイルのバックアップが行えませんでした。 ファイル \"" + ff::kVer4Folder +
                                      u"work_log.txt\" をコピーできません。通常のファイルではありません。");
      EXPECT_EQ(report.projectFiles, 0);
      break;
    case SpecialAt::BackupName:
    case SpecialAt::ProjectFileName:
      EXPECT_EQ(r.result, convert::ConvertResult::Saved);
      EXPECT_EQ(r.Listed(), Names({0, 1, 2}));
      EXPECT_EQ(report.projectFiles, 3);
      break;
  }
}

std::vector<SpecialCase> SpecialCases() {
  std::vector<SpecialCase> cases;
  for (SpecialKind kind : {SpecialKind::Fifo, SpecialKind::EndlessDevice})
    for (SpecialAt at : {SpecialAt::LegacyWorkLog, SpecialAt::SerialInfo, SpecialAt::Ver4WorkLog,
                         SpecialAt::BackupName, SpecialAt::ProjectFileName, SpecialAt::Destination})
      cases.push_back({at, kind});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PathsOpened, SpecialFileAtAPath, testing::ValuesIn(SpecialCases()),
                         [](const auto& info) { return CaseName(info.param); });

// The serial info path of the work log names the device itself.
TEST(SerialInfoPathNamingADevice, CannotBeReadAndIsSkipped) {
  ReadAndConvert r;
  std::string log;
  for (const auto& p : ff::Projects())
    for (const auto& line : {p.name, p.created, p.name == "運動会" ? std::string("Z:\\dev\\zero") : ff::SerialInfoPath(p),
                             ff::DestinationPath(p), p.lot})
      log += ff::Sjis(line) + "\r\n";
  ff::WriteBytes(r.prefix.HostC("Kestrel3/projects/work_log.txt"), log);
  {
    Watchdog watchdog(60);
    r.Read();
    r.Convert();
  }
  EXPECT_EQ(r.grid.Cell(history::ColStatus, 2), history::StatusSerialInfoUnreadable);
  EXPECT_EQ(r.result, convert::ConvertResult::Saved);
  EXPECT_EQ(r.Listed(), Names({0, 2}));
}

// ---------------------------------------------------------------- a drive whose mapping dangles

struct DanglingCase {
  const char* name;
  std::u16string edit2;
  std::u16string defaultProjectFolder;  // empty: the fixture's
  std::u16string panel0, panel1;
  int reason = 0;  // panel 1 goes on with the host's text for this error, after a blank unless a sentence ends there
};

void PrintTo(const DanglingCase& c, std::ostream* os) { *os << c.name; }

class RunOnADanglingDrive : public testing::TestWithParam<DanglingCase> {};

// With a drive mapped to a missing folder, the run created the drive's root and
// wrote the Ver.4 work log there.
TEST_P(RunOnADanglingDrive, NamesNoFolderAndIsRefused) {
  const DanglingCase& c = GetParam();
  ReadAndConvert r;
  const auto unplugged = r.prefix.root() / "unplugged";
  r.prefix.MapDrive('d', unplugged);
  r.projectsFolder = c.edit2;
  if (!c.defaultProjectFolder.empty()) r.state.DefaultProjectFolder = c.defaultProjectFolder;
  r.Read();
  const auto ver4Before = Snapshot(r.installation.ver4);
  r.Convert();
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.result, convert::ConvertResult::Refused);
  EXPECT_EQ(r.port.panels[0], c.panel0);
  const Text reason = c.reason ? platform::Utf8ToText(strerror(c.reason)) : Text();
  EXPECT_EQ(r.port.panels[1], !c.reason ? c.panel1 : c.panel1.ends_with(u"。") ? c.panel1 + reason : c.panel1 + u" " + reason);
  EXPECT_FALSE(std::filesystem::exists(unplugged));
  EXPECT_TRUE(Snapshot(r.installation.ver4) == ver4Before);
  EXPECT_FALSE(r.state.Busy);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RunOnADanglingDrive,
    testing::Values(DanglingCase{"Ver4ProjectsFolder", u"D:\\Kestrel4\\projects\\", u"",
                                 u"プロジェクトフォルダを作成出来ませんでした。", u"D:\\Kestrel4\\projects", ENOENT},
                    DanglingCase{"BackupFolder", ff::kVer4Folder, u"D:\\Kestrel4\\projects\\", kReadDone,
                                 u"work_logファイルのバックアップが行えませんでした。 フォルダ \"D:\\Kestrel4\\projects\" を作成できません。",
                                 ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });
#endif  // _WIN32

}  // namespace
