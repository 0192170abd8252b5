#pragma once
// The form is designed in pixels at 96 dots per inch. The program declares itself
// aware of each monitor's DPI, so it scales every designed size itself.

#include "platform/windows_api.h"

#ifndef WM_DPICHANGED_AFTERPARENT
// Sent to child windows by Windows 10 1607 and later after their parent's DPI
// changed; earlier systems never send it (the program builds for Windows 7).
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

namespace win32 {

inline constexpr int kDesignDpi = 96;

// The DPI of the monitor the window is on (Windows 10 and later), else the screen's.
int DpiOf(HWND window);

inline int Scale(int designPixels, int dpi) { return MulDiv(designPixels, dpi, kDesignDpi); }
inline int Unscale(int pixels, int dpi) { return MulDiv(pixels, kDesignDpi, dpi); }
// Rounded down, so that the size scaled back never exceeds `pixels` (pixels >= 0).
inline int UnscaleDown(int pixels, int dpi) { return static_cast<int>(static_cast<long long>(pixels) * kDesignDpi / dpi); }

}  // namespace win32
