#pragma once
// The serial info files of the rows a conversion will reach soon, named to a
// read-ahead (platform/read_ahead.h) while the walk converts the rows before them,
// so that the system's caches hold them when the walk gets there. The walk itself
// is unchanged: it still checks and reads every file itself. The read-ahead's
// threads end with this object.

#include "history/history_grid.h"
#include "platform/read_ahead.h"

namespace convert {

class RowsAhead {
 public:
  // Rows from 1 up to `lastRow` may be walked.
  RowsAhead(const history::HistoryGrid& grid, int lastRow) : grid_(grid), lastRow_(lastRow) {}

  // The walk is at `row`: the rows up to a depth ahead are named, in batches of half
  // a depth, so the threads are woken once per batch.
  void At(int row);

 private:
  const history::HistoryGrid& grid_;
  const int lastRow_;
  platform::ReadAhead touch_;
  int named_ = 0;  // rows named so far
};

}  // namespace convert
