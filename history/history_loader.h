#pragma once
// Reads the legacy work log into the history grid: one row per distinct project
// name, its save count, and a status text for every failed check of its files.

#include "history/form_state.h"
#include "history/history_grid.h"

namespace history {

// LoadProjectHistory: 1 when reading ended normally (also when the work log exists
// but cannot be opened), 0 when there is no work log or the user pressed ESC.
// `installFolder` is the text of Edit1 as typed.
int LoadProjectHistory(FormState& state, HistoryGrid& grid, FormPort& port,
                       TextView installFolder);

}  // namespace history
