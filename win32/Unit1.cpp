#include "Unit1.h"

#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "Dpi.h"
#include "Font.h"
#include "form/input_rules.h"
#include "ProgressBar.h"
#include "StringGrid.h"
#include "UnitPriceEdit.h"
#include "WinText.h"
#include "resource.h"
#include "platform/folders.h"

namespace win32 {

namespace {

using form::ControlDesign;
using form::ControlId;
using form::ControlKind;

// SetTimer, KillTimer and the WM_TIMER test share this id; a timer message with another id is
// ignored.
constexpr UINT_PTR kTimer1 = 1;
// Counted in characters, as nMaxFile is, and not in bytes.
constexpr int kOpenDialogBufferSize = 32768;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// BitBtn and CheckBox share the system's button class; the BS_ style chosen in StyleFor tells them
// apart.
const wchar_t* ClassFor(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return WC_STATICW;
    case ControlKind::Edit: return WC_EDITW;
    case ControlKind::BitBtn:
    case ControlKind::CheckBox: return WC_BUTTONW;
    case ControlKind::ProgressBar: return PROGRESS_CLASSW;
    case ControlKind::StatusBar: return STATUSCLASSNAMEW;
    case ControlKind::StringGrid: return kStringGridClass;
  }
  return WC_STATICW;
}

DWORD StyleFor(const ControlDesign& design) {
  DWORD style = WS_CHILD | (design.visible ? WS_VISIBLE : 0);
  // Every focusable control starts a group of its own: arrow keys never move the
  // focus between controls, only Tab does.
  if (design.tabOrder >= 0 && design.kind != ControlKind::ProgressBar) style |= WS_TABSTOP | WS_GROUP;
  switch (design.kind) {
    case ControlKind::Label: return style | SS_LEFT | SS_NOPREFIX;
    case ControlKind::Edit: return style | ES_AUTOHSCROLL;
    case ControlKind::BitBtn:
      return style | (design.id == form::kDefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    case ControlKind::CheckBox: return style | BS_AUTOCHECKBOX;
    case ControlKind::StatusBar:
      return style | SBARS_SIZEGRIP | SBARS_TOOLTIPS | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
    case ControlKind::ProgressBar:
    case ControlKind::StringGrid: return style;
  }
  return style;
}

int PictureResource(form::ButtonPicture picture, bool enabled) {
  switch (picture) {
    case form::ButtonPicture::Choose: return enabled ? IDI_CHOOSE : IDI_CHOOSE_DISABLED;
    case form::ButtonPicture::Open: return enabled ? IDI_OPEN : IDI_OPEN_DISABLED;
    case form::ButtonPicture::Read: return enabled ? IDI_READ : IDI_READ_DISABLED;
    case form::ButtonPicture::Convert: return enabled ? IDI_CONVERT : IDI_CONVERT_DISABLED;
    case form::ButtonPicture::None: break;
  }
  return 0;
}

// The modifier keys held now, as the designer's key handlers receive them.
int ShiftState() {
  // A bit mask: 1 for Shift, 2 for Alt, 4 for Ctrl, so Ctrl+Shift gives 5. GetKeyState is negative
  // while a key is down, and it answers for the moment of the message being handled, not for the
  // keyboard right now.
  int shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
  if (GetKeyState(VK_MENU) < 0) shift |= 2;
  if (GetKeyState(VK_CONTROL) < 0) shift |= 4;
  return shift;
}

// RECT holds four edges, form::Rect an origin and a size: {10, 20, 110, 70} becomes {10, 20, 100,
// 50}.
form::Rect FromRECT(const RECT& rect) { return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}; }

// The work area of a monitor in its own pixels, in screen coordinates.
form::Rect WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // If the monitor cannot be queried, for instance because it was just unplugged, the primary
  // monitor's work area is used.
  if (!GetMonitorInfoW(monitor, &info)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  return FromRECT(info.rcWork);
}

// A child window's rectangle in its parent's client area.
RECT PlaceOf(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  // The rectangle is converted as two points, its top left and bottom right corners; the null
  // source window stands for screen coordinates.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A key message sent again while the key is held down: the key was down before it
// (bit 30 of the message's lParam).
bool IsAutoRepeat(LPARAM keyData) { return (keyData & (LPARAM{1} << 30)) != 0; }

// A null text gives an empty string, so designs without a caption can be passed straight in.
std::wstring Caption(const char16_t* text) { return ToWide(text ? platform::TextView(text) : platform::TextView()); }

void RegisterFormClass() {
  // A static local runs its initialiser on the first call only, so several forms in one process
  // register the class once.
  static const ATOM atom = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_DBLCLKS;
    type.lpfnWndProc = DefWindowProcW;  // replaced per window once its object exists
    type.hInstance = Instance();
    type.hIcon = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    type.hIconSm = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class brush may be a system colour index plus one; the one keeps index 0 from reading as
    // "no brush". Such a brush is not ours to delete.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = kFormClass;
    return RegisterClassExW(&type);
  }();
  (void)atom;
}

}  // namespace

