#include "history/folder_scan.h"

#include "platform/dir_search.h"
#include "text/text.h"

namespace history {

namespace {

bool IsDotEntry(const Text& name) { return name == u"." || name == u".."; }

}  // namespace

// The real name of every entry is kept: paths are never passed through the ANSI
// code page, and a file counts with its full 64-bit size as the search reports it
// (links followed; 0 when its status cannot be read). A sub-search that yields
// nothing adds nothing to its parent's total.
int64_t ScanFolder(TextView folder, TextView mask, std::vector<Text>& found, bool recurse,
                   bool foldersOnly, FormPort& port, const FormState& state) {
  const Text prefix = text::NormalizeFolder(folder, true);
  Text pattern = prefix;
  pattern.append(mask);

  platform::DirSearch search;
  platform::DirEntry entry;
  if (!search.First(pattern, entry)) return -1;

  int64_t total = 0;
  do {
    if (PumpAndCheckAbort(port, state)) break;
    if (IsDotEntry(entry.name)) continue;
    Text path = prefix + entry.name;
    if (entry.isFolder) {
      if (foldersOnly) found.push_back(path);
      if (recurse) {
        const int64_t sub = ScanFolder(path, mask, found, recurse, foldersOnly, port, state);
        if (sub > 0) total += sub;
      }
    } else if (!foldersOnly) {
      found.push_back(std::move(path));
      total += entry.size;
    }
  } while (search.Next(entry));
  return total;
}

bool HoldsNonEmptyFile(TextView folder, TextView mask, FormPort& port, const FormState& state) {
  Text pattern = text::NormalizeFolder(folder, true);
  pattern.append(mask);
  platform::DirSearch search;
  platform::DirEntry entry;
  if (!search.First(pattern, entry)) return false;
  do {
    if (PumpAndCheckAbort(port, state)) return false;
    if (!entry.isFolder && entry.size > 0) return true;
  } while (search.Next(entry));
  return false;
}

}  // namespace history
