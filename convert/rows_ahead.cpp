/*
 * Hands upcoming rows' serial info file names to the read-ahead in batches.
 */
#include "convert/rows_ahead.h"

#include <algorithm>

namespace convert {

void RowsAhead::At(int row) {
  if (!touch_.Enabled()) return;
  touch_.Reached(static_cast<uint64_t>(row));
  const int depth = touch_.Depth();
  // With a depth of 8 and many rows, row 1 names rows 1 to 9, rows 2 to 4 return here, and row 5
  // names 10 to 13.
  if (named_ > row + depth / 2 || named_ >= lastRow_) return;
  const int until = std::min(lastRow_, row + depth);
  for (int ahead = std::max(named_ + 1, row); ahead <= until; ++ahead)
    touch_.File(static_cast<uint64_t>(ahead), grid_.Cell(history::ColSerialInfo, ahead));
  named_ = until;
  touch_.Go();
}

}  // namespace convert