// ---------------------------------------------------------------- construction

TForm1::TForm1() : controller_(*this) {
  RegisterFormClass();
  RegisterStringGrid();
  window_.Reset(CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Instance(), nullptr));
  if (!window_) throw std::runtime_error("the main window cannot be created");
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc));
  dpi_ = DpiOf(window_);
  SetClientToDesign();
  CreateControls();
  ApplyFont();
  PlaceControls();
  SetZOrder();
  lastFocus_ = Control(form::TabOrder().front());
  controller_.FormCreate();
  created_ = true;
}

TForm1::~TForm1() = default;

// The window starts with the designed client area; FormResize then applies the
// minimum size when it is first shown.
void TForm1::SetClientToDesign() {
  RECT outer, client;
  GetWindowRect(window_, &outer);
  GetClientRect(window_, &client);
  // A client rectangle starts at 0, 0, so its right edge is its width. With an outer width of 816
  // and a client width of 800 the frame takes 16, which is added to the scaled design width.
  const int frameWidth = (outer.right - outer.left) - client.right;
  const int frameHeight = (outer.bottom - outer.top) - client.bottom;
  SetWindowPos(window_, nullptr, 0, 0, Scale(form::kDesignedClientSize.width, dpi_) + frameWidth,
               Scale(form::kDesignedClientSize.height, dpi_) + frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::CreateControls() {
  for (const ControlDesign& design : form::Controls()) controls_[static_cast<size_t>(design.id)] = CreateControl(design);

  HWND grid = Control(ControlId::StringGrid1);
  for (int col = 0; col < history::kColumnCount; ++col)
    SendMessageW(grid, SGM_SETCOLWIDTH, static_cast<WPARAM>(col), form::kGridColumns[static_cast<size_t>(col)].width);

  KeepUnitPriceRule(Control(ControlId::Edit3));
  PaintProgressChangesOnly(Control(ControlId::ProgressBar1));
  SendMessageW(Control(ControlId::ProgressBar1), PBM_SETRANGE32, form::kProgressMin, form::kProgressMax);
  SendMessageW(Control(ControlId::ProgressBar1), PBM_SETPOS, form::kProgressMin, 0);
}

HWND TForm1::CreateControl(const ControlDesign& design) {
  const RECT bounds = ScaledRect(design.bounds);
  const DWORD exStyle = design.kind == ControlKind::Edit ? WS_EX_CLIENTEDGE : 0;
  // For a child window the menu parameter of CreateWindowExW carries the control's id.
  const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlWindowId(design.id)));
  HWND control = nullptr;
  if (design.kind == ControlKind::StringGrid) {
    // The control keeps reading the controller's grid. That holds because the destructor destroys
    // the window in its body, before the controller_ member goes.
    control = CreateStringGrid(window_, ControlWindowId(design.id), controller_.Grid(), bounds);
    if (control) SetWindowTextW(control, Caption(form::kGridAccessibleName).c_str());
  } else {
    control = CreateWindowExW(exStyle, ClassFor(design.kind), Caption(design.caption).c_str(), StyleFor(design),
                              bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, window_,
                              id, Instance(), nullptr);
  }
  if (!control) throw std::runtime_error(std::string("cannot create ") + design.name);
  if (design.kind == ControlKind::CheckBox) SendMessageW(control, BM_SETCHECK, design.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (design.picture != form::ButtonPicture::None) SetPicture(control, design);
  return control;
}

// A bitmap button's picture stands left of its caption; the greyed picture shows
// while the button is disabled.
void TForm1::SetPicture(HWND button, const ControlDesign& design) {
  const int side = Scale(design.pictureSize, dpi_);
  OwnedImageList& owned = pictures_[static_cast<size_t>(design.id)];
  owned.reset(ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 6, 0));
  HIMAGELIST list = owned.get();
  auto load = [&](bool enabled) {
    return static_cast<HICON>(
        LoadImageW(Instance(), MAKEINTRESOURCEW(PictureResource(design.picture, enabled)), IMAGE_ICON, side, side, 0));
  };
  HICON normal = load(true);
  HICON greyed = load(false);
  // One image per button state: normal, hot, pressed, disabled, default, stylus hot.
  for (HICON icon : {normal, normal, normal, greyed, normal, normal}) ImageList_AddIcon(list, icon);
  DestroyIcon(normal);
  DestroyIcon(greyed);
  BUTTON_IMAGELIST pictures{list, {Scale(2, dpi_), 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
  SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&pictures));
}

