#include "StringGrid.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "Dpi.h"
#include "GridAccessible.h"
#include "WinText.h"
#include "form/form_controller.h"
#include "form/form_design.h"
#include "form/input_rules.h"

namespace win32 {

namespace {

constexpr int kLineWidth = 1;
constexpr int kSizingSlop = 2;     // designed pixels either side of a line that grab it
constexpr int kMinCellSize = 4;    // a column or row dragged smaller stops here
// The fixed rows and columns as the form designs them, as many of each.
static_assert(form::kGridFixedRows == form::kGridFixedCols);
constexpr int kFixedCount = form::kGridFixedRows;
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

COLORREF ToColorRef(history::Rgb rgb) { return RGB(rgb.r, rgb.g, rgb.b); }

enum class Drag { None, Select, ColumnSize, RowSize };

// Wheel movement turned into whole steps (rows or columns) as Windows asks of a
// control: movements smaller than a notch, as touchpads send them, add up until
// they make a step, and a turn the other way drops what was left over.
class WheelSteps {
 public:
  // `delta` in wheel units (WHEEL_DELTA a notch); the whole steps to take now,
  // signed as `delta`.
  int Add(int delta, int stepsPerNotch) {
    if ((delta > 0 && pending_ < 0) || (delta < 0 && pending_ > 0)) pending_ = 0;
    pending_ += delta * stepsPerNotch;
    const int steps = pending_ / WHEEL_DELTA;
    pending_ -= steps * WHEEL_DELTA;
    return steps;
  }

