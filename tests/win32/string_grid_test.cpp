// StringGrid1's control on Windows, on a host window of the test's own: fixed row
// and column while scrolling, painting only what is in view, the status colours,
// the text's place in its cell, selection and its owner's veto, keys, double-click,
// sizing, the status tooltip, what screen readers get, and its GDI objects.

#include "StringGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ComApartment.h"
#include "Font.h"
#include "WinText.h"
#include "form/form_design.h"
#include "history/history_grid.h"
#include "platform/codepage.h"
#include "support/row_status_support.h"
#include "win32/accessibility_support.h"
#include "win32/gdi_counter.h"
#include "win32/win32_test_support.h"

namespace {

using history::HistoryGrid;
using win32test::CentreOf;
using win32test::ClientPicture;
using win32test::Pump;
using win32test::SendKey;

// The host's window procedure tells the grid's notices from other controls' by this id, so the two
// ids must differ. The back buffer test makes its second grid with kAfterGridId + 1, which the
// host's procedure does not answer.
constexpr int kGridId = 100;
constexpr int kAfterGridId = 101;

// A top-level window holding the grid at the form's designed place and a button
// after it in the tab order. It answers the grid's notices as the test says.
class Host {
 public:
  // The members are built before this body runs, so `data` exists when the grid is given it. The
  // grid comes before the button so that Tab goes from one to the other, and the header texts and
  // column widths are in place before the window is activated.
  Host() {
    // Each test makes a host of its own, but a window class name can be registered only once in a
    // process. The static initializer runs for the first host and later hosts use the class it
    // registered.
    static const ATOM type = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      // A system colour stands in for a brush as its index plus one, so that index 0 is not taken
      // for no brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = L"LumoraGridTestHost";
      return RegisterClassExW(&wc);
    }();
    (void)type;
    // The last argument reaches Proc in the CREATESTRUCT of WM_NCCREATE. Proc can therefore find
    // this host before the child controls exist and send their first notices.
    window = CreateWindowExW(0, L"LumoraGridTestHost", L"grid test", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 700, nullptr,
                             nullptr, GetModuleHandleW(nullptr), this);
    // The grid spans x 8 to 908 and y 8 to 561, which leaves the button at y 600 clear of it. It
    // works on the host's own `data`, so a test changes that object and then sends SGM_SYNC.
    grid = win32::CreateStringGrid(window, kGridId, data, RECT{8, 8, 8 + 900, 8 + 553});
    after = CreateWindowExW(0, WC_BUTTONW, L"after", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 8, 600,
                            80, 25, window, reinterpret_cast<HMENU>(kAfterGridId), GetModuleHandleW(nullptr), nullptr);
    // A negative height asks for the height of the characters, not of the whole line cell. At 96
    // dots per inch the designed -11 is kept unscaled, as the FormFont test checks.
    font = win32::CreateFormFont(L"Tahoma", -11, 96);
    SendMessageW(grid, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const auto& columns = form::kGridColumns;
    for (int col = 0; col < history::kColumnCount; ++col) {
      // Row 0 is the header row, so the captions are ordinary cells of the data. The widths belong
      // to the control and go to it by message.
      data.SetCell(col, 0, columns[static_cast<size_t>(col)].header);
      SendMessageW(grid, win32::SGM_SETCOLWIDTH, static_cast<WPARAM>(col), columns[static_cast<size_t>(col)].width);
    }
    win32test::Activate(window);
  }
  // Destroying the window destroys the grid and the button with it, and messages still reach Proc
  // while that happens. The font goes only afterwards, when no control uses it any more, and
  // `data` outlives both because members are destroyed after this body.
  ~Host() {
    DestroyWindow(window);
    DeleteObject(font);
  }

  // Fills `rows` project rows numbered as the loader numbers them.
  void Fill(int rows, const std::u16string& status = u"") {
    // One more than the project rows, because row 0 holds the headers: Fill(100) gives rows 0 to
    // 100, and 100 is the last row number a test can select.
    data.SetRowCount(rows + 1);
    for (int row = 1; row <= rows; ++row) {
      const std::string number = std::to_string(row);
      // Pads the number on the left to five characters: row 7 gets four spaces, row 12345 none.
      // The min matters for row 100000, whose six digits would otherwise make the unsigned
      // subtraction wrap round to a huge count.
      data.SetCell(history::ColNumber, row, platform::Utf8ToText(std::string(5 - std::min<size_t>(5, number.size()), ' ') + number));
      data.SetCell(history::ColProjectName, row, u"project_" + platform::Utf8ToText(std::to_string(row)));
      testsupport::ShowStatus(data, row, status);
    }
    // The grid takes over the new row count and cells at the sync. The pump then lets pending work
    // finish, so that a test starts with nothing left to paint; the sync cases that expect no
    // repaint depend on that.
    SendMessageW(grid, win32::SGM_SYNC, 0, 0);
    Pump(window);
  }
  void Focus() {
    SetFocus(grid);
    Pump(window);
  }
  int Int(win32::StringGridMessage message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return win32::GridInt(grid, message, wParam, lParam);
  }

  // Tests write here directly. The control is told nothing by such a write and shows the change
  // after an SGM_SYNC.
  HistoryGrid data;
  HWND window = nullptr;
  HWND grid = nullptr;
  HWND after = nullptr;
  HFONT font = nullptr;
  // The answer given to every SGN_SELECTCELL. A test sets it to false to play an owner that
  // refuses the move.
  bool allowSelection = true;
  std::vector<std::pair<int, int>> asked;  // (col, row) of every SGN_SELECTCELL
  int doubleClicks = 0;
  // A member and not a local of the window procedure, because the notice carries only a pointer to
  // the text, which has to stay valid after the procedure returns.
  std::wstring hint;  // what the host answers for a cell: its row's status, "@col,row"

