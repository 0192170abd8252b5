#pragma once
// StringGrid1 on Windows: a control of its own that shows a history::HistoryGrid
// the way a string grid does. Row 0 (the headers) and column 0 (the row numbers)
// are fixed: they stay in view while the rest scrolls, by whole rows and columns.
// Only the cells in view are painted, so 100,000 rows cost what 20 do.
//
// Ownership: the control borrows the HistoryGrid, which must outlive it; it never
// writes to it. It reads the grid only when painting, hovering and after
// SGM_SYNC (the owner sends it when the grid's rows may have changed).
//
// The owner decides about selection: before the current cell moves, the control
// sends WM_NOTIFY SGN_SELECTCELL, and the owner may refuse by clearing canSelect.
// A double-click anywhere in the control sends WM_NOTIFY NM_DBLCLK. The tooltip
// over a cell shows what the owner answers to WM_NOTIFY SGN_GETHINT.
//
// Ctrl+C (and WM_COPY) puts the highlighted rows on the clipboard as the form's
// copy rule gives them. The wheel scrolls by rows and columns; movements smaller
// than a notch, as touchpads send them, add up.
//
// Sizes (column widths, row heights) are in designed pixels at 96 DPI; the control
// scales them to the DPI of its monitor.

#include "platform/windows_api.h"

#include <commctrl.h>

#include "history/history_grid.h"

namespace win32 {

inline constexpr wchar_t kStringGridClass[] = L"LumoraStringGrid";

// Registers the window class (once per process; later calls do nothing).
void RegisterStringGrid();

// Creates the control as a child of `parent`, showing `grid`.
HWND CreateStringGrid(HWND parent, int id, const history::HistoryGrid& grid, const RECT& bounds);

// SGM_SYNC's wParam: whether rows added at the end are taken over at once or, paced,
// at most every form::kGridGrowthIntervalMs. Written rows and fewer rows are taken
// at once either way.
enum GridSync : WPARAM { kSyncNow = 0, kSyncPaced = 1 };

enum StringGridMessage : UINT {
  SGM_SYNC = WM_USER + 1,   // the grid's rows may have changed: refresh (wParam a GridSync); returns the row count
  SGM_SETCOLWIDTH,          // wParam column, lParam width (designed pixels)
  SGM_GETCOLWIDTH,          // wParam column; returns the width (designed pixels)
  SGM_SETROWHEIGHT,         // wParam row, lParam height (designed pixels)
  SGM_GETROWHEIGHT,         // wParam row; returns the height (designed pixels)
  SGM_GETTOPROW,            // returns the first data row in view
  SGM_SETTOPROW,            // wParam row (clamped); scrolls
  SGM_GETLEFTCOL,           // returns the first scrolling column in view
  SGM_SETLEFTCOL,           // wParam column (clamped); scrolls
  SGM_GETROW,               // returns the current cell's row
  SGM_GETCOL,               // returns the current cell's column
  SGM_GETSELECTION,         // wParam int* first row, lParam int* last row of the highlighted rows
  SGM_GETCELLRECT,          // wParam MAKEWPARAM(col, 0), lParam RECT* (row in RECT::top on entry);
                            // returns TRUE when the cell is in view, its client rectangle in *lParam
  SGM_GETTEXTCOLOUR,        // wParam column, lParam row; the colour the cell's text is painted in
  SGM_GETBACKCOLOUR,        // wParam column, lParam row; the colour the cell is filled with
  SGM_GETPAINTEDCELLS,      // returns how many cells the last WM_PAINT drew
  SGM_GETTOOLTIPS,          // returns the tooltip window (the owner's hint for the cell under the mouse)
  SGM_SETCURRENT,           // wParam column, lParam row: shows that cell as current, without asking
  SGM_GETROWCOUNT,          // returns the row count shown (header row included)
};

// WM_NOTIFY code sent before the current cell moves; the owner may clear canSelect.
// Positive, as the negative codes belong to the common controls.
inline constexpr UINT SGN_SELECTCELL = 1;

struct NMSELECTCELL {
  NMHDR hdr;
  int col;
  int row;
  BOOL canSelect;
};

// WM_NOTIFY code asking for the text of the tooltip over a cell; the owner points
// `text` at a zero-terminated text that lives until its next answer (empty: no tip).
inline constexpr UINT SGN_GETHINT = 2;

struct NMCELLHINT {
  NMHDR hdr;
  int col;
  int row;
  const wchar_t* text;
};

// WM_NOTIFY code telling the owner that a message handler of the grid failed with
// an error: `message` is its text (as form::MessageOf gives it), valid during the
// notification. The grid has handled the message as well as it could and goes on.
inline constexpr UINT SGN_ERROR = 3;

struct NMGRIDERROR {
  NMHDR hdr;
  const wchar_t* message;
};

// Typed helpers over the messages above.
inline RECT CellRect(HWND grid, int col, int row, bool* visible = nullptr) {
  RECT rect{0, row, 0, 0};
  const bool shown = SendMessageW(grid, SGM_GETCELLRECT, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&rect)) != 0;
  if (visible) *visible = shown;
  return rect;
}
inline COLORREF CellTextColour(HWND grid, int col, int row) {
  return static_cast<COLORREF>(SendMessageW(grid, SGM_GETTEXTCOLOUR, static_cast<WPARAM>(col), row));
}
inline COLORREF CellBackColour(HWND grid, int col, int row) {
  return static_cast<COLORREF>(SendMessageW(grid, SGM_GETBACKCOLOUR, static_cast<WPARAM>(col), row));
}
inline int GridInt(HWND grid, StringGridMessage message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return static_cast<int>(SendMessageW(grid, message, wParam, lParam));
}

}  // namespace win32
