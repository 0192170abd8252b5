#pragma once
// The history grid's data: the system's only table of legacy projects. Row 0 holds
// the headers, column 0 the row numbers, rows from 1 the projects. The Qt model in
// app/ shows it; the loader fills it and the conversion reads it.

#include <cstdint>
#include <optional>
#include <vector>

#include "history/row_status.h"
#include "history/text_arena.h"
#include "platform/io_result.h"

namespace history {

using platform::Text;
using platform::TextView;

enum Column : int {
  ColNumber = 0,
  ColProjectName = 1,
  ColCreated = 2,
  ColSerialInfo = 3,
  ColDestination = 4,
  ColLot = 5,
  ColSaveCount = 6,
  ColStatus = 7,
};
inline constexpr int kColumnCount = 8;
inline constexpr int kInitialRowCount = 200;

// Rows from `first` to `last`; empty when first > last.
struct RowRange {
  int first = 1;
  int last = 0;
  bool empty() const { return first > last; }
};

// The table: which text each cell shows. The texts themselves are kept in a
// TextArena, and only the next shrinking of the grid copies them into a new one.
class HistoryGrid {
 public:
  HistoryGrid();
  HistoryGrid(const HistoryGrid&) = delete;
  HistoryGrid& operator=(const HistoryGrid&) = delete;

  int RowCount() const { return static_cast<int>(cells_.size() / kColumnCount); }
  void SetRowCount(int rows);  // at least 2: one fixed row and one data row

  // A cell's text, followed by a zero unit; cells outside the grid read as empty
  // and ignore writes. A view returned here keeps its text until the grid is next
  // made smaller: writing or clearing a cell never changes text handed out.
  TextView Cell(int col, int row) const;
  // The text alone: a row's status and save count are written as values, below.
  void SetCell(int col, int row, TextView value);

  // What the checks found for a row, typed; ColStatus and ColSaveCount show it as
  // text, and only these calls write those cells of a data row. A row never
  // written (or cleared) has RowStatus::None and 0 saves.
  RowStatus Status(int row) const;
  void SetStatus(int row, RowStatus status);
  int32_t SaveCount(int row) const;
  void SetSaveCount(int row, int32_t count);

  // ClearGrid: every cell of rows 1.. and columns 1.. becomes empty; headers,
  // row numbers and the row count stay.
  void Clear();

  // Bumped on every change, so a view can tell whether it must refresh.
  uint64_t Revision() const { return revision_; }
  // The rows written (or cleared) after `revision`: a range that covers all of them
  // and a few neighbours at most, so a view refreshes those rows only. Rows added
  // by SetRowCount are empty and not in it.
  RowRange RowsWrittenSince(uint64_t revision) const;

 private:
  static size_t At(int col, int row) { return static_cast<size_t>(row) * kColumnCount + static_cast<size_t>(col); }
  bool Inside(int col, int row) const { return col >= 0 && col < kColumnCount && row >= 0 && row < RowCount(); }
  void MarkWritten(int row);
  void Compact();

  struct Findings {
    RowStatus status = RowStatus::None;
    int32_t saveCount = 0;
  };
  const Findings& FindingsOf(int row) const;

  std::vector<TextRef> cells_;           // row by row, kColumnCount cells a row
  std::vector<Findings> findings_;       // one a row; a cleared row's reads as none
  std::vector<bool> cleared_;            // rows whose cells from column 1 on read as empty
  TextArena texts_;
  std::vector<uint64_t> blockRevision_;  // the last revision that wrote a block of rows
  uint64_t revision_ = 0;
};

// Whether the cell at (col, row) takes its row's status colour: columns from 1,
// data rows only.
bool CellTakesStatusColour(int col, int row);
// What the views draw a cell in: its row's status colour where the cell takes it,
// else nothing (the view's own colour).
std::optional<Rgb> StatusColourOfCell(const HistoryGrid& grid, int col, int row);

}  // namespace history