 private:
  int pending_ = 0;  // wheel units times steps per notch, not yet taken
};

// One control's state; lives from WM_NCCREATE to WM_NCDESTROY.
class Grid final : private AccessibleRows {
 public:
  Grid(HWND window, const history::HistoryGrid& data) : window_(window), data_(data) {
    colWidths_.assign(history::kColumnCount, form::kGridDefaultColWidth);
    rowCount_ = data_.RowCount();
    shownRevision_ = data_.Revision();
  }
  ~Grid() {
    DisconnectAccessible();
    if (bufferDc_) DeleteDC(bufferDc_);  // the buffer is deselected with its DC
    if (buffer_) DeleteObject(buffer_);
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // ---------------------------------------------------------------- geometry
  int Px(int designPixels) const { return Scale(designPixels, dpi_); }
  int ColWidth(int col) const { return Px(colWidths_[static_cast<size_t>(col)]); }
  int RowHeight(int row) const {
    const auto custom = rowHeights_.find(row);
    return Px(custom == rowHeights_.end() ? form::kGridRowHeight : custom->second);
  }
  int ColCount() const { return static_cast<int>(colWidths_.size()); }
  SIZE ClientSize() const {
    RECT client;
    GetClientRect(window_, &client);
    return {client.right, client.bottom};
  }
  // Columns run across and rows down alike: the fixed ones from the edge, then the
  // scrolled ones from the first in view (leftCol_, topRow_), each followed by a
  // line, as far as the client area reaches.
  enum class Axis { Across, Down };
  struct Span {  // a column or row in view
    int index = -1;
    int start = 0;  // its first pixel
    int size = 0;   // without the line after it
    int End() const { return start + size + kLineWidth; }
  };
  int Count(Axis axis) const { return axis == Axis::Across ? ColCount() : rowCount_; }
  int FirstScrolled(Axis axis) const { return axis == Axis::Across ? leftCol_ : topRow_; }
  int Size(Axis axis, int index) const { return axis == Axis::Across ? ColWidth(index) : RowHeight(index); }
  int Extent(Axis axis) const { return axis == Axis::Across ? ClientSize().cx : ClientSize().cy; }
  Span First(Axis axis) const;
  Span Next(Axis axis, Span span) const;       // index -1 past the last in view
  Span SpanAt(Axis axis, int position) const;  // the one whose pixels or line hold `position`
  Span ColumnAt(int x) const { return SpanAt(Axis::Across, x); }
  Span RowAt(int y) const { return SpanAt(Axis::Down, y); }
  int StartOf(Axis axis, int index) const;  // -1 when out of view
  int LineNear(Axis axis, int position) const;
  int MaxFirstScrolled(Axis axis) const;

  bool CellRect(int col, int row, RECT& rect) const;
  struct Hit {
    int col = -1, row = -1;
  };
  Hit HitTest(POINT point) const;
  int SizingColumnAt(POINT point) const;  // column whose right line is under the point, or -1
  int SizingRowAt(POINT point) const;     // row whose bottom line is under the point, or -1
  int MaxTopRow() const { return MaxFirstScrolled(Axis::Down); }
  int MaxLeftCol() const { return MaxFirstScrolled(Axis::Across); }
  int FullRowsFrom(int top) const;

  // ---------------------------------------------------------------- state changes
  void Sync(bool paced);
  void InvalidateChanges(int shownRows, int shownTop, int shownLeft);
  bool RowsArea(int first, int last, RECT& area) const;
  void UpdateScrollBars();
  bool SetScrollBar(int bar, int max, int page, int pos);
  void SetTopRow(int row);
  void SetLeftCol(int col);
  bool MoveTo(int col, int row, bool extend);
  void ShowCurrent(int col, int row);
  void ScrollIntoView(int row);

  // ---------------------------------------------------------------- input
  void OnButtonDown(POINT point, WPARAM keys, bool doubleClick);
  void OnMouseMove(POINT point, WPARAM keys);
  void OnButtonUp();
  void OnKeyDown(WPARAM key);
  void OnScroll(int bar, int request);
  void OnWheel(int delta, int bar);
  int WheelStepsPerNotch(int bar) const;
  void CopyRows() const;
  bool OnSetCursor(WPARAM wParam, LPARAM lParam);
  void UpdateHover(POINT point);
  const std::wstring& AskHint();
  LRESULT OnNotify(NMHDR* header);

  // ---------------------------------------------------------------- painting
  void Paint();
  void PaintTo(HDC target, const RECT& update);
  void PaintCell(HDC dc, int col, int row, const RECT& cell);
  COLORREF TextColour(int col, int row) const;
  COLORREF BackColour(int col, int row) const;
  bool Highlighted(int col, int row) const;
  void EnsureBuffer(HDC dc, SIZE size);
  void CreateTooltip();

  // ---------------------------------------------------------------- accessibility
  LRESULT AnswerGetObject(WPARAM wParam, LPARAM lParam);
  void DisconnectAccessible();
  void AnnounceCurrentRow() const;
  int RowCount() const override { return rowCount_; }
  int ColumnCount() const override { return ColCount(); }
  std::wstring CellText(int col, int row) const override { return ToWide(data_.Cell(col, row)); }
  int CurrentRow() const override { return currentRow_; }
  void SelectedRows(int& first, int& last) const override;
  bool RowBounds(int row, RECT& client) const override;
  int DataRowAt(POINT client) const override;
  bool SelectRow(int row) override { return MoveTo(currentCol_, row, false); }

  HWND window_;
  const history::HistoryGrid& data_;
  HWND tooltip_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = kDesignDpi;
  int rowCount_ = 0;
  uint64_t shownRevision_ = 0;  // the data's revision at the last sync
  ULONGLONG grownAt_ = 0;       // when rows added at the end were last taken over
  std::vector<int> colWidths_;
  std::unordered_map<int, int> rowHeights_;  // rows sized by the user; the rest are form::kGridRowHeight
  int topRow_ = kFixedCount;
  int leftCol_ = kFixedCount;
  int currentCol_ = kFixedCount;
  int currentRow_ = kFixedCount;
  int anchorRow_ = kFixedCount;
  Drag drag_ = Drag::None;
  int dragIndex_ = -1;
  int dragOrigin_ = 0;
  Hit hover_;
  std::wstring tip_;
  int paintedCells_ = 0;
  bool updatingScrollBars_ = false;
  HDC bufferDc_ = nullptr;
  HBITMAP buffer_ = nullptr;
  SIZE bufferSize_{0, 0};
  GridAccessible* accessible_ = nullptr;  // made on the first request, one reference held
  WheelSteps wheelRows_;
  WheelSteps wheelColumns_;
};

// ---------------------------------------------------------------- geometry

Grid::Span Grid::First(Axis axis) const {
  if (Count(axis) <= 0) return {};
  return {0, 0, Size(axis, 0)};
}

Grid::Span Grid::Next(Axis axis, Span span) const {
  const int index = span.index + 1 == kFixedCount ? FirstScrolled(axis) : span.index + 1;
  const int start = span.End();
  if (index >= Count(axis) || start >= Extent(axis)) return {};
  return {index, start, Size(axis, index)};
}

Grid::Span Grid::SpanAt(Axis axis, int position) const {
  if (position < 0) return {};
  Span span = First(axis);
  while (span.index >= 0 && position >= span.End()) span = Next(axis, span);
  return span;
}

int Grid::StartOf(Axis axis, int index) const {
  for (Span span = First(axis); span.index >= 0; span = Next(axis, span))
    if (span.index == index) return span.start;
  return -1;
}

// The column or row whose line lies within the sizing slop of `position`, or -1.
int Grid::LineNear(Axis axis, int position) const {
  const int slop = Px(kSizingSlop);
  const Span span = SpanAt(axis, std::max(0, position - slop));
  return span.index >= 0 && position >= span.start + span.size - slop ? span.index : -1;
}

bool Grid::CellRect(int col, int row, RECT& rect) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= rowCount_) return false;
  const int left = StartOf(Axis::Across, col);
  const int top = StartOf(Axis::Down, row);
  if (left < 0 || top < 0) return false;
  rect = {left, top, left + ColWidth(col), top + RowHeight(row)};
  return true;
}

Grid::Hit Grid::HitTest(POINT point) const {
  const SIZE client = ClientSize();
  if (point.x < 0 || point.y < 0 || point.x >= client.cx || point.y >= client.cy) return {};
  const Span col = ColumnAt(point.x);
  const Span row = RowAt(point.y);
  if (col.index < 0 || row.index < 0) return {};
  return {col.index, row.index};
}

int Grid::SizingColumnAt(POINT point) const {
  if (point.y < 0 || point.y >= RowHeight(0)) return -1;
  return LineNear(Axis::Across, point.x);
}

int Grid::SizingRowAt(POINT point) const {
  if (point.x < 0 || point.x >= ColWidth(0)) return -1;
  return LineNear(Axis::Down, point.y);
}

// How many data rows from `top` fit wholly below the fixed row (at least one).
int Grid::FullRowsFrom(int top) const {
  const int room = ClientSize().cy - RowHeight(0) - kLineWidth;
  int used = 0, rows = 0;
  for (int row = top; row < rowCount_; ++row) {
    used += RowHeight(row) + kLineWidth;
    if (used > room) break;
    ++rows;
  }
  return std::max(rows, 1);
}

// The last first scrolled column or row that still fills the view: walking back
// from the last one.
int Grid::MaxFirstScrolled(Axis axis) const {
  const int room = Extent(axis) - Size(axis, 0) - kLineWidth;
  int used = 0;
  int first = Count(axis);
  while (first > kFixedCount) {
    const int next = used + Size(axis, first - 1) + kLineWidth;
    if (next > room) break;
    used = next;
    --first;
  }
  return std::clamp(first, kFixedCount, std::max(kFixedCount, Count(axis) - 1));
}

// ---------------------------------------------------------------- state changes

void Grid::Sync(bool paced) {
  const int shownRows = rowCount_, shownTop = topRow_, shownLeft = leftCol_;
  int rows = data_.RowCount();
  if (rows > rowCount_) {
    const ULONGLONG now = GetTickCount64();
    if (paced && now - grownAt_ < form::kGridGrowthIntervalMs) rows = rowCount_;
    else grownAt_ = now;
  }
  if (rows != rowCount_) {
    rowCount_ = rows;
    const int last = std::max(kFixedCount, rowCount_ - 1);
    currentRow_ = std::min(currentRow_, last);
    anchorRow_ = std::min(anchorRow_, last);
    for (auto it = rowHeights_.begin(); it != rowHeights_.end();) it = it->first >= rowCount_ ? rowHeights_.erase(it) : ++it;
    UpdateScrollBars();
  }
  if (tooltip_ && hover_.row >= 0) SendMessageW(tooltip_, TTM_UPDATE, 0, 0);
  InvalidateChanges(shownRows, shownTop, shownLeft);
}

// What changed since the grid was last synced is painted again: the rows written
// since, where they are in view, or everything when the view moved, rows went or
// new rows came into view. A reading adds rows below the view at every turn of the
// event loop, and painting the whole grid each time tripled its time under Wine.
void Grid::InvalidateChanges(int shownRows, int shownTop, int shownLeft) {
  const history::RowRange written = data_.RowsWrittenSince(shownRevision_);
  shownRevision_ = data_.Revision();
  RECT area;
  if (rowCount_ < shownRows || topRow_ != shownTop || leftCol_ != shownLeft ||
      (rowCount_ > shownRows && RowsArea(shownRows, rowCount_ - 1, area))) {
    InvalidateRect(window_, nullptr, FALSE);
    return;
  }
  if (!written.empty() && RowsArea(written.first, written.last, area)) InvalidateRect(window_, &area, FALSE);
}

// The band of the client area that the rows first..last in view take; false when
// none is in view.
bool Grid::RowsArea(int first, int last, RECT& area) const {
  bool any = false;
  area = {0, 0, ClientSize().cx, 0};
  for (Span span = First(Axis::Down); span.index >= 0; span = Next(Axis::Down, span)) {
    if (span.index < first || span.index > last) continue;
    if (!any) area.top = span.start;
    area.bottom = span.End();
    any = true;
  }
  return any;
}

void Grid::UpdateScrollBars() {
  // Showing or hiding a bar resizes the client area, which calls back here.
  if (updatingScrollBars_) return;
  updatingScrollBars_ = true;
  for (int pass = 0; pass < 3; ++pass) {
    topRow_ = std::clamp(topRow_, kFixedCount, MaxTopRow());
    leftCol_ = std::clamp(leftCol_, kFixedCount, MaxLeftCol());
    const bool vertical = SetScrollBar(SB_VERT, std::max(kFixedCount, rowCount_ - 1), rowCount_ - MaxTopRow(), topRow_);
    const bool horizontal = SetScrollBar(SB_HORZ, ColCount() - 1, ColCount() - MaxLeftCol(), leftCol_);
    if (!vertical && !horizontal) break;  // nothing set, so the client area stayed as it was
  }
  updatingScrollBars_ = false;
}

// Sets one bar unless it shows these values already; whether it did. Setting a bar
// redraws it, which under Wine costs a round trip to the X server.
bool Grid::SetScrollBar(int bar, int max, int page, int pos) {
  SCROLLINFO shown{};
  shown.cbSize = sizeof shown;
  shown.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  const UINT wanted = static_cast<UINT>(std::max(1, page));
  if (GetScrollInfo(window_, bar, &shown) && shown.nMin == kFixedCount && shown.nMax == max && shown.nPage == wanted &&
      shown.nPos == pos)
    return false;
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, kFixedCount, max, wanted, pos, 0};
  SetScrollInfo(window_, bar, &info, TRUE);
  return true;
}

