#pragma once
// Reads the legacy work log into the history grid: one row per distinct project
// name, its save count, and a status text for every failed check of its files.

#include "history/form_state.h"
#include "history/history_grid.h"

namespace history {

// The outcome of a reading, with the values it has always returned.
enum class LoadResult : int {
  NotRead = 0,  // no work log was found, or ESC stopped the reading
  Read = 1,     // reading ended normally (also when the work log could not be opened)
};

// `installFolder` is the text of Edit1 as typed.
LoadResult LoadProjectHistory(FormState& state, HistoryGrid& grid, FormPort& port,
                       TextView installFolder);

}  // namespace history
