// The Win32 main window as a view of the form controller, with real windows under
// Wine (no display): the designed controls, fonts and tab order, the resize rule,
// the timer, ESC and Enter sent through the input queue, the busy frame and its
// cursor, the open dialog's set-up, the guards, the double-click, the error box,
// the program's resources, the names screen readers read, an error in the grid,
// a start that fails half-way, the end of the session, and COM for the shell.

#include "Unit1.h"

#include <gtest/gtest.h>
#include <imm.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "StringGrid.h"
#include "WinText.h"
#include "form/form_design.h"
#include "resource.h"
#include "win32/accessibility_support.h"
#include "win32/failing_allocation.h"
#include "win32/gdi_counter.h"
#include "win32/installation_fixture.h"
#include "win32/win32_test_support.h"

namespace {

using form::ControlId;
using win32::TForm1;
using win32test::SendKey;

// These are whole texts of the status bar. The tests find the reading's success message in panel 0
// and the other four in panel 1, and wait for them as the sign that an operation has ended.
const std::wstring kReadDone = L"プロジェクト履歴を読込みました。";
const std::wstring kSaved = L"保存しました。";
// An interrupted reading reports without the closing full stop, an interrupted conversion with it.
// The tests compare whole texts, so this constant and the next cannot stand in for each other.
const std::wstring kInterrupted = L"中断しました";
const std::wstring kStopped = L"中断しました。";
const std::wstring kStillInterrupted = L"前回の処理を中断した為、変換しませんでした。履歴を読込み直すと変換できます。";
// Long enough that a reading pumps many times after ESC was sent.
constexpr int kLongHistory = 1500;

// Holds one real form and drives it through window messages. The test's thread is also the form's
// thread, so posted messages, timers and keys take effect only while the test pumps or an
// operation of the form does.
class FormWindow : public testing::Test {
 protected:
  // Messages meant for the error box are collected as "caption: message". form_ already exists
  // here, since its member initializer runs before this body.
  FormWindow() { form_->ErrorBoxHook = [this](const std::wstring& caption, const std::wstring& message) {
      errors_.push_back(caption + L": " + message);
    }; }
  // Runs after the test's body, so an unexpected error at any step of it fails the test. A test
  // that provokes an error has to check errors_ and clear it first.
  ~FormWindow() override { EXPECT_TRUE(errors_.empty()); }

  HWND Control(ControlId id) const { return form_->Control(id); }
  HWND Grid() const { return Control(ControlId::StringGrid1); }

  // Handles what is waiting, as the program's loop does (the form's keys first).
  void Pump(int quietMs = 30) {
    // Pump returns once the queue has been empty for longer than this. With the default of 30, a
    // message taken after 20 ms starts the count again, so the wait then lasts until at least 50
    // ms.
    const auto quiet = std::chrono::milliseconds(quietMs);
    auto since = std::chrono::steady_clock::now();
    for (;;) {
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        since = std::chrono::steady_clock::now();
        // A message the form has taken as its own key is finished. Dispatching it too would hand
        // the same key to the focused control as well.
        if (form_->PreTranslate(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      } else if (std::chrono::steady_clock::now() - since > quiet) {
        return;
      } else {
        // Sleeps until new input arrives, for 5 ms at most, so that the quiet time is checked
        // regularly without spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      }
    }
  }
  // The condition is tested before each short pump, so one that already holds returns without
  // handling any message. The deadline is looked at between pumps: a handler that runs a whole
  // operation can overrun it, and its result still counts if the condition holds afterwards.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Pump(5);
    }
    return true;
  }
  void ShowForm() {
    form_->Show();
    // Keys sent through the input queue go to the foreground window's thread, so the tests that
    // press keys depend on this call.
    SetForegroundWindow(form_->Handle());
    Pump();
  }
  void Focus(HWND control) {
    SetFocus(control);
    Pump();
    // A failed ASSERT leaves this helper but not the test that called it; the test goes on with
    // its failure recorded.
    ASSERT_EQ(GetFocus(), control);
  }
  // SB_GETTEXTW is told no buffer size, so the panel texts used in these tests have to stay below
  // 512 characters.
  std::wstring Panel(int panel) const {
    wchar_t text[512] = L"";
    SendMessageW(Control(ControlId::StatusBar1), SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text));
    return text;
  }
  void Type(ControlId edit, const std::wstring& text) { SetWindowTextW(Control(edit), text.c_str()); }
  // Reads the installation through "プロジェクト履歴読込", as a click does.
  void Read(const win32test::Installation& installation) {
    // Leaves both folder edits filled and the rows loaded, which is the state the conversion tests
    // start from.
    Type(ControlId::Edit1, installation.LegacyFolder());
    Type(ControlId::Edit2, installation.Ver4Folder());
    Click(ControlId::BitBtn3);
    ASSERT_TRUE(PumpUntil([&] { return Panel(0) == kReadDone; }));
  }
  // The command goes straight to the form, so neither the focus nor the button's enabled state
  // plays a part. SendMessageW returns after the form's procedure has handled the click, with
  // whatever pumping that involved.
  void Click(ControlId button) {
    SendMessageW(form_->Handle(), WM_COMMAND, MAKEWPARAM(win32::ControlWindowId(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(button)));
  }

  // The names in the Ver.4 projects folder.
  static std::set<std::wstring> Ver4Files(const win32test::Installation& installation) {
    // A set sorts the names, so a comparison does not depend on the order in which the folder
    // lists them.
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(installation.Ver4Folder()))
      names.insert(entry.path().filename().wstring());
    return names;
  }

  // gtest builds a new fixture for each test, so each one starts with its own form, made but not
  // yet shown.
  std::unique_ptr<TForm1> form_ = std::make_unique<TForm1>();
  std::vector<std::wstring> errors_;
};

RECT ClientRectOf(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  // GetWindowRect answers in screen coordinates. Mapping the two corners into the parent's client
  // area gives numbers that compare with the layout wherever the window stands; the count of 2
  // covers the RECT's two points.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return name;
}

// ---------------------------------------------------------------- the design

TEST_F(FormWindow, EveryControlStandsAtItsDesignedPlaceWithItsCaption) {
  // The expected places are computed from the client size the form really got, which a small
  // screen can make differ from the designed one.
  const form::ClientLayout layout = form::LayoutForClient(form_->ClientSize());
  for (const form::ControlDesign& design : form::Controls()) {
    SCOPED_TRACE(design.name);
    HWND control = Control(design.id);
    ASSERT_TRUE(control);
    EXPECT_EQ(GetDlgCtrlID(control), win32::ControlWindowId(design.id));
    const RECT rect = ClientRectOf(control);
    const form::Rect expected = layout[design.id];
    EXPECT_EQ(rect.left, expected.left);
    EXPECT_EQ(rect.top, expected.top);
    if (design.kind == form::ControlKind::Label) {
      EXPECT_GE(rect.right - rect.left, expected.width) << "a label grows to its caption, never below its box";
    } else {
      EXPECT_EQ(rect.right - rect.left, expected.width);
      EXPECT_EQ(rect.bottom - rect.top, expected.height);
    }
    // The grid carries its accessible name as window text instead of a caption. Of the edits,
    // Edit3 alone is compared with its designed caption.
    if (design.kind == form::ControlKind::StringGrid)
      EXPECT_EQ(win32test::WindowText(control), win32::ToWide(form::kGridAccessibleName));
    else if (design.kind != form::ControlKind::Edit || design.id == ControlId::Edit3)
      EXPECT_EQ(win32test::WindowText(control), win32::ToWide(design.caption));
    // The style bit is read because the form is not shown yet: IsWindowVisible would answer false
    // for every child of a hidden parent.
    EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0, design.visible);
    if (design.kind == form::ControlKind::CheckBox)
      EXPECT_EQ(SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED, design.checked);
  }
  EXPECT_EQ(win32test::WindowText(form_->Handle()), win32::ToWide(form::kTitleText));
  EXPECT_EQ(ClassOf(form_->Handle()), L"TForm1");
}

