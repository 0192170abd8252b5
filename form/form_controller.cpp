/*
 * Turns window events into changes of the form state, the grid and the view, and runs the reading
 * and the converting on the calling thread. While one runs, it calls back through the port; Pump
 * then lets waiting events in, so handlers can run in the middle of an operation. Those that must
 * not do so ask Blocked first, while ESC and a close request only set flags: AbortRequested for
 * the operation and closeRequested_ for RunFramed. FormCreate has to come before FormShow, which
 * ends the starting phase and leads to the first reading.
 */
#include "form/form_controller.h"

#include <algorithm>

#include "form/busy_frame.h"
#include "history/folder_settings.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/path_pieces.h"
#include "platform/virtual_store.h"
#include "text/text.h"
#include "text/text_files.h"

namespace form {

using history::ColDestination;

namespace {
// Shown instead of converting while an interruption is still pending.
constexpr char16_t kStillInterrupted[] = u"前回の処理を中断した為、変換しませんでした。履歴を読込み直すと変換できます。";
}  // namespace

// Rethrows the error to sort it by type. A null pointer throws nothing and, like an exception of a
// foreign type, ends in the empty text.
Text MessageOf(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const text::FileError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return platform::Utf8ToText(e.what());
  } catch (...) {
  }
  return {};
}

FormController::FormController(FormView& view, PumpThrottle::Clock clock)
    : view_(view), throttle_(std::move(clock)) {}

// ---------------------------------------------------------------- guards and frame

bool FormController::Blocked(Guard guard) const {
  // Disabled buttons alone are not enough, since grid events and direct calls reach the handlers
  // too. Starting counts only for callers that pass BusyOrStarting; the two folder buttons pass
  // Busy.
  return state_.Busy || (guard == Guard::BusyOrStarting && Starting);
}

// The operation runs inside the busy frame with its pauses watched; a close asked
// for meanwhile happens once it has returned.
template <class Operation>
void FormController::RunFramed(TextView sessionEndReason, Operation operation) {
  {
    BusyFrame frame(view_, sessionEndReason);
    throttle_.BeginWatch();
    try {
      operation();
    } catch (...) {
      // The watch ends on both ways out, before the frame is destroyed and the error travels on to
      // the caller.
      throttle_.EndWatch();
      throw;
    }
    throttle_.EndWatch();
  }
  // Stands outside the inner block so that the frame is already gone: buttons, cursor and session
  // end are restored before the window closes.
  if (closeRequested_) view_.CloseWindow();
}

void FormController::Dispatch(void (FormController::*handler)()) {
  Dispatch([this, handler] { (this->*handler)(); });
}

void FormController::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    view_.ShowError(MessageOf(std::current_exception()));
  }
}

// ---------------------------------------------------------------- form events

void FormController::FormCreate() {
  // Holds off reading, converting and grid selection until FormShow clears it.
  Starting = true;
  state_.RecordCount = 0;
  TitleText = kTitleText;
  view_.SetCaption(TitleText);

  state_.DefaultProjectFolder = history::DefaultProjectFolderFor(platform::AppDataFolder());
  view_.SetEditText(ControlId::Edit2, state_.DefaultProjectFolder);
  state_.WorkLogName = history::kWorkLogName;
  state_.HistorySubfolder = history::kProjectsSubfolder;

  view_.SetUnitPriceVisible(false);
  // Has to follow the defaults above: the probe replaces HistorySubfolder and may show the unit
  // price that was just hidden.
  ApplyInstallProbe();
  SetGridHeaders();
  // Row 0 and column 0 are the fixed header cells, so the first selectable cell is 1, 1.
  SelectedRow = 1;
  SelectedCol = 1;
  view_.ShowSelectedCell(SelectedCol, SelectedRow);
  view_.SetMinimumOuterSize(MinimumOuter());
  view_.ApplyLayout(LayoutForClient(view_.ClientSize()));
}

void FormController::ApplyInstallProbe() {
  const history::ProbeResult probe = history::ProbeInstall();
  state_.HistorySubfolder = probe.historySubfolder;
  // The subfolder is taken over even when no install folder was found; Edit1 then keeps its text.
  if (probe.installFolder.empty()) return;
  view_.SetEditText(ControlId::Edit1, probe.installFolder);
  if (probe.showUnitPrice) view_.SetUnitPriceVisible(true);
}

