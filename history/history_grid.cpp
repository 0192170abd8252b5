#include "history/history_grid.h"

namespace history {

const std::array<ColumnInfo, kColumnCount>& Columns() {
  static const std::array<ColumnInfo, kColumnCount> columns = {{
      {u"No.", 50},
      {u"プロジェクト名", 300},
      {u"作成年月日", 150},
      {u"project情報", 300},
      {u"保存先フォルダ", 300},
      {u"LOT番号", 100},
      {u"保存回数", 80},
      {u"状態", 200},
  }};
  return columns;
}

HistoryGrid::HistoryGrid() : rows_(kInitialRowCount) {}

void HistoryGrid::SetRowCount(int rows) {
  if (rows < 2) rows = 2;
  rows_.resize(static_cast<size_t>(rows));
  ++revision_;
}

const Text& HistoryGrid::Cell(int col, int row) const {
  static const Text empty;
  if (col < 0 || col >= kColumnCount || row < 0 || row >= RowCount()) return empty;
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void HistoryGrid::SetCell(int col, int row, Text value) {
  if (col < 0 || col >= kColumnCount || row < 0 || row >= RowCount()) return;
  rows_[static_cast<size_t>(row)][static_cast<size_t>(col)] = std::move(value);
  ++revision_;
}

void HistoryGrid::Clear() {
  for (size_t row = 1; row < rows_.size(); ++row)
    for (size_t col = 1; col < kColumnCount; ++col) rows_[row][col].clear();
  ++revision_;
}

RowColour ColourForStatus(TextView status) {
  RowColour colour = RowColour::Normal;
  if (status == StatusNoDestination)
    colour = RowColour::NoDestination;
  else if (status == StatusNoSerialFolder)
    colour = RowColour::NoSerialFolder;
  else if (status == StatusNoSerialInfo || status == StatusSerialInfoUnreadable)
    colour = RowColour::NoSerialInfo;
  else if (status == StatusRecordCutShort)
    colour = RowColour::NoDestination;
  if (status == StatusNoSerialFiles) colour = RowColour::NoSerialFiles;
  return colour;
}

Rgb ColourRgb(RowColour colour) {
  switch (colour) {
    case RowColour::NoDestination: return {255, 0, 0};
    case RowColour::NoSerialFolder: return {255, 151, 0};
    case RowColour::NoSerialInfo: return {160, 160, 0};
    case RowColour::NoSerialFiles: return {255, 204, 0};
    case RowColour::Normal: break;
  }
  return {-1, -1, -1};
}

bool CellTakesStatusColour(int col, int row) { return col >= 1 && row >= 1; }

}  // namespace history