void Grid::SetTopRow(int row) {
  row = std::clamp(row, kFixedCount, MaxTopRow());
  if (row == topRow_) return;
  topRow_ = row;
  SetScrollPos(window_, SB_VERT, topRow_, TRUE);
  InvalidateRect(window_, nullptr, FALSE);
}

void Grid::SetLeftCol(int col) {
  col = std::clamp(col, kFixedCount, MaxLeftCol());
  if (col == leftCol_) return;
  leftCol_ = col;
  SetScrollPos(window_, SB_HORZ, leftCol_, TRUE);
  InvalidateRect(window_, nullptr, FALSE);
}

// Asks the owner, then makes (col, row) the current cell. `extend` keeps the
// anchor, so the rows between stay highlighted.
bool Grid::MoveTo(int col, int row, bool extend) {
  if (rowCount_ <= kFixedCount) return false;
  col = std::clamp(col, kFixedCount, ColCount() - 1);
  row = std::clamp(row, kFixedCount, rowCount_ - 1);
  if (col == currentCol_ && row == currentRow_ && (extend || anchorRow_ == row)) return true;
  NMSELECTCELL notice{};
  notice.hdr.hwndFrom = window_;
  notice.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window_));
  notice.hdr.code = SGN_SELECTCELL;
  notice.col = col;
  notice.row = row;
  notice.canSelect = TRUE;
  SendMessageW(GetParent(window_), WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
  if (!notice.canSelect) return false;
  currentCol_ = col;
  currentRow_ = row;
  if (!extend) anchorRow_ = row;
  InvalidateRect(window_, nullptr, FALSE);
  ScrollIntoView(row);
  AnnounceCurrentRow();
  return true;
}

