#pragma once
// ScanFolder: the entries of one folder that match a mask; their full paths are
// appended to `found` and the sum of the listed files' sizes is returned, or -1
// when the search yields no entry at all. Pumps once per entry and stops early on ESC.

#include <cstdint>
#include <vector>

#include "history/form_state.h"

namespace history {

int64_t ScanFolder(TextView folder, TextView mask, std::vector<Text>& found, bool recurse,
                   bool foldersOnly, FormPort& port, const FormState& state);

}  // namespace history
