#pragma once
// The main form's rules, without a toolkit: TForm1's state, its handlers under
// their designed names with their guards, the busy frame, the pump and the
// layout. A window is a thin view (FormView) that builds its controls from the
// design, forwards every event to the handler of the same name and shows what the
// controller asks. The controller owns the form state and the history grid, and
// serves the long operations as their port.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "convert/conversion_run.h"
#include "form/form_design.h"
#include "form/form_view.h"
#include "form/pump_throttle.h"
#include "history/form_state.h"
#include "history/history_grid.h"
#include "history/history_loader.h"

namespace form {

// The message the standard error display shows for an error: a file error's own
// text, what() of any other exception (UTF-8), or empty.
Text MessageOf(std::exception_ptr error);

class FormController final : public history::FormPort {
 public:
  explicit FormController(FormView& view, PumpThrottle::Clock clock = PumpThrottle::SteadyClock);
  FormController(const FormController&) = delete;
  FormController& operator=(const FormController&) = delete;

  // ---------------------------------------------------------------- handlers
  void FormCreate();
  void FormShow();    // the window was shown for the first time
  // The window's size, monitor or work area changed: the minimum size follows the
  // work area, and the controls the client area.
  void FormResize();
  void FormKeyUp(int key, int shift);
  // Whether the window may close now. During an operation it asks the operation
  // to stop, as ESC does, and the window closes once the operation has returned.
  bool FormCloseQuery();
  // The desktop asks whether its session (logoff, shutdown) may end now: not
  // while an operation runs.
  bool FormQueryEndSession() const;
  // The session ends now, asked or not: an operation that runs stops as ESC stops
  // it, at its next safe point, and the window closes once it has returned (at
  // once when idle), so the program ends.
  void FormEndSession();
  void Timer1Timer();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void StringGrid1SelectCell(int ACol, int ARow, bool& CanSelect);
  void StringGrid1DblClick();
  void ClearGrid();

  // ---------------------------------------------------------------- the operations
  history::LoadResult LoadProjectHistory();
  convert::ConvertResult ConvertToVer4();

  // Runs a handler as the message loop does: an error it throws goes to the
  // standard error display, and the program goes on.
  void Dispatch(void (FormController::*handler)());
  void Dispatch(const std::function<void()>& handler);

  // The text shown when the pointer rests on a grid cell: the status of its row,
  // or empty.
  Text CellHint(int col, int row) const;

  // The outer size the window may not be made smaller than where it is now.
  Size MinimumOuter() const;

  // ---------------------------------------------------------------- state
  history::FormState& State() { return state_; }
  const history::FormState& State() const { return state_; }
  history::HistoryGrid& Grid() { return grid_; }
  const history::HistoryGrid& Grid() const { return grid_; }
  bool Starting = false;  // from creation until the window is first shown
  int32_t SelectedRow = 0;
  int32_t SelectedCol = 0;
  Text TitleText;
  int Timer1Interval = kTimer1IntervalMs;  // 0 once Timer1 has fired

  // The longest stretch of the last operation without a turn of the event loop.
  std::chrono::nanoseconds LongestPumpGap() const { return throttle_.LongestGap(); }
  // Runs on every pump call, due or not (tests press ESC at a chosen point).
  std::function<void()> PumpHook;

  // ---------------------------------------------------------------- the port
  void Pump() override;
  void PumpWhileWaiting() override;
  void SetPanel(int panel, const Text& text) override;
  void SetUnitPriceVisible(bool visible) override;
  void SetProgress(int position) override;
  Text UnitPrice() const override;
  bool SkipMissingFolders() const override;
  bool SkipMissingFiles() const override;
  void GridChanged() override;

 private:
  enum class Guard { Busy, BusyOrStarting };
  bool Blocked(Guard guard) const;
  template <class Operation>
  void RunFramed(TextView sessionEndReason, Operation operation);
  void ApplyInstallProbe();
  void SetGridHeaders();
  void OpenInShell(TextView folder);
  static bool InstallFileFolderExists(TextView file);

  FormView& view_;
  history::FormState state_;
  history::HistoryGrid grid_;
  PumpThrottle throttle_;
  bool closeRequested_ = false;
};

}  // namespace form