TEST_F(FormWindow, EveryControlUsesTheFormFont) {
  LOGFONTW font{};
  const auto formFont = reinterpret_cast<HFONT>(SendMessageW(Control(ControlId::Edit1), WM_GETFONT, 0, 0));
  ASSERT_TRUE(formFont);
  GetObjectW(formFont, sizeof font, &font);
  // A negative lfHeight means the height of the characters, a positive one the height of the whole
  // cell with its leading, hence the minus sign.
  EXPECT_EQ(font.lfHeight, -form::kFormFont.pixelHeight);
  // The handles themselves are compared, so a control with an equal font of its own would fail:
  // all of them share the one font object.
  for (const form::ControlDesign& design : form::Controls())
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(Control(design.id), WM_GETFONT, 0, 0)), formFont) << design.name;
}

TEST_F(FormWindow, TheEscapeNoteIsRed) {
  // A parent colours a static control by setting the text colour in the device context that comes
  // with WM_CTLCOLORSTATIC. Sending the message by hand and reading the colour back tests this
  // without painting.
  HDC dc = GetDC(form_->Handle());
  SendMessageW(form_->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(Control(ControlId::Label3)));
  EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
  ReleaseDC(form_->Handle(), dc);
}

TEST_F(FormWindow, TheGridTakesTheColumnWidthsAndHeadersOfTheCore) {
  const auto& columns = form::kGridColumns;
  for (int col = 0; col < history::kColumnCount; ++col) {
    // The widths are asked of the grid window, the header texts of the controller's grid, where
    // row 0 holds the headers.
    EXPECT_EQ(win32::GridInt(Grid(), win32::SGM_GETCOLWIDTH, static_cast<WPARAM>(col)),
              columns[static_cast<size_t>(col)].width);
    EXPECT_EQ(form_->Controller().Grid().Cell(col, 0), columns[static_cast<size_t>(col)].header);
  }
  EXPECT_EQ(win32::GridInt(Grid(), win32::SGM_GETROWCOUNT), history::kInitialRowCount);
  // The selection starts at column 1 of row 1, the first row under the headers.
  EXPECT_EQ(win32::GridInt(Grid(), win32::SGM_GETROW), 1);
  EXPECT_EQ(win32::GridInt(Grid(), win32::SGM_GETCOL), 1);
}

TEST_F(FormWindow, TabWalksTheDesignedTabOrder) {
  ShowForm();
  std::vector<ControlId> order;  // the hidden unit price takes no focus
  // IsWindowVisible also depends on the parent, so the list can be built only after ShowForm.
  for (ControlId id : form::TabOrder())
    if (IsWindowVisible(Control(id))) order.push_back(id);
  ASSERT_EQ(GetFocus(), Control(order.front())) << "the first tab stop has the focus when the window is shown";
  // The loop makes one step more than there are stops left. At i == order.size() the index wraps
  // to 0, which checks that Tab on the last control returns to the first.
  for (size_t i = 1; i <= order.size(); ++i) {
    SendKey(VK_TAB);
    Pump();
    EXPECT_EQ(GetFocus(), Control(order[i % order.size()])) << "tab " << i;
  }
}

TEST_F(FormWindow, TheResourcesGiveTheIconThePicturesAndCommonControlsSix) {
  EXPECT_TRUE(GetClassLongPtrW(form_->Handle(), GCLP_HICON));
  for (ControlId button : form::kFrameButtons) {
    BUTTON_IMAGELIST pictures{};
    SendMessageW(Control(button), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&pictures));
    ASSERT_TRUE(pictures.himl);
    // A button's image list holds either one picture for all states or one for each of the six
    // button states; six means that each state has its own.
    EXPECT_EQ(ImageList_GetImageCount(pictures.himl), 6);
  }
  // Button image lists need common controls 6, which a process gets when its manifest redirects
  // comctl32.dll. The search finds the name only if the active context holds such a redirection,
  // and it needs cbSize set beforehand.
  ACTCTX_SECTION_KEYED_DATA found{};
  found.cbSize = sizeof found;
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &found))
      << "common controls 6 from the manifest";
  EXPECT_EQ(GetACP(), 932u) << "the manifest leaves the system's code page alone";
}

// ---------------------------------------------------------------- the resize rule
// The screen of the null display driver is 1024 x 768, smaller than the designed
// minimum outer size: the work area is the minimum, and the window opens inside it.