void TForm1::ApplyFont() {
  OwnedFont font(CreateFormFont(Wide(form::kFormFont.face), -form::kFormFont.pixelHeight, dpi_));
  for (HWND control : controls_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  font_.swap(font);  // the old font goes once no control uses it
}

// Labels at their designed place, scaled to the monitor, grown to their caption as
// designed labels are, never below their designed box; every other control where
// the last layout puts it.
void TForm1::PlaceControls() {
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, font_.get());
  for (const ControlDesign& design : form::Controls()) {
    if (design.kind != ControlKind::Label) continue;
    form::Rect bounds = design.bounds;
    const std::wstring caption = Caption(design.caption);
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    bounds.width = std::max(bounds.width, Unscale(extent.cx, dpi_) + 1);
    bounds.height = std::max(bounds.height, Unscale(extent.cy, dpi_));
    Place(design.id, bounds);
  }
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  if (haveLayout_) ApplyLayout(layout_);
}

// Tab moves through the child windows in their z-order, and a screen reader names
// an edit after the label just before it: the tab stops go in the designed tab
// order, each right after the label that names it.
void TForm1::SetZOrder() {
  auto toBottom = [](HWND control) {
    SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  };
  // Each call puts a control below all the others, so the order of the calls becomes the z-order
  // from top to bottom: sending A and then B leaves A before B.
  for (ControlId id : form::TabOrder()) {
    if (const std::optional<ControlId> label = form::LabelOf(id)) toBottom(Control(*label));
    toBottom(Control(id));
  }
}

// ---------------------------------------------------------------- showing and the loop

void TForm1::Show(int showCommand) {
  // The first showing resizes and moves the window while it is still hidden, so it appears at once
  // in its final place. FormShow follows when the window is on the screen and painted.
  const bool first = !shownOnce_;
  shownOnce_ = true;
  if (first) {
    Dispatch(&form::FormController::FormResize);
    MoveIntoWorkArea();
  }
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  if (first) {
    // Focus is set only if the window really became active; otherwise OnActivate gives it to
    // lastFocus_ later.
    if (GetActiveWindow() == window_ && lastFocus_) SetFocus(lastFocus_);
    Dispatch(&form::FormController::FormShow);
  }
}

