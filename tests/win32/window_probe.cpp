// Tells the end-to-end tests what the running program's window shows, as a user
// would read it off the screen: the two status panels, whether the read and
// convert buttons are enabled, the grid's row count and the progress. Runs under
// Wine beside the program (same prefix), prints "name=value" lines in UTF-8 and
// exits 0, or 1 when no window of the program is there. It is aware of the DPI, so
// it sees the screen's own pixels.
//
// Usage: window_probe.exe               (reads the window)
//        window_probe.exe close         (asks the window to close, as its close box does)
//        window_probe.exe layout        (the DPI, the work area, the window, its client
//                                        area and where each control stands in it)
//        window_probe.exe size-column   (drags the grid's first column line as a user
//                                        would, grabbing it 2 designed pixels right of
//                                        the line, and gives the column's width before
//                                        and after)
//        window_probe.exe shot FILE     (the whole screen as a 32-bit BMP file)
//        window_probe.exe watch         (prints "watching", then times the next
//                                        operation: how long its buttons stay
//                                        disabled, and the longest the window
//                                        took to answer a message meanwhile)

#include "platform/codepage.h"
#include "platform/windows_api.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Dpi.h"
#include "StringGrid.h"
#include "Unit1.h"
#include "WinText.h"
#include "form/form_design.h"

namespace {

using form::ControlId;

std::string Utf8(const std::wstring& text) { return platform::TextToUtf8(win32::FromWide(text)); }

// A buffer in the program's own memory, for the messages that take a pointer.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, SIZE_T bytes) : bytes_(bytes) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  bool Ok() const { return address_ != nullptr; }
  LPARAM Param() const { return reinterpret_cast<LPARAM>(address_); }
  void Write(const void* data) { WriteProcessMemory(process_, address_, data, bytes_, nullptr); }
  void Read(void* data) const { ReadProcessMemory(process_, address_, data, bytes_, nullptr); }

 private:
  SIZE_T bytes_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

// A status panel's text.
std::wstring PanelText(HWND statusBar, int panel) {
  const auto length = LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0));
  std::wstring text(length + 1u, L'\0');
  RemoteBuffer remote(statusBar, text.size() * sizeof(wchar_t));
  if (!remote.Ok()) return L"<unreadable>";
  SendMessageW(statusBar, SB_GETTEXTW, static_cast<WPARAM>(panel), remote.Param());
  remote.Read(text.data());
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

void Print(const char* name, const std::string& value) { std::printf("%s=%s\n", name, value.c_str()); }

const char* Enabled(HWND control) { return IsWindowEnabled(control) ? "enabled" : "disabled"; }

std::string Edges(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom);
}

HWND ControlOf(HWND form, ControlId id) { return GetDlgItem(form, win32::ControlWindowId(id)); }

void PrintShown(HWND form) {
  HWND statusBar = ControlOf(form, ControlId::StatusBar1);
  Print("panel0", Utf8(PanelText(statusBar, 0)));
  Print("panel1", Utf8(PanelText(statusBar, 1)));
  Print("BitBtn3", Enabled(ControlOf(form, ControlId::BitBtn3)));
  Print("BitBtn4", Enabled(ControlOf(form, ControlId::BitBtn4)));
  Print("rows", std::to_string(SendMessageW(ControlOf(form, ControlId::StringGrid1), win32::SGM_GETROWCOUNT, 0, 0)));
  Print("progress", std::to_string(SendMessageW(ControlOf(form, ControlId::ProgressBar1), PBM_GETPOS, 0, 0)));
}

// Screen rectangles of the monitor, its work area and the window; the client area
// and every designed control ("visible" or "hidden" and its edges) in client
// coordinates.
void PrintLayout(HWND form) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(form, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT window, client;
  GetWindowRect(form, &window);
  GetClientRect(form, &client);
  Print("dpi", std::to_string(win32::DpiOf(form)));
  Print("monitor", Edges(monitor.rcMonitor));
  Print("workarea", Edges(monitor.rcWork));
  Print("window", Edges(window));
  Print("client", Edges(client));
  for (const form::ControlDesign& design : form::Controls()) {
    HWND control = ControlOf(form, design.id);
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
    Print((std::string("control.") + design.name).c_str(),
          std::string(IsWindowVisible(control) ? "visible," : "hidden,") + Edges(rect));
  }
}

