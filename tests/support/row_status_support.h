#pragma once
// Rows as the history loader leaves them, for tests that fill the grid by hand
// with the texts the grid shows.

#include "history/history_grid.h"

namespace testsupport {

// The status whose text is exactly `text`; none for any other text.
inline history::RowStatus StatusShownAs(history::TextView text) {
  for (int i = 1; i < history::kRowStatusCount; ++i) {
    const auto status = static_cast<history::RowStatus>(i);
    if (history::StatusText(status) == text) return status;
  }
  return history::RowStatus::None;
}

// A row whose status cell shows `text`: where the text is exactly a status's, the
// row has that status, as the loader records it; any other text is only written
// into the cell, the row's status staying none.
inline void ShowStatus(history::HistoryGrid& grid, int row, history::TextView text) {
  if (const history::RowStatus status = StatusShownAs(text); status != history::RowStatus::None)
    grid.SetStatus(row, status);
  else
    grid.SetCell(history::ColStatus, row, text);
}

}  // namespace testsupport
