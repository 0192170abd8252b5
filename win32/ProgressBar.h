#pragma once
// ProgressBar1 on Windows: a progress bar that, when its position changes, draws
// again only the stretch of the bar the change reaches. The common control
// itself invalidates its whole client area on every change, and a themed bar's
// track is drawn stretched over its whole width each time; the owner's thread
// would wait that long at every step of an operation. What else asks for a
// paint (the bar uncovered, resized, re-themed) is drawn by the control as ever.

#include "platform/windows_api.h"

namespace win32 {

// Puts the paint rule on `bar` (a progress bar control); it goes when the bar is destroyed.
void PaintProgressChangesOnly(HWND bar);

}  // namespace win32
