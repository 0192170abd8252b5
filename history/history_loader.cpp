#include "history/history_loader.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "history/folder_scan.h"
#include "history/outcome.h"
#include "history/records_ahead.h"
#include "history/work_log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_files.h"
#include "platform/open_table.h"
#include "platform/paths.h"
#include "platform/virtual_store.h"
#include "text/text.h"
#include "text/text_files.h"

namespace history {

namespace {

constexpr char16_t kSerialFolder[] = u"\\連番フォルダ";
constexpr char16_t kJpegMask[] = u"*.jpg";
constexpr char16_t kReadDone[] = u"プロジェクト履歴を読込みました。";
constexpr char16_t kAborted[] = u"中断しました";
constexpr char16_t kWorkLogNotRead[] = u"work_logファイルを読込めませんでした。";
constexpr char16_t kReadFromVirtualStore[] = u"読込元：";
// How long one wait for the read-ahead lasts before the pump is asked again. The pump
// may read its clock only every few calls, so several waits can pass between two
// looks at it: each is a small part of the pump's interval.
constexpr std::chrono::milliseconds kAwaitLooks{1};

// The project rows by the hash of their name, so finding a repeated project stays
// constant-time and reading stays linear: an open table of row numbers, at most
// half full (8 bytes a row); the names themselves stay in the grid.
class RowsByName {
 public:
  explicit RowsByName(const HistoryGrid& grid) : grid_(grid), rows_(kFirstRows, NameHash{&grid}) {}

  // The row showing `name`, or 0 (row 0 holds the headers, never a project).
  int Find(TextView name) const {
    return static_cast<int>(rows_.Find(Hash(name), [&](uint32_t row) { return NameOf(grid_, row) == name; }));
  }
  // A new row, which already shows its name.
  void Add(int row) { rows_.Add(static_cast<uint32_t>(row)); }

 private:
  static constexpr size_t kFirstRows = 512;
  static size_t Hash(TextView name) { return std::hash<TextView>{}(name); }
  static TextView NameOf(const HistoryGrid& grid, uint32_t row) {
    return grid.Cell(ColProjectName, static_cast<int>(row));
  }
  struct NameHash {
    const HistoryGrid* grid;
    size_t operator()(uint32_t row) const { return Hash(NameOf(*grid, row)); }
  };

  const HistoryGrid& grid_;
  platform::OpenTable<uint32_t, NameHash> rows_;
};

// The working data of one reading: the project rows by name and the row the
// current record writes to. The JPEG files of a serial folder are not listed:
// only whether their sizes add up to more than 0 matters.
class RecordWriter {
 public:
  RecordWriter(FormState& state, HistoryGrid& grid, FormPort& port)
      : state_(state), grid_(grid), port_(port), rowsByName_(grid) {}

  void Take(const WorkLogLine& line) {
    recordOpen_ = !(line.number == 5 && line.lotAccepted);
    if (line.number == 1) statusOfRecord_ = false;
    switch (line.number) {
      case 1: ProjectName(line.text); break;
      case 2: Created(line.text); break;
      case 3: SerialInfo(line.text); break;
      case 4: Destination(line.text); break;
      case 5: Lot(line); break;
    }
  }

  // Reading has ended: the row of a record it cut short is never converted. Its
  // status says so, unless the record's own checks gave it one.
  void EndOfReading() {
    if (!recordOpen_) return;
    state_.CutShortRow = currentRow_;
    if (!statusOfRecord_) grid_.SetStatus(currentRow_, RowStatus::RecordCutShort);
    recordOpen_ = false;
  }

 private:
  void Write(Column col, TextView value) { grid_.SetCell(col, currentRow_, value); }
  void Status(RowStatus status) {
    grid_.SetStatus(currentRow_, status);
    statusOfRecord_ = true;
  }

  void ProjectName(const Text& name) {
    currentRow_ = rowsByName_.Find(name);
    repeated_ = currentRow_ != 0;
    if (repeated_) return;
    currentRow_ = ++rowCounter_;
    if (currentRow_ >= grid_.RowCount()) grid_.SetRowCount(currentRow_ + 1);
    Write(ColProjectName, name);
    rowsByName_.Add(currentRow_);
    Write(ColNumber, text::RowNumberText(rowCounter_));
    grid_.SetRowCount(rowCounter_ + 1);
  }

  void Created(const Text& created) {
    Write(ColCreated, created);
    const int32_t saves = repeated_ ? grid_.SaveCount(currentRow_) : 0;
    grid_.SetSaveCount(currentRow_, static_cast<int32_t>(static_cast<uint32_t>(saves) + 1u));
  }

  // The legacy program's files and folders are looked for where it sees them,
  // its VirtualStore included; the row shows the paths as the work log gives them.
  void SerialInfo(const Text& path) {
    Write(ColSerialInfo, path);
    const Text file = platform::LegacyProgramFile(path);
    if (!platform::FileExists(file)) {
      Status(RowStatus::NoSerialInfo);
      return;
    }
    const text::FileResult scanned = text::ForEachLineCommaCount(file, serialInfo_, [this](int commas) {
      port_.Pump();
      if (commas != 7) return true;
      port_.SetUnitPriceVisible(true);
      return false;
    });
    // Not scanned; the status lets the skip rules keep the conversion off it.
    if (!scanned) Status(RowStatus::SerialInfoUnreadable);
  }

