// Tells the end-to-end test what the running program's window shows, as a user
// would read it off the screen: the two status panels, whether the read and
// convert buttons are enabled, the grid's row count and the progress. Runs under
// Wine beside the program (same prefix), prints "name=value" lines in UTF-8 and
// exits 0, or 1 when no window of the program is there.
//
// Usage: window_probe.exe          (reads the window)
//        window_probe.exe close    (asks the window to close, as its close box does)

#include "platform/windows_api.h"

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "StringGrid.h"
#include "Unit1.h"
#include "WinText.h"
#include "form/form_design.h"

namespace {

using form::ControlId;

std::string Utf8(const std::wstring& text) { return platform::TextToUtf8(win32::FromWide(text)); }

// A status panel's text, read through a buffer in the program's own memory.
std::wstring PanelText(HWND statusBar, int panel) {
  const auto length = LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0));
  DWORD processId = 0;
  GetWindowThreadProcessId(statusBar, &processId);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
  if (!process) return L"<unreadable>";
  const SIZE_T bytes = (static_cast<SIZE_T>(length) + 1) * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
  std::wstring text(length + 1u, L'\0');
  if (remote) {
    SendMessageW(statusBar, SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(process, remote, text.data(), bytes, nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

void Print(const char* name, const std::string& value) { std::printf("%s=%s\n", name, value.c_str()); }

const char* Enabled(HWND control) { return IsWindowEnabled(control) ? "enabled" : "disabled"; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring title = win32::ToWide(form::kTitleText);
  HWND form = FindWindowW(win32::kFormClass, title.c_str());
  if (!form) {
    Print("found", "0");
    return 1;
  }
  if (argc > 1 && std::wstring(argv[1]) == L"close") {
    PostMessageW(form, WM_CLOSE, 0, 0);
    Print("found", "1");
    return 0;
  }
  auto control = [form](ControlId id) { return GetDlgItem(form, win32::ControlWindowId(id)); };
  HWND statusBar = control(ControlId::StatusBar1);
  Print("found", "1");
  Print("panel0", Utf8(PanelText(statusBar, 0)));
  Print("panel1", Utf8(PanelText(statusBar, 1)));
  Print("BitBtn3", Enabled(control(ControlId::BitBtn3)));
  Print("BitBtn4", Enabled(control(ControlId::BitBtn4)));
  Print("rows", std::to_string(SendMessageW(control(ControlId::StringGrid1), win32::SGM_GETROWCOUNT, 0, 0)));
  Print("progress", std::to_string(SendMessageW(control(ControlId::ProgressBar1), PBM_GETPOS, 0, 0)));
  std::fflush(stdout);
  return 0;
}
