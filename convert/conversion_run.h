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

// 0: the Ver.4 work log was written; -1: refused before any project file was
// written; -2: stopped part-way, the Ver.4 work log untouched. `installFolder` and
// `projectsFolder` are the texts of Edit1 and Edit2. A failure to write the Ver.4
// work log throws text::FileError, with Busy already cleared.
int ConvertToVer4(FormState& state, const HistoryGrid& grid, FormPort& port,
                  TextView installFolder, TextView projectsFolder);

}  // namespace convert
