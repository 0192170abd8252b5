#pragma once
// Helpers of the Win32 window tests. They run under Wine with no display (the null
// display driver): windows are real, keys go through the system's input queue with
// SendInput as a user's keys do, and messages are pumped the way the program's own
// loop pumps them (dialog keys first).

#include "platform/windows_api.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace win32test {

// Handles pending messages for `dialog` (Tab, Enter, ESC) until the queue has been
// empty for a moment; input sent with SendInput arrives through the server, so a
// queue that is empty once may fill again a little later.
inline void Pump(HWND dialog = nullptr, int quietMs = 30) {
  auto quietSince = std::chrono::steady_clock::now();
  for (;;) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      quietSince = std::chrono::steady_clock::now();
      if (dialog && IsDialogMessageW(dialog, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(quietMs)) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// Pumps until `done` holds or `timeoutMs` passed; returns whether it holds.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000, HWND dialog = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(dialog, 5);
  }
  return true;
}

inline INPUT Key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Presses and releases `vk` with the given modifiers held, through the input queue.
inline void SendKey(WORD vk, const std::vector<WORD>& modifiers = {}) {
  std::vector<INPUT> inputs;
  for (WORD modifier : modifiers) inputs.push_back(Key(modifier, false));
  inputs.push_back(Key(vk, false));
  inputs.push_back(Key(vk, true));
  for (auto it = modifiers.end(); it != modifiers.begin();) inputs.push_back(Key(*--it, true));
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

inline void SendKeyDown(WORD vk) {
  INPUT input = Key(vk, false);
  SendInput(1, &input, sizeof input);
}

inline void SendKeyUp(WORD vk) {
  INPUT input = Key(vk, true);
  SendInput(1, &input, sizeof input);
}

inline LPARAM PointParam(POINT point) { return MAKELPARAM(point.x, point.y); }

inline POINT CentreOf(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// A click as the mouse sends it to a window: press and release at a client point.
inline void Click(HWND window, POINT point, WPARAM keys = 0) {
  SendMessageW(window, WM_MOUSEMOVE, keys, PointParam(point));
  SendMessageW(window, WM_LBUTTONDOWN, keys | MK_LBUTTON, PointParam(point));
  SendMessageW(window, WM_LBUTTONUP, keys, PointParam(point));
}

inline void DoubleClick(HWND window, POINT point) {
  Click(window, point);
  SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(point));
  SendMessageW(window, WM_LBUTTONUP, 0, PointParam(point));
}

inline void Drag(HWND window, POINT from, POINT to) {
  SendMessageW(window, WM_MOUSEMOVE, 0, PointParam(from));
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(from));
  SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, PointParam(to));
  SendMessageW(window, WM_LBUTTONUP, 0, PointParam(to));
}

inline std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Makes `window` the active foreground window, so keys sent with SendInput reach it.
inline void Activate(HWND window) {
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  Pump(window);
}

// Puts `text` on the clipboard, as another program's copy does.
inline bool SetClipboardText(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool done = false;
  if (memory) {
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!done) GlobalFree(memory);
  }
  CloseClipboard();
  return done;
}

inline std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// A bitmap the window's client area is printed into (WM_PRINTCLIENT), for reading pixels.
class ClientPicture {
 public:
  explicit ClientPicture(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
    GdiFlush();
  }
  ~ClientPicture() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  ClientPicture(const ClientPicture&) = delete;
  ClientPicture& operator=(const ClientPicture&) = delete;

  COLORREF At(int x, int y) const {
    const uint32_t pixel = bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  }
  // The leftmost column in `rect` holding a pixel of `colour`, or -1.
  int FirstColumnWith(const RECT& rect, COLORREF colour) const {
    for (int x = rect.left; x < rect.right && x < width_; ++x)
      for (int y = rect.top; y < rect.bottom && y < height_; ++y)
        if (At(x, y) == colour) return x;
    return -1;
  }
  bool Holds(const RECT& rect, COLORREF colour) const { return FirstColumnWith(rect, colour) >= 0; }

 private:
  int width_ = 0, height_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

}  // namespace win32test