void FormController::SetGridHeaders() {
  for (int col = 0; col < history::kColumnCount; ++col)
    grid_.SetCell(col, 0, kGridColumns[static_cast<size_t>(col)].header);
  view_.SyncGrid();
}

// A Timer1 that cannot be armed would never read the history: it is read at once.
void FormController::FormShow() {
  // Cleared before the timer is armed, because the direct call to Timer1Timer ends in
  // BitBtn3Click, which refuses to run while Starting is set.
  Starting = false;
  if (!view_.StartTimer1(Timer1Interval)) Timer1Timer();
}

void FormController::Timer1Timer() {
  // Stopped before the reading starts, since the reading turns the event loop and a timer still
  // armed could fire into it.
  view_.StopTimer1();
  Timer1Interval = 0;
  if (!view_.EditText(ControlId::Edit1).empty()) BitBtn3Click();
}

Size FormController::MinimumOuter() const {
  const Size outer = view_.OuterSize();
  const Size client = view_.ClientSize();
  // The frame is outer minus client: an outer size of 1135 x 790 around a client area of 1119 x
  // 751 gives 16 x 39.
  return MinimumOuterSize(view_.WorkAreaSize(), {outer.width - client.width, outer.height - client.height});
}

void FormController::FormResize() {
  const Size minimum = MinimumOuter();
  view_.SetMinimumOuterSize(minimum);
  const Size outer = view_.OuterSize();
  const Size allowed = AtLeast(outer, minimum);
  // Set only when it differs, so a window already large enough is not resized from its own resize
  // handler. With a minimum of 1200 x 800, an outer size of 1100 x 900 becomes 1200 x 900.
  if (allowed != outer) view_.SetOuterSize(allowed);
  // Asks for the client size afresh, because the line above may have changed it.
  view_.ApplyLayout(LayoutForClient(view_.ClientSize()));
}

// ESC asks the running operation to stop; with none running it does nothing, so an
// ESC that closed a dialog or cancelled an input method's text stops nothing later.
void FormController::FormKeyUp(int key, int /*shift*/) {
  if (key == kEscapeKey && state_.Busy) state_.AbortRequested = true;
}

bool FormController::FormCloseQuery() {
  if (!state_.Busy) return true;
  state_.AbortRequested = true;
  closeRequested_ = true;
  return false;
}

bool FormController::FormQueryEndSession() const { return !state_.Busy; }

void FormController::FormEndSession() {
  if (FormCloseQuery()) view_.CloseWindow();
}

// ---------------------------------------------------------------- folder buttons

void FormController::BitBtn1Click() {
  if (Blocked(Guard::Busy)) return;
  const std::optional<Text> file = view_.AskForInstallFile(kOpenDialog, InstallFileFolderExists);
  // Cancelling, or a file without a logical path, leaves the folder and the grid as they were.
  if (!file || file->empty()) return;
  const Text folder = platform::FolderOfFile(*file);
  view_.SetEditText(ControlId::Edit1, folder);
  // Edit1 and the subfolder are both set before the reading, which takes its folder from Edit1 and
  // receives state_.
  state_.HistorySubfolder = history::HistorySubfolderForChosenFolder(folder);
  BitBtn3Click();
}

// The open dialog refuses a name whose folder does not exist; the file need not.
bool FormController::InstallFileFolderExists(TextView file) {
  return !file.empty() && platform::FolderExists(platform::FolderOfFile(file));
}

void FormController::BitBtn2Click() {
  if (Blocked(Guard::Busy)) return;
  const Text folder = text::NormalizeFolder(view_.EditText(ControlId::Edit2), false);
  if (platform::FolderExists(folder, false)) OpenInShell(folder);
}

void FormController::OpenInShell(TextView folder) { view_.OpenInFileManager(folder); }

// ---------------------------------------------------------------- the two operations

void FormController::BitBtn3Click() {
  if (Blocked(Guard::BusyOrStarting)) return;
  // The old rows go before the operation begins, so a reading that fails does not leave the
  // previous folder's projects on show.
  ClearGrid();
  grid_.SetRowCount(history::kInitialRowCount);
  view_.SyncGrid();
  RunFramed(kReadingBlocksSessionEnd, [this] {
    view_.SetUnitPriceVisible(false);
    LoadProjectHistory();
  });
  view_.ShowSelectedCell(SelectedCol, SelectedRow);
}