// A user's drag of the line right of the grid's column 1 in the header row,
// 40 pixels to the right, from where the pointer is 2 designed pixels right of it.
void SizeColumn(HWND form) {
  HWND grid = ControlOf(form, ControlId::StringGrid1);
  const int dpi = win32::DpiOf(form);
  RECT cell{0, 0, 0, 0};  // column 1 of row 0
  RemoteBuffer remote(grid, sizeof cell);
  if (!remote.Ok()) return Print("error", "unreadable");
  remote.Write(&cell);
  SendMessageW(grid, win32::SGM_GETCELLRECT, 1, remote.Param());
  remote.Read(&cell);
  const POINT from{cell.right + win32::Scale(2, dpi), (cell.top + cell.bottom) / 2};
  const POINT to{from.x + 40, from.y};
  Print("colwidth_before", std::to_string(SendMessageW(grid, win32::SGM_GETCOLWIDTH, 1, 0)));
  SendMessageW(grid, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
  SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  SendMessageW(grid, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  SendMessageW(grid, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  Print("colwidth_after", std::to_string(SendMessageW(grid, win32::SGM_GETCOLWIDTH, 1, 0)));
}

// The next operation, from the moment the read or convert button is disabled
// until both are enabled again: its time ("busy_ms") and the longest pause of the
// window's event loop meanwhile ("longest_pause_ms"), measured as the longest
// wait for the window to answer a message sent to it every millisecond (the
// window answers only when its loop turns). Gives up ("busy_ms=none") when no
// operation starts within a minute.
void WatchOperation(HWND form) {
  using Clock = std::chrono::steady_clock;
  const auto idle = [&] {
    return IsWindowEnabled(ControlOf(form, ControlId::BitBtn3)) && IsWindowEnabled(ControlOf(form, ControlId::BitBtn4));
  };
  Print("watching", "1");
  std::fflush(stdout);
  const auto giveUp = Clock::now() + std::chrono::minutes(1);
  while (idle()) {
    if (Clock::now() > giveUp) return Print("busy_ms", "none");
    Sleep(1);
  }
  const auto start = Clock::now();
  Clock::duration longest{0};
  while (!idle()) {
    const auto sent = Clock::now();
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 60'000, &answer);
    longest = std::max(longest, Clock::now() - sent);
    Sleep(1);
  }
  const auto ms = [](Clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  Print("busy_ms", ms(Clock::now() - start));
  Print("longest_pause_ms", ms(longest));
}

// The whole screen as a top-down 32-bit BMP file.
bool Shot(const std::wstring& file) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = -height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(dc, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT);
  GdiFlush();
  const DWORD pixelBytes = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
  BITMAPFILEHEADER fileHeader{};
  fileHeader.bfType = 0x4D42;  // "BM"
  fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
  fileHeader.bfSize = fileHeader.bfOffBits + pixelBytes;
  std::ofstream out(std::filesystem::path(file), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(static_cast<const char*>(bits), pixelBytes);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return static_cast<bool>(out);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetProcessDPIAware();
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"shot") return argc > 2 && Shot(argv[2]) ? 0 : 1;
  const std::wstring title = win32::ToWide(form::kTitleText);
  HWND form = FindWindowW(win32::kFormClass, title.c_str());
  if (!form) {
    Print("found", "0");
    return 1;
  }
  Print("found", "1");
  if (command == L"close")
    PostMessageW(form, WM_CLOSE, 0, 0);
  else if (command == L"layout")
    PrintLayout(form);
  else if (command == L"size-column")
    SizeColumn(form);
  else if (command == L"watch")
    WatchOperation(form);
  else
    PrintShown(form);
  std::fflush(stdout);
  return 0;
}
