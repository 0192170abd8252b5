#pragma once
// What a window toolkit does for the form, and nothing more: the controller
// decides, the view shows. One implementation per toolkit (the Qt window, the
// Win32 window) and fakes in tests. Calls come from the UI thread only.

#include <functional>
#include <optional>

#include "form/form_design.h"

namespace form {

class FormView {
 public:
  virtual ~FormView() = default;

  // ---------------------------------------------------------------- controls
  virtual Text EditText(ControlId edit) const = 0;  // Edit1, Edit2, Edit3
  virtual void SetEditText(ControlId edit, TextView text) = 0;
  virtual bool IsChecked(ControlId checkBox) const = 0;
  virtual void SetCaption(TextView caption) = 0;  // the window's title
  virtual void SetUnitPriceVisible(bool visible) = 0;  // Label4 and Edit3
  virtual void SetButtonEnabled(ControlId button, bool enabled) = 0;
  // The control holding the keyboard focus; nothing when the form itself (or no
  // control of it) holds it.
  virtual std::optional<ControlId> FocusedControl() const = 0;
  virtual void FocusForm() = 0;  // the form itself takes the focus

  // ---------------------------------------------------------------- cursor
  // Remembers the cursor showing now and shows the hourglass everywhere; the
  // matching End shows the remembered one again. Calls pair up and may nest.
  virtual void BeginBusyCursor() = 0;
  virtual void EndBusyCursor() = 0;

  // ---------------------------------------------------------------- Timer1 (one-shot)
  // Arms Timer1; false when the system could not arm it (it will never fire).
  virtual bool StartTimer1(int intervalMs) = 0;
  virtual void StopTimer1() = 0;

  // ---------------------------------------------------------------- dialog and shell
  // Shows the open dialog set up from `design`: one file, the folder typed must
  // exist (the dialog refuses a name for which `folderExists` says no, and stays
  // open), the file need not, no read-only box, resizable, no initial folder.
  // The view speaks logical paths: a chosen file is given to `folderExists` and
  // returned as the logical path of the host's file (platform::LogicalPath, empty
  // when no drive holds it). Nothing when the user cancels.
  virtual std::optional<Text> AskForInstallFile(const OpenDialogDesign& design,
                                                const std::function<bool(TextView file)>& folderExists) = 0;
  // The desktop's file manager shows the logical folder, at the host folder
  // platform::ShellOpenTarget names (nothing happens when it names none); failures
  // are not reported.
  virtual void OpenInFileManager(TextView folder) = 0;

  // ---------------------------------------------------------------- the desktop session
  // Asks the desktop not to end the session (logoff, shutdown) without the user's
  // word, giving `reason`, which the desktop shows beside the program's name;
  // AllowSessionEnd withdraws the request. Calls pair up.
  virtual void BlockSessionEnd(TextView reason) = 0;
  virtual void AllowSessionEnd() = 0;

  // ---------------------------------------------------------------- event loop
  // Handles the events waiting now (paint, input, timers), then returns. Any
  // handler of the form may run meanwhile.
  virtual void ProcessPendingEvents() = 0;

  // ---------------------------------------------------------------- the grid
  // The grid's rows or cells changed: take the new row count and texts over (a
  // view may take added rows over a little later, within a quarter second).
  virtual void SyncGrid() = 0;
  virtual void RepaintGrid() = 0;  // take everything over and paint the visible cells now
  // Shows the cell the handlers act on as current (when the grid has that row).
  virtual void ShowSelectedCell(int col, int row) = 0;

  // ---------------------------------------------------------------- status
  virtual void SetPanel(int panel, TextView text) = 0;  // StatusBar1, panel 0 or 1
  virtual void SetProgress(int position) = 0;           // ProgressBar1
  // The standard error display: a modal box, error icon, one OK button, the
  // program's title as caption and the message.
  virtual void ShowError(TextView message) = 0;

  // ---------------------------------------------------------------- geometry
  // Sizes in designed pixels: the window's own pixels over its DPI's scale.
  virtual Size OuterSize() const = 0;   // the window with its frame
  virtual Size ClientSize() const = 0;  // the client area
  // The work area (the screen without the task bar) of the monitor the window is
  // on, rounded down.
  virtual Size WorkAreaSize() const = 0;
  // The user cannot drag the window smaller than this outer size.
  virtual void SetMinimumOuterSize(Size minimum) = 0;
  virtual void SetOuterSize(Size outer) = 0;
  virtual void ApplyLayout(const ClientLayout& layout) = 0;
  // Closes the window, ending the program's message loop.
  virtual void CloseWindow() = 0;
};

}  // namespace form