void TForm1::RunMessageLoop() {
  // A window destroyed without this loop running must not leave a quit message behind in the
  // thread's queue.
  quitOnDestroy_ = true;
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool TForm1::PreTranslate(MSG& msg) {
  // Messages for other top-level windows of the thread, and thread messages without a window, take
  // the ordinary route.
  if (!IsInWindow(msg.hwnd)) return false;
  // Escape is caught here because the key message goes to whichever child has the focus. As
  // ProcessPendingEvents comes through here too, it also reaches the controller while a handler is
  // still running. The message then continues on its way.
  if (msg.message == WM_KEYUP && msg.wParam == VK_ESCAPE) controller_.FormKeyUp(form::kEscapeKey, ShiftState());
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && OnEnter(IsAutoRepeat(msg.lParam))) return true;
  return IsDialogMessageW(window_, &msg) != FALSE;
}

// Enter goes where the form's Enter rule sends it. True: the key is used up.
bool TForm1::OnEnter(bool autoRepeat) {
  HWND focus = GetFocus();
  // A control that answers DLGC_WANTALLKEYS handles Enter itself; the rule is told so and can
  // leave the key to it.
  const bool usesEnter = focus && (SendMessageW(focus, WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS);
  const form::EnterAnswer answer = form::AnswerEnter({IdOf(focus), usesEnter, autoRepeat}, [this](ControlId button) {
    return IsWindowEnabled(Control(button)) && IsWindowVisible(Control(button));
  });
  if (answer.leaveToFocus) return false;
  if (answer.click) {
    HWND target = Control(*answer.click);
    // This is the message a real click produces, so mouse and keyboard share the path through
    // OnCommand. It is sent, not posted: the click's handler has finished when OnEnter returns.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target), BN_CLICKED), reinterpret_cast<LPARAM>(target));
  }
  // The key counts as used even when no button was clicked, which keeps IsDialogMessageW from
  // choosing a button of its own.
  return true;
}

// ---------------------------------------------------------------- messages

LRESULT CALLBACK TForm1::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null before the constructor stores the object and after the destructor clears it.
  auto* self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  // No exception may cross the system's call back into this procedure.
  try {
    return self->Handle(message, wParam, lParam);
  } catch (...) {
    self->ShowError(form::MessageOf(std::current_exception()));
  }
  return 0;
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER:
      if (wParam == kTimer1) Dispatch(&form::FormController::Timer1Timer);
      return 0;
    case WM_SIZE:
      if (created_ && wParam != SIZE_MINIMIZED) Dispatch(&form::FormController::FormResize);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      // The work area where the window is now decides; the minimum wins over a
      // work area smaller than the controls need.
      if (created_) minimumOuter_ = controller_.MinimumOuter();
      if (minimumOuter_.width > 0) {
        limits->ptMinTrackSize.x = Scale(minimumOuter_.width, dpi_);
        limits->ptMinTrackSize.y = Scale(minimumOuter_.height, dpi_);
        limits->ptMaxTrackSize.x = std::max(limits->ptMaxTrackSize.x, limits->ptMinTrackSize.x);
        limits->ptMaxTrackSize.y = std::max(limits->ptMaxTrackSize.y, limits->ptMinTrackSize.y);
      }
      return 0;
    }
    case WM_DPICHANGED: OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_DISPLAYCHANGE:
      if (created_) Dispatch(&form::FormController::FormResize);
      break;
    case WM_SETTINGCHANGE:
      if (created_ && wParam == SPI_SETWORKAREA) Dispatch(&form::FormController::FormResize);
      break;
    case WM_SETCURSOR:
      if (OnSetCursor()) return TRUE;
      break;
    case WM_ACTIVATE:
      if (OnActivate(wParam)) return 0;
      break;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == Control(ControlId::Label3)) {
        const form::Rgb red = form::kEscapeNoteColour;
        auto* dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(red.r, red.g, red.b));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_CLOSE:
      if (controller_.FormCloseQuery()) DestroyWindow(window_);
      return 0;
    case WM_QUERYENDSESSION: return controller_.FormQueryEndSession() ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (wParam) OnEndSession();
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kTimer1);
      if (quitOnDestroy_) PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT TForm1::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == EN_CHANGE && reinterpret_cast<HWND>(lParam) == Control(ControlId::Edit3))
    UnitPriceChanged(Control(ControlId::Edit3));
  // Menu and accelerator commands have no control window in lParam. An EN_CHANGE also ends here.
  if (HIWORD(wParam) != BN_CLICKED || !lParam) return 0;
  // A window that is none of our controls is treated as Label1, which has no case of its own and
  // so does nothing.
  switch (const std::optional<ControlId> id = IdOf(reinterpret_cast<HWND>(lParam)); id.value_or(ControlId::Label1)) {
    case ControlId::BitBtn1: Dispatch(&form::FormController::BitBtn1Click); break;
    case ControlId::BitBtn2: Dispatch(&form::FormController::BitBtn2Click); break;
    case ControlId::BitBtn3: Dispatch(&form::FormController::BitBtn3Click); break;
    case ControlId::BitBtn4: Dispatch(&form::FormController::BitBtn4Click); break;
    default: break;
  }
  return 0;
}