  void Destination(const Text& folder) {
    Write(ColDestination, folder);
    if (!platform::LegacyProgramFolder(folder)) {
      Status(RowStatus::NoDestination);
      return;
    }
    const Text serialFolder = folder + kSerialFolder;
    if (!platform::LegacyProgramFolder(serialFolder)) {
      Status(RowStatus::NoSerialFolder);
      return;
    }
    if (!HoldsPhotos(serialFolder)) Status(RowStatus::NoSerialFiles);
  }

  // A JPEG file of more than 0 bytes in the serial folder or in its VirtualStore
  // twin: the legacy program sees the files of both. (Where both hold a file of
  // one name it sees only the twin's; either copy's bytes count here.)
  bool HoldsPhotos(const Text& serialFolder) {
    if (HoldsNonEmptyFile(serialFolder, kJpegMask, port_, state_)) return true;
    const auto twin = platform::VirtualStoreTwin(serialFolder);
    return twin && HoldsNonEmptyFile(*twin, kJpegMask, port_, state_);
  }

  void Lot(const WorkLogLine& line) {
    if (!line.lotAccepted) return;  // the reader has ended reading
    Write(ColLot, line.text);
    ++state_.RecordCount;
  }

  FormState& state_;
  HistoryGrid& grid_;
  FormPort& port_;
  RowsByName rowsByName_;
  platform::WholeFileReader serialInfo_;  // each record's serial info file in turn
  int rowCounter_ = 0;
  int currentRow_ = 0;
  bool repeated_ = false;
  bool recordOpen_ = false;      // lines of a record were taken, its LOT line not yet
  bool statusOfRecord_ = false;  // a check of the current record wrote the status
};

// ---------------------------------------------------------------- how a reading ends
// Every way a reading ends and what the status bar's panels show for it.

Outcome NoWorkLog() { return Outcome::Refused(); }
Outcome Aborted() { return Outcome::Stopped().Panel1(kAborted); }
// One read from the VirtualStore is named.
Outcome ReadDone(TextView path, bool fromVirtualStore) {
  return Outcome::Done().Panel0(kReadDone).Panel1(fromVirtualStore ? kReadFromVirtualStore + Text(path) : Text());
}
// A work log that is there but cannot be opened or read to its end is told with
// the host's reason; what was read stays.
Outcome WorkLogNotRead(const text::FileError& error) {
  return Outcome::Done().Panel0(kWorkLogNotRead).Panel1(error.message());
}

LoadResult ResultOf(const Outcome& outcome) { return outcome.done() ? LoadResult::Read : LoadResult::NotRead; }

// Reads every line of an open work log into the grid; stopped by ESC.
Outcome ReadRecords(WorkLogReader& log, RecordWriter& writer, FormPort& port, FormState& state) {
  state.AbortRequested = false;
  RecordsAhead reader(log, kSerialFolder, kJpegMask);  // its read-ahead ends with this call
  WorkLogLine line;
  Outcome outcome = Outcome::Done();
  while (reader.More()) {
    if (PumpAndCheckAbort(port, state)) {
      outcome = Aborted();
      break;
    }
    if (!reader.Ready()) {  // the event loop turns while the read-ahead looks
      reader.AwaitReady(kAwaitLooks);
      continue;
    }
    if (!reader.Next(line)) break;
    writer.Take(line);
  }
  writer.EndOfReading();
  return outcome;
}

// Reads the located work log; the rows read stay in the grid whatever the outcome.
Outcome ReadWorkLog(FormState& state, HistoryGrid& grid, FormPort& port, const Text& located) {
  const Text workLog = platform::LegacyProgramFile(located);
  state.LegacyWorkLog = workLog;
  RecordWriter writer(state, grid, port);
  WorkLogReader reader;
  if (const text::FileResult opened = reader.Open(workLog); !opened) return WorkLogNotRead(opened.error());
  Outcome read = ReadRecords(reader, writer, port, state);
  const text::FileResult closed = reader.Close();
  if (!read.done()) return read;
  if (!closed) return WorkLogNotRead(closed.error());
  return ReadDone(workLog, workLog != located);
}

Outcome Read(FormState& state, HistoryGrid& grid, FormPort& port, TextView installFolder) {
  state.RecordCount = 0;
  state.CutShortRow = 0;
  const Text folder = text::NormalizeFolder(installFolder, true);
  const auto located = LocateWorkLog(folder, state.HistorySubfolder, state.WorkLogName);
  if (!located) {
    state.LegacyWorkLog.clear();
    return NoWorkLog();
  }
  Outcome read = ReadWorkLog(state, grid, port, *located);
  port.GridChanged();
  return read;
}

}  // namespace

LoadResult LoadProjectHistory(FormState& state, HistoryGrid& grid, FormPort& port,
                       TextView installFolder) {
  const BusyScope busy(state);
  const platform::KeepResolvedFolders folders([&port] { port.Pump(); });  // for the whole reading
  const platform::PauseWhileHeld heldFiles(PumpUntilEscape(port, state));
  const Outcome outcome = Read(state, grid, port, installFolder);
  outcome.ShowPanels(port);
  return ResultOf(outcome);
}

}  // namespace history