void Grid::ShowCurrent(int col, int row) {
  if (col < kFixedCount || col >= ColCount() || row < kFixedCount || row >= rowCount_) return;
  currentCol_ = col;
  currentRow_ = row;
  anchorRow_ = row;
  ScrollIntoView(row);
  InvalidateRect(window_, nullptr, FALSE);
  AnnounceCurrentRow();
}

void Grid::ScrollIntoView(int row) {
  if (row < topRow_) {
    SetTopRow(row);
  } else if (row >= topRow_ + FullRowsFrom(topRow_)) {
    int top = row;
    while (top > kFixedCount && FullRowsFrom(top - 1) > row - (top - 1)) --top;
    SetTopRow(top);
  }
}

// ---------------------------------------------------------------- input

void Grid::OnButtonDown(POINT point, WPARAM keys, bool doubleClick) {
  if (GetFocus() != window_) SetFocus(window_);
  if (const int col = SizingColumnAt(point); col >= 0) {
    drag_ = Drag::ColumnSize;
    dragIndex_ = col;
    dragOrigin_ = point.x - ColWidth(col);
    SetCapture(window_);
  } else if (const int row = SizingRowAt(point); row >= 0) {
    drag_ = Drag::RowSize;
    dragIndex_ = row;
    dragOrigin_ = point.y - RowHeight(row);
    SetCapture(window_);
  } else if (const Hit hit = HitTest(point); hit.col >= kFixedCount && hit.row >= kFixedCount) {
    if (MoveTo(hit.col, hit.row, (keys & MK_SHIFT) != 0)) {
      drag_ = Drag::Select;
      SetCapture(window_);
    }
  }
  if (doubleClick) {
    NMHDR notice{window_, static_cast<UINT_PTR>(GetDlgCtrlID(window_)), static_cast<UINT>(NM_DBLCLK)};
    SendMessageW(GetParent(window_), WM_NOTIFY, notice.idFrom, reinterpret_cast<LPARAM>(&notice));
  }
}

