// ConvertToVer4: the conversion run over the history grid.
#include "convert/conversion_run.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/price_list.h"
#include "convert/rows_ahead.h"
#include "convert/ver4_work_log.h"
#include "history/outcome.h"
#include "history/work_log.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_files.h"
#include "platform/path_pieces.h"
#include "platform/paths.h"
#include "platform/virtual_store.h"
#include "text/text.h"
#include "text/text_files.h"

namespace convert {

namespace {

using history::ColCreated;
using history::ColDestination;
using history::ColLot;
using history::ColProjectName;
using history::ColSerialInfo;
using history::Outcome;

constexpr char16_t kFolderNotSet[] = u"プロジェクトフォルダが未設定の為保存出来ませんでした。";
constexpr char16_t kFolderNotCreated[] = u"プロジェクトフォルダを作成出来ませんでした。";
constexpr char16_t kInsideLegacyInstallation[] = u"旧版インストールフォルダー内には保存出来ません。";
constexpr char16_t kCommaInName[] = u"フォルダ名に半角カンマは使えません";
constexpr char16_t kBackupFailed[] = u"work_logファイルのバックアップが行えませんでした。";
constexpr char16_t kAborted[] = u"中断しました。";
constexpr char16_t kNumbersExhausted[] = u"作業記録がいっぱいなのでログは保存されません。";
constexpr char16_t kSerialInfoNotSaved[] = u"連番情報ファイルが保存出来ませんでした。";
constexpr char16_t kSaved[] = u"保存しました。";
constexpr char16_t kFlushFailed[] = u"ストリームへの書き込みエラー";
constexpr char16_t kWorkLogNotSaved[] = u"work_logファイルが保存出来ませんでした。";
constexpr char16_t kFailedProjectFile[] = u" ";

// ---------------------------------------------------------------- how a run ends
// Every way a run ends and what the status bar's panels show for it, built here
// and nowhere else.

Outcome FolderNotSet() { return Outcome::Refused().Panel1(kFolderNotSet); }
Outcome InsideLegacyInstallation(const Text& landing) {
  return Outcome::Refused().Panel0(kInsideLegacyInstallation).Panel1(landing);
}
Outcome FolderNotCreated(const Text& folder, const platform::IoResult& why) {
  return Outcome::Refused().Panel0(kFolderNotCreated).Panel1(folder + u" " + text::ReasonText(folder, why));
}
Outcome CommaInName() { return Outcome::Refused().Panel1(kCommaInName); }
// Before any project file: refused; at the end: stopped. The work log stays.
// `failure`: the file or folder that failed and why (empty: every name was taken).
Outcome BackupFailed(Outcome::Kind kind, const Text& failure) {
  return (kind == Outcome::Kind::Refused ? Outcome::Refused() : Outcome::Stopped())
      .Panel1(failure.empty() ? Text(kBackupFailed) : kBackupFailed + (u" " + failure));
}
Outcome Aborted() { return Outcome::Stopped().Panel1(kAborted); }
Outcome NumbersExhausted() { return Outcome::Stopped().Panel1(kNumbersExhausted); }
// `failure`: the file that failed, serial info or project file, and why.
Outcome SerialInfoNotSaved(const Text& failure) {
  return Outcome::Stopped().Panel0(kSerialInfoNotSaved).Panel1(failure);
}
// The project files in `folder` may not be on disk: the work log that would list
// them stays. The error box and the status bar name the folder and the reason.
Outcome FlushFailed(const Text& folder, const platform::IoResult& why) {
  const Text failed = u"フォルダ \"" + folder + u"\" に書き込めません。" + text::ReasonText(folder, why);
  return Outcome::Failed(text::FileError(kFlushFailed + (u" " + failed), failed))
      .Panel0(kWorkLogNotSaved)
      .Panel1(failed);
}
// The old work log stays; the status bar names the file and the reason.
Outcome WorkLogNotWritten(const text::FileError& error) {
  return Outcome::Failed(error).Panel0(kWorkLogNotSaved).Panel1(error.detail());
}
Outcome Saved() { return Outcome::Done().Panel1(kSaved); }

ConvertResult ResultOf(const Outcome& outcome) {
  switch (outcome.kind()) {
    case Outcome::Kind::Done: return ConvertResult::Saved;
    case Outcome::Kind::Refused: return ConvertResult::Refused;
    case Outcome::Kind::Stopped:
    case Outcome::Kind::Failed: break;
  }
  return ConvertResult::Stopped;
}

// The Ver.4 projects folder the text of Edit2 names, as a full path: resolved once,
// so a relative text means the same folder in every run and no file of the run is
// addressed by a path relative to the current folder. Nothing when the text names
// no folder (fewer than two characters or a lone backslash, which stripping turns
// into "\").
std::optional<Text> ProjectsFolderOf(TextView edit2) {
  const Text stripped = text::NormalizeFolder(edit2, /*addSeparator=*/false);
  if (stripped == u"\\") return std::nullopt;
  return platform::FullPath(stripped);
}

// The project numbers 1..99999 in use in the Ver.4 projects folder. Read once per
// run and kept current as the run writes, so finding the lowest free number does
// not test every existing file again for every project.
class ProjectNumbers {
 public:
  static constexpr int32_t kFirst = 1;
  static constexpr int32_t kLast = 99999;

