#pragma once
// The two folders that drive the program: the legacy install folder (found by the
// install probe or chosen in the open dialog) and the Ver.4 projects folder.

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace history {

using platform::Text;
using platform::TextView;

inline constexpr char16_t kWorkLogName[] = u"work_log.txt";
inline constexpr char16_t kProjectsSubfolder[] = u"projects\\";

// home + "\Kestrel4\projects\", home being the application-data folder stripped.
Text DefaultProjectFolderFor(TextView appDataFolder);

struct ProbeEntry {
  const char16_t* folder;
  bool projectsSubfolder;  // the work log lies in "projects\" below the folder
  bool showsUnitPrice;
};
const std::vector<ProbeEntry>& InstallProbeList();

struct ProbeResult {
  Text installFolder;      // for Edit1: the folder and "\"; empty when none found
  Text historySubfolder;   // "projects\" or empty
  bool showUnitPrice = false;
};
// Walks the probe list; the first folder that exists (links followed) wins.
ProbeResult ProbeInstall();

// The chosen file's folder, up to and including its last "\" (or its drive colon,
// if that comes later).
Text FolderOfFile(TextView file);
// HistorySubfolder after a file was chosen in `folder`: "projects\", or empty when
// only the folder itself holds the work log.
Text HistorySubfolderForChosenFolder(TextView folder);

}  // namespace history