void Grid::OnMouseMove(POINT point, WPARAM keys) {
  UpdateHover(point);
  if (!(keys & MK_LBUTTON)) return;
  switch (drag_) {
    case Drag::ColumnSize:
      colWidths_[static_cast<size_t>(dragIndex_)] = std::max(kMinCellSize, Unscale(point.x - dragOrigin_, dpi_));
      UpdateScrollBars();
      InvalidateRect(window_, nullptr, FALSE);
      break;
    case Drag::RowSize:
      rowHeights_[dragIndex_] = std::max(kMinCellSize, Unscale(point.y - dragOrigin_, dpi_));
      UpdateScrollBars();
      InvalidateRect(window_, nullptr, FALSE);
      break;
    case Drag::Select:
      if (const Hit hit = HitTest(point); hit.row >= kFixedCount && hit.col >= kFixedCount && hit.row != currentRow_)
        MoveTo(hit.col, hit.row, true);
      break;
    case Drag::None: break;
  }
}

void Grid::OnButtonUp() {
  drag_ = Drag::None;
  if (GetCapture() == window_) ReleaseCapture();
}

void Grid::OnKeyDown(WPARAM key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const int page = FullRowsFrom(topRow_);
  switch (key) {
    case VK_UP: MoveTo(currentCol_, currentRow_ - 1, shift); break;
    case VK_DOWN: MoveTo(currentCol_, currentRow_ + 1, shift); break;
    case VK_PRIOR: MoveTo(currentCol_, currentRow_ - page, shift); break;
    case VK_NEXT: MoveTo(currentCol_, currentRow_ + page, shift); break;
    case VK_HOME:  // with or without Ctrl: the first row, scrolled fully left
      MoveTo(currentCol_, kFixedCount, shift);
      SetLeftCol(kFixedCount);
      break;
    case VK_END: MoveTo(currentCol_, rowCount_ - 1, shift); break;  // with or without Ctrl: the last row
    case VK_LEFT: SetLeftCol(leftCol_ - 1); break;
    case VK_RIGHT: SetLeftCol(leftCol_ + 1); break;
    case 'C':
    case VK_INSERT:
      if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) CopyRows();
      break;
    default: break;
  }
}

void Grid::OnScroll(int bar, int request) {
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(window_, bar, &info);
  const int page = static_cast<int>(info.nPage) > 1 ? static_cast<int>(info.nPage) : 1;
  int position = info.nPos;
  switch (request) {
    case SB_LINEUP: --position; break;
    case SB_LINEDOWN: ++position; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
  }
  if (bar == SB_VERT)
    SetTopRow(position);
  else
    SetLeftCol(position);
}

// A notch scrolls as many rows as the user's setting asks lines (a page for
// WHEEL_PAGESCROLL), and as many columns as it asks characters: a row and a column
// are the grid's steps, as its scroll bars' arrows take them.
void Grid::OnWheel(int delta, int bar) {
  if (bar == SB_VERT)
    SetTopRow(topRow_ - wheelRows_.Add(delta, WheelStepsPerNotch(SB_VERT)));
  else
    SetLeftCol(leftCol_ + wheelColumns_.Add(delta, WheelStepsPerNotch(SB_HORZ)));
}

int Grid::WheelStepsPerNotch(int bar) const {
  constexpr UINT kWindowsDefault = 3;
  const bool vertical = bar == SB_VERT;
  UINT steps = kWindowsDefault;
  if (!SystemParametersInfoW(vertical ? SPI_GETWHEELSCROLLLINES : SPI_GETWHEELSCROLLCHARS, 0, &steps, 0))
    steps = kWindowsDefault;
  if (vertical && steps == WHEEL_PAGESCROLL) return FullRowsFrom(topRow_);
  const UINT most = static_cast<UINT>(std::max(1, vertical ? rowCount_ : ColCount()));  // keeps the sum small
  return static_cast<int>(std::min(steps, most));
}

// The highlighted rows go to the clipboard as text, as the form's copy rule gives it.
void Grid::CopyRows() const {
  if (rowCount_ <= kFixedCount) return;
  const platform::Text text =
      form::RowsAsTabSeparated(data_, std::min(anchorRow_, currentRow_), std::max(anchorRow_, currentRow_), u"\r\n");
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return;
  if (void* target = GlobalLock(memory)) {
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory);
    if (OpenClipboard(window_)) {
      EmptyClipboard();
      if (SetClipboardData(CF_UNICODETEXT, memory)) memory = nullptr;
      CloseClipboard();
    }
  }
  if (memory) GlobalFree(memory);
}

bool Grid::OnSetCursor(WPARAM wParam, LPARAM lParam) {
  // The owner speaks first, as it does for every child: the busy form shows the
  // hourglass over the whole window.
  if (SendMessageW(GetParent(window_), WM_SETCURSOR, wParam, lParam)) return true;
  if (LOWORD(lParam) != HTCLIENT) return false;
  POINT point;
  GetCursorPos(&point);
  ScreenToClient(window_, &point);
  if (SizingColumnAt(point) >= 0) {
    SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
    return true;
  }
  if (SizingRowAt(point) >= 0) {
    SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
    return true;
  }
  return false;
}

