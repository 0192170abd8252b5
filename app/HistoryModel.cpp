/*
 * Serves cells straight from the grid and tells the view about changes in batches. shownRows_ and
 * shownRevision_ hold what the view was last told, and after construction only Sync() moves them.
 * rowCount() answers from shownRows_, so rows added to the grid stay unseen until Sync() announces
 * them.
 */
#include "HistoryModel.h"

#include <algorithm>

#include <QBrush>
#include <QColor>

#include "QtText.h"

namespace app {

using history::HistoryGrid;

// The header row is not counted: a grid of 11 rows shows 10. The grid is held by reference and
// must outlive the model.
HistoryModel::HistoryModel(const HistoryGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), shownRows_(grid.RowCount() - 1), shownRevision_(grid.Revision()) {}

// A table has no child rows, so a valid parent gets 0.
int HistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int HistoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : history::kColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int gridRow = GridRow(index);
  switch (role) {
    case Qt::DisplayRole: return ToQString(grid_.Cell(index.column(), gridRow));
    case Qt::ForegroundRole: return Foreground(index.column(), gridRow);
    case Qt::ToolTipRole: return Hint(index.column(), gridRow);
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
  }
}

QVariant HistoryModel::Foreground(int col, int gridRow) const {
  const auto rgb = history::StatusColourOfCell(grid_, col, gridRow);
  if (!rgb) return {};
  return QBrush(QColor(rgb->r, rgb->g, rgb->b));
}

QVariant HistoryModel::Hint(int col, int gridRow) const {
  // With no hint function or an empty text, the invalid QVariant means no tooltip.
  if (!hint) return {};
  const platform::Text text = hint(col, gridRow);
  if (text.empty()) return {};
  return ToQString(text);
}

// The horizontal headers are grid row 0; the vertical ones grid column 0.
QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const bool horizontal = orientation == Qt::Horizontal;
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(horizontal ? grid_.Cell(section, 0) : grid_.Cell(history::ColNumber, section + 1));
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole: return horizontal ? QVariant() : Hint(history::ColNumber, section + 1);
    default: return {};
  }
}

Qt::ItemFlags HistoryModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void HistoryModel::Sync(RowGrowth growth) {
  const int rows = grid_.RowCount() - 1;
  if (grid_.Revision() == shownRevision_ && rows == shownRows_) return;
  // Read before shownRevision_ moves on, or the rows written in between would go unreported.
  const history::RowRange written = grid_.RowsWrittenSince(shownRevision_);
  shownRevision_ = grid_.Revision();
  // The timer is invalid until the first growth, which therefore passes at once. Rows held back
  // leave shownRows_ behind, so a later call gets past the early return and tries again. Going
  // from 10 to 15 rows inserts model rows 10 to 14.
  if (rows > shownRows_ && (growth == RowGrowth::Now || !sinceGrowth_.isValid() ||
                            sinceGrowth_.elapsed() >= kGrowthIntervalMs)) {
    beginInsertRows({}, shownRows_, rows - 1);
    shownRows_ = rows;
    endInsertRows();
    sinceGrowth_.start();
  } else if (rows < shownRows_) {
    // Never delayed, as the view would go on asking for rows the grid has dropped.
    beginRemoveRows({}, rows, shownRows_ - 1);
    shownRows_ = rows;
    endRemoveRows();
  }
  // Only the rows written since: the view repaints what it shows of them.
  const int first = std::max(written.first, 1), last = std::min(written.last, shownRows_);
  // Grid rows 0 to 12 written with 10 shown become 1 to 10; a write to row 0 alone gives an empty
  // range.
  if (first <= last) emit dataChanged(IndexOfCell(0, first), IndexOfCell(history::kColumnCount - 1, last));
  if (written.first == 0) emit headerDataChanged(Qt::Horizontal, 0, history::kColumnCount - 1);
}

}  // namespace app
