#include "ProgressBar.h"

#include <commctrl.h>

#include <algorithm>

namespace win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr UINT_PTR kOwedTimer = 0x4C50;  // none of the control's own timers
// The most of a change drawn in one paint, in pixels of the bar (a stretch about
// 250 wide at 96 DPI, 160 at 144).
constexpr int kSliceArea = 6000;

struct BarPaint {
  HRGN changing = nullptr;  // while the control handles a position change: what it changes
  HRGN changed = nullptr;   // changes not drawn yet
  HRGN owed = nullptr;      // the part of them left for the timer
  bool timer = false;
};

HRGN EmptyRegion() { return CreateRectRgn(0, 0, 0, 0); }

// The x of the bar's end at `position`, in client coordinates.
int EndAt(HWND bar, const RECT& client, int position) {
  PBRANGE range{};
  DefSubclassProc(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  if (range.iHigh <= range.iLow) return client.left;
  const int within = std::clamp(position, range.iLow, range.iHigh) - range.iLow;
  return client.left + MulDiv(client.right - client.left, within, range.iHigh - range.iLow);
}

LRESULT SetPosition(HWND bar, BarPaint& paint, WPARAM wParam, LPARAM lParam) {
  const LONG style = GetWindowLongW(bar, GWL_STYLE);
  if ((style & (PBS_VERTICAL | PBS_MARQUEE)) || paint.changing || !paint.changed)
    return DefSubclassProc(bar, PBM_SETPOS, wParam, lParam);
  RECT client;
  GetClientRect(bar, &client);
  const int before = EndAt(bar, client, static_cast<int>(DefSubclassProc(bar, PBM_GETPOS, 0, 0)));
  const int after = EndAt(bar, client, static_cast<int>(wParam));
  // A bar drawn in blocks ends at a whole block, up to about its height past the position.
  const int margin = client.bottom - client.top + 2;
  HRGN changing = CreateRectRgn(std::max<int>(client.left, std::min(before, after) - margin), client.top,
                                std::min<int>(client.right, std::max(before, after) + margin), client.bottom);
  HRGN waiting = EmptyRegion();
  if (!changing || !waiting) {
    if (changing) DeleteObject(changing);
    if (waiting) DeleteObject(waiting);
    return DefSubclassProc(bar, PBM_SETPOS, wParam, lParam);
  }
  if (GetUpdateRgn(bar, waiting, FALSE) > NULLREGION) CombineRgn(changing, changing, waiting, RGN_OR);
  DeleteObject(waiting);
  paint.changing = changing;
  const LRESULT result = DefSubclassProc(bar, PBM_SETPOS, wParam, lParam);
  paint.changing = nullptr;
  DeleteObject(changing);
  return result;
}

// The control draws `box` into a bitmap of that size, which then goes on the screen.
void Draw(HWND bar, HDC dc, const RECT& box) {
  const int width = box.right - box.left, height = box.bottom - box.top;
  if (width <= 0 || height <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetViewportOrgEx(memory, -box.left, -box.top, nullptr);
    DefSubclassProc(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
    SetViewportOrgEx(memory, 0, 0, nullptr);
    BitBlt(dc, box.left, box.top, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  } else {
    DefSubclassProc(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  }
  if (memory) DeleteDC(memory);
}

// What is to be painted is drawn whole, unless it is only changes of position:
// then a slice of them, the rest owed to a later turn of the event loop (a timer
// is due no sooner than the next turn), so that no turn draws much of the bar.
void Paint(HWND bar, BarPaint& paint) {
  HRGN update = EmptyRegion();
  HRGN outside = EmptyRegion();
  const bool onlyChanges = update && outside && GetUpdateRgn(bar, update, FALSE) > NULLREGION &&
                           CombineRgn(outside, update, paint.changed, RGN_DIFF) == NULLREGION;
  PAINTSTRUCT painting;
  HDC dc = BeginPaint(bar, &painting);
  if (dc) {
    RECT box = painting.rcPaint;
    if (onlyChanges) {
      const int slice = std::max(1, kSliceArea / std::max<int>(1, box.bottom - box.top));
      if (box.right - box.left > slice) {
        HRGN rest = CreateRectRgn(box.left + slice, box.top, box.right, box.bottom);
        if (rest) {
          CombineRgn(rest, rest, update, RGN_AND);
          CombineRgn(paint.owed, paint.owed, rest, RGN_OR);
          DeleteObject(rest);
          box.right = box.left + slice;
          if (!paint.timer) paint.timer = SetTimer(bar, kOwedTimer, USER_TIMER_MINIMUM, nullptr) != 0;
          if (!paint.timer) {  // without a timer everything is drawn now
            box.right = painting.rcPaint.right;
            SetRectRgn(paint.owed, 0, 0, 0, 0);
          }
        }
      }
    }
    Draw(bar, dc, box);
    HRGN drawn = CreateRectRgnIndirect(&box);
    if (drawn) {
      CombineRgn(paint.changed, paint.changed, drawn, RGN_DIFF);
      CombineRgn(paint.owed, paint.owed, drawn, RGN_DIFF);
      DeleteObject(drawn);
    }
    EndPaint(bar, &painting);
  }
  if (update) DeleteObject(update);
  if (outside) DeleteObject(outside);
}

void PayOwed(HWND bar, BarPaint& paint) {
  KillTimer(bar, kOwedTimer);
  paint.timer = false;
  InvalidateRgn(bar, paint.owed, FALSE);
  SetRectRgn(paint.owed, 0, 0, 0, 0);
}

LRESULT CALLBACK PaintProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto& paint = *reinterpret_cast<BarPaint*>(data);
  switch (message) {
    case PBM_SETPOS: return SetPosition(bar, paint, wParam, lParam);
    case WM_PAINT:
      if (wParam) break;
      // The control asks for its whole client area at a position change: what
      // changed is painted at the next turn of the event loop.
      if (paint.changing) {
        ValidateRect(bar, nullptr);
        InvalidateRgn(bar, paint.changing, FALSE);
        CombineRgn(paint.changed, paint.changed, paint.changing, RGN_OR);
      } else {
        Paint(bar, paint);
      }
      return 0;
    case WM_TIMER:
      if (wParam != kOwedTimer) break;
      PayOwed(bar, paint);
      return 0;
    case WM_NCDESTROY:
      if (paint.timer) KillTimer(bar, kOwedTimer);
      RemoveWindowSubclass(bar, PaintProc, kSubclassId);
      for (HRGN region : {paint.changed, paint.owed})
        if (region) DeleteObject(region);
      delete &paint;
      break;
    default: break;
  }
  return DefSubclassProc(bar, message, wParam, lParam);
}

}  // namespace

void PaintProgressChangesOnly(HWND bar) {
  auto* paint = new BarPaint;
  paint->changed = EmptyRegion();
  paint->owed = EmptyRegion();
  if (!paint->changed || !paint->owed || !SetWindowSubclass(bar, PaintProc, kSubclassId, reinterpret_cast<DWORD_PTR>(paint))) {
    for (HRGN region : {paint->changed, paint->owed})
      if (region) DeleteObject(region);
    delete paint;
  }
}

}  // namespace win32