// The tooltip shows the owner's hint for the cell under the mouse; moving to a
// cell with another hint hides the old one first.
void Grid::UpdateHover(POINT point) {
  const Hit hit = HitTest(point);
  if (hit.col == hover_.col && hit.row == hover_.row) return;
  hover_ = hit;
  const std::wstring before = tip_;
  if (tooltip_ && AskHint() != before) {
    SendMessageW(tooltip_, TTM_POP, 0, 0);
    SendMessageW(tooltip_, TTM_UPDATE, 0, 0);
  }
}

const std::wstring& Grid::AskHint() {
  NMCELLHINT notice{};
  notice.hdr.hwndFrom = window_;
  notice.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window_));
  notice.hdr.code = SGN_GETHINT;
  notice.col = hover_.col;
  notice.row = hover_.row;
  if (hover_.row >= 0) SendMessageW(GetParent(window_), WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
  tip_ = notice.text ? notice.text : L"";
  return tip_;
}

LRESULT Grid::OnNotify(NMHDR* header) {
  if (header->hwndFrom != tooltip_ || header->code != TTN_GETDISPINFOW) return 0;
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
  AskHint();
  info->lpszText = tip_.data();
  info->hinst = nullptr;
  return 0;
}

void Grid::CreateTooltip() {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!tooltip_) return;
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(window_);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// ---------------------------------------------------------------- painting

bool Grid::Highlighted(int col, int row) const {
  if (col < kFixedCount || row < kFixedCount) return false;
  return row >= std::min(anchorRow_, currentRow_) && row <= std::max(anchorRow_, currentRow_);
}

// The cell's own colour, or its row's status colour for the cells that take it
// (columns from 1 of data rows): the core's one colour rule decides.
COLORREF Grid::TextColour(int col, int row) const {
  if (col < kFixedCount || row < kFixedCount) return GetSysColor(COLOR_BTNTEXT);
  if (const auto rgb = history::StatusColourOfCell(data_, col, row)) return ToColorRef(*rgb);
  return GetSysColor(Highlighted(col, row) ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
}

COLORREF Grid::BackColour(int col, int row) const {
  if (col < kFixedCount || row < kFixedCount) return GetSysColor(COLOR_BTNFACE);
  return GetSysColor(Highlighted(col, row) ? COLOR_HIGHLIGHT : COLOR_WINDOW);
}

// The buffer grows to the largest client area so far; a bitmap is deleted only
// once the DC no longer holds it.
void Grid::EnsureBuffer(HDC dc, SIZE size) {
  if (buffer_ && bufferSize_.cx >= size.cx && bufferSize_.cy >= size.cy) return;
  if (!bufferDc_) bufferDc_ = CreateCompatibleDC(dc);
  bufferSize_ = {std::max(size.cx, bufferSize_.cx), std::max(size.cy, bufferSize_.cy)};
  HBITMAP grown = CreateCompatibleBitmap(dc, bufferSize_.cx, bufferSize_.cy);
  SelectObject(bufferDc_, grown);
  if (buffer_) DeleteObject(buffer_);
  buffer_ = grown;
}

void Grid::PaintCell(HDC dc, int col, int row, const RECT& cell) {
  SetDCBrushColor(dc, BackColour(col, row));
  FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  SetTextColor(dc, TextColour(col, row));
  RECT text = cell;
  text.left += Px(form::kGridTextIndent);
  const platform::TextView value = data_.Cell(col, row);  // followed by a zero unit
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(value.data()), -1, &text, kTextFormat);
  ++paintedCells_;
}

void Grid::Paint() {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(window_, &ps);
  PaintTo(screen, ps.rcPaint);
  EndPaint(window_, &ps);
}