void FormController::BitBtn4Click() {
  if (Blocked(Guard::BusyOrStarting)) return;
  RunFramed(kConvertingBlocksSessionEnd, [this] { ConvertToVer4(); });
}

history::LoadResult FormController::LoadProjectHistory() {
  const history::LoadResult result =
      history::LoadProjectHistory(state_, grid_, *this, view_.EditText(ControlId::Edit1));
  // A view may hold back added rows for a moment; this makes the final rows appear at once.
  GridChanged();
  return result;
}

// An interruption stays pending until the next reading clears it. Meanwhile a
// conversion is refused before it writes anything (no backup, no project file),
// and the status bar says why and what clears it.
convert::ConvertResult FormController::ConvertToVer4() {
  if (state_.AbortRequested) {
    SetProgress(kProgressMin);
    SetPanel(1, kStillInterrupted);
    return convert::ConvertResult::Refused;
  }
  return convert::ConvertToVer4(state_, grid_, *this, view_.EditText(ControlId::Edit1),
                                view_.EditText(ControlId::Edit2));
}

// ---------------------------------------------------------------- the grid

void FormController::StringGrid1SelectCell(int ACol, int ARow, bool& CanSelect) {
  // Selection events can arrive during a pump; refusing them keeps SelectedRow and SelectedCol
  // steady until the operation is over.
  if (Blocked(Guard::BusyOrStarting)) {
    CanSelect = false;
    return;
  }
  SelectedRow = ARow;
  SelectedCol = ACol;
}

void FormController::StringGrid1DblClick() {
  if (Blocked(Guard::BusyOrStarting)) return;
  // Only project rows count: with a RecordCount of 3, rows 1 to 3 pass, while the header row and
  // blank rows below do nothing. Whichever column from 1 up was clicked, the destination folder is
  // opened.
  if (SelectedRow < 1 || SelectedCol < 1 || SelectedRow > state_.RecordCount) return;
  const TextView destination = grid_.Cell(ColDestination, SelectedRow);
  if (destination.empty()) return;
  // The folder the legacy program sees: Windows may have put it into the VirtualStore.
  const Text folder = text::NormalizeFolder(destination, false);
  if (const auto seen = platform::LegacyProgramFolder(folder, false)) OpenInShell(*seen);
}

void FormController::ClearGrid() {
  grid_.Clear();
  view_.SyncGrid();
}

Text FormController::CellHint(int /*col*/, int row) const {
  // Covers the header row and a row beyond the grid's end, so Status is asked only about existing
  // rows.
  if (row < kGridFixedRows || row >= grid_.RowCount()) return {};
  return Text(history::StatusHint(grid_.Status(row)));
}

// ---------------------------------------------------------------- the port

void FormController::Pump() {
  if (PumpHook) PumpHook();
  if (!throttle_.Due()) return;
  // Synced first, so that paint events handled next show the current cells.
  view_.SyncGrid();
  // Here an ESC or close request gets in during an operation and sets AbortRequested.
  view_.ProcessPendingEvents();
  throttle_.TurnDone();
}

void FormController::PumpWhileWaiting() {
  throttle_.AfterWait();
  Pump();
}

void FormController::SetPanel(int panel, const Text& text) {
  if (panel == 0 || panel == 1) view_.SetPanel(panel, text);
}

void FormController::SetUnitPriceVisible(bool visible) { view_.SetUnitPriceVisible(visible); }

// Positions outside the bar's range are pulled to its ends: 120 becomes 100 and -5 becomes 0.
void FormController::SetProgress(int position) { view_.SetProgress(std::clamp(position, kProgressMin, kProgressMax)); }

Text FormController::UnitPrice() const { return view_.EditText(ControlId::Edit3); }

bool FormController::SkipMissingFolders() const { return view_.IsChecked(ControlId::CheckBox1); }

bool FormController::SkipMissingFiles() const { return view_.IsChecked(ControlId::CheckBox2); }

void FormController::GridChanged() {
  view_.SyncGrid();
  view_.RepaintGrid();
}

}  // namespace form