LRESULT TForm1::OnNotify(NMHDR* header) {
  if (header->hwndFrom != Control(ControlId::StringGrid1)) return 0;
  if (header->code == SGN_SELECTCELL) {
    auto* notice = reinterpret_cast<NMSELECTCELL*>(header);
    bool canSelect = notice->canSelect != FALSE;
    controller_.StringGrid1SelectCell(notice->col, notice->row, canSelect);
    notice->canSelect = canSelect;
  } else if (header->code == static_cast<UINT>(NM_DBLCLK)) {
    Dispatch(&form::FormController::StringGrid1DblClick);
  } else if (header->code == SGN_ERROR) {
    ShowError(FromWide(reinterpret_cast<NMGRIDERROR*>(header)->message));
  } else if (header->code == SGN_GETHINT) {
    auto* notice = reinterpret_cast<NMCELLHINT*>(header);
    hint_ = ToWide(controller_.CellHint(notice->col, notice->row));
    notice->text = hint_.c_str();
  }
  return 0;
}

// The process may end as soon as this returns: an operation that runs is asked
// to stop, as ESC asks it, and has stopped when this returns. (Sent from the
// operation's own stack, the message can only ask; the desktop's comes in a turn.)
void TForm1::OnEndSession() {
  Dispatch(&form::FormController::FormEndSession);
  pump_.WaitForOperationEnd();
}

bool TForm1::OnSetCursor() {
  if (busyCursorDepth_ == 0) return false;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

// The control that had the focus gets it back when the window is activated again;
// the first time that is the first tab stop.
bool TForm1::OnActivate(WPARAM wParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    // Focus in a window outside the form is not remembered, so lastFocus_ keeps the last control
    // of our own.
    if (HWND focus = GetFocus(); IsInWindow(focus)) lastFocus_ = focus;
    return false;
  }
  if (HIWORD(wParam)) return false;  // minimised
  // The remembered control may have been hidden or disabled in the meantime and could not take the
  // focus; the form itself takes it instead.
  HWND target = lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_)
                    ? lastFocus_
                    : window_;
  SetFocus(target);
  // Reported as handled, since DefWindowProcW would move the focus from the control to the window.
  return true;
}

// The window takes the size Windows suggests for the new DPI, but no more than the
// work area of the monitor it is moving to.
void TForm1::OnDpiChanged(int dpi, const RECT& suggested) {
  // The new DPI and font come first: SetWindowPos below sends WM_SIZE, and the FormResize that
  // follows already scales with them.
  dpi_ = dpi;
  ApplyFont();
  for (const ControlDesign& design : form::Controls())
    if (design.picture != form::ButtonPicture::None) SetPicture(Control(design.id), design);
  const form::Rect fitted =
      form::InsideWorkArea(FromRECT(suggested), WorkAreaOf(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST)));
  // Only the size comes from the fitted rectangle; the position stays as Windows suggested, so the
  // window does not jump while it is dragged between monitors.
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, fitted.width, fitted.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Placing the grid changes only its outer rectangle. Its columns and rows are scaled inside the
  // control, which therefore has to hear of the new DPI.
  SendMessageW(Control(ControlId::StringGrid1), WM_DPICHANGED_AFTERPARENT, 0, 0);
  PlaceControls();
  Dispatch(&form::FormController::FormResize);
}