 private:
  // Serves as the owner the grid reports to: it records what it is asked, answers from the host's
  // fields, and leaves every other message to the default procedure.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only stores the pointer and goes on to DefWindowProcW, whose result lets the creation
    // continue. Returning 0 here would make CreateWindowExW fail.
    if (message == WM_NCCREATE)
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    // Null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO of a top-level
    // window, hence the test for `host` below.
    auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NOTIFY && host) {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->idFrom == kGridId && header->code == win32::SGN_SELECTCELL) {
        // The cast holds only once the id and the code have been checked, since lParam points to a
        // different structure for each kind of notice.
        auto* notice = reinterpret_cast<win32::NMSELECTCELL*>(lParam);
        host->asked.emplace_back(notice->col, notice->row);
        // The answer goes back inside the notice and not as the return value. The question is
        // recorded even when it is refused, so tests can tell a refusal from a question never
        // asked.
        notice->canSelect = host->allowSelection;
        return 0;
      }
      // Counts the double-click without looking at the cell, so one on the header row counts as
      // well.
      if (header->idFrom == kGridId && header->code == static_cast<UINT>(NM_DBLCLK)) {
        ++host->doubleClicks;
        return 0;
      }
      if (header->idFrom == kGridId && header->code == win32::SGN_GETHINT) {
        auto* notice = reinterpret_cast<win32::NMCELLHINT*>(lParam);
        // Puts the cell's position after the status so that a test sees which cell was asked
        // about: column 1 of row 2 ends in "@1,2".
        host->hint = win32::ToWide(host->data.Cell(history::ColStatus, notice->row)) + L"@" +
                     std::to_wstring(notice->col) + L"," + std::to_wstring(notice->row);
        // An empty text means no tooltip text. Row 0 needs its own check because its status cell
        // holds the column's caption, which is no status; a data row without a status would
        // otherwise show a bare "@1,3".
        if (notice->row < 1 || host->data.Cell(history::ColStatus, notice->row).empty()) host->hint.clear();
        notice->text = host->hint.c_str();
        return 0;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

// Googletest builds a new fixture object for each test, so each one starts with a new window,
// empty records and selection allowed.
class StringGridTest : public testing::Test {
 protected:
  // Held by pointer so that a derived fixture can destroy the window earlier than the base class
  // would.
  std::unique_ptr<Host> host_ = std::make_unique<Host>();
};

// ---------------------------------------------------------------- columns and fixed cells

TEST_F(StringGridTest, TakesTheColumnWidthsItIsGiven) {
  // The widths read back are the ones the host's constructor sent. The row height is asked for
  // without a Fill before it, so it is the height a row has when nobody has sized it.
  const auto& columns = form::kGridColumns;
  for (int col = 0; col < history::kColumnCount; ++col)
    EXPECT_EQ(host_->Int(win32::SGM_GETCOLWIDTH, static_cast<WPARAM>(col)), columns[static_cast<size_t>(col)].width)
        << col;
  EXPECT_EQ(host_->Int(win32::SGM_GETROWHEIGHT, 5), form::kGridRowHeight);
}

// Goes to the far end in both directions, where a fixed cell would be lost if it scrolled with the
// rest, then returns to the start with a single key.
TEST_F(StringGridTest, RowNumbersAndHeadersStayInViewAtTheEndOfALongHistory) {
  host_->Fill(100000);
  host_->Focus();
  SendKey(VK_END, {VK_CONTROL});
  Pump(host_->window);
  ASSERT_EQ(host_->Int(win32::SGM_GETROW), 100000);
  // Row 100000 has to be in view, so the top row must be among the last 30; a view that stayed at
  // the start would still answer 1.
  EXPECT_GT(host_->Int(win32::SGM_GETTOPROW), 99970);
  // The check below asks only that column 1 has left the view, not that the status column has
  // become the leftmost one.
  host_->Int(win32::SGM_SETLEFTCOL, history::ColStatus);
  EXPECT_GT(host_->Int(win32::SGM_GETLEFTCOL), 1);

  bool visible = false;
  // The number cell of the last row must still touch the left edge and, further down, the status
  // header the top edge, although the view is scrolled both ways.
  const RECT number = win32::CellRect(host_->grid, history::ColNumber, 100000, &visible);
  EXPECT_TRUE(visible);
  EXPECT_EQ(number.left, 0);
  const RECT header = win32::CellRect(host_->grid, history::ColStatus, 0, &visible);
  EXPECT_TRUE(visible);
  EXPECT_EQ(header.top, 0);
  win32::CellRect(host_->grid, history::ColProjectName, 100000, &visible);
  EXPECT_FALSE(visible) << "column 1 scrolled out of view";

  // Ctrl+Home has to undo both scrolls: the rows moved by Ctrl+End and the columns moved by
  // SGM_SETLEFTCOL.
  SendKey(VK_HOME, {VK_CONTROL});
  Pump(host_->window);
  EXPECT_EQ(host_->Int(win32::SGM_GETROW), 1);
  EXPECT_EQ(host_->Int(win32::SGM_GETTOPROW), 1);
  EXPECT_EQ(host_->Int(win32::SGM_GETLEFTCOL), 1);
}

// Compares the number of cells the last paint drew with the number CellRect reports as visible, so
// that the cost of a paint depends on the window's size and not on the 100000 rows.
TEST_F(StringGridTest, PaintsOnlyTheCellsInView) {
  host_->Fill(100000);
  host_->Int(win32::SGM_SETTOPROW, 50000);
  // Marks the whole client area and paints it before UpdateWindow returns. The painted count then
  // stands for one complete paint and not for a strip left over from the scroll.
  InvalidateRect(host_->grid, nullptr, FALSE);
  UpdateWindow(host_->grid);
  RECT client;
  GetClientRect(host_->grid, &client);
  int rowsInView = 0;
  // Every row is asked, not just those near 50000, so the fixed header row is counted too, and so
  // would any row wrongly reported as visible.
  for (int row = 0; row <= 100000; ++row) {
    bool visible = false;
    win32::CellRect(host_->grid, history::ColNumber, row, &visible);
    rowsInView += visible ? 1 : 0;
  }
  int colsInView = 0;
  for (int col = 0; col < history::kColumnCount; ++col) {
    bool visible = false;
    // Row 50000 was made the top row and is in view, so what decides the answer here is the column
    // alone.
    win32::CellRect(host_->grid, col, 50000, &visible);
    colsInView += visible ? 1 : 0;
  }
  // The extra one allows for a row cut off by the bottom edge.
  EXPECT_LE(rowsInView, client.bottom / form::kGridRowHeight + 1);
  EXPECT_EQ(host_->Int(win32::SGM_GETPAINTEDCELLS), rowsInView * colsInView);
}

// ---------------------------------------------------------------- what a sync repaints

// A sync after the data changed marks for painting what the change shows: the band
// of written rows in view, all when rows came into view or went, nothing else.
struct SyncCase {
  // Also becomes the last part of the test's name, where googletest accepts only letters, digits
  // and underscores.
  std::string name;
  int rowsBefore;
  std::function<void(HistoryGrid&)> change;
  // The rows whose band is repainted (the grid marks rows written in blocks of 16);
  // bandLast -1: the whole client area.
  int bandFirst, bandLast;
  // When false, the band is not looked at, because the test returns before it compares rectangles.
  bool repaints;
  // Googletest finds this by argument-dependent lookup and prints the name for a failing case; it
  // has no readable form for the whole structure.
  friend void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }
};

class SyncRepaints : public testing::TestWithParam<SyncCase> {};

// Makes one change to the data, syncs, and reads the update region before any message is handled,
// since a paint in between would empty it.
TEST_P(SyncRepaints, WhatTheChangeShows) {
  const SyncCase& c = GetParam();
  Host host;
  host.Fill(c.rowsBefore);
  c.change(host.data);
  // Sync at once, so that the growth interval cannot hold back the cases that add rows.
  SendMessageW(host.grid, win32::SGM_SYNC, win32::kSyncNow, 0);
  RECT update{};
  // Reads the region without erasing or validating it, and returns false when nothing is marked.
  const bool marked = GetUpdateRect(host.grid, &update, FALSE);
  ASSERT_EQ(marked, c.repaints);
  if (!c.repaints) return;
  RECT client;
  GetClientRect(host.grid, &client);
  RECT expected = client;
  if (c.bandLast >= 0) {
    // The band starts at the top of its first row and ends one pixel below its last, to take in
    // the grid line. When the last row is not visible, the band runs to the bottom of the client
    // area.
    expected.top = win32::CellRect(host.grid, history::ColNumber, c.bandFirst).top;
    bool visible = false;
    const RECT last = win32::CellRect(host.grid, history::ColNumber, c.bandLast, &visible);
    if (visible) expected.bottom = std::min(client.bottom, last.bottom + 1);  // with the line below
  }
  EXPECT_EQ(update.top, expected.top);
  EXPECT_EQ(update.bottom, expected.bottom);
  EXPECT_EQ(update.left, 0);
  EXPECT_EQ(update.right, client.right);
}

// Writing row 3 marks rows 1 to 16, the block it lies in, while the header is a band of its own.
// Row 90 is out of view, so writing it marks nothing. Going from 101 rows to 95 repaints
// everything, although the rows that went were below the view too: removing rows is never treated
// as a band.
const SyncCase kSyncCases[] = {
    {"RowWrittenInView", 100, [](HistoryGrid& d) { d.SetCell(history::ColStatus, 3, u"x"); }, 1, 16, true},
    {"HeaderWritten", 100, [](HistoryGrid& d) { d.SetCell(history::ColStatus, 0, u"x"); }, 0, 0, true},
    {"RowWrittenBelowTheView", 100, [](HistoryGrid& d) { d.SetCell(history::ColStatus, 90, u"x"); }, 0, 0, false},
    {"RowsAddedBelowTheView", 100, [](HistoryGrid& d) { d.SetRowCount(500); }, 0, 0, false},
    {"RowsAddedIntoTheView", 3, [](HistoryGrid& d) { d.SetRowCount(10); }, 0, -1, true},
    {"RowsRemoved", 100, [](HistoryGrid& d) { d.SetRowCount(95); }, 0, -1, true},
    {"Cleared", 100, [](HistoryGrid& d) { d.Clear(); }, 0, -1, true},
};
INSTANTIATE_TEST_SUITE_P(Grid, SyncRepaints, testing::ValuesIn(kSyncCases),
                         [](const auto& info) { return info.param.name; });

// Rows a reading adds at the end are taken over at most every growth interval when
// the sync is paced (the event loop's turns), at once when it is not.
TEST_F(StringGridTest, PacedSyncTakesAddedRowsOverOncePerInterval) {
  // The row counts include the header: Fill(100) makes 101, and the sync answers with the number
  // of rows the grid has taken over.
  host_->Fill(100);
  host_->data.SetRowCount(151);
  ASSERT_EQ(host_->Int(win32::SGM_SYNC, win32::kSyncNow), 151);  // the rows grew at this moment
  // Taken right after the growth, as the start of the interval the next paced sync falls into.
  const ULONGLONG grown = GetTickCount64();
  host_->data.SetRowCount(201);
  const int paced = host_->Int(win32::SGM_SYNC, win32::kSyncPaced);
  // Checked only if the interval has not yet passed. On a busy machine the sync may have come
  // later, and then 201 would be just as right.
  if (GetTickCount64() - grown < form::kGridGrowthIntervalMs) EXPECT_EQ(paced, 151);
  // The 20 ms on top cover the coarse steps in which the tick count advances.
  Sleep(form::kGridGrowthIntervalMs + 20);
  EXPECT_EQ(host_->Int(win32::SGM_SYNC, win32::kSyncPaced), 201);
  // The grid has only just grown to 201, so a paced sync could still wait here; the unpaced one
  // must not.
  host_->data.SetRowCount(301);
  EXPECT_EQ(host_->Int(win32::SGM_SYNC, win32::kSyncNow), 301);
  // Shrinking cannot wait for the interval: until it is taken over, the grid would count rows the
  // data no longer has.
  host_->data.SetRowCount(51);
  EXPECT_EQ(host_->Int(win32::SGM_SYNC, win32::kSyncPaced), 51) << "fewer rows are taken at once";
}

// ---------------------------------------------------------------- colours and text

struct ColourRow {
  std::string name;
  std::u16string status;
  COLORREF colour;  // CLR_INVALID: the grid's own colour
};

class StatusColours : public StringGridTest, public testing::WithParamInterface<ColourRow> {};

// Looks at row 2 because row 1 is the current row after a fill. The status must colour every
// column from the project name on, while the row number and the header keep the button text
// colour.
TEST_P(StatusColours, ColourEveryCellFromColumnOneOfTheRow) {
  host_->Fill(3, GetParam().status);
  const COLORREF normal = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF expected = GetParam().colour == CLR_INVALID ? normal : GetParam().colour;
  for (int col = history::ColProjectName; col < history::kColumnCount; ++col)
    EXPECT_EQ(win32::CellTextColour(host_->grid, col, 2), expected) << col;
  EXPECT_EQ(win32::CellTextColour(host_->grid, history::ColNumber, 2), GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(win32::CellTextColour(host_->grid, history::ColStatus, 0), GetSysColor(COLOR_BTNTEXT));

  // The colours above are what the control answers; this looks at the pixels of its picture, so an
  // answer that the painting does not follow is caught.
  const RECT name = win32::CellRect(host_->grid, history::ColProjectName, 2);
  ClientPicture picture(host_->grid);
  EXPECT_TRUE(picture.Holds(name, expected)) << "the text is drawn in that colour";
}

// The last two rows guard the other side: an empty status, and a text that resembles a status
// without being one, must leave the grid's own colour.
INSTANTIATE_TEST_SUITE_P(
    Grid, StatusColours,
    testing::Values(ColourRow{"NoDestination", history::StatusNoDestination, RGB(255, 0, 0)},
                    ColourRow{"NoSerialFolder", history::StatusNoSerialFolder, RGB(255, 151, 0)},
                    ColourRow{"NoSerialInfo", history::StatusNoSerialInfo, RGB(160, 160, 0)},
                    ColourRow{"NoSerialFiles", history::StatusNoSerialFiles, RGB(255, 204, 0)},
                    ColourRow{"NoStatus", u"", CLR_INVALID},
                    ColourRow{"OneCharacterShort", u"連番情報", CLR_INVALID}),
    [](const auto& info) { return info.param.name; });

// The four cells cover each kind: fixed by column, fixed by row, plain data, and the current row,
// which is highlighted while the row below it is not.
TEST_F(StringGridTest, FixedCellsHaveTheFixedColourAndDataCellsTheWindowColour) {
  host_->Fill(3);
  host_->Focus();
  EXPECT_EQ(win32::CellBackColour(host_->grid, history::ColNumber, 2), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(win32::CellBackColour(host_->grid, history::ColLot, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(win32::CellBackColour(host_->grid, history::ColLot, 2), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(win32::CellBackColour(host_->grid, history::ColLot, 1), GetSysColor(COLOR_HIGHLIGHT)) << "current row";
}

TEST_F(StringGridTest, DrawsTheTextTwoPixelsFromTheLeftEdgeOnOneLineCentred) {
  // This status makes the text pure red, so red pixels in the cell can only be text and give its
  // position.
  host_->Fill(3, history::StatusNoDestination);
  const RECT cell = win32::CellRect(host_->grid, history::ColProjectName, 2);
  ClientPicture picture(host_->grid);
  const int first = picture.FirstColumnWith(cell, RGB(255, 0, 0));
  ASSERT_GE(first, 0);
  // Two pixels are the margin itself; up to two more allow for the space a letter has at its own
  // left side and for a softened edge.
  EXPECT_GE(first - cell.left, 2);
  EXPECT_LE(first - cell.left, 4);
  // Scans line by line, so the first hit fixes the top and the last one the bottom. With a cell
  // from 0 to 24 and red from 6 to 17, the gaps are 6 above and 24 - 1 - 17 = 6 below.
  int top = -1, bottom = -1;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x)
      if (picture.At(x, y) == RGB(255, 0, 0)) {
        if (top < 0) top = y;
        bottom = y;
      }
  EXPECT_LE(std::abs((top - cell.top) - (cell.bottom - 1 - bottom)), 3) << "vertically centred";
}

// Needs no host: it makes the font the grid is given and checks both that the two thin characters
// are drawn and that this was not achieved by changing the height.
TEST(FormFont, DrawsUnderscoresAndBackslashesAtTheDesignedHeight) {
  HFONT font = win32::CreateFormFont(L"Tahoma", -11, 96);
  EXPECT_TRUE(win32::DrawsUnderscoreAndBackslash(font));
  LOGFONTW made{};
  GetObjectW(font, sizeof made, &made);
  EXPECT_EQ(made.lfHeight, -11);
  DeleteObject(font);
}

TEST_F(StringGridTest, UnderscoresStayVisibleInACell) {
  host_->data.SetRowCount(2);
  // Nothing but underscores, so a red pixel in the cell proves that they are drawn and not lost at
  // the cell's lower edge.
  host_->data.SetCell(history::ColProjectName, 1, u"_____");
  host_->data.SetStatus(1, history::RowStatus::NoDestination);
  SendMessageW(host_->grid, win32::SGM_SYNC, 0, 0);
  ClientPicture picture(host_->grid);
  EXPECT_TRUE(picture.Holds(win32::CellRect(host_->grid, history::ColProjectName, 1), RGB(255, 0, 0)));
}

// ---------------------------------------------------------------- selection

TEST_F(StringGridTest, StartsWithTheFirstDataCellCurrent) {
  // Row 0 and column 0 are fixed, so (1, 1) is the first cell that can be current, and filling the
  // grid must leave it so.
  host_->Fill(3);
  EXPECT_EQ(host_->Int(win32::SGM_GETROW), 1);
  EXPECT_EQ(host_->Int(win32::SGM_GETCOL), 1);
}

// Mind the order: the cell clicked and the pairs in `asked` are column then row, but the last two
// fields are row then column, so a click on {3, 4} ends as 4, 3.
struct ClickRow {
  std::string name;
  int col, row;
  bool allowed;
  std::vector<std::pair<int, int>> asked;
  int rowAfter, colAfter;
};

class ClickSelection : public StringGridTest, public testing::WithParamInterface<ClickRow> {};

// `asked` is compared as a whole, so one click must raise exactly one question, and Fill none. The
// focus moves to the grid even when the click selects nothing.
TEST_P(ClickSelection, AsksTheOwnerAndMovesOnlyWhenAllowed) {
  host_->Fill(5);
  host_->allowSelection = GetParam().allowed;
  win32test::Click(host_->grid, CentreOf(win32::CellRect(host_->grid, GetParam().col, GetParam().row)));
  EXPECT_EQ(host_->asked, GetParam().asked);
  EXPECT_EQ(host_->Int(win32::SGM_GETROW), GetParam().rowAfter);
  EXPECT_EQ(host_->Int(win32::SGM_GETCOL), GetParam().colAfter);
  EXPECT_EQ(GetFocus(), host_->grid);
}

// A refused cell is asked about but leaves (1, 1) current, whereas clicks on the fixed row and
// column never reach the owner at all.
INSTANTIATE_TEST_SUITE_P(
    Grid, ClickSelection,
    testing::Values(ClickRow{"DataCell", 3, 4, true, {{3, 4}}, 4, 3},
                    ClickRow{"Refused", 3, 4, false, {{3, 4}}, 1, 1},
                    ClickRow{"HeaderRowIsNotSelectable", 3, 0, true, {}, 1, 1},
                    ClickRow{"RowNumberIsNotSelectable", 0, 4, true, {}, 1, 1}),
    [](const auto& info) { return info.param.name; });

// The first click sets the fixed end of the range and the second, with Shift, its other end. The
// highlight covers whole rows: column 4 has it although both clicks were in column 2.
TEST_F(StringGridTest, ShiftClickHighlightsTheRowsBetween) {
  host_->Fill(10);
  win32test::Click(host_->grid, CentreOf(win32::CellRect(host_->grid, 2, 3)));
  win32test::Click(host_->grid, CentreOf(win32::CellRect(host_->grid, 2, 6)), MK_SHIFT);
  int first = 0, last = 0;
  // Both ends come back through the pointers passed as the two message parameters, lower row
  // first.
  SendMessageW(host_->grid, win32::SGM_GETSELECTION, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 6);
  EXPECT_EQ(win32::CellBackColour(host_->grid, 4, 5), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(win32::CellBackColour(host_->grid, 4, 7), GetSysColor(COLOR_WINDOW));
}

struct KeyRow {
  std::string name;
  WORD key;
  std::vector<WORD> modifiers;
  int rowAfter;
};

class KeySelection : public StringGridTest, public testing::WithParamInterface<KeyRow> {};

// Every case starts from row 10, so Down gives 11 and Up 9. Wherever the key leads, the new
// current row must also have been scrolled into view.
TEST_P(KeySelection, MovesTheCurrentRow) {
  host_->Fill(100);
  host_->Int(win32::SGM_SETTOPROW, 1);
  win32test::Click(host_->grid, CentreOf(win32::CellRect(host_->grid, 2, 10)));
  SendKey(GetParam().key, GetParam().modifiers);
  Pump(host_->window);
  EXPECT_EQ(host_->Int(win32::SGM_GETROW), GetParam().rowAfter);
  const int top = host_->Int(win32::SGM_GETTOPROW);
  bool visible = false;
  win32::CellRect(host_->grid, 2, GetParam().rowAfter, &visible);
  EXPECT_TRUE(visible) << "top row " << top;
}

INSTANTIATE_TEST_SUITE_P(Grid, KeySelection,
                         testing::Values(KeyRow{"Down", VK_DOWN, {}, 11}, KeyRow{"Up", VK_UP, {}, 9},
                                         KeyRow{"End", VK_END, {}, 100}, KeyRow{"CtrlEnd", VK_END, {VK_CONTROL}, 100},
                                         KeyRow{"Home", VK_HOME, {}, 1}, KeyRow{"CtrlHome", VK_HOME, {VK_CONTROL}, 1}),
                         [](const auto& info) { return info.param.name; });

// The grid must not use Tab for moving between its cells. Going back with Shift+Tab shows that it
// is a tab stop itself.
TEST_F(StringGridTest, TabLeavesTheGrid) {
  host_->Fill(100);
  host_->Focus();
  SendKey(VK_TAB);
  Pump(host_->window);
  EXPECT_EQ(GetFocus(), host_->after);
  SendKey(VK_TAB, {VK_SHIFT});
  Pump(host_->window);
  EXPECT_EQ(GetFocus(), host_->grid);
}

// The first double-click also makes row 3 current. The second is reported just the same but
// selects nothing, so row 3 stays.
TEST_F(StringGridTest, DoubleClickAnywhereTellsTheOwner) {
  host_->Fill(5);
  win32test::DoubleClick(host_->grid, CentreOf(win32::CellRect(host_->grid, 2, 3)));
  win32test::DoubleClick(host_->grid, CentreOf(win32::CellRect(host_->grid, 2, 0)));
  EXPECT_EQ(host_->doubleClicks, 2);
  EXPECT_EQ(host_->Int(win32::SGM_GETROW), 3) << "the header row is not selected";
}

// ---------------------------------------------------------------- sizing

TEST_F(StringGridTest, DraggingAHeaderLineSizesTheColumn) {
  host_->Fill(5);
  // The line between two headers starts at the cell's right edge, which the rectangle itself
  // excludes, so the drag begins exactly on it. The designed width of this column is 150, and 40
  // pixels to the right make 190.
  const RECT header = win32::CellRect(host_->grid, history::ColCreated, 0);
  win32test::Drag(host_->grid, {header.right, 10}, {header.right + 40, 10});
  EXPECT_EQ(host_->Int(win32::SGM_GETCOLWIDTH, history::ColCreated), 150 + 40);
}

TEST_F(StringGridTest, DraggingARowLineInTheNumberColumnSizesTheRow) {
  host_->Fill(5);
  const RECT number = win32::CellRect(host_->grid, history::ColNumber, 2);
  // Only row 2 gets taller. Row 3 keeps its height and moves down: its top is the old bottom of
  // row 2, plus the 16 dragged, plus 1 for the line.
  win32test::Drag(host_->grid, {20, number.bottom}, {20, number.bottom + 16});
  EXPECT_EQ(host_->Int(win32::SGM_GETROWHEIGHT, 2), form::kGridRowHeight + 16);
  EXPECT_EQ(host_->Int(win32::SGM_GETROWHEIGHT, 3), form::kGridRowHeight);
  EXPECT_EQ(win32::CellRect(host_->grid, history::ColNumber, 3).top, number.bottom + 16 + 1);
}

// ---------------------------------------------------------------- tooltip

std::wstring TipAt(Host& host, int col, int row) {
  // Sent and not posted, so the grid has asked the owner and set the text by the time this
  // returns; there is no need to wait for the tooltip to appear.
  SendMessageW(host.grid, WM_MOUSEMOVE, 0, win32test::PointParam(CentreOf(win32::CellRect(host.grid, col, row))));
  const auto tooltip = reinterpret_cast<HWND>(SendMessageW(host.grid, win32::SGM_GETTOOLTIPS, 0, 0));
  wchar_t text[256] = L"";
  TTTOOLINFOW tool{};
  // The size without the reserved last field, which older versions of the common controls do not
  // know and would reject.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The tool is looked up by this window and id together, both of them the grid. If no such tool
  // is found, `text` stays empty.
  tool.hwnd = host.grid;
  tool.uId = reinterpret_cast<UINT_PTR>(host.grid);
  tool.lpszText = text;
  SendMessageW(tooltip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
  return text;
}

// Only row 2 has a status. The hint is there in the fixed number column too, while row 3, without
// a status, and the header row get an empty text.
TEST_F(StringGridTest, TheTooltipShowsTheOwnersHintForTheCellUnderTheMouse) {
  host_->Fill(4);
  host_->data.SetStatus(2, history::RowStatus::NoSerialFiles);
  SendMessageW(host_->grid, win32::SGM_SYNC, 0, 0);
  const std::wstring status = win32::ToWide(history::StatusNoSerialFiles);
  EXPECT_EQ(TipAt(*host_, history::ColProjectName, 2), status + L"@1,2");
  EXPECT_EQ(TipAt(*host_, history::ColNumber, 2), status + L"@0,2");
  EXPECT_EQ(TipAt(*host_, history::ColProjectName, 3), L"");
  EXPECT_EQ(TipAt(*host_, history::ColProjectName, 0), L"");
}

// ---------------------------------------------------------------- the wheel

struct WheelRow {
  std::string name;
  friend void PrintTo(const WheelRow& row, std::ostream* os) { *os << row.name; }
  bool horizontal;
  UINT perNotch;             // the user's lines (vertical) or characters (horizontal) per notch
  // 120 is one whole notch. Negative values turn the wheel towards the user, or tilt it to the
  // left.
  std::vector<int> deltas;   // wheel movements as the mouse or touchpad sends them
  int steps;                 // rows down or columns right scrolled
};

class Wheel : public StringGridTest, public testing::WithParamInterface<WheelRow> {
 protected:
  // The user's settings stay as they were.
  Wheel() {
    // Read before a test changes them and put back by the destructor, which also runs when an
    // assertion ends the test early. The last argument 0 keeps the changes out of the stored user
    // profile.
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines_, 0);
    SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &chars_, 0);
  }
  ~Wheel() override {
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines_, nullptr, 0);
    SystemParametersInfoW(SPI_SETWHEELSCROLLCHARS, chars_, nullptr, 0);
  }
  UINT lines_ = 3, chars_ = 3;
};

TEST_P(Wheel, SmallMovementsAddUpToWholeSteps) {
  const WheelRow& row = GetParam();
  // The fixture has already created the grid, so it passes only if the setting is taken up after
  // creation.
  SystemParametersInfoW(row.horizontal ? SPI_SETWHEELSCROLLCHARS : SPI_SETWHEELSCROLLLINES, row.perNotch, nullptr, 0);
  host_->Fill(100);
  host_->Focus();
  const int top = host_->Int(win32::SGM_GETTOPROW);
  const int left = host_->Int(win32::SGM_GETLEFTCOL);
  // Windows sends wheel input to the focused window or to the one under the pointer, depending on
  // a user setting. With the focus and the pointer both on the grid, either way leads there.
  POINT over = CentreOf(win32::CellRect(host_->grid, 2, 3));  // the pointer rests on the grid
  ClientToScreen(host_->grid, &over);
  SetCursorPos(over.x, over.y);
  for (int delta : row.deltas) {
    INPUT wheel{};
    wheel.type = INPUT_MOUSE;
    wheel.mi.dwFlags = row.horizontal ? MOUSEEVENTF_HWHEEL : MOUSEEVENTF_WHEEL;
    // The field is unsigned, but the receiver reads a signed value; the cast keeps the bits of
    // -120.
    wheel.mi.mouseData = static_cast<DWORD>(delta);
    SendInput(1, &wheel, sizeof wheel);
    Pump(host_->window);
  }
  if (row.horizontal) {
    EXPECT_EQ(host_->Int(win32::SGM_GETLEFTCOL) - left, row.steps);
    EXPECT_EQ(host_->Int(win32::SGM_GETTOPROW), top);
  } else {
    EXPECT_EQ(host_->Int(win32::SGM_GETTOPROW) - top, row.steps);  // the wheel turned towards the user scrolls down
    EXPECT_EQ(host_->Int(win32::SGM_GETLEFTCOL), left);
  }
}

// A step is 120 divided by the lines per notch. With three lines it is 40, so -240 goes down 6
// rows and 80 back up 2, leaving 4. With one line it is 120: the -100 waiting is dropped at the
// turn to 20, and the 20 at the next turn, so the last -100 scrolls nothing; adding them all up
// would give -180 and one row.
INSTANTIATE_TEST_SUITE_P(
    Grid, Wheel,
    testing::Values(WheelRow{"ANotchScrollsTheLinesAsked", false, 3, {-120}, 3},
                    WheelRow{"ThirdsOfANotchAddUp", false, 1, {-40, -40, -40}, 1},
                    WheelRow{"ThirdsWithThreeLinesScrollARowEach", false, 3, {-40, -40}, 2},
                    WheelRow{"LessThanAStepWaits", false, 1, {-40, -40}, 0},
                    WheelRow{"BackUpAfterGoingDown", false, 3, {-240, 80}, 4},
                    WheelRow{"ATurnBackDropsWhatWasLeft", false, 1, {-100, 20, -100}, 0},
                    WheelRow{"HorizontalNotchScrollsTheCharactersAskedAsColumns", true, 2, {120}, 2},
                    WheelRow{"HorizontalThirdsAddUp", true, 1, {40, 40, 40}, 1},
                    WheelRow{"HorizontalLessThanAStepWaits", true, 1, {40, 40}, 0}),
    [](const auto& info) { return info.param.name; });

// Column and row go in the two message parameters. The owner is not consulted, yet the cell is
// scrolled into view as after a key. The grid has rows 0 to 100, so 101 is ignored and row 90
// stays.
TEST_F(StringGridTest, ShowsTheCellItIsToldAsCurrentWithoutAsking) {
  host_->Fill(100);
  SendMessageW(host_->grid, win32::SGM_SETCURRENT, 2, 90);
  EXPECT_EQ(host_->Int(win32::SGM_GETROW), 90);
  EXPECT_EQ(host_->Int(win32::SGM_GETCOL), 2);
  EXPECT_TRUE(host_->asked.empty());
  bool visible = false;
  win32::CellRect(host_->grid, 2, 90, &visible);
  EXPECT_TRUE(visible);
  SendMessageW(host_->grid, win32::SGM_SETCURRENT, 2, 101);
  EXPECT_EQ(host_->Int(win32::SGM_GETROW), 90) << "a row the grid does not have";
}

// ---------------------------------------------------------------- resources

// The back buffer grows with the grid; each bitmap it outgrows is deleted once the
// buffer's DC has let go of it, and the last one with the control.
TEST_F(StringGridTest, GrowingPastItsLargestSizeKeepsOneBackBuffer) {
  host_->Fill(50);
  // The host's own grid is hidden before the counter starts, so that only the second grid's
  // bitmaps are counted.
  ShowWindow(host_->grid, SW_HIDE);
  win32test::BitmapCounter counter;
  // Without a working counter the numbers below would mean nothing.
  ASSERT_TRUE(counter.Watching());
  HWND grid = win32::CreateStringGrid(host_->window, kAfterGridId + 1, host_->data, RECT{8, 8, 208, 108});
  for (int step = 1; step <= 6; ++step) {
    // Grows from 300 by 160 to 800 by 460, both sides at every step, so the bitmap of the step
    // before is always too small.
    SetWindowPos(grid, nullptr, 0, 0, 200 + 100 * step, 100 + 60 * step, SWP_NOMOVE | SWP_NOZORDER);
    RedrawWindow(grid, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Proves that the paint took place; otherwise the count of 1 might only be the bitmap of the
    // previous step.
    ASSERT_GT(win32::GridInt(grid, win32::SGM_GETPAINTEDCELLS), 0) << step;
    EXPECT_EQ(counter.Live(), 1) << "after growing " << step << " times";
  }
  DestroyWindow(grid);
  EXPECT_EQ(counter.Live(), 0);
}

// ---------------------------------------------------------------- screen readers

class GridAccessibility : public StringGridTest {
 protected:
  GridAccessibility() { host_->Fill(40); }
  // `com_` belongs to this class and would be destroyed before the base class's host. Resetting
  // the host here reverses that, so the grid can let go of its accessible object while the
  // apartment still exists.
  ~GridAccessibility() override { host_.reset(); }  // the window goes while COM is there
  win32test::Accessible Table() const { return win32test::Accessible::OfWindow(host_->grid); }
  void Set(int row, std::initializer_list<std::pair<int, std::u16string>> cells) {
    for (const auto& [col, text] : cells) host_->data.SetCell(col, row, text);
    SendMessageW(host_->grid, win32::SGM_SYNC, 0, 0);
  }

  win32::ComApartment com_;
};

// Child ids are row numbers: 1 to 40 for the data rows, with the header left out of the count.
// Stepping back from the first row answers S_FALSE, as an end and not an error, while an id past
// the last row is an invalid argument.
TEST_F(GridAccessibility, TheGridIsATableWhoseChildrenAreItsDataRows) {
  const win32test::Accessible table = Table();
  ASSERT_TRUE(table);
  EXPECT_EQ(table.Role(), ROLE_SYSTEM_TABLE);
  EXPECT_EQ(table.ChildCount(), 40);
  EXPECT_EQ(table.Role(1), ROLE_SYSTEM_ROW);
  EXPECT_EQ(table.Role(40), ROLE_SYSTEM_ROW);
  VARIANT next;
  ASSERT_EQ(table->accNavigate(NAVDIR_FIRSTCHILD, win32test::Child(), &next), S_OK);
  EXPECT_EQ(win32test::Accessible::ChildOf(next), 1);
  ASSERT_EQ(table->accNavigate(NAVDIR_NEXT, win32test::Child(1), &next), S_OK);
  EXPECT_EQ(win32test::Accessible::ChildOf(next), 2);
  EXPECT_EQ(table->accNavigate(NAVDIR_PREVIOUS, win32test::Child(1), &next), S_FALSE);
  BSTR name = nullptr;
  EXPECT_EQ(table->get_accName(win32test::Child(41), &name), E_INVALIDARG) << "no such row";
}

struct RowTextRow {
  std::string name;
  std::vector<std::pair<int, std::u16string>> cells;  // row 3's cells from column 1
  std::wstring accessibleName;
  std::wstring description;
};

class RowTexts : public GridAccessibility, public testing::WithParamInterface<RowTextRow> {};

// A row is named by its cells from the project name to the save count; its status
// is its description.
TEST_P(RowTexts, NameTheCellsAndDescribeTheStatus) {
  // Clears what Fill wrote, so a column not listed in the case is blank. The row number in column
  // 0 stays and must not turn up in the name.
  for (int col = 1; col < history::kColumnCount; ++col) host_->data.SetCell(col, 3, u"");
  for (const auto& [col, text] : GetParam().cells) host_->data.SetCell(col, 3, text);
  SendMessageW(host_->grid, win32::SGM_SYNC, 0, 0);
  const win32test::Accessible table = Table();
  ASSERT_TRUE(table);
  EXPECT_EQ(table.Name(3), GetParam().accessibleName);
  EXPECT_EQ(table.Description(3), GetParam().description);
}

// Blank cells are skipped and leave no separator behind: columns 1 and 6 alone give "P3、1". Column
// 7, the status, appears only in the description.
INSTANTIATE_TEST_SUITE_P(
    Grid, RowTexts,
    testing::Values(
        RowTextRow{"EveryCell",
                   {{1, u"P3"}, {2, u"2025/01/01 00:00:00"}, {3, u"C:\\a\\info.txt"}, {4, u"C:\\photos\\P3"},
                    {5, u"scode=3"}, {6, u"2"}},
                   L"P3、2025/01/01 00:00:00、C:\\a\\info.txt、C:\\photos\\P3、scode=3、2", L""},
        RowTextRow{"WithAStatus", {{1, u"P3"}, {6, u"1"}, {7, u"連番情報無し"}}, L"P3、1", L"連番情報無し"},
        RowTextRow{"BlankRow", {}, L"", L""}),
    [](const auto& info) { return info.param.name; });

TEST_F(GridAccessibility, StatesFollowTheSelectionTheFocusAndTheView) {
  host_->Focus();
  win32test::Click(host_->grid, CentreOf(win32::CellRect(host_->grid, 2, 3)));
  const win32test::Accessible table = Table();
  ASSERT_TRUE(table);
  // The states every data row has, whether or not it is selected or in view; the checks add to
  // them what each row has besides.
  constexpr long kRow = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
  EXPECT_EQ(table.State(3), kRow | STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED);
  EXPECT_EQ(table.State(2), kRow);
  EXPECT_EQ(table.State(40), kRow | STATE_SYSTEM_OFFSCREEN);
  VARIANT focus;
  ASSERT_EQ(table->get_accFocus(&focus), S_OK);
  EXPECT_EQ(win32test::Accessible::ChildOf(focus), 3);
  EXPECT_EQ(table.Selection(), std::vector<long>{3});

  // The range grows to rows 3 to 5 and row 5 becomes current. When the focus goes to the button,
  // row 5 stays selected but is no longer focused, and the table reports no focused child.
  win32test::Click(host_->grid, CentreOf(win32::CellRect(host_->grid, 2, 5)), MK_SHIFT);
  EXPECT_EQ(table.Selection(), (std::vector<long>{3, 4, 5}));
  SetFocus(host_->after);
  EXPECT_EQ(table.State(5), kRow | STATE_SYSTEM_SELECTED);
  EXPECT_EQ(table->get_accFocus(&focus), S_FALSE);
}

// A screen reader follows the current row through the events and reads it from
// the object the event names.
TEST_F(GridAccessibility, MovingTheCurrentRowRaisesSelectionAndFocusForIt) {
  host_->data.SetStatus(2, history::RowStatus::NoSerialFolder);
  SendMessageW(host_->grid, win32::SGM_SYNC, 0, 0);
  // The grid takes the focus before the recorder starts, so the events this causes are not among
  // those compared.
  host_->Focus();
  win32test::WinEventRecorder heard;
  SendKey(VK_DOWN);
  Pump(host_->window);
  using Event = win32test::WinEventRecorder::Event;
  // The list is compared whole and in order: selection first, then focus, each once and with the
  // row number as child id.
  const std::vector<Event> expected = {{EVENT_OBJECT_SELECTION, host_->grid, OBJID_CLIENT, 2},
                                       {EVENT_OBJECT_FOCUS, host_->grid, OBJID_CLIENT, 2}};
  EXPECT_EQ(heard.events, expected);

  IAccessible* object = nullptr;
  VARIANT child;
  // Takes the way a screen reader takes, from the event's window, object and child id to the
  // object. Fill wrote only number, name and status, so the row's name is just the project name.
  ASSERT_EQ(AccessibleObjectFromEvent(host_->grid, OBJID_CLIENT, 2, &object, &child), S_OK);
  const win32test::Accessible row(object);
  EXPECT_EQ(row.Name(win32test::Accessible::ChildOf(child)), L"project_2");
  EXPECT_EQ(row.Description(win32test::Accessible::ChildOf(child)), win32::ToWide(history::StatusNoSerialFolder));
}

TEST_F(GridAccessibility, ARowIsFoundWhereItIsDrawn) {
  const win32test::Accessible table = Table();
  ASSERT_TRUE(table);
  RECT row = win32::CellRect(host_->grid, history::ColNumber, 4);
  // accLocation answers in screen coordinates, so the cell's rectangle is mapped too; it is passed
  // as its two corner points.
  MapWindowPoints(host_->grid, nullptr, reinterpret_cast<POINT*>(&row), 2);
  long left = 0, top = 0, width = 0, height = 0;
  ASSERT_EQ(table->accLocation(&left, &top, &width, &height, win32test::Child(4)), S_OK);
  EXPECT_EQ(left, row.left);
  EXPECT_EQ(top, row.top);
  EXPECT_EQ(height, row.bottom - row.top);
  // The row's rectangle is compared with that of its number cell: same left, top and height, but
  // it must reach further to the right.
  EXPECT_GT(width, row.right - row.left) << "across the columns in view";
  EXPECT_EQ(table->accLocation(&left, &top, &width, &height, win32test::Child(40)), S_FALSE) << "out of view";

  // A point in any column of a row belongs to that row. The header is not a child, so a point
  // there hits the table itself.
  POINT inside = CentreOf(win32::CellRect(host_->grid, history::ColCreated, 4));
  ClientToScreen(host_->grid, &inside);
  VARIANT hit;
  ASSERT_EQ(table->accHitTest(inside.x, inside.y, &hit), S_OK);
  EXPECT_EQ(win32test::Accessible::ChildOf(hit), 4);
  POINT header = CentreOf(win32::CellRect(host_->grid, history::ColCreated, 0));
  ClientToScreen(host_->grid, &header);
  ASSERT_EQ(table->accHitTest(header.x, header.y, &hit), S_OK);
  EXPECT_EQ(win32test::Accessible::ChildOf(hit), CHILDID_SELF);
}

struct SelectRow {
  std::string name;
  bool allowed;  // the owner's answer
  HRESULT result;
  int rowAfter;
};

class AccessibleSelect : public GridAccessibility, public testing::WithParamInterface<SelectRow> {};

// The question names column 1, the current column, and row 6. A refusal gives S_FALSE and leaves
// row 1 current, yet the focus has moved to the grid, just as with a refused click.
TEST_P(AccessibleSelect, TakesTheFocusAndAsksTheOwnerAsAClickDoes) {
  host_->allowSelection = GetParam().allowed;
  const win32test::Accessible table = Table();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->accSelect(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION, win32test::Child(6)), GetParam().result);
  EXPECT_EQ(GetFocus(), host_->grid);
  EXPECT_EQ(host_->asked, (std::vector<std::pair<int, int>>{{1, 6}}));
  EXPECT_EQ(host_->Int(win32::SGM_GETROW), GetParam().rowAfter);
  EXPECT_EQ(table->accSelect(SELFLAG_ADDSELECTION, win32test::Child(7)), E_INVALIDARG) << "one row at a time";
}

INSTANTIATE_TEST_SUITE_P(Grid, AccessibleSelect,
                         testing::Values(SelectRow{"Allowed", true, S_OK, 6}, SelectRow{"Refused", false, S_FALSE, 1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(GridAccessibility, AnObjectHeldPastItsWindowSaysItIsGone) {
  const win32test::Accessible table = Table();
  ASSERT_TRUE(table);
  // The reference held here keeps the object alive after its grid is gone, so it must notice that
  // itself and answer with an error instead of reading rows. The host's destructor later destroys
  // only what is left of the window.
  DestroyWindow(host_->grid);
  long count = 0;
  EXPECT_EQ(table->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
  BSTR name = nullptr;
  EXPECT_EQ(table->get_accName(win32test::Child(1), &name), CO_E_OBJNOTCONNECTED);
}

}  // namespace
