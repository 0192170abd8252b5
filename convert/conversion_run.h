#pragma once
// ConvertToVer4: migrates the projects of the history grid into the Ver.4 projects
// folder, one project file each under the first free number, then writes the Ver.4
// work log after backing up the old one.

#include "history/form_state.h"
#include "history/history_grid.h"

namespace convert {

using history::FormPort;
using history::FormState;
using history::HistoryGrid;
using platform::Text;
using platform::TextView;

// The outcome of a run, with the values the run has always returned.
enum class ConvertResult : int {
  Saved = 0,     // the Ver.4 work log was written
  Refused = -1,  // refused before any project file was written
  Stopped = -2,  // stopped part-way; the Ver.4 work log untouched
};

// `installFolder` and `projectsFolder` are the texts of Edit1 and Edit2. A failure
// to write the Ver.4 work log throws text::FileError, with Busy already cleared.
ConvertResult ConvertToVer4(FormState& state, const HistoryGrid& grid, FormPort& port,
                  TextView installFolder, TextView projectsFolder);

}  // namespace convert