// Draws the cells that meet `update` into a buffer and copies it to `target`:
// the fixed row and column first in each line of cells, then the scrolled part.
void Grid::PaintTo(HDC target, const RECT& update) {
  const SIZE client = ClientSize();
  paintedCells_ = 0;
  if (client.cx <= 0 || client.cy <= 0) return;
  EnsureBuffer(target, client);
  HDC dc = bufferDc_;
  const RECT all{0, 0, client.cx, client.cy};
  SetDCBrushColor(dc, GetSysColor(COLOR_WINDOW));
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);

  const COLORREF dataLine = GetSysColor(COLOR_3DLIGHT);
  const COLORREF fixedLine = GetSysColor(COLOR_3DSHADOW);
  for (Span row = First(Axis::Down); row.index >= 0; row = Next(Axis::Down, row)) {
    const int y = row.start, height = row.size;
    for (Span col = First(Axis::Across); col.index >= 0; col = Next(Axis::Across, col)) {
      const int x = col.start, width = col.size;
      const RECT cell{x, y, x + width, y + height};
      RECT unused;
      if (IntersectRect(&unused, &cell, &update)) PaintCell(dc, col.index, row.index, cell);
      const bool fixed = col.index < kFixedCount || row.index < kFixedCount;
      SetDCBrushColor(dc, fixed ? fixedLine : dataLine);
      const RECT right{x + width, y, x + width + kLineWidth, y + height + kLineWidth};
      const RECT bottom{x, y + height, x + width + kLineWidth, y + height + kLineWidth};
      FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      FillRect(dc, &bottom, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }
  }
  RECT focus;
  if (GetFocus() == window_ && CellRect(currentCol_, currentRow_, focus)) {
    focus.left = ColWidth(0) + kLineWidth;
    int right = focus.left;
    for (int col = leftCol_; col < ColCount(); ++col) right += ColWidth(col) + kLineWidth;
    focus.right = std::min<int>(right - kLineWidth, client.cx);
    DrawFocusRect(dc, &focus);
  }
  SelectObject(dc, oldFont);
  BitBlt(target, update.left, update.top, update.right - update.left, update.bottom - update.top, dc, update.left,
         update.top, SRCCOPY);
}

// ---------------------------------------------------------------- accessibility

// The table's own object for its client area; the frame and the scroll bars are
// the system's.
LRESULT Grid::AnswerGetObject(WPARAM wParam, LPARAM lParam) {
  if (static_cast<LONG>(lParam) != OBJID_CLIENT) return DefWindowProcW(window_, WM_GETOBJECT, wParam, lParam);
  if (!accessible_) accessible_ = new GridAccessible(window_, *this);
  return LresultFromObject(__uuidof(IAccessible), wParam, accessible_);
}

void Grid::DisconnectAccessible() {
  if (!accessible_) return;
  accessible_->Disconnect();
  accessible_->Release();
  accessible_ = nullptr;
}

// Screen readers follow the current row: it is the focused child while the grid
// holds the focus, and the selection (or the end of a range of selected rows).
void Grid::AnnounceCurrentRow() const {
  if (currentRow_ < kFixedCount || currentRow_ >= rowCount_) return;
  NotifyWinEvent(anchorRow_ == currentRow_ ? EVENT_OBJECT_SELECTION : EVENT_OBJECT_SELECTIONWITHIN, window_,
                 OBJID_CLIENT, anchorRow_ == currentRow_ ? currentRow_ : CHILDID_SELF);
  if (GetFocus() == window_) NotifyWinEvent(EVENT_OBJECT_FOCUS, window_, OBJID_CLIENT, currentRow_);
}

void Grid::SelectedRows(int& first, int& last) const {
  first = std::min(anchorRow_, currentRow_);
  last = std::max(anchorRow_, currentRow_);
}

// The row across the fixed column and the scrolled columns in view.
bool Grid::RowBounds(int row, RECT& client) const {
  if (row < kFixedCount || !CellRect(0, row, client)) return false;
  for (int col = ColCount() - 1; col >= leftCol_; --col) {
    RECT cell;
    if (CellRect(col, row, cell)) {
      client.right = std::min<LONG>(cell.right, ClientSize().cx);
      break;
    }
  }
  return true;
}

int Grid::DataRowAt(POINT client) const {
  const int row = HitTest(client).row;
  return row >= kFixedCount ? row : -1;
}

// ---------------------------------------------------------------- messages

