#include "history/history_grid.h"

#include <algorithm>

#include "text/text.h"

namespace history {

namespace {

constexpr int kRowsPerBlock = 16;  // rows that share a revision mark

// Row 0 (the headers) is a block of its own, the other rows share blocks.
size_t BlockOf(int row) { return row == 0 ? 0 : 1 + static_cast<size_t>(row - 1) / kRowsPerBlock; }
int FirstRowOf(size_t block) { return block == 0 ? 0 : 1 + static_cast<int>(block - 1) * kRowsPerBlock; }

}  // namespace

HistoryGrid::HistoryGrid() { SetRowCount(kInitialRowCount); }

void HistoryGrid::SetRowCount(int rows) {
  if (rows < 2) rows = 2;
  const bool halved = rows * 2 <= RowCount();
  cells_.resize(At(0, rows));
  cleared_.resize(static_cast<size_t>(rows), false);
  findings_.resize(static_cast<size_t>(rows));
  blockRevision_.resize(BlockOf(rows - 1) + 1, 0);
  if (halved) Compact();
  ++revision_;
}

TextView HistoryGrid::Cell(int col, int row) const {
  if (!Inside(col, row) || (col > 0 && cleared_[static_cast<size_t>(row)])) return u"";
  return texts_.View(cells_[At(col, row)]);
}

// A cell written with the text it shows keeps its text; any other value is added
// to the arena.
void HistoryGrid::SetCell(int col, int row, TextView value) {
  if (!Inside(col, row)) return;
  if (cleared_[static_cast<size_t>(row)]) {
    std::fill(cells_.begin() + At(1, row), cells_.begin() + At(0, row + 1), TextRef());
    cleared_[static_cast<size_t>(row)] = false;
    findings_[static_cast<size_t>(row)] = {};
  }
  TextRef& cell = cells_[At(col, row)];
  if (texts_.View(cell) != value) cell = texts_.Add(value);
  MarkWritten(row);
}

const HistoryGrid::Findings& HistoryGrid::FindingsOf(int row) const {
  static const Findings kNone;
  if (!Inside(0, row) || cleared_[static_cast<size_t>(row)]) return kNone;
  return findings_[static_cast<size_t>(row)];
}

RowStatus HistoryGrid::Status(int row) const { return FindingsOf(row).status; }

int32_t HistoryGrid::SaveCount(int row) const { return FindingsOf(row).saveCount; }

void HistoryGrid::SetStatus(int row, RowStatus status) {
  if (!Inside(ColStatus, row)) return;
  SetCell(ColStatus, row, StatusText(status));
  findings_[static_cast<size_t>(row)].status = status;
}

void HistoryGrid::SetSaveCount(int row, int32_t count) {
  if (!Inside(ColSaveCount, row)) return;
  SetCell(ColSaveCount, row, text::IntToText(count));
  findings_[static_cast<size_t>(row)].saveCount = count;
}

void HistoryGrid::MarkWritten(int row) { blockRevision_[BlockOf(row)] = ++revision_; }

// Only marks the rows: their cells from column 1 on read as empty from now on,
// and their texts go when the grid is next made smaller.
void HistoryGrid::Clear() {
  std::fill(cleared_.begin() + 1, cleared_.end(), true);
  ++revision_;
  std::fill(blockRevision_.begin(), blockRevision_.end(), revision_);
}

// The cells as they read move to a fresh arena; the texts of cleared, dropped and
// rewritten cells go with the old one.
void HistoryGrid::Compact() {
  TextArena fresh;
  for (int row = 0; row < RowCount(); ++row) {
    for (int col = 0; col < kColumnCount; ++col) cells_[At(col, row)] = fresh.Add(Cell(col, row));
    if (cleared_[static_cast<size_t>(row)]) findings_[static_cast<size_t>(row)] = {};
  }
  texts_ = std::move(fresh);
  std::fill(cleared_.begin(), cleared_.end(), false);
}

RowRange HistoryGrid::RowsWrittenSince(uint64_t revision) const {
  RowRange range;
  for (size_t block = 0; block < blockRevision_.size(); ++block) {
    if (blockRevision_[block] <= revision) continue;
    if (range.empty()) range.first = FirstRowOf(block);
    range.last = std::min(FirstRowOf(block + 1), RowCount()) - 1;
  }
  return range;
}

bool CellTakesStatusColour(int col, int row) { return col >= 1 && row >= 1; }

std::optional<Rgb> StatusColourOfCell(const HistoryGrid& grid, int col, int row) {
  if (!CellTakesStatusColour(col, row)) return std::nullopt;
  const RowColour colour = ColourOf(grid.Status(row));
  if (colour == RowColour::Normal) return std::nullopt;
  return ColourRgb(colour);
}

}  // namespace history
