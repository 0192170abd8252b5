#pragma once
// TForm1 on Windows: the main form as a Win32 window with common controls. It is a
// view of form::FormController, which owns the form's state, the history grid and
// every rule: the window builds its controls from the form's design, forwards each
// event to the controller's handler of the same name, and does what the
// controller asks of a FormView.
//
// Keys: the message loop and the operations' pump hand every message to
// PreTranslate first. ESC released anywhere in the window reaches FormKeyUp; a
// fresh press of Enter goes where the form's Enter rule sends it; Tab moves through
// the designed tab order. Edit3 holds what the form's unit price rule accepts.
//
// The session: a logoff or shutdown asks through WM_QUERYENDSESSION and ends with
// WM_ENDSESSION; both go to the controller's rules (FormQueryEndSession,
// FormEndSession), and while an operation runs the desktop is given its reason.
// Windows may end the process as soon as WM_ENDSESSION has returned, so the
// operation's turns of the event loop run on a fiber of their own (OperationPump):
// the end of the session asks the operation to stop as ESC does and lets it run on
// to its stop before it returns.

#include "platform/windows_api.h"

#include <commctrl.h>
#include <commdlg.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "ComApartment.h"
#include "OperationPump.h"
#include "Owned.h"
#include "form/form_controller.h"
#include "form/form_design.h"
#include "form/form_view.h"

namespace win32 {

// The window's class name, as the form designer's runtime names it.
inline constexpr wchar_t kFormClass[] = L"TForm1";

// The child-window identifier of each designed control.
constexpr int ControlWindowId(form::ControlId id) { return 1000 + static_cast<int>(id); }

class TForm1 final : public form::FormView {
 public:
  // Creates the window (hidden) with all its controls and runs FormCreate.
  TForm1();
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return window_; }
  HWND Control(form::ControlId id) const { return controls_[static_cast<size_t>(id)]; }
  form::FormController& Controller() { return controller_; }

  // Shows the window; the first time this runs FormResize and FormShow.
  void Show(int showCommand = SW_SHOWNORMAL);
  // Runs the message loop until the window is closed; closing it then ends the loop.
  void RunMessageLoop();

  // Handles the window's keys before the message is dispatched: ESC released
  // anywhere in the window, Enter, and the dialog keys. True: the message is done.
  bool PreTranslate(MSG& msg);

  // ---------------------------------------------------------------- FormView
  form::Text EditText(form::ControlId edit) const override;
  void SetEditText(form::ControlId edit, form::TextView text) override;
  bool IsChecked(form::ControlId checkBox) const override;
  void SetCaption(form::TextView caption) override;
  void SetUnitPriceVisible(bool visible) override;
  void SetButtonEnabled(form::ControlId button, bool enabled) override;
  std::optional<form::ControlId> FocusedControl() const override;
  void FocusForm() override;
  void BeginBusyCursor() override;
  void EndBusyCursor() override;
  bool StartTimer1(int intervalMs) override;
  void StopTimer1() override;
  std::optional<form::Text> AskForInstallFile(const form::OpenDialogDesign& design,
                                              const std::function<bool(form::TextView)>& folderExists) override;
  void OpenInFileManager(form::TextView folder) override;
  void BlockSessionEnd(form::TextView reason) override;
  void AllowSessionEnd() override;
  void ProcessPendingEvents() override;
  void SyncGrid() override;
  void RepaintGrid() override;
  void ShowSelectedCell(int col, int row) override;
  void SetPanel(int panel, form::TextView text) override;
  void SetProgress(int position) override;
  void ShowError(form::TextView message) override;
  form::Size OuterSize() const override;
  form::Size ClientSize() const override;
  form::Size WorkAreaSize() const override;
  void SetMinimumOuterSize(form::Size minimum) override;
  void SetOuterSize(form::Size outer) override;
  void ApplyLayout(const form::ClientLayout& layout) override;
  void CloseWindow() override;

  // ---------------------------------------------------------------- test hooks
  // Answers the open dialog instead of the user: the chosen path, or nothing for a
  // cancel. The dialog's set-up arrives as it would be shown.
  std::function<std::optional<std::wstring>(const OPENFILENAMEW&)> OpenDialogHook;
  // Receives the folder the shell would open.
  std::function<void(const std::wstring&)> ShellOpenHook;
  // Receives the error box's caption and message instead of showing the box.
  std::function<void(const std::wstring& caption, const std::wstring& message)> ErrorBoxHook;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnNotify(NMHDR* header);
  bool OnSetCursor();
  bool OnActivate(WPARAM wParam);
  void OnDpiChanged(int dpi, const RECT& suggested);
  void MoveIntoWorkArea();
  bool OnEnter(bool autoRepeat);
  void OnEndSession();
  void HandlePendingMessages();

  void SetClientToDesign();
  void CreateControls();
  HWND CreateControl(const form::ControlDesign& design);
  void SetPicture(HWND button, const form::ControlDesign& design);
  void PlaceControls();
  void SetZOrder();
  void ApplyFont();
  std::optional<form::ControlId> IdOf(HWND control) const;
  bool IsInWindow(HWND hwnd) const;
  RECT ScaledRect(const form::Rect& rect) const;
  void Place(form::ControlId id, const form::Rect& rect);
  void TipWhereCut(int panel);
  void Dispatch(void (form::FormController::*handler)());

  // Members go in the reverse order of their making, also when the constructor
  // fails half-way: the window first (its procedure cut off from this object), then
  // the pictures and the font it showed; COM last.
  ComApartment com_;  // first made, last gone: the window's objects live in it
  std::array<OwnedImageList, form::kControlCount> pictures_{};
  OwnedFont font_;
  form::FormController controller_;
  OperationPump pump_{[this] { HandlePendingMessages(); }};  // the operations' turns of the event loop
  OwnedWindow window_;
  std::array<HWND, form::kControlCount> controls_{};  // children of window_, destroyed with it
  int dpi_ = 96;
  bool created_ = false;  // FormCreate has run
  bool shownOnce_ = false;
  bool quitOnDestroy_ = false;
  HWND lastFocus_ = nullptr;  // the control that had the focus when the window was deactivated
  int busyCursorDepth_ = 0;
  HCURSOR cursorBeforeBusy_ = nullptr;
  form::Size minimumOuter_{};
  form::ClientLayout layout_{};
  bool haveLayout_ = false;
  std::wstring hint_;
};

// The standard error display outside any window: the program's title, the error
// icon, one OK button.
void ShowErrorBox(HWND owner, const std::wstring& message);

}  // namespace win32