// The window opens inside the work area of its monitor.
void TForm1::MoveIntoWorkArea() {
  RECT outer;
  GetWindowRect(window_, &outer);
  const form::Rect inside =
      form::InsideWorkArea(FromRECT(outer), WorkAreaOf(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST)));
  if (inside != FromRECT(outer))
    SetWindowPos(window_, nullptr, inside.left, inside.top, inside.width, inside.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::Dispatch(void (form::FormController::*handler)()) { controller_.Dispatch(handler); }

// ---------------------------------------------------------------- helpers

std::optional<ControlId> TForm1::IdOf(HWND control) const {
  // Slots of controls not created yet are null, so without this test a null window would match the
  // first of them.
  if (!control) return std::nullopt;
  for (size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i] == control) return static_cast<ControlId>(i);
  return std::nullopt;
}

bool TForm1::IsInWindow(HWND hwnd) const { return hwnd && (hwnd == window_ || IsChild(window_, hwnd)); }

// Edges are scaled, not sizes: controls that meet in the design meet on the screen,
// and a control at the client area's edge ends there.
RECT TForm1::ScaledRect(const form::Rect& rect) const {
  // With two neighbours 3 wide starting at 3 and 6, at 120 DPI the shared edge 6 is scaled once,
  // from 7.5, to the same pixel for both. Adding a rounded width to a rounded start could leave a
  // gap or an overlap.
  return {Scale(rect.left, dpi_), Scale(rect.top, dpi_), Scale(rect.right(), dpi_), Scale(rect.bottom(), dpi_)};
}

