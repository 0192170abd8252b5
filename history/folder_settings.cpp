// Placeholder: replaced by the real implementation.
#include "history/folder_settings.h"

namespace history {

Text DefaultProjectFolderFor(TextView) { return {}; }
const std::vector<ProbeEntry>& InstallProbeList() { static std::vector<ProbeEntry> v; return v; }
ProbeResult ProbeInstall() { return {}; }
Text FolderOfFile(TextView) { return {}; }
Text HistorySubfolderForChosenFolder(TextView) { return {}; }

}  // namespace history
