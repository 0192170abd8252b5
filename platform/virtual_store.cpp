// The VirtualStore twin of a path below a Program Files folder, and the files and
// folders the legacy program sees through it.
#include "platform/virtual_store.h"

#include "platform/folders.h"
#include "platform/internal.h"
#include "platform/path_pieces.h"
#include "platform/paths.h"

namespace platform {

namespace {

constexpr TextView kVirtualStore = u"\\VirtualStore";

// What follows `folder` in `full` (empty, or "\" and names) when `full` is that
// folder or lies in it; both are full paths.
std::optional<TextView> PartBelow(TextView full, TextView folder) {
  if (full.size() < folder.size() || !SameNameIgnoringCase(full.substr(0, folder.size()), folder))
    return std::nullopt;
  const TextView rest = full.substr(folder.size());
  if (!rest.empty() && rest[0] != u'\\') return std::nullopt;
  return rest;
}

}  // namespace

std::optional<Text> VirtualStoreTwin(TextView path) {
  const std::optional<Text> full = FullPath(path);
  if (!full) return std::nullopt;
  for (const Text& programFiles : ProgramFilesFolders()) {
    const std::optional<TextView> rest = PartBelow(*full, programFiles);
    if (!rest || !StartsWithDrive(programFiles)) continue;
    const Text local = LocalAppDataFolder();
    if (local.empty()) return std::nullopt;
    return local + Text(kVirtualStore) + programFiles.substr(2) + Text(*rest);
  }
  return std::nullopt;
}

Text LegacyProgramFile(TextView path) {
  if (auto twin = VirtualStoreTwin(path); twin && FileExists(*twin, /*followLinks=*/false)) return *twin;
  return Text(path);
}

std::optional<Text> LegacyProgramFolder(TextView path, bool followLinks) {
  if (FolderExists(path, followLinks)) return Text(path);
  if (auto twin = VirtualStoreTwin(path); twin && FolderExists(*twin, followLinks)) return twin;
  return std::nullopt;
}

}  // namespace platform
