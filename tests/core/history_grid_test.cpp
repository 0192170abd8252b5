/*
 * Checks the history grid from three sides: the texts its cells hold, the typed findings of a row,
 * and the record of which rows were written. Fixed cases run through parameterised tests, while
 * one long random run compares the grid with a plain table of strings. Row 0 holds the headings
 * and column 0 the row numbers, so clearing and status colours treat both apart from the other
 * cells. Texts come back as views into the grid's own storage, and several tests therefore watch
 * what a later write, clear or resize does to them.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "history/history_grid.h"
#include "support/row_status_support.h"

using namespace history;

// The name becomes part of the test's name, so it must be unique in its suite and made of letters,
// digits or underscores.
struct ColourCase {
  const char* name;
  std::u16string status;
  RowColour expected;
};

class StatusColour : public testing::TestWithParam<ColourCase> {};

TEST_P(StatusColour, DecidedByExactStatusText) {
  HistoryGrid grid;
  // A status text written with SetCell leaves the typed status at None, so the text goes in
  // through this helper and the colour is then taken from the typed status.
  testsupport::ShowStatus(grid, 1, GetParam().status);
  EXPECT_EQ(ColourOf(grid.Status(1)), GetParam().expected);
}

// Two pairs share a colour: an unreadable serial info file looks like a missing one, and a record
// cut short looks like a missing destination. The last two cases differ from a known text by a
// missing end or a trailing blank and must stay Normal, so a comparison by prefix or after
// trimming would fail here.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusColour,
    testing::Values(ColourCase{"NoDestination", StatusNoDestination, RowColour::NoDestination},
                    ColourCase{"NoSerialFolder", StatusNoSerialFolder, RowColour::NoSerialFolder},
                    ColourCase{"NoSerialInfo", StatusNoSerialInfo, RowColour::NoSerialInfo},
                    ColourCase{"NoSerialFiles", StatusNoSerialFiles, RowColour::NoSerialFiles},
                    ColourCase{"SerialInfoUnreadable", StatusSerialInfoUnreadable, RowColour::NoSerialInfo},
                    ColourCase{"RecordCutShort", StatusRecordCutShort, RowColour::NoDestination},
                    ColourCase{"Empty", u"", RowColour::Normal},
                    ColourCase{"OneCharacterShort", u"連番情報", RowColour::Normal},
                    ColourCase{"TrailingBlank", u"連番情報無し ", RowColour::Normal}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusColourValues, MatchTheDesignedColours) {
  auto rgb = ColourRgb(RowColour::NoSerialFolder);  // 38911 = 0x0097FF, red in the low byte
  EXPECT_EQ(rgb.r, 255);
  EXPECT_EQ(rgb.g, 151);
  EXPECT_EQ(rgb.b, 0);
  rgb = ColourRgb(RowColour::NoSerialInfo);  // 41120 = 0x00A0A0
  EXPECT_EQ(rgb.r, 160);
  EXPECT_EQ(rgb.g, 160);
  rgb = ColourRgb(RowColour::NoSerialFiles);  // 52479 = 0x00CCFF
  EXPECT_EQ(rgb.r, 255);
  EXPECT_EQ(rgb.g, 204);
  // Index 0 is left out in both directions: column 0 keeps the look of a row number and row 0 that
  // of a heading, whatever the row's status is.
  EXPECT_FALSE(CellTakesStatusColour(0, 5));
  EXPECT_FALSE(CellTakesStatusColour(3, 0));
  EXPECT_TRUE(CellTakesStatusColour(1, 1));
}

TEST(ClearGrid, KeepsHeadersRowNumbersAndRowCount) {
  HistoryGrid grid;
  grid.SetRowCount(4);
  grid.SetCell(ColNumber, 0, u"No.");
  grid.SetCell(ColStatus, 0, u"状態");
  grid.SetCell(ColNumber, 2, u"    2");
  grid.SetCell(ColProjectName, 2, u"A");
  grid.SetCell(ColStatus, 3, StatusNoSerialInfo);
  // Clearing empties cells from row 1 and column 1 on. The number in row 2 therefore survives
  // while the project name beside it goes.
  grid.Clear();
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Cell(ColNumber, 0), u"No.");
  EXPECT_EQ(grid.Cell(ColStatus, 0), u"状態");
  EXPECT_EQ(grid.Cell(ColNumber, 2), u"    2");
  EXPECT_EQ(grid.Cell(ColProjectName, 2), u"");
  EXPECT_EQ(grid.Cell(ColStatus, 3), u"");
}

// Every cell reads back as last written, followed by a zero unit, through writes of
// every shape (same length, longer, shorter, empty, long, older rows, texts larger
// than a block of storage), clearing and resizing; checked against a plain table.
TEST(GridStorage, EveryCellReadsBackAsWritten) {
  HistoryGrid grid;
  // The model must start with as many rows as a new grid has, or the first check fails on the row
  // count.
  std::vector<std::array<std::u16string, kColumnCount>> model(kInitialRowCount);
  // A fixed seed lets a failing step come up again in the next run of the same build.
  std::mt19937 random(20261214);
  auto text = [&](size_t length) {
    std::u16string t(length, u'\0');
    // About one unit in five is moved up by 0x3000, for example 'a' 0x61 to 0x3061, so the texts
    // mix ASCII with units that need both bytes.
    for (char16_t& c : t) c = static_cast<char16_t>(u'a' + random() % 26 + (random() % 5 == 0 ? 0x3000 : 0));
    return t;
  };
  // A failed ASSERT inside this lambda leaves the lambda, not the test; the text passed in tells
  // which operation came before the mismatch.
  auto check = [&](const char* after) {
    ASSERT_EQ(grid.RowCount(), static_cast<int>(model.size())) << after;
    for (int row = 0; row < grid.RowCount(); ++row)
      for (int col = 0; col < kColumnCount; ++col) {
        const std::u16string_view cell = grid.Cell(col, row);
        ASSERT_EQ(cell, model[row][col]) << after << " row " << row << " col " << col;
        // Reads one unit past the view on purpose. Each cell must be followed by a zero unit, and
        // this holds for empty cells too, so their data pointer may not be null.
        ASSERT_EQ(cell.data()[cell.size()], u'\0') << after;
      }
  };
  for (int step = 0; step < 4000; ++step) {
    const int row = static_cast<int>(random() % model.size()), col = static_cast<int>(random() % kColumnCount);
    // Very long texts have 40000 to 69999 units, the others 0 to 39. The next two lines can still
    // replace the choice: the long text reaches the grid at steps 1002, 1999 and 2996, but not at
    // 5, which rewrites the old text, nor at 3993, which copies a neighbour.
    const size_t length = step % 997 == 5 ? 40000 + random() % 30000 : step % 7 == 0 ? 0 : random() % 40;
    std::u16string value = step % 5 == 0 ? model[row][col] : step % 11 == 0 ? std::u16string(grid.Cell((col + 1) % kColumnCount, row)) : text(length);
    if (step % 13 == 0) value = text(model[row][col].size());  // same length
    grid.SetCell(col, row, value);
    model[row][col] = value;
    if (step % 500 == 499) {
      grid.Clear();
      // Mirrors what Clear keeps. The random writes also hit row 0 and column 0, so the model must
      // hold on to those texts.
      for (size_t r = 1; r < model.size(); ++r)
        for (int c = 1; c < kColumnCount; ++c) model[r][c].clear();
      check("clear");
    }
    if (step % 700 == 0) {
      // Gives 2 to 401 rows, so row 1 still exists for the checks after the loop. Rows that the
      // model gains are empty strings, hence rows the grid gains must be empty too, even where an
      // earlier, larger grid had text.
      const int rows = 2 + static_cast<int>(random() % 400);
      grid.SetRowCount(rows);
      model.resize(rows);
      check("resize");
    }
  }
  check("the end");
  // The source view points into the storage that SetCell is about to change, so the text must not
  // be overwritten or released before it has been taken over.
  grid.SetCell(ColLot, 1, grid.Cell(ColLot, 1));  // a cell written with its own text
  check("own text");
  // The first column and the first row past the end read as empty text instead of failing.
  EXPECT_EQ(grid.Cell(kColumnCount, 1), u"");
  EXPECT_EQ(grid.Cell(0, grid.RowCount()), u"");
}

struct ViewLifetimeCase {
  const char* name;
  int viewed;                             // the column whose view is taken
  // A plain function pointer, so the lambdas in the cases cannot capture anything and work on the
  // grid they are given.
  void (*after)(HistoryGrid& grid);      // what happens to the grid then
};

class CellView : public testing::TestWithParam<ViewLifetimeCase> {};

// A view keeps its text until the grid is made smaller, whatever is written.
TEST_P(CellView, KeepsItsTextThroughWritesAndClearing) {
  HistoryGrid grid;
  grid.SetCell(ColNumber, 1, u"    1");
  grid.SetCell(ColProjectName, 1, u"A");
  grid.SetCell(ColCreated, 1, u"2017/08/07");
  grid.SetCell(ColSaveCount, 1, u"1");
  grid.SetCell(ColLot, 1, u"scode=L1");
  const std::u16string_view view = grid.Cell(GetParam().viewed, 1);
  // An owned copy taken before the change; comparing with it later reads the memory the view
  // points to.
  const std::u16string before(view);
  GetParam().after(grid);
  EXPECT_EQ(view, before);
}

// In the first case "1" becomes "2" and the old view must still read "1", so even a text of equal
// length may not be written in place. The other cases make a neighbouring cell longer or empty, or
// enlarge the grid, and the viewed text may not change.
INSTANTIATE_TEST_SUITE_P(
    Grid, CellView,
    testing::Values(
        ViewLifetimeCase{"CellRewrittenWithTheSameLength", ColSaveCount,
                         [](HistoryGrid& grid) { grid.SetCell(ColSaveCount, 1, u"2"); }},
        ViewLifetimeCase{"EarlierCellOfItsRowLonger", ColLot,
                         [](HistoryGrid& grid) { grid.SetCell(ColCreated, 1, u"2017/08/07 15:00:00"); }},
        ViewLifetimeCase{"EarlierCellOfItsRowEmptied", ColLot,
                         [](HistoryGrid& grid) { grid.SetCell(ColProjectName, 1, u""); }},
        ViewLifetimeCase{"RowClearedAndWrittenAgain", ColCreated,
                         [](HistoryGrid& grid) {
                           grid.Clear();
                           // The new date is as long as the old one, so storage given back by
                           // Clear and used again at once would show up in the view.
                           grid.SetCell(ColCreated, 1, u"2018/01/01");
                         }},
        ViewLifetimeCase{"GridMadeLarger", ColProjectName,
                         [](HistoryGrid& grid) { grid.SetRowCount(5000); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct WrittenRowsCase {
  const char* name;
  std::vector<int> writtenRows;  // after the mark
  bool clear;
  int mustCoverFirst, mustCoverLast;  // 0, -1: nothing written
};

class WrittenRows : public testing::TestWithParam<WrittenRowsCase> {};

// A view learns which rows to refresh: all written ones, and at most a block of
// sixteen rows around them more.
TEST_P(WrittenRows, CoverEveryWriteAndLittleElse) {
  const WrittenRowsCase& c = GetParam();
  HistoryGrid grid;
  grid.SetRowCount(1000);
  // Written before the mark, so it must not be reported. In the case of row 37 it would push the
  // end of the range far past the limit.
  grid.SetCell(ColLot, 500, u"before");
  const uint64_t mark = grid.Revision();
  for (int row : c.writtenRows) grid.SetCell(ColProjectName, row, u"A");
  if (c.clear) grid.Clear();
  const RowRange range = grid.RowsWrittenSince(mark);
  if (c.mustCoverLast < c.mustCoverFirst) {
    EXPECT_TRUE(range.empty());
    return;
  }
  EXPECT_LE(range.first, c.mustCoverFirst);
  EXPECT_GE(range.last, c.mustCoverLast);
  // For row 37 the range must lie within rows 22 to 52. A block of sixteen rows from 32 to 47
  // passes, as does the single row.
  EXPECT_GT(range.first, c.mustCoverFirst - 16);
  EXPECT_LT(range.last, c.mustCoverLast + 16);
}

// The answer is one range and not a set: writes to rows 3 and 900 report everything between them
// as well. Clearing reports from row 0, although the headings keep their text.
INSTANTIATE_TEST_SUITE_P(
    Grid, WrittenRows,
    testing::Values(WrittenRowsCase{"Nothing", {}, false, 0, -1},
                    WrittenRowsCase{"OneRow", {37}, false, 37, 37},
                    WrittenRowsCase{"HeaderRow", {0}, false, 0, 0},
                    WrittenRowsCase{"FarApart", {3, 900}, false, 3, 900},
                    WrittenRowsCase{"LastRow", {999}, false, 999, 999},
                    WrittenRowsCase{"Clear", {}, true, 0, 999}),
    [](const auto& info) { return std::string(info.param.name); });

// The one table a row's status is read through: the text the grid shows, the
// tooltip, the colour and the check box that skips the row.
struct StatusRuleCase {
  const char* name;
  RowStatus status;
  std::u16string text;
  RowColour colour;
  bool skippedByCheckBox1;
  bool skippedByCheckBox2;
};

class RowStatusTable : public testing::TestWithParam<StatusRuleCase> {};

TEST_P(RowStatusTable, GivesTextHintColourAndSkipRule) {
  const StatusRuleCase& c = GetParam();
  EXPECT_EQ(StatusText(c.status), c.text);
  EXPECT_EQ(StatusHint(c.status), c.text);
  EXPECT_EQ(ColourOf(c.status), c.colour);
  EXPECT_EQ(SkippedForStatus(c.status, true, false), c.skippedByCheckBox1);
  EXPECT_EQ(SkippedForStatus(c.status, false, true), c.skippedByCheckBox2);
  EXPECT_FALSE(SkippedForStatus(c.status, false, false));
}

// The first check box skips rows lacking a destination, serial folder or usable serial info, the
// second those without serial files. A record cut short is coloured, yet neither box skips it.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RowStatusTable,
    testing::Values(
        StatusRuleCase{"None", RowStatus::None, u"", RowColour::Normal, false, false},
        StatusRuleCase{"NoDestination", RowStatus::NoDestination, u"保存先フォルダ無し", RowColour::NoDestination, true,
                       false},
        StatusRuleCase{"NoSerialFolder", RowStatus::NoSerialFolder, u"連番フォルダ無し", RowColour::NoSerialFolder, true,
                       false},
        StatusRuleCase{"NoSerialInfo", RowStatus::NoSerialInfo, u"連番情報無し", RowColour::NoSerialInfo, true, false},
        StatusRuleCase{"NoSerialFiles", RowStatus::NoSerialFiles, u"連番ファイル無し", RowColour::NoSerialFiles, false,
                       true},
        StatusRuleCase{"SerialInfoUnreadable", RowStatus::SerialInfoUnreadable, u"連番情報読込不可",
                       RowColour::NoSerialInfo, true, false},
        StatusRuleCase{"RecordCutShort", RowStatus::RecordCutShort, u"作業記録不完全", RowColour::NoDestination, false,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// The typed findings of a row and the texts its cells show agree; a text written
// into those cells is a text only. Clearing the grid clears both.
TEST(RowFindings, StatusAndSaveCountAreTypedAndShownAsText) {
  HistoryGrid grid;
  grid.SetStatus(1, RowStatus::NoSerialFolder);
  grid.SetSaveCount(1, 12);
  EXPECT_EQ(grid.Cell(ColStatus, 1), u"連番フォルダ無し");
  EXPECT_EQ(grid.Cell(ColSaveCount, 1), u"12");
  grid.SetCell(ColStatus, 2, u"連番情報無し");
  grid.SetCell(ColSaveCount, 2, u"3");
  EXPECT_EQ(grid.Cell(ColStatus, 2), u"連番情報無し");
  EXPECT_EQ(grid.Status(2), RowStatus::None);
  EXPECT_EQ(grid.SaveCount(2), 0);
  // 151 is the green part of the NoSerialFolder colour, which shows that the colour follows the
  // typed status.
  EXPECT_EQ(StatusColourOfCell(grid, 1, 1)->g, 151);
  EXPECT_FALSE(StatusColourOfCell(grid, 0, 1));
  // Row 2 shows a status text but has no typed status, so it gets no colour.
  EXPECT_FALSE(StatusColourOfCell(grid, 1, 2));
  grid.Clear();
  EXPECT_EQ(grid.Status(1), RowStatus::None);
  EXPECT_EQ(grid.SaveCount(1), 0);
  // Writing another cell of a cleared row must not bring its former status back.
  grid.SetCell(ColProjectName, 1, u"A");
  EXPECT_EQ(grid.Status(1), RowStatus::None);
  grid.SetStatus(1, RowStatus::NoDestination);
  grid.SetRowCount(2);  // halved: the texts move to a fresh arena
  EXPECT_EQ(grid.Status(1), RowStatus::NoDestination);
  EXPECT_EQ(grid.Cell(ColStatus, 1), u"保存先フォルダ無し");
}