  // `pump` is called after each entry of the folder: a folder of thousands of
  // project files takes long to list.
  ProjectNumbers(TextView folder, const std::function<void()>& pump) : used_(kLast + 1, false) {
    ReadFolder(folder, pump);
  }

  // The lowest number not known to be used; 0 when all are.
  int32_t LowestFree() {
    while (lowest_ <= kLast && used_[static_cast<size_t>(lowest_)]) ++lowest_;
    return lowest_ <= kLast ? lowest_ : 0;
  }
  void MarkUsed(int32_t n) { used_[static_cast<size_t>(n)] = true; }

 private:
  void ReadFolder(TextView folder, const std::function<void()>& pump) {
    platform::DirSearch search;
    platform::DirEntry entry;
    const Text pattern = Text(folder) + u"\\project*.txt";
    for (bool more = search.First(pattern, entry).ok; more; more = search.Next(entry)) {
      pump();
      if (entry.isFolder) continue;
      if (const int32_t n = NumberOfName(entry.name); n >= kFirst) MarkUsed(n);
    }
  }

  // n of "project" + five digits + ".txt" (any case), else 0.
  static int32_t NumberOfName(TextView name) {
    constexpr TextView kPrefix = u"project";
    constexpr TextView kSuffix = u".txt";
    constexpr size_t kDigits = 5;
    if (name.size() != kPrefix.size() + kDigits + kSuffix.size()) return 0;
    if (!platform::SameNameIgnoringCase(name.substr(0, kPrefix.size()), kPrefix)) return 0;
    if (!platform::SameNameIgnoringCase(name.substr(kPrefix.size() + kDigits), kSuffix)) return 0;
    int32_t n = 0;
    for (char16_t c : name.substr(kPrefix.size(), kDigits)) {
      if (c < u'0' || c > u'9') return 0;
      n = n * 10 + (c - u'0');
    }
    return n;
  }

  std::vector<bool> used_;
  int32_t lowest_ = kFirst;
};

// The project file a row was converted into, or why not.
struct ProjectFileOutcome {
  enum class Kind { Written, Failed, NoNumberLeft };
  Kind kind;
  Text pathOrFailure;  // Written: the file's path; Failed: the file that failed and why
};

// One call of ConvertToVer4, with Busy set. The project files written so far are
// flushed on every return, the window turning meanwhile; when an error is thrown
// through the run, the flush ends without turning it.
class ConversionRun {
 public:
  ConversionRun(FormState& state, const HistoryGrid& grid, FormPort& port)
      : state_(state), grid_(grid), port_(port) {}
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  Outcome Run(TextView installFolder, TextView projectsFolder);

 private:
  Outcome Steps(TextView installFolder, TextView projectsFolder);
  std::optional<Text> OutputOnLegacyInstallation(TextView installFolder) const;
  platform::IoResult MakeProjectsFolderCurrent();
  bool AnyNameHoldsComma() const;
  void RemoveLitter() const;
  bool BackUpWorkLog();
  bool WorkLogBackedUpAsItIsNow();
  Outcome WalkRows();
  bool SkipRow(int row) const;
  Outcome ConvertRow(int row);
  ProjectFileOutcome WriteProjectFile(TextView serialInfo);
  ProjectNumbers& Numbers();  // read from the folder at the first conversion
  Outcome SaveWorkLog();
  platform::IoResult EndProjectFiles() {
    return projectFiles_.End([this] { port_.PumpWhileWaiting(); });
  }

