#include "ProgressBar.h"

#include <commctrl.h>

#include <algorithm>

namespace win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;

// While the control handles a position change, what must be drawn again: the
// stretch between the old and the new end of the bar, and whatever was waiting
// to be painted before.
struct ChangePaint {
  HRGN region = nullptr;
};

// The x of the bar's end at `position`, in client coordinates.
int EndAt(HWND bar, const RECT& client, int position) {
  PBRANGE range{};
  DefSubclassProc(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  if (range.iHigh <= range.iLow) return client.left;
  const int within = std::clamp(position, range.iLow, range.iHigh) - range.iLow;
  return client.left + MulDiv(client.right - client.left, within, range.iHigh - range.iLow);
}

LRESULT SetPosition(HWND bar, ChangePaint& change, WPARAM wParam, LPARAM lParam) {
  const LONG style = GetWindowLongW(bar, GWL_STYLE);
  if ((style & (PBS_VERTICAL | PBS_MARQUEE)) || change.region) return DefSubclassProc(bar, PBM_SETPOS, wParam, lParam);
  RECT client;
  GetClientRect(bar, &client);
  const int before = EndAt(bar, client, static_cast<int>(DefSubclassProc(bar, PBM_GETPOS, 0, 0)));
  const int after = EndAt(bar, client, static_cast<int>(wParam));
  // A bar drawn in blocks ends at a whole block, up to about its height past the position.
  const int margin = client.bottom - client.top + 2;
  HRGN region = CreateRectRgn(std::max<int>(client.left, std::min(before, after) - margin), client.top,
                              std::min<int>(client.right, std::max(before, after) + margin), client.bottom);
  HRGN waiting = CreateRectRgn(0, 0, 0, 0);
  if (!region || !waiting) {
    if (region) DeleteObject(region);
    if (waiting) DeleteObject(waiting);
    return DefSubclassProc(bar, PBM_SETPOS, wParam, lParam);
  }
  if (GetUpdateRgn(bar, waiting, FALSE) > NULLREGION) CombineRgn(region, region, waiting, RGN_OR);
  DeleteObject(waiting);
  change.region = region;
  const LRESULT result = DefSubclassProc(bar, PBM_SETPOS, wParam, lParam);
  change.region = nullptr;
  DeleteObject(region);
  return result;
}

// The control draws the changed stretch into a bitmap of that size, which is then
// put on the screen; the rest of the bar stays as it is.
void PaintChange(HWND bar, HRGN region) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(bar, &paint);
  if (!dc) return;
  RECT box;
  GetRgnBox(region, &box);
  if (IntersectRect(&box, &box, &paint.rcPaint)) {
    const int width = box.right - box.left, height = box.bottom - box.top;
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
  EndPaint(bar, &paint);
}

LRESULT CALLBACK PaintProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto& change = *reinterpret_cast<ChangePaint*>(data);
  switch (message) {
    case PBM_SETPOS: return SetPosition(bar, change, wParam, lParam);
    case WM_ERASEBKGND:
      if (change.region) return TRUE;  // the changed stretch is drawn whole, background included
      break;
    case WM_PAINT:
      if (change.region && !wParam) {
        PaintChange(bar, change.region);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(bar, PaintProc, kSubclassId);
      delete &change;
      break;
    default: break;
  }
  return DefSubclassProc(bar, message, wParam, lParam);
}

}  // namespace

void PaintProgressChangesOnly(HWND bar) {
  auto* change = new ChangePaint;
  if (!SetWindowSubclass(bar, PaintProc, kSubclassId, reinterpret_cast<DWORD_PTR>(change))) delete change;
}

}  // namespace win32