void TForm1::Place(ControlId id, const form::Rect& rect) {
  const RECT bounds = ScaledRect(rect);
  const RECT now = PlaceOf(Control(id));
  // An unchanged control is left alone, which saves a repaint on each layout pass.
  if (EqualRect(&now, &bounds)) return;
  MoveWindow(Control(id), bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
}

// ---------------------------------------------------------------- FormView: controls

form::Text TForm1::EditText(ControlId edit) const {
  HWND control = Control(edit);
  // One more character than the text, because GetWindowTextW also writes a terminating zero. The
  // reported length may exceed the real one, so the string is then cut to the count actually
  // copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return FromWide(text);
}

void TForm1::SetEditText(ControlId edit, form::TextView text) { SetWindowTextW(Control(edit), ToWide(text).c_str()); }

bool TForm1::IsChecked(ControlId checkBox) const {
  return SendMessageW(Control(checkBox), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::SetCaption(form::TextView caption) { SetWindowTextW(window_, ToWide(caption).c_str()); }

void TForm1::SetUnitPriceVisible(bool visible) {
  HWND edit = Control(ControlId::Edit3);
  // A hidden window keeps the focus, and typing would go on into the invisible edit; so the focus
  // moves away before it is hidden.
  if (!visible && GetFocus() == edit) SetFocus(window_);
  ShowWindow(Control(ControlId::Label4), visible ? SW_SHOWNA : SW_HIDE);
  ShowWindow(edit, visible ? SW_SHOWNA : SW_HIDE);
}

void TForm1::SetButtonEnabled(ControlId button, bool enabled) { EnableWindow(Control(button), enabled); }

// Empty when the form itself, another window or nothing has the focus.
std::optional<ControlId> TForm1::FocusedControl() const { return IdOf(GetFocus()); }

void TForm1::FocusForm() { SetFocus(window_); }

// ---------------------------------------------------------------- FormView: cursor and timer

void TForm1::BeginBusyCursor() {
  // Calls may nest, and only the outermost one saves the cursor. After two begins, the first end
  // lowers the depth to 1 and the wait cursor stays; the second restores the saved one.
  if (busyCursorDepth_++ == 0) cursorBeforeBusy_ = GetCursor();
  // Set at once, as WM_SETCURSOR comes only when the mouse moves.
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void TForm1::EndBusyCursor() {
  // An end without a begin is ignored, so the depth cannot fall below zero.
  if (busyCursorDepth_ == 0) return;
  if (--busyCursorDepth_ == 0) SetCursor(cursorBeforeBusy_);
}

bool TForm1::StartTimer1(int intervalMs) {
  // Starting the timer while it runs replaces it with the new interval instead of adding a second
  // one. With no callback given, ticks arrive as WM_TIMER.
  return SetTimer(window_, kTimer1, static_cast<UINT>(intervalMs), nullptr) != 0;
}

void TForm1::StopTimer1() { KillTimer(window_, kTimer1); }

// ---------------------------------------------------------------- FormView: dialog and shell

// On Windows a logical path is the host path.
std::optional<form::Text> TForm1::AskForInstallFile(const form::OpenDialogDesign& design,
                                                    const std::function<bool(form::TextView)>& folderExists) {
  std::wstring filter = Caption(design.filterName);
  filter += L'\0';
  filter += Caption(design.filterMask);
  filter += L'\0';
  const std::wstring title = Caption(design.title);
  std::vector<wchar_t> file(kOpenDialogBufferSize, L'\0');
  const std::wstring initial = Caption(design.initialName);
  std::copy(initial.begin(), initial.end(), file.begin());

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER;
  // The dialog itself refuses a name in a folder that does not exist; should one
  // get through all the same, the user is asked again.
  for (;;) {
    std::optional<std::wstring> chosen;
    if (OpenDialogHook)
      chosen = OpenDialogHook(dialog);
    else if (GetOpenFileNameW(&dialog))
      chosen = std::wstring(dialog.lpstrFile);
    if (!chosen) return std::nullopt;
    if (const form::Text file = FromWide(*chosen); folderExists(file)) return file;
  }
}

void TForm1::OpenInFileManager(form::TextView logical) {
  const std::optional<platform::HostPath> target = platform::ShellOpenTarget(logical);
  if (!target) return;
  const std::wstring& folder = *target;
  if (ShellOpenHook) {
    ShellOpenHook(folder);
    return;
  }
  ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, folder.c_str(), SW_SHOWDEFAULT);
}

// ---------------------------------------------------------------- FormView: the session

// The desktop shows the reason while a logoff waits (Windows Vista and later).
// The frame of an operation: the end of the session waits for its end.
void TForm1::BlockSessionEnd(form::TextView reason) {
  pump_.OperationBegins();
  ShutdownBlockReasonCreate(window_, ToWide(reason).c_str());
}

void TForm1::AllowSessionEnd() {
  ShutdownBlockReasonDestroy(window_);
  pump_.OperationEnds();
}

// ---------------------------------------------------------------- FormView: event loop and grid

void TForm1::ProcessPendingEvents() { pump_.Turn(); }

void TForm1::HandlePendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Paced, so that frequent calls while rows are being added do not each make the grid take over its
// new rows.
void TForm1::SyncGrid() { SendMessageW(Control(ControlId::StringGrid1), SGM_SYNC, kSyncPaced, 0); }

void TForm1::RepaintGrid() {
  HWND grid = Control(ControlId::StringGrid1);
  SendMessageW(grid, SGM_SYNC, kSyncNow, 0);
  // RDW_UPDATENOW paints before the call returns, so the rows show even if no message loop runs
  // for a while.
  RedrawWindow(grid, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TForm1::ShowSelectedCell(int col, int row) {
  // SGM_SETCURRENT does not ask for permission, so this does not come back as an SGN_SELECTCELL to
  // the controller.
  SendMessageW(Control(ControlId::StringGrid1), SGM_SETCURRENT, static_cast<WPARAM>(col), row);
}

// ---------------------------------------------------------------- FormView: status

void TForm1::SetPanel(int panel, form::TextView text) {
  const std::wstring wide = ToWide(text);
  SendMessageW(Control(ControlId::StatusBar1), SB_SETTEXTW, static_cast<WPARAM>(panel),
               reinterpret_cast<LPARAM>(wide.c_str()));
  TipWhereCut(panel);
}

// A panel that cuts its text short has the whole text as its tip, which the status
// bar shows over the panel; a panel that shows its text whole has no tip (Wine's
// status bar would show any tip, even one that repeats the panel). The room for the
// text is the part less its sunken edges and the margin before the text, taken on
// the small side so that a text the bar cuts always counts as cut.
void TForm1::TipWhereCut(int panel) {
  HWND statusBar = Control(ControlId::StatusBar1);
  const auto length = LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0));
  std::wstring text(length, L'\0');
  SendMessageW(statusBar, SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
  RECT part{};
  SendMessageW(statusBar, SB_GETRECT, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(&part));
  const int room = part.right - part.left - 2 * GetSystemMetrics(SM_CXEDGE) - Scale(6, dpi_);
  HDC dc = GetDC(statusBar);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(statusBar, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(statusBar, dc);
  const std::wstring tip = extent.cx > room ? text : std::wstring();
  SendMessageW(statusBar, SB_SETTIPTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(tip.c_str()));
}

void TForm1::SetProgress(int position) { SendMessageW(Control(ControlId::ProgressBar1), PBM_SETPOS, position, 0); }

void TForm1::ShowError(form::TextView message) {
  const std::wstring text = ToWide(message);
  // A hook takes the place of the message box, which would wait for the user.
  if (ErrorBoxHook) {
    ErrorBoxHook(Caption(form::kTitleText), text);
    return;
  }
  ShowErrorBox(window_, text);
}

void ShowErrorBox(HWND owner, const std::wstring& message) {
  MessageBoxW(owner, message.c_str(), Caption(form::kTitleText).c_str(), MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------- FormView: geometry

form::Size TForm1::OuterSize() const {
  RECT outer;
  GetWindowRect(window_, &outer);
  return {Unscale(outer.right - outer.left, dpi_), Unscale(outer.bottom - outer.top, dpi_)};
}

// Rounded down, so that the layout never reaches past the client area.
form::Size TForm1::ClientSize() const {
  RECT client;
  GetClientRect(window_, &client);
  // At 144 DPI a client width of 1000 pixels is 666.7 designed pixels and is given as 666; 667
  // would scale back to 1000.5, past the edge.
  return {UnscaleDown(client.right, dpi_), UnscaleDown(client.bottom, dpi_)};
}

// Does not resize the window; the limit is applied at the next WM_GETMINMAXINFO. Once created_ is
// set, that message fetches the value from the controller anew.
void TForm1::SetMinimumOuterSize(form::Size minimum) { minimumOuter_ = minimum; }

void TForm1::SetOuterSize(form::Size outer) {
  SetWindowPos(window_, nullptr, 0, 0, Scale(outer.width, dpi_), Scale(outer.height, dpi_),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

form::Size TForm1::WorkAreaSize() const {
  const form::Rect area = WorkAreaOf(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
  return {UnscaleDown(area.width, dpi_), UnscaleDown(area.height, dpi_)};
}

void TForm1::ApplyLayout(const form::ClientLayout& layout) {
  layout_ = layout;
  haveLayout_ = true;
  for (const ControlDesign& design : form::Controls())
    if (design.kind != ControlKind::Label) Place(design.id, layout[design.id]);
  const int partWidth = Scale(layout.statusPanelWidth, dpi_);
  const int rightEdges[form::kStatusPanelCount] = {partWidth, 2 * partWidth};
  SendMessageW(Control(ControlId::StatusBar1), SB_SETPARTS, form::kStatusPanelCount,
               reinterpret_cast<LPARAM>(rightEdges));
  for (int panel = 0; panel < form::kStatusPanelCount; ++panel) TipWhereCut(panel);
}

// Posted, not sent, so the calling handler finishes before the window can be destroyed. It still
// goes through FormCloseQuery, which may refuse.
void TForm1::CloseWindow() { PostMessageW(window_, WM_CLOSE, 0, 0); }

}  // namespace win32