  Text ProjectFilePath(int32_t n) const {
    return platform::JoinPath(folder_, u"project" + text::FileNumberText(n) + u".txt");
  }

  FormState& state_;
  const HistoryGrid& grid_;
  FormPort& port_;
  Text folder_;        // the Ver.4 projects folder, a full path (a root keeps its backslash)
  Text workLogPath_;
  Text backupFolder_;  // DefaultProjectFolder, or the Ver.4 projects folder when there is none
  platform::LocalTime startTime_;
  std::string workLog_{text::kOutputFileStart};  // the Ver.4 work log's bytes, record by record
  std::optional<Text> backup_;  // the copy this run made of the old work log
  Text backupFailure_;          // why the last backup failed: the file or folder, the host's reason
  std::optional<ProjectNumbers> numbers_;
  platform::DeferredFlush projectFiles_;  // their flush, ended before the work log is written
};

// The panels show how the run ended while the window turns for the flush. A run
// stopped or refused leaves the files it wrote, flushed; the outcome of that flush
// goes unheard, as the work log that would list them is not written.
Outcome ConversionRun::Run(TextView installFolder, TextView projectsFolder) {
  Outcome outcome = Steps(installFolder, projectsFolder);
  outcome.ShowPanels(port_);
  static_cast<void>(EndProjectFiles());
  return outcome;
}

Outcome ConversionRun::Steps(TextView installFolder, TextView projectsFolder) {
  if (installFolder.empty() || projectsFolder.empty()) return FolderNotSet();
  const auto folder = ProjectsFolderOf(projectsFolder);
  if (!folder) return FolderNotSet();
  folder_ = *folder;
  workLogPath_ = platform::JoinPath(folder_, kVer4WorkLogName);
  backupFolder_ = state_.DefaultProjectFolder.empty() ? folder_ : state_.DefaultProjectFolder;
  if (const auto landing = OutputOnLegacyInstallation(installFolder)) return InsideLegacyInstallation(*landing);
  if (const platform::IoResult current = MakeProjectsFolderCurrent(); !current)
    return FolderNotCreated(folder_, current);
  startTime_ = platform::Now();
  if (AnyNameHoldsComma()) return CommaInName();
  RemoveLitter();
  if (!BackUpWorkLog()) {
    if (state_.AbortRequested) return Aborted();  // ESC while it waited for a held file
    return BackupFailed(Outcome::Kind::Refused, backupFailure_);  // no copy of the old work log: it must not be replaced
  }
  if (Outcome walked = WalkRows(); !walked.done()) return walked;
  return SaveWorkLog();
}

// The legacy program's files are never written: the first output of this run
// that would lie in the legacy install folder (Edit1), in its VirtualStore twin or
// in the folder of the work log the last reading found, or be that work log
// itself, judged by the host's identity of folders and files whatever their
// spelling; nothing when none would.
std::optional<Text> ConversionRun::OutputOnLegacyInstallation(TextView installFolder) const {
  const Text install = text::NormalizeFolder(installFolder, /*addSeparator=*/true);
  std::vector<Text> legacyFolders = {install};
  if (auto twin = platform::VirtualStoreTwin(install)) legacyFolders.push_back(std::move(*twin));
  std::vector<Text> legacyWorkLogs;
  if (!state_.LegacyWorkLog.empty()) {
    legacyFolders.push_back(platform::FolderOfFile(state_.LegacyWorkLog));
    legacyWorkLogs.push_back(state_.LegacyWorkLog);
  }
  Text subfolder = state_.HistorySubfolder;
  if (const auto located = history::LocateWorkLog(install, subfolder, state_.WorkLogName))
    legacyWorkLogs.push_back(platform::LegacyProgramFile(*located));
  // Each test waits for the host to open folders: the window turns between them.
  for (const Text& output : {folder_, backupFolder_})
    for (const Text& legacy : legacyFolders) {
      if (platform::LiesWithin(output, legacy)) return output;
      port_.PumpWhileWaiting();
    }
  for (const Text& legacy : legacyWorkLogs)
    if (platform::SameFile(workLogPath_, legacy)) return workLogPath_;
  return std::nullopt;
}

// On failure, the host's error of the call that failed.
platform::IoResult ConversionRun::MakeProjectsFolderCurrent() {
  if (platform::SetCurrentFolder(folder_)) return {};
  if (const platform::IoResult created = platform::CreateFolders(folder_); !created) return created;
  return platform::SetCurrentFolder(folder_);
}

bool ConversionRun::AnyNameHoldsComma() const {
  for (int row = 1; row <= state_.RecordCount && row < grid_.RowCount(); ++row)
    if (grid_.Cell(ColProjectName, row).find(u',') != Text::npos) return true;
  return false;
}

// Temporary files that writers killed half-way left in the folders this run writes.
void ConversionRun::RemoveLitter() const {
  platform::RemoveStaleTemporaries(folder_);
  if (platform::FolderExists(backupFolder_) && !platform::LiesWithin(backupFolder_, folder_))
    platform::RemoveStaleTemporaries(backupFolder_);
}

bool ConversionRun::BackUpWorkLog() {
  if (!platform::FileExists(workLogPath_)) return true;
  backupFailure_.clear();
  if (!platform::FolderExists(backupFolder_))
    if (const platform::IoResult created = platform::CreateFolders(backupFolder_); !created) {
      const Text folder = text::NormalizeFolder(backupFolder_, /*addSeparator=*/false);
      backupFailure_ = u"フォルダ \"" + folder + u"\" を作成できません。" + text::ReasonText(folder, created);
      return false;
    }
  backup_ = BackupWorkLog(workLogPath_, backupFolder_, startTime_, [this] { port_.PumpWhileWaiting(); },
                          &backupFailure_);
  return backup_.has_value();
}

// The work log about to be replaced has a copy: none is there, or the backup of
// this run holds the same bytes. Otherwise (the Ver.4 program wrote one meanwhile,
// or the first existence test failed) it is backed up now.
bool ConversionRun::WorkLogBackedUpAsItIsNow() {
  if (!platform::FileExists(workLogPath_)) return true;
  if (backup_) {
    std::string now, copied;
    if (platform::ReadWholeFile(workLogPath_, platform::Share::ReadWrite, now) &&
        platform::ReadWholeFile(*backup_, platform::Share::ReadWrite, copied) && now == copied)
      return true;
  }
  return BackUpWorkLog();
}

Outcome ConversionRun::WalkRows() {
  const int64_t recordCount = state_.RecordCount;
  RowsAhead ahead(grid_, static_cast<int>(std::min<int64_t>(recordCount, grid_.RowCount() - 1)));
  for (int row = 1; row < grid_.RowCount(); ++row) {
    ahead.At(row);  // its read-ahead ends with the walk
    if (row > recordCount) {
      port_.SetProgress(100);
      break;
    }
    port_.SetProgress(static_cast<int>(row * int64_t{100} / recordCount));
    if (grid_.Cell(ColProjectName, row).empty()) break;
    if (SkipRow(row)) continue;
    if (history::PumpAndCheckAbort(port_, state_)) return Aborted();
    if (Outcome converted = ConvertRow(row); !converted.done()) return converted;
  }
  return Outcome::Done();
}

// A row whose record was cut short is never converted: its cells are not one
// complete save of the project.
bool ConversionRun::SkipRow(int row) const {
  if (row == state_.CutShortRow) return true;
  const bool skipMissingFolders = port_.SkipMissingFolders();
  if (history::SkippedForStatus(grid_.Status(row), skipMissingFolders, port_.SkipMissingFiles())) return true;
  return skipMissingFolders && !platform::FileExists(platform::LegacyProgramFile(grid_.Cell(ColSerialInfo, row)));
}

// The serial info file is read where the legacy program reads it.
Outcome ConversionRun::ConvertRow(int row) {
  const Text serialInfo = platform::LegacyProgramFile(grid_.Cell(ColSerialInfo, row));
  ProjectFileOutcome file = WriteProjectFile(serialInfo);
  if (file.kind == ProjectFileOutcome::Kind::NoNumberLeft) return NumbersExhausted();
  if (file.kind == ProjectFileOutcome::Kind::Failed) {
    if (state_.AbortRequested) return Aborted();  // ESC while it waited for a held file
    if (port_.SkipMissingFolders()) return SerialInfoNotSaved(file.pathOrFailure);
    file.pathOrFailure = kFailedProjectFile;  // the number stays free for the next project
  }
  AppendRecord(workLog_, grid_.Cell(ColProjectName, row), grid_.Cell(ColCreated, row), file.pathOrFailure,
               grid_.Cell(ColDestination, row), grid_.Cell(ColLot, row));
  return Outcome::Done();
}

// Converts into the lowest free project file. The file is named
// without replacing: a name found taken then (another program wrote it since the
// folder was read) is used up and the next one tried, so no project file is ever
// replaced. No name is tested beforehand, as the naming tests it anyway; under Wine
// every test of a missing name reads the whole folder.
ProjectFileOutcome ConversionRun::WriteProjectFile(TextView serialInfo) {
  using Kind = ProjectFileOutcome::Kind;
  for (;;) {
    const int32_t n = Numbers().LowestFree();
    if (n == 0) return {Kind::NoNumberLeft, {}};
    Text path = ProjectFilePath(n);
    PriceListOutcome converted = ConvertPriceList(serialInfo, path, port_.UnitPrice(), &projectFiles_);
    if (converted.result == PriceListResult::Written) {
      Numbers().MarkUsed(n);
      return {Kind::Written, std::move(path)};
    }
    if (converted.result == PriceListResult::WriteFailed && platform::NameTaken(path)) {
      Numbers().MarkUsed(n);
      continue;
    }
    return {Kind::Failed, std::move(converted.failure)};
  }
}

ProjectNumbers& ConversionRun::Numbers() {
  if (!numbers_) numbers_.emplace(folder_, [this] { port_.PumpWhileWaiting(); });
  return *numbers_;
}

Outcome ConversionRun::SaveWorkLog() {
  // The project files the log lists reach the disk first, the window turning while
  // the flushing threads finish; if they may not have, the old work log stays and
  // the run ends with the writer's error. ESC pressed meanwhile stops the run here.
  if (const platform::IoResult flushed = EndProjectFiles(); !flushed) return FlushFailed(folder_, flushed);
  if (state_.AbortRequested) return Aborted();
  if (!WorkLogBackedUpAsItIsNow()) {
    if (state_.AbortRequested) return Aborted();  // ESC while it waited for a held file
    return BackupFailed(Outcome::Kind::Stopped, backupFailure_);  // the work log found now has no copy: it stays
  }
  // Written in pieces with the pump turning between them and while it is flushed: a
  // long work log or a slow disk would stop the window meanwhile.
  if (const text::FileResult written = text::WriteOutputFile(workLogPath_, workLog_, platform::Replace::Existing,
                                                             nullptr, [this] { port_.PumpWhileWaiting(); });
      !written) {
    // ESC while it waited for a held file: the old log stays, unless the new one stands.
    if (state_.AbortRequested && !written.error().TargetReplaced()) return Aborted();
    return WorkLogNotWritten(written.error());
  }
  if (!platform::FileExists(workLogPath_)) return Outcome::Done();
  port_.SetProgress(100);
  return Saved();
}

}  // namespace

ConvertResult ConvertToVer4(FormState& state, const HistoryGrid& grid, FormPort& port,
                  TextView installFolder, TextView projectsFolder) {
  port.SetProgress(0);
  if (state.Busy || state.RecordCount <= 0) return ConvertResult::Refused;
  const history::BusyScope busy(state);  // before the first pump: the window turns while the folders are checked
  const platform::KeepResolvedFolders folders([&port] { port.Pump(); });  // for the whole run
  const platform::PauseWhileHeld heldFiles(history::PumpUntilEscape(port, state));
  ConversionRun run(state, grid, port);
  const Outcome outcome = run.Run(installFolder, projectsFolder);
  if (outcome.kind() == Outcome::Kind::Failed) throw outcome.error();
  return ResultOf(outcome);
}

}  // namespace convert
