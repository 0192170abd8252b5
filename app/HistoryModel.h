#pragma once
// The history grid as Qt sees it. Grid row 0 gives the horizontal headers, grid
// rows from 1 the model rows; grid column 0, the fixed row-number column, is
// offered as the vertical header as well. A row's colour comes from the core's
// colour rule (Qt::ForegroundRole), its hint from the form (Qt::ToolTipRole).
//
// The model never follows single cell writes: Sync() compares the grid's row
// count and revision with what the view last saw and reports the difference in
// one go, the rows written since included, so the view repaints only what it shows
// of them. The window calls it at real pump turns and when the core says the grid
// changed, so 100,000 rows cost the same per turn as 10.

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <cstdint>
#include <functional>

#include "form/form_design.h"
#include "history/history_grid.h"

namespace app {

class HistoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit HistoryModel(const history::HistoryGrid& grid, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Takes the grid's changes over: written rows and fewer rows at once; more rows
  // at once with RowGrowth::Now, else at most every kGrowthIntervalMs. Each new row
  // count lays the view out and repaints it whole, while the rows a reading adds
  // lie below the ones on show but for the first screenful.
  enum class RowGrowth { Now, Paced };
  static constexpr int kGrowthIntervalMs = form::kGridGrowthIntervalMs;
  void Sync(RowGrowth growth = RowGrowth::Now);

  // The hint of a cell (column, grid row); empty for none.
  std::function<platform::Text(int col, int gridRow)> hint;

  static int GridRow(const QModelIndex& index) { return index.row() + 1; }
  QModelIndex IndexOfCell(int col, int gridRow) const { return index(gridRow - 1, col); }

 private:
  QVariant Foreground(int col, int gridRow) const;
  QVariant Hint(int col, int gridRow) const;

  const history::HistoryGrid& grid_;
  int shownRows_ = 0;
  uint64_t shownRevision_ = 0;
  QElapsedTimer sinceGrowth_;
};

}  // namespace app
