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

// Whether ScanFolder(folder, mask, found, false, false, ...) would return more than
// 0, found without listing: a file's size is never negative, so the first file of
// more than 0 bytes decides and the entries after it are not looked at. Pumps once
// per entry looked at and stops on ESC as ScanFolder does (false when no such file
// came before).
bool HoldsNonEmptyFile(TextView folder, TextView mask, FormPort& port, const FormState& state);

}  // namespace history
