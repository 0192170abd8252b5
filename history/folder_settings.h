#pragma once
// The two folders that drive the program: the legacy install folder (found by the
// install probe or chosen in the open dialog) and the Ver.4 projects folder.

#include <optional>
#include <vector>

#include "platform/io_result.h"

namespace history {

using platform::Text;
using platform::TextView;

inline constexpr char16_t kWorkLogName[] = u"work_log.txt";
inline constexpr char16_t kProjectsSubfolder[] = u"projects\\";

// home + "\Kestrel4\projects\", home being the application-data folder stripped.
Text DefaultProjectFolderFor(TextView appDataFolder);

struct ProbeEntry {
  Text folder;
  bool projectsSubfolder;  // the work log lies in "projects\" below the folder
  bool showsUnitPrice;
};
// The thirteen folders the legacy editions install to, in the order they are probed.
const std::vector<ProbeEntry>& InstallProbeList();
// The folders the install probe walks: the thirteen, then the "Program Files (x86)"
// twin of each of their "Program Files" entries, in the same order, with the same
// layout and unit-price controls (32-bit editions on 64-bit Windows install there).
const std::vector<ProbeEntry>& InstallProbeOrder();

struct ProbeResult {
  Text installFolder;      // for Edit1: the folder and "\"; empty when none found
  Text historySubfolder;   // "projects\" or empty
  bool showUnitPrice = false;
};
// Walks InstallProbeOrder(); the first folder that the legacy program sees (links
// followed, its VirtualStore copy included) wins.
ProbeResult ProbeInstall();

// HistorySubfolder after a file was chosen in `folder`: "projects\", or empty when
// only the folder itself holds the work log (as the legacy program sees it, its
// VirtualStore copy included).
Text HistorySubfolderForChosenFolder(TextView folder);

}  // namespace history