LRESULT Grid::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      dpi_ = DpiOf(window_);
      CreateTooltip();
      UpdateScrollBars();
      return 0;
    case WM_DESTROY:
      if (tooltip_) DestroyWindow(tooltip_);
      tooltip_ = nullptr;
      DisconnectAccessible();
      return 0;
    case WM_DPICHANGED_AFTERPARENT:
      dpi_ = DpiOf(window_);
      UpdateScrollBars();
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_SIZE: UpdateScrollBars(); return 0;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_PRINTCLIENT: {
      RECT client;
      GetClientRect(window_, &client);
      PaintTo(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_SETFOCUS:
      InvalidateRect(window_, nullptr, FALSE);
      AnnounceCurrentRow();
      return 0;
    case WM_KILLFOCUS: InvalidateRect(window_, nullptr, FALSE); return 0;
    case WM_GETOBJECT: return AnswerGetObject(wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: OnKeyDown(wParam); return 0;
    case WM_LBUTTONDOWN: OnButtonDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam, false); return 0;
    case WM_LBUTTONDBLCLK: OnButtonDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam, true); return 0;
    case WM_MOUSEMOVE: OnMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam); return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE: OnButtonUp(); return 0;
    case WM_CAPTURECHANGED: drag_ = Drag::None; return 0;
    case WM_VSCROLL: OnScroll(SB_VERT, LOWORD(wParam)); return 0;
    case WM_HSCROLL: OnScroll(SB_HORZ, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: OnWheel(GET_WHEEL_DELTA_WPARAM(wParam), SB_VERT); return 0;
    case WM_MOUSEHWHEEL: OnWheel(GET_WHEEL_DELTA_WPARAM(wParam), SB_HORZ); return 0;
    case WM_SETCURSOR:
      if (OnSetCursor(wParam, lParam)) return TRUE;
      break;
    case WM_NOTIFY: return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COPY: CopyRows(); return 0;

    case SGM_SYNC: Sync(wParam == kSyncPaced); return rowCount_;
    case SGM_SETCOLWIDTH:
      if (static_cast<int>(wParam) < ColCount()) colWidths_[wParam] = std::max(0, static_cast<int>(lParam));
      UpdateScrollBars();
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case SGM_GETCOLWIDTH: return static_cast<int>(wParam) < ColCount() ? colWidths_[wParam] : -1;
    case SGM_SETROWHEIGHT:
      rowHeights_[static_cast<int>(wParam)] = std::max(0, static_cast<int>(lParam));
      UpdateScrollBars();
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case SGM_GETROWHEIGHT: return Unscale(RowHeight(static_cast<int>(wParam)), dpi_);
    case SGM_GETTOPROW: return topRow_;
    case SGM_SETTOPROW: SetTopRow(static_cast<int>(wParam)); return topRow_;
    case SGM_GETLEFTCOL: return leftCol_;
    case SGM_SETLEFTCOL: SetLeftCol(static_cast<int>(wParam)); return leftCol_;
    case SGM_GETROW: return currentRow_;
    case SGM_GETCOL: return currentCol_;
    case SGM_GETSELECTION:
      if (wParam) *reinterpret_cast<int*>(wParam) = std::min(anchorRow_, currentRow_);
      if (lParam) *reinterpret_cast<int*>(lParam) = std::max(anchorRow_, currentRow_);
      return 0;
    case SGM_GETCELLRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      return rect && CellRect(static_cast<int>(wParam), rect->top, *rect);
    }
    case SGM_GETTEXTCOLOUR: return static_cast<LRESULT>(TextColour(static_cast<int>(wParam), static_cast<int>(lParam)));
    case SGM_GETBACKCOLOUR: return static_cast<LRESULT>(BackColour(static_cast<int>(wParam), static_cast<int>(lParam)));
    case SGM_GETPAINTEDCELLS: return paintedCells_;
    case SGM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltip_);
    case SGM_GETROWCOUNT: return rowCount_;
    case SGM_SETCURRENT: ShowCurrent(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// The grid's own message handling: its object is made with the window and goes
// with it.
LRESULT HandleGridMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* grid = reinterpret_cast<Grid*>(GetWindowLongPtrW(window, 0));
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    grid = new Grid(window, *static_cast<const history::HistoryGrid*>(create->lpCreateParams));
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(grid));
  }
  if (!grid) return DefWindowProcW(window, message, wParam, lParam);
  return grid->Handle(message, wParam, lParam);
}

// The owner hears of an error through SGN_ERROR. Nothing escapes from here.
void ReportToOwner(HWND window, std::exception_ptr error) noexcept {
  try {
    const std::wstring message = ToWide(form::MessageOf(error));
    NMGRIDERROR notice{{window, static_cast<UINT_PTR>(GetDlgCtrlID(window)), SGN_ERROR}, message.c_str()};
    SendMessageW(GetParent(window), WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
  } catch (...) {
  }
}

// No exception may cross the system's call back into this procedure: one that a
// handler throws ends that message (a window that fails to be made is not made)
// and goes to the owner.
LRESULT CALLBACK GridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  try {
    result = HandleGridMessage(window, message, wParam, lParam);
  } catch (...) {
    ReportToOwner(window, std::current_exception());
    result = message == WM_NCCREATE ? FALSE : 0;
  }
  if (message == WM_NCDESTROY) {
    auto* grid = reinterpret_cast<Grid*>(GetWindowLongPtrW(window, 0));
    SetWindowLongPtrW(window, 0, 0);
    delete grid;
  }
  return result;
}

}  // namespace

void RegisterStringGrid() {
  static const ATOM atom = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = GridProc;
    type.cbWndExtra = sizeof(Grid*);
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kStringGridClass;
    return RegisterClassExW(&type);
  }();
  (void)atom;
}

HWND CreateStringGrid(HWND parent, int id, const history::HistoryGrid& grid, const RECT& bounds) {
  RegisterStringGrid();
  return CreateWindowExW(WS_EX_CLIENTEDGE, kStringGridClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL,
                         bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                         const_cast<history::HistoryGrid*>(&grid));
}

}  // namespace win32
