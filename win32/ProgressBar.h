#pragma once
// ProgressBar1 on Windows: a progress bar that, when its position changes, draws
// again only the stretch of the bar the change reaches, and that at the next turn
// of the event loop, so that changes made meanwhile are drawn at once. The common
// control itself invalidates its whole client area on every change and draws it
// before the change returns; a themed bar's track is drawn stretched over its
// whole width each time, however little of it is to be shown. So every paint of
// the bar has the control draw into a bitmap the size of what is to be drawn
// again, which then goes on the screen: the control's own pixels, drawn no wider
// than the change.

#include "platform/windows_api.h"

namespace win32 {

// Puts the paint rule on `bar` (a progress bar control); it goes when the bar is destroyed.
void PaintProgressChangesOnly(HWND bar);

}  // namespace win32