form::Size WorkArea(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // rcWork is the monitor without the taskbar and other docked bars. The nearest monitor is taken,
  // so there is an answer even for a window that lies outside all of them.
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return {monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
}

struct ResizeRow {
  std::string name;
  // The outer size requested, below the minimum in at least one direction.
  form::Size asked;
};

class Resize : public FormWindow, public testing::WithParamInterface<ResizeRow> {};

TEST_P(Resize, KeepsTheWorkAreaAsTheMinimumAndLaysOutEveryControl) {
  ShowForm();
  // The position stays and only the size is requested. On the 1024 x 768 screen described above,
  // asking for 900 x 768 has to end at the full width of the work area again.
  SetWindowPos(form_->Handle(), nullptr, 0, 0, GetParam().asked.width, GetParam().asked.height,
               SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(form_->OuterSize(), WorkArea(form_->Handle()));
  const form::ClientLayout layout = form::LayoutForClient(form_->ClientSize());
  for (const form::ControlDesign& design : form::Controls()) {
    // Labels grow with their captions, so their boxes do not follow the layout exactly.
    if (design.kind == form::ControlKind::Label) continue;
    const RECT rect = ClientRectOf(Control(design.id));
    EXPECT_EQ(rect.left, layout[design.id].left) << design.name;
    EXPECT_EQ(rect.top, layout[design.id].top) << design.name;
    EXPECT_EQ(rect.right - rect.left, layout[design.id].width) << design.name;
    EXPECT_EQ(rect.bottom - rect.top, layout[design.id].height) << design.name;
  }
}

// The last argument names each case after its row, so that a failure shows "Smaller" and not an
// index. gtest wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Form, Resize,
                         testing::Values(ResizeRow{"Smaller", {800, 600}}, ResizeRow{"NarrowerOnly", {900, 768}},
                                         ResizeRow{"LowerOnly", {1024, 500}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FormWindow, TheWindowTallerThanTheScreenOpensInsideItsWorkArea) {
  ShowForm();
  RECT window;
  GetWindowRect(form_->Handle(), &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(form_->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
  EXPECT_GE(window.left, monitor.rcWork.left);
  EXPECT_GE(window.top, monitor.rcWork.top);
  EXPECT_LE(window.right, monitor.rcWork.right);
  EXPECT_LE(window.bottom, monitor.rcWork.bottom);
  // The bar ends where the client area ends, and the client area lies within the window just found
  // inside the work area, so the bar cannot be cut off by the screen.
  const RECT status = ClientRectOf(Control(ControlId::StatusBar1));
  RECT client;
  GetClientRect(form_->Handle(), &client);
  EXPECT_EQ(status.bottom, client.bottom) << "the status bar is on the screen";
}

// ---------------------------------------------------------------- Timer1

TEST_F(FormWindow, Timer1FiresOnceAfterTheWindowIsShownAndReadsTheFolderOfEdit1) {
  win32test::Installation installation(3);
  // The folder is in place before the window is shown, because the reading that the timer starts
  // takes it from Edit1.
  Type(ControlId::Edit1, installation.LegacyFolder());
  ShowForm();
  EXPECT_EQ(form_->Controller().Timer1Interval, form::kTimer1IntervalMs);
  ASSERT_TRUE(PumpUntil([&] { return Panel(0) == kReadDone; }, 6000));
  // An interval of 0 means that the timer is off, so the reading does not start a second time.
  EXPECT_EQ(form_->Controller().Timer1Interval, 0);
  EXPECT_EQ(form_->Controller().State().RecordCount, 3);
  // Three records and the header row make four rows.
  EXPECT_EQ(win32::GridInt(Grid(), win32::SGM_GETROWCOUNT), 4);
}

// ---------------------------------------------------------------- keys

struct EscapeRow {
  std::string name;
  std::optional<ControlId> focus;  // nothing: the form itself
};

class Escape : public FormWindow, public testing::WithParamInterface<EscapeRow> {};

TEST_P(Escape, ReleasedAnywhereInTheWindowDuringAnOperationReachesFormKeyUp) {
  ShowForm();
  // Where the row names no control, the form's own window gets the focus, which is where it rests
  // while an operation runs.
  Focus(GetParam().focus ? Control(*GetParam().focus) : form_->Handle());
  // The flag stands in for a running operation, because an ESC while the form is idle leaves no
  // request to stop.
  form_->Controller().State().Busy = true;  // as while an operation pumps
  SendKey(VK_ESCAPE);
  Pump();
  form_->Controller().State().Busy = false;
  EXPECT_TRUE(form_->Controller().State().AbortRequested);
}

INSTANTIATE_TEST_SUITE_P(Form, Escape,
                         testing::Values(EscapeRow{"Edit1", ControlId::Edit1}, EscapeRow{"Edit2", ControlId::Edit2},
                                         EscapeRow{"BitBtn1", ControlId::BitBtn1},
                                         EscapeRow{"CheckBox1", ControlId::CheckBox1},
                                         EscapeRow{"StringGrid1", ControlId::StringGrid1},
                                         EscapeRow{"Form", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

struct EnterRow {
  std::string name;
  ControlId focus;
  // Whether BitBtn4, which Enter clicks when the focus is not on another button, can be clicked at
  // all.
  bool defaultEnabled;
  bool converts;      // BitBtn4Click ran
  bool opensFolder;   // BitBtn2Click ran
};

class Enter : public FormWindow, public testing::WithParamInterface<EnterRow> {};

TEST_P(Enter, ClicksTheFocusedButtonOrTheDefaultButton) {
  win32test::Installation installation(2);
  ShowForm();
  Read(installation);
  std::vector<std::wstring> opened;
  form_->ShellOpenHook = [&](const std::wstring& folder) { opened.push_back(folder); };
  // This has to follow the reading, which enables the frame buttons again when it ends and would
  // undo it.
  EnableWindow(Control(ControlId::BitBtn4), GetParam().defaultEnabled);
  Focus(Control(GetParam().focus));
  SendKey(VK_RETURN);
  Pump();
  // Each button is recognised by its trace: a conversion leaves the saved message in panel 1, and
  // opening a folder calls the hook. With the default button disabled, Enter leaves neither.
  EXPECT_EQ(Panel(1) == kSaved, GetParam().converts);
  EXPECT_EQ(opened.size(), GetParam().opensFolder ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Form, Enter,
    testing::Values(EnterRow{"InEdit1", ControlId::Edit1, true, true, false},
                    EnterRow{"InCheckBox1", ControlId::CheckBox1, true, true, false},
                    EnterRow{"InTheGrid", ControlId::StringGrid1, true, true, false},
                    EnterRow{"OnBitBtn2", ControlId::BitBtn2, true, false, true},
                    EnterRow{"DefaultButtonDisabled", ControlId::Edit1, false, false, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(FormWindow, AHeldEnterStartsOneConversion) {
  win32test::Installation installation(2);
  ShowForm();
  Read(installation);
  Focus(Control(ControlId::Edit1));
  // Only the key down is sent, so the key still counts as held when the conversion has ended.
  win32test::SendKeyDown(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Panel(1) == kSaved; }));
  // With no key up in between, Windows marks these key downs as repeats, which is how the form can
  // tell them from a new press.
  for (int repeat = 0; repeat < 3; ++repeat) win32test::SendKeyDown(VK_RETURN);  // the keyboard's auto-repeat
  Pump();
  win32test::SendKeyUp(VK_RETURN);
  Pump();
  // A second conversion would find the first one's work log and leave a backup beside it, so an
  // exact list of three names shows that one conversion ran.
  EXPECT_EQ(Ver4Files(installation), (std::set<std::wstring>{L"project00001.txt", L"project00002.txt", L"work_log.txt"}));
}

// ---------------------------------------------------------------- ESC and what it leaves

TEST_F(FormWindow, AStrayEscapeWhileIdleStopsNoLaterConversion) {
  win32test::Installation installation(2);
  ShowForm();
  Read(installation);
  Focus(Control(ControlId::Edit1));
  SendKey(VK_ESCAPE);  // closing a box or cancelling the input method's text, say
  Pump();
  SendKey(VK_RETURN);
  // Either ending stops the wait, so a conversion that was wrongly interrupted fails at the
  // comparison below at once and not after the ten-second timeout.
  ASSERT_TRUE(PumpUntil([&] { return Panel(1) == kSaved || Panel(1) == kStopped; }));
  EXPECT_EQ(Panel(1), kSaved);
}

TEST_F(FormWindow, AfterAnInterruptedConversionTheNextIsRefusedBeforeItWritesAnything) {
  win32test::Installation installation(3);
  // With an old work log in the folder, a conversion has something to back up, so a second one
  // that got as far as writing would show in the list of files.
  installation.WriteVer4WorkLog("old");
  ShowForm();
  Read(installation);
  form_->Controller().State().DefaultProjectFolder = win32::FromWide(installation.Ver4Folder());
  Focus(Control(ControlId::Edit1));
  bool pressed = false;
  // Only the first pump presses ESC. The hook then waits until the form has noted the request, so
  // the conversion is interrupted at this pump and cannot finish before the key is handled.
  form_->Controller().PumpHook = [&] {
    if (pressed) return;
    pressed = true;
    SendKey(VK_ESCAPE);
    PumpUntil([&] { return form_->Controller().State().AbortRequested; });
  };
  SendKey(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Panel(1) == kStopped; }));
  // The hook refers to local variables of this test, and the later conversions are meant to run
  // without it.
  form_->Controller().PumpHook = nullptr;
  // Whatever the interrupted conversion left counts as the starting point; the refused one must
  // not add to it or take from it.
  const std::set<std::wstring> afterInterruption = Ver4Files(installation);

  SendKey(VK_RETURN);
  Pump();
  EXPECT_EQ(Panel(1), kStillInterrupted);
  EXPECT_EQ(Ver4Files(installation), afterInterruption) << "no second backup, no project file";

  // A new reading lifts the refusal, and the same Enter then converts to the end.
  Read(installation);
  Focus(Control(ControlId::Edit1));
  SendKey(VK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return Panel(1) == kSaved; }));
}

// ---------------------------------------------------------------- the unit price

enum class Way { Typed, InputMethodComposing, InputMethodAfterwards, Pasted, PutInOtherwise };

struct UnitPriceRow {
  std::string name;
  // gtest finds this function through the row's type. Without it, a failing case would print the
  // row as raw bytes.
  friend void PrintTo(const UnitPriceRow& row, std::ostream* os) { *os << row.name; }
  Way way;
  // The content of Edit3 before the text arrives; the caret is placed at its end.
  std::wstring before;
  std::wstring arriving;
  std::wstring after;
};

class UnitPrice : public FormWindow, public testing::WithParamInterface<UnitPriceRow> {
 protected:
  HWND Edit3() const { return Control(ControlId::Edit3); }
  // Characters typed on the keyboard, one key each, through the input queue.
  void TypeKeys(const std::wstring& text) {
    // Each character is pressed, released and handled before the next, so the edit judges every
    // one against the text it holds by then.
    for (wchar_t c : text) {
      INPUT keys[2]{};
      for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        // With KEYEVENTF_UNICODE the scan code field carries the character itself, so full-width
        // digits can be typed whatever keyboard layout is active.
        key.ki.wScan = c;
        key.ki.dwFlags = KEYEVENTF_UNICODE;
      }
      keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
      SendInput(2, keys, sizeof(INPUT));
      Pump();
    }
  }
  // An input method hands its result over as characters, while its composition
  // is open (as it does for an edit that leaves the composing to it), or after.
  void SendInputMethodResult(const std::wstring& text, bool composing) {
    SendMessageW(Edit3(), WM_IME_STARTCOMPOSITION, 0, 0);
    // The two ways differ in the place of the end message: before the result and its characters
    // here, or after them at the end of the function.
    if (!composing) SendMessageW(Edit3(), WM_IME_ENDCOMPOSITION, 0, 0);
    SendMessageW(Edit3(), WM_IME_COMPOSITION, text.empty() ? 0 : text[0], GCS_RESULTSTR);
    for (wchar_t c : text) SendMessageW(Edit3(), WM_IME_CHAR, c, 1);
    if (composing) SendMessageW(Edit3(), WM_IME_ENDCOMPOSITION, 0, 0);
  }
};

TEST_P(UnitPrice, Edit3HoldsOnlyUpToFiveAsciiDigits) {
  const UnitPriceRow& row = GetParam();
  ShowForm();
  // Edit3 is hidden by design, so it is shown before it takes the focus.
  form_->SetUnitPriceVisible(true);
  SetWindowTextW(Edit3(), row.before.c_str());
  Focus(Edit3());
  // Puts the caret behind the existing text, so that what arrives is appended: "50" and a typed
  // "0" give "500", not "050".
  SendMessageW(Edit3(), EM_SETSEL, row.before.size(), row.before.size());
  switch (row.way) {
    case Way::Typed: TypeKeys(row.arriving); break;
    case Way::InputMethodComposing: SendInputMethodResult(row.arriving, true); break;
    case Way::InputMethodAfterwards: SendInputMethodResult(row.arriving, false); break;
    case Way::Pasted:
      ASSERT_TRUE(win32test::SetClipboardText(form_->Handle(), row.arriving));
      SendKey('V', {VK_CONTROL});
      break;
    // EM_REPLACESEL changes the text without a key, a paste or an input method, so the rule has to
    // hold in the control and not just in its key handling.
    case Way::PutInOtherwise:  // as a drop puts its text in
      SendMessageW(Edit3(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(row.arriving.c_str()));
      break;
  }
  Pump();
  EXPECT_EQ(win32test::WindowText(Edit3()), row.after);
  // The controller must see the same text as the user, after any change from full-width to ASCII
  // digits.
  EXPECT_EQ(form_->Controller().UnitPrice(), win32::FromWide(row.after));
}

// Full-width digits arrive as ASCII: "5" followed by "５０" gives "550". Text that does not fit is
// dropped whole and not shortened: "50" with five more digits would make seven, so "50" stays, and
// "1,000" is refused for its comma without leaving "1000" or "1".
INSTANTIATE_TEST_SUITE_P(
    Form, UnitPrice,
    testing::Values(UnitPriceRow{"TypedDigit", Way::Typed, L"50", L"0", L"500"},
                    UnitPriceRow{"TypedLetter", Way::Typed, L"50", L"a", L"50"},
                    UnitPriceRow{"TypedFullWidthDigit", Way::Typed, L"5", L"０", L"50"},
                    UnitPriceRow{"TypedSixthDigit", Way::Typed, L"12345", L"6", L"12345"},
                    UnitPriceRow{"InputMethodFullWidthDigits", Way::InputMethodComposing, L"", L"１２０", L"120"},
                    UnitPriceRow{"InputMethodThousands", Way::InputMethodComposing, L"", L"１，０００", L""},
                    UnitPriceRow{"InputMethodTooLong", Way::InputMethodComposing, L"50", L"５００００", L"50"},
                    UnitPriceRow{"InputMethodKanji", Way::InputMethodComposing, L"50", L"五十", L"50"},
                    UnitPriceRow{"InputMethodAfterwardsFullWidth", Way::InputMethodAfterwards, L"5", L"５０", L"550"},
                    UnitPriceRow{"InputMethodAfterwardsKanji", Way::InputMethodAfterwards, L"50", L"五", L"50"},
                    UnitPriceRow{"PastedDigits", Way::Pasted, L"", L"120", L"120"},
                    UnitPriceRow{"PastedThousands", Way::Pasted, L"50", L"1,000", L"50"},
                    UnitPriceRow{"PastedFullWidthDigits", Way::Pasted, L"", L"２０００", L"2000"},
                    UnitPriceRow{"PastedSixDigits", Way::Pasted, L"", L"123456", L""},
                    UnitPriceRow{"PutInDigits", Way::PutInOtherwise, L"", L"80", L"80"},
                    UnitPriceRow{"PutInFullWidthDigits", Way::PutInOtherwise, L"", L"８０", L"80"},
                    UnitPriceRow{"PutInWords", Way::PutInOtherwise, L"5", L"単価", L"5"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- copying rows

TEST_F(FormWindow, CtrlCInTheGridCopiesTheSelectedRowAsTabSeparatedText) {
  win32test::Installation installation(3);
  ShowForm();
  Read(installation);
  // CellRect takes the column first and then the row, so this selects row 2, the row of P2.
  win32test::Click(Grid(), win32test::CentreOf(win32::CellRect(Grid(), 2, 2)));
  Focus(Grid());
  // A known text is put on the clipboard first, so a copy that does nothing cannot pass thanks to
  // something left there earlier.
  ASSERT_TRUE(win32test::SetClipboardText(form_->Handle(), L"before"));
  SendKey('C', {VK_CONTROL});
  Pump();
  const std::wstring info = (installation.Root() / L"legacy" / L"projects" / L"P2" / L"info.txt").wstring();
  // The cells follow each other in column order. The last cell is empty, so the text ends with a
  // tab, and no line break follows it.
  EXPECT_EQ(win32test::ClipboardText(form_->Handle()),
            L"P2\t2025/01/01 00:00:00\t" + info + L"\t" + installation.Destination(2) + L"\tscode=P2\t1\t");
}

// ---------------------------------------------------------------- the busy frame

TEST_F(FormWindow, TheBusyFrameShowsTheHourglassDisablesTheButtonsAndKeepsEscReachable) {
  win32test::Installation installation(5);
  Type(ControlId::Edit1, installation.LegacyFolder());
  ShowForm();
  Focus(Control(ControlId::BitBtn3));
  const HCURSOR before = GetCursor();
  bool seen = false;
  std::vector<bool> enabled;
  HCURSOR during = nullptr;
  HWND focusDuring = nullptr;
  // The hook looks at the form from inside the reading, at its first pump; later pumps change
  // nothing, since the vector must hold one entry for each button.
  form_->Controller().PumpHook = [&] {
    if (seen) return;
    seen = true;
    for (ControlId button : form::kFrameButtons) enabled.push_back(IsWindowEnabled(Control(button)) != FALSE);
    during = GetCursor();
    focusDuring = GetFocus();
  };
  SendKey(VK_RETURN);  // clicks the focused "プロジェクト履歴読込"
  ASSERT_TRUE(PumpUntil([&] { return Panel(0) == kReadDone; }));
  form_->Controller().PumpHook = nullptr;
  ASSERT_TRUE(seen);
  // The comparison also fixes the number of frame buttons at four.
  EXPECT_EQ(enabled, std::vector<bool>(4, false));
  EXPECT_EQ(during, LoadCursorW(nullptr, IDC_WAIT));
  // A disabled window that keeps the focus receives no keys, so ESC would be lost if the clicked
  // button still had it.
  EXPECT_EQ(focusDuring, form_->Handle()) << "the focus left the button before it was disabled";
  for (ControlId button : form::kFrameButtons) EXPECT_TRUE(IsWindowEnabled(Control(button)));
  // The cursor has to be the one from before the reading, not merely something other than the
  // hourglass.
  EXPECT_EQ(GetCursor(), before);
  EXPECT_FALSE(form_->Controller().State().Busy);
}

TEST_F(FormWindow, EscDuringAReadingStopsIt) {
  win32test::Installation installation(kLongHistory, win32test::Installation::Files::SharedByAll);
  Type(ControlId::Edit1, installation.LegacyFolder());
  ShowForm();
  Focus(Control(ControlId::BitBtn3));
  int pumps = 0;
  form_->Controller().PumpHook = [&] {
    // The equality sends the key once, at the twentieth pump, when the reading is under way and
    // still far from the end of its 1500 rows.
    if (++pumps == 20) SendKey(VK_ESCAPE);
  };
  SendKey(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Panel(1) == kInterrupted; }));
  form_->Controller().PumpHook = nullptr;
  // Fewer records than the history holds show that the reading was cut short and did not merely
  // change its message.
  EXPECT_LT(form_->Controller().State().RecordCount, kLongHistory);
  EXPECT_FALSE(form_->Controller().State().Busy);
}

TEST_F(FormWindow, ClosingDuringAReadingStopsItAndThenCloses) {
  win32test::Installation installation(kLongHistory, win32test::Installation::Files::SharedByAll);
  Type(ControlId::Edit1, installation.LegacyFolder());
  ShowForm();
  int pumps = 0;
  form_->Controller().PumpHook = [&] {
    // The message is posted, not sent, so it reaches the form through the reading's own event
    // loop, as a click on the close button does, and not from inside this hook.
    if (++pumps == 20) PostMessageW(form_->Handle(), WM_CLOSE, 0, 0);
  };
  Click(ControlId::BitBtn3);
  Pump();
  // form_ still owns the controller after its window is gone, so the state can be read here.
  EXPECT_TRUE(form_->Controller().State().AbortRequested);
  EXPECT_FALSE(IsWindow(form_->Handle()));
}

// ---------------------------------------------------------------- the open dialog

TEST_F(FormWindow, TheOpenDialogIsSetUpAsDesignedAndItsChoiceIsRead) {
  win32test::Installation installation(2);
  ShowForm();
  OPENFILENAMEW seen{};
  std::wstring filter, initial, title;
  form_->OpenDialogHook = [&](const OPENFILENAMEW& dialog) -> std::optional<std::wstring> {
    // This copies the structure but not the texts it points to, which need not outlive the call.
    // The strings are therefore copied here, and only plain values of the structure are compared
    // later.
    seen = dialog;
    title = dialog.lpstrTitle;
    initial = dialog.lpstrFile;
    // The filter is a run of null-terminated strings closed by an empty one. Each step skips one
    // string and its terminator, and the "|" marks where each part ended.
    for (const wchar_t* part = dialog.lpstrFilter; *part; part += wcslen(part) + 1) filter += std::wstring(part) + L"|";
    return installation.LegacyFolder() + L"Kestrel3.exe";
  };
  Click(ControlId::BitBtn1);
  ASSERT_TRUE(PumpUntil([&] { return Panel(0) == kReadDone; }));
  EXPECT_EQ(title, L"インストール先フォルダ選択");
  EXPECT_EQ(filter, L"Kestrel files (Kestrel*.exe)|Kestrel*.exe|");
  EXPECT_EQ(initial, L"Kestrel*.exe");
  EXPECT_EQ(seen.nFilterIndex, 1u);
  EXPECT_EQ(seen.lpstrInitialDir, nullptr);
  EXPECT_EQ(seen.Flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER));
  EXPECT_EQ(seen.hwndOwner, form_->Handle());
  // The file name of the choice is dropped; Edit1 receives the folder, which is then read as if it
  // had been typed there.
  EXPECT_EQ(win32test::WindowText(Control(ControlId::Edit1)), installation.LegacyFolder());
  EXPECT_EQ(form_->Controller().State().RecordCount, 2);
}

TEST_F(FormWindow, TheOpenDialogAsksAgainForANameInAMissingFolder) {
  win32test::Installation installation(1);
  ShowForm();
  int asked = 0;
  form_->OpenDialogHook = [&](const OPENFILENAMEW&) -> std::optional<std::wstring> {
    // The first answer names a file in a folder that does not exist, so the form has to open the
    // dialog once more.
    if (++asked == 1) return installation.LegacyFolder() + L"missing\\Kestrel3.exe";
    return std::nullopt;  // then the user cancels
  };
  Click(ControlId::BitBtn1);
  Pump();
  // Two calls: the refused name and the cancel that ends the asking. Edit1 is still empty, so the
  // refused folder was not taken over.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(win32test::WindowText(Control(ControlId::Edit1)), L"");
}

// ---------------------------------------------------------------- guards and the grid

TEST_F(FormWindow, BeforeTheWindowIsShownNeitherButtonNorGridReacts) {
  win32test::Installation installation(2);
  Type(ControlId::Edit1, installation.LegacyFolder());
  // Both clicks are sent straight to the windows and arrive although the form is hidden. It is the
  // form that has to ignore them, which shows in the empty panel and the selection still on row 1.
  Click(ControlId::BitBtn3);
  win32test::Click(Grid(), win32test::CentreOf(win32::CellRect(Grid(), 2, 3)));
  EXPECT_EQ(Panel(0), L"");
  EXPECT_EQ(win32::GridInt(Grid(), win32::SGM_GETROW), 1);
}

TEST_F(FormWindow, ADoubleClickOpensTheDestinationOfTheRowSelectedLast) {
  win32test::Installation installation(3);
  ShowForm();
  Read(installation);
  std::vector<std::wstring> opened;
  form_->ShellOpenHook = [&](const std::wstring& folder) { opened.push_back(folder); };
  win32test::Click(Grid(), win32test::CentreOf(win32::CellRect(Grid(), 2, 2)));
  win32test::DoubleClick(Grid(), win32test::CentreOf(win32::CellRect(Grid(), 2, 2)));
  // Row 0 is the header row and cannot be selected. Row 2 stays the last selected one, so its
  // folder opens a second time, which makes two equal entries.
  win32test::DoubleClick(Grid(), win32test::CentreOf(win32::CellRect(Grid(), 3, 0)));
  EXPECT_EQ(opened, std::vector<std::wstring>(2, installation.Destination(2)));
}

TEST_F(FormWindow, TheTooltipOfACellIsTheControllersHint) {
  win32test::Installation installation(2);
  ShowForm();
  Read(installation);
  form_->Controller().Grid().SetStatus(2, history::RowStatus::NoSerialInfo);
  // The status was set in the controller's grid; this call carries it over to the grid window.
  form_->SyncGrid();
  // The tooltip's text depends on the cell under the mouse, so the pointer is first moved over the
  // status cell, column 3 of row 2.
  SendMessageW(Grid(), WM_MOUSEMOVE, 0, win32test::PointParam(win32test::CentreOf(win32::CellRect(Grid(), 3, 2))));
  const auto tooltip = reinterpret_cast<HWND>(SendMessageW(Grid(), win32::SGM_GETTOOLTIPS, 0, 0));
  wchar_t text[128] = L"";
  TTTOOLINFOW tool{};
  // The V2 size leaves out the structure's last, reserved field.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = Grid();
  // A tooltip finds a tool by its window and id together, and both are the grid's handle here.
  // With a pair that does not match, the text would stay empty.
  tool.uId = reinterpret_cast<UINT_PTR>(Grid());
  tool.lpszText = text;
  SendMessageW(tooltip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(std::wstring(text), win32::ToWide(history::StatusNoSerialInfo));
}

// ---------------------------------------------------------------- the status bar

struct StatusTipRow {
  std::string name;
  int panel;
  std::u16string text;
  // Whether the text is wider than its panel and must therefore have a tip.
  bool cut;  // wider than the panel
  friend void PrintTo(const StatusTipRow& row, std::ostream* os) { *os << row.name; }
};

class StatusTip : public FormWindow, public testing::WithParamInterface<StatusTipRow> {
 protected:
  int TextWidth(const std::wstring& text) const {
    HWND statusBar = Control(ControlId::StatusBar1);
    HDC dc = GetDC(statusBar);
    // A fresh device context holds the system font, so the status bar's own font is selected
    // before measuring. The old one goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(statusBar, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(statusBar, dc);
    return extent.cx;
  }
  int PanelWidth(int panel) const {
    RECT rect{};
    SendMessageW(Control(ControlId::StatusBar1), SB_GETRECT, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(&rect));
    return rect.right - rect.left;
  }
  std::wstring Tip(int panel) const {
    wchar_t text[1024] = L"";
    // The low word names the panel, the high word gives the size of the buffer in characters.
    SendMessageW(Control(ControlId::StatusBar1), SB_GETTIPTEXTW, MAKEWPARAM(panel, std::size(text)),
                 reinterpret_cast<LPARAM>(text));
    return text;
  }
};

// The panels keep their designed widths; a text they cut short is whole in the tip
// the status bar shows over the panel, and a text they show whole has no tip, also
// where a cut text stood before it.
TEST_P(StatusTip, APanelHasItsWholeTextAsTipOnlyWhereItIsCut) {
  const StatusTipRow& row = GetParam();
  ShowForm();
  // 200 wide characters are sure to be cut, so a tip exists before the text under test arrives. A
  // short text then has to remove it.
  form_->SetPanel(row.panel, std::u16string(200, u'長'));
  form_->SetPanel(row.panel, row.text);
  const std::wstring text = win32::ToWide(row.text);
  ASSERT_EQ(Panel(row.panel), text);
  // Measures whether the row's own claim holds with the font in use. If a changed font or panel
  // width makes it false, the failure shows here and not just as a puzzling tip.
  EXPECT_EQ(TextWidth(text) > PanelWidth(row.panel), row.cut);
  EXPECT_EQ(Tip(row.panel), row.cut ? text : std::wstring());
}

INSTANTIATE_TEST_SUITE_P(
    Form, StatusTip,
    testing::Values(
        StatusTipRow{"ShortMessage", 1, u"保存しました。", false},
        StatusTipRow{"FolderWithReason", 0,
                     u"プロジェクトフォルダを作成出来ませんでした。 "
                     u"C:\\users\\someone\\AppData\\Roaming\\Kestrel4\\projects ディスクに十分な空き領域がありません。",
                     true},
        StatusTipRow{"BackupWithPathAndReason", 1,
                     u"work_logファイルのバックアップが行えませんでした。 "
                     u"C:\\users\\someone\\AppData\\Roaming\\Kestrel4\\projects\\work_log_20240401093015.txt "
                     u"アクセスが拒否されました。",
                     true}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the error box

TEST_F(FormWindow, AnErrorInAHandlerGoesToTheErrorBoxWithTheProgramsTitle) {
  // Dispatch has to catch what the handler throws. The message then arrives in the collecting hook
  // with the program's title before it.
  form_->Controller().Dispatch([] { throw std::runtime_error("broken"); });
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], win32::ToWide(form::kTitleText) + L": broken");
  // An expected error is taken off the list, or the fixture's destructor would fail the test.
  errors_.clear();
}

// A handler of the grid that fails (the copy, its text not allocated) ends at the
// grid's window procedure: the error reaches the error box as an error in one of
// the form's own handlers does.
TEST_F(FormWindow, AnErrorInAGridHandlerGoesToTheErrorBoxWithTheProgramsTitle) {
  win32test::Installation installation(3);
  ShowForm();
  Read(installation);
  // Set if the exception comes back out of SendMessageW, which would mean that it travelled
  // through the system's own frames, where C++ exceptions have no defined passage.
  bool crossed = false;
  {
    // The block keeps the failure armed around the copy alone, so that the checks below, which
    // allocate too, run with memory available.
    win32test::FailingAllocation failing;
    try {
      SendMessageW(Grid(), WM_COPY, 0, 0);
    } catch (...) {
      crossed = true;
    }
    // If nothing in the copy had allocated, the test would prove nothing. This is read inside the
    // block because the object ends with it.
    ASSERT_TRUE(failing.Failed());
  }
  EXPECT_FALSE(crossed) << "an exception crossed the grid's window procedure";
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], win32::ToWide(form::kTitleText) + L": std::bad_alloc");
  errors_.clear();
}

// ---------------------------------------------------------------- a failed start

// Refuses the making of one of the form's controls, as a system short of windows
// would, and notes the form's own window.
class RefusedControl {
 public:
  explicit RefusedControl(ControlId control) : id_(win32::ControlWindowId(control)) {
    // The hook procedure receives no pointer of its own, so it finds the object through this
    // static member, which is set before the hook can be called. One object can be active at a
    // time.
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  ~RefusedControl() {
    // The hook goes first, because its procedure uses current_ without testing it for null.
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  RefusedControl(const RefusedControl&) = delete;
  RefusedControl& operator=(const RefusedControl&) = delete;

  bool Hooked() const { return hook_ != nullptr; }
  HWND Form() const { return form_; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    // Windows calls the hook before a window's creation is completed, while the creation can still
    // be refused.
    if (code == HCBT_CREATEWND) {
      const auto window = reinterpret_cast<HWND>(wParam);
      const CREATESTRUCTW& made = *reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs;
      wchar_t type[64] = L"";
      GetClassNameW(window, type, 64);
      // The form is recognised as the window of its class that has no parent. It is noted before
      // its controls are made, so they can be matched against it.
      if (!made.hwndParent && std::wstring(type) == win32::kFormClass) current_->form_ = window;
      // For a child window, hMenu carries the control's id. The parent is tested for null first,
      // since form_ is null until the form is seen and two nulls would compare equal. Returning 1
      // makes the creation of this control fail.
      if (made.hwndParent && made.hwndParent == current_->form_ &&
          made.hMenu == reinterpret_cast<HMENU>(static_cast<INT_PTR>(current_->id_)))
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline RefusedControl* current_ = nullptr;
  int id_;
  HHOOK hook_ = nullptr;
  HWND form_ = nullptr;
};

// The status bar is made last, after the buttons' pictures. Its failure ends the
// start: the window is gone with its pictures before the error is shown, so the
// error box's loop hands no message to the form that never was.
TEST(FormStart, AControlThatCannotBeMadeLeavesNoWindowAndNoPicture) {
  // Watching starts before the form is built, so that every image list it makes is counted.
  win32test::ImageListCounter pictures;
  ASSERT_TRUE(pictures.Watching());
  RefusedControl refused(ControlId::StatusBar1);
  ASSERT_TRUE(refused.Hooked());
  EXPECT_THROW(TForm1 form, std::runtime_error);
  // Without a window noted by the hook, the IsWindow check below would pass on a null handle and
  // prove nothing.
  ASSERT_NE(refused.Form(), nullptr);
  EXPECT_FALSE(IsWindow(refused.Form())) << "the window is left, its procedure pointing at the form that failed";
  // The pictures must have been made before the status bar failed; otherwise a count of none left
  // would say nothing about cleaning up.
  EXPECT_GT(pictures.Made(), 0);
  EXPECT_EQ(pictures.Live(), 0);
}

// ---------------------------------------------------------------- screen readers

struct AccessibleNameRow {
  std::string name;
  ControlId control;
  std::wstring accessibleName;
};

class AccessibleName : public FormWindow, public testing::WithParamInterface<AccessibleNameRow> {};

// The tab order keeps each edit right after its label, where a screen reader looks
// for its name.
TEST_P(AccessibleName, EachEditIsNamedByItsLabel) {
  const win32test::Accessible control = win32test::Accessible::OfWindow(Control(GetParam().control));
  ASSERT_TRUE(control);
  EXPECT_EQ(control.Name(), GetParam().accessibleName);
}

INSTANTIATE_TEST_SUITE_P(Form, AccessibleName,
                         testing::Values(AccessibleNameRow{"Edit1", ControlId::Edit1, L"旧版インストールフォルダー"},
                                         AccessibleNameRow{"Edit2", ControlId::Edit2, L"Ver.4プロジェクトフォルダー"},
                                         AccessibleNameRow{"Edit3", ControlId::Edit3, L"単価"},
                                         AccessibleNameRow{"StringGrid1", ControlId::StringGrid1, L"プロジェクト履歴"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FormWindow, TheGridReadsItsRowsToScreenReaders) {
  win32test::Installation installation(3);
  ShowForm();
  Read(installation);
  const win32test::Accessible grid = win32test::Accessible::OfWindow(Grid());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid.Role(), ROLE_SYSTEM_TABLE);
  // Three records give three children, so the header row is not counted as one.
  EXPECT_EQ(grid.ChildCount(), 3);
  // Child ids start at 1, so child 2 is the row of P2. Its name is made of the row's cells joined
  // by "、".
  EXPECT_TRUE(grid.Name(2).starts_with(L"P2、2025/01/01 00:00:00、")) << grid.Name(2);
}

// ---------------------------------------------------------------- the end of the session

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Binary reading keeps the byte order mark and the line ends as they are. A file that cannot be
  // opened gives an empty string, so a missing work log also fails the comparison.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().wstring());
  return names;
}

struct SessionEndRow {
  std::string name;
  bool converts;  // the operation running: a conversion, else a reading
};

class SessionEnd : public FormWindow, public testing::WithParamInterface<SessionEndRow> {};

// A logoff asked for during an operation is refused; when the session ends all the
// same, the operation stops as ESC stops it, the old Ver.4 work log stays as it
// was (its backup complete beside it), no temporary file is left, and the window
// closes, which ends the program.
TEST_P(SessionEnd, DuringAnOperationIsRefusedThenStopsItAndCloses) {
  // The reading needs the long history to be still running when the session ends; the conversion
  // is caught at its first pump, for which five projects are enough.
  win32test::Installation installation(GetParam().converts ? 5 : kLongHistory,
                                       win32test::Installation::Files::SharedByAll);
  const std::filesystem::path oldLog = std::filesystem::path(installation.Ver4Folder()) / L"work_log.txt";
  // The temporary stream closes at the end of the statement, so the old log is complete on disk
  // before the form touches it.
  std::ofstream(oldLog, std::ios::binary) << "\xEF\xBB\xBFold\r\n";
  ShowForm();
  if (GetParam().converts) Read(installation);
  Type(ControlId::Edit1, installation.LegacyFolder());
  Type(ControlId::Edit2, installation.Ver4Folder());
  LRESULT mayEnd = TRUE;
  bool asked = false;
  form_->Controller().PumpHook = [&] {
    if (asked) return;
    asked = true;
    // The query is to be answered with FALSE. The end follows regardless, as when Windows ends a
    // session over a refusal.
    mayEnd = SendMessageW(form_->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    // Sent from the operation's own thread, inside its pump, so the operation cannot finish before
    // this call returns; it stops only afterwards.
    SendMessageW(form_->Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  };
  Click(GetParam().converts ? ControlId::BitBtn4 : ControlId::BitBtn3);
  Pump();

  EXPECT_TRUE(asked);
  EXPECT_EQ(mayEnd, FALSE);
  EXPECT_TRUE(form_->Controller().State().AbortRequested);
  EXPECT_FALSE(IsWindow(form_->Handle()));
  EXPECT_EQ(FileBytes(oldLog), "\xEF\xBB\xBFold\r\n");
  for (const std::wstring& name : FilesIn(installation.Ver4Folder())) {
    EXPECT_FALSE(name.starts_with(L".~lumora-")) << "a temporary file is left";
    // A reading makes no backup, so the comparison applies only where such a file is found.
    if (name.starts_with(L"work_log_")) EXPECT_EQ(FileBytes(std::filesystem::path(installation.Ver4Folder()) / name), FileBytes(oldLog));
  }
}

// What the session's end finds when the form's procedure has handled it, noted
// before the message returns to the desktop.
class EndOfSessionWatch {
 public:
  EndOfSessionWatch(HWND window, std::function<void()> atReturn) : window_(window), atReturn_(std::move(atReturn)) {
    // The subclass is put in front of the form's procedure. The last argument hands this object to
    // Proc, so no static pointer is needed.
    installed_ = SetWindowSubclass(window_, Proc, 1, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  }
  ~EndOfSessionWatch() {
    // If the window is already gone, Proc took itself off at WM_NCDESTROY and the handle must not
    // be used again.
    if (IsWindow(window_)) RemoveWindowSubclass(window_, Proc, 1);
  }
  EndOfSessionWatch(const EndOfSessionWatch&) = delete;
  EndOfSessionWatch& operator=(const EndOfSessionWatch&) = delete;

  bool Installed() const { return installed_; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    // The form's procedure runs to its end first, so the callback sees exactly what the sender of
    // the message would find when it returns.
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    // wParam is zero when the session does not end after all; that message is not noted.
    if (message == WM_ENDSESSION && wParam) reinterpret_cast<EndOfSessionWatch*>(self)->atReturn_();
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, Proc, 1);
    return result;
  }

  HWND window_;
  std::function<void()> atReturn_;
  bool installed_ = false;
};

// Windows may end the process as soon as WM_ENDSESSION has returned. It comes from
// another thread, as the desktop sends it, while the operation turns the event loop;
// when it returns, the operation has stopped as ESC stops it, the old Ver.4 work log
// stands as it was and no temporary file is left.
TEST_P(SessionEnd, DuringAnOperationHasStoppedItWhenTheMessageReturns) {
  win32test::Installation installation(kLongHistory, win32test::Installation::Files::SharedByAll);
  const std::filesystem::path oldLog = std::filesystem::path(installation.Ver4Folder()) / L"work_log.txt";
  std::ofstream(oldLog, std::ios::binary) << "\xEF\xBB\xBFold\r\n";
  ShowForm();
  if (GetParam().converts) Read(installation);
  Type(ControlId::Edit1, installation.LegacyFolder());
  Type(ControlId::Edit2, installation.Ver4Folder());
  // busy starts as true, so it passes only if the callback has really seen the operation ended.
  bool returned = false, busy = true;
  std::wstring stopNote;
  std::string workLog;
  std::vector<std::wstring> temporaries;
  // Everything is noted at the moment the message returns. Checked after Pump, an operation that
  // finished too late would look the same as one that had stopped in time.
  EndOfSessionWatch watch(form_->Handle(), [&] {
    returned = true;
    busy = form_->Controller().State().Busy;
    stopNote = Panel(1);
    workLog = FileBytes(oldLog);
    for (const std::wstring& name : FilesIn(installation.Ver4Folder()))
      if (name.starts_with(L".~lumora-")) temporaries.push_back(name);
  });
  ASSERT_TRUE(watch.Installed());
  std::thread desktop;
  const HWND window = form_->Handle();
  form_->Controller().PumpHook = [&] {
    // The thread object serves as the flag: once started it stays joinable until the join below,
    // so later pumps send nothing more.
    if (desktop.joinable()) return;
    // SendMessageW to another thread's window waits until that window's thread has handled the
    // message, so it must not be called for this purpose on the form's own thread. The handle is
    // captured by value, so the sender does not touch form_.
    desktop = std::thread([window] { SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); });
    // It reaches the window at the operation's next turn of the event loop.
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) std::this_thread::yield();
  };
  Click(GetParam().converts ? ControlId::BitBtn4 : ControlId::BitBtn3);
  Pump();
  // Joined only after Click and Pump have let the form's thread answer. Waiting for the sender
  // inside the hook would leave both threads waiting for each other.
  if (desktop.joinable()) desktop.join();

  ASSERT_TRUE(returned);
  EXPECT_FALSE(busy) << "the operation still ran when the session's end returned";
  // The message belongs to the kind of operation: the conversion's text has the full stop, the
  // reading's has not.
  EXPECT_EQ(stopNote, GetParam().converts ? kStopped : kInterrupted);
  EXPECT_EQ(workLog, "\xEF\xBB\xBFold\r\n");
  EXPECT_EQ(temporaries, std::vector<std::wstring>{}) << "a temporary file is left";
  EXPECT_FALSE(IsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(Form, SessionEnd,
                         testing::Values(SessionEndRow{"Reading", false}, SessionEndRow{"Converting", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FormWindow, ALogoffWhenIdleEndsTheProgram) {
  ShowForm();
  // With no operation running, the query is granted, and the end of the session then closes the
  // window.
  EXPECT_EQ(SendMessageW(form_->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(form_->Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  Pump();
  EXPECT_FALSE(IsWindow(form_->Handle()));
}

// ---------------------------------------------------------------- the shell

// ShellExecuteW may hand the folder to shell extensions made through COM, so the
// window's thread is in a single-threaded apartment when it opens one. An input
// method puts the thread of a shown window in one by itself; this window runs on
// a thread without input methods, as on a desktop that has none.
TEST(FormShell, FoldersAreOpenedFromASingleThreadedApartment) {
  win32test::Installation installation(1);
  // Both start on values that fail the checks below, so a hook that is never called cannot pass.
  HRESULT apartment = E_FAIL;
  APTTYPE type = APTTYPE_MTA;
  std::thread([&] {
    // 0 stands for the current thread. The call has to come before the thread makes its first
    // window.
    ImmDisableIME(0);
    TForm1 form;
    form.ErrorBoxHook = [](const std::wstring&, const std::wstring&) { ADD_FAILURE() << "an error box"; };
    form.Show();
    SetWindowTextW(form.Control(ControlId::Edit1), installation.LegacyFolder().c_str());
    HWND read = form.Control(ControlId::BitBtn3);
    SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(win32::ControlWindowId(ControlId::BitBtn3), BN_CLICKED),
                 reinterpret_cast<LPARAM>(read));
    form.ShellOpenHook = [&](const std::wstring&) {
      APTTYPEQUALIFIER qualifier;
      // Asked at the moment a folder would be opened. On a thread in no apartment the call does
      // not return S_OK, which the assertion below would show.
      apartment = CoGetApartmentType(&type, &qualifier);
    };
    HWND grid = form.Control(ControlId::StringGrid1);
    win32test::DoubleClick(grid, win32test::CentreOf(win32::CellRect(grid, 2, 1)));
  }).join();
  ASSERT_EQ(apartment, S_OK);
  // The first single-threaded apartment of a process is reported as the main one, so the answer
  // depends on which thread entered COM first; either kind will do.
  EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
}

}  // namespace
