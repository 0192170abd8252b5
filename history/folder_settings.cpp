/*
 * Works out where the legacy install and the Ver.4 projects folder lie. The install probe walks a
 * fixed list of folders, extended once with their 32-bit twins, and turns the first hit into an
 * install folder, a history subfolder and a unit-price flag. For a folder the user chose, the
 * subfolder is decided by looking for the work log itself. Both lists are built on first use and
 * then shared by reference.
 */
#include "history/folder_settings.h"

#include "platform/folders.h"
#include "platform/virtual_store.h"
#include "text/text.h"

namespace history {

namespace {

constexpr char16_t kVer4ProjectsBelowHome[] = u"\\Kestrel4\\projects\\";

// Plain joining: the folder must already end with a separator, and the subfolder must be empty or
// end with one.
Text WorkLogIn(TextView folderWithSeparator, TextView subfolder) {
  Text path(folderWithSeparator);
  path += subfolder;
  path += kWorkLogName;
  return path;
}

bool LegacyProgramSeesFile(TextView path) { return platform::FileExists(platform::LegacyProgramFile(path)); }

}  // namespace

// Without an application-data folder there is no place to default to: the
// result is empty, so Edit2 starts empty and the conversion asks for a folder
// instead of aiming at "\\Kestrel4\projects\", a network share nobody has.
Text DefaultProjectFolderFor(TextView appDataFolder) {
  if (appDataFolder.empty()) return {};
  Text folder = text::NormalizeFolder(appDataFolder, false);
  folder += kVer4ProjectsBelowHome;
  return folder;
}

const std::vector<ProbeEntry>& InstallProbeList() {
  static const std::vector<ProbeEntry> entries = {
      {u"C:\\Kestrel3Zentra対応版", true, false},
      {u"C:\\Kestrel3", true, false},
      {u"C:\\Kestrel3単サイズ版", true, false},
      {u"C:\\Tamarind3", true, false},
      {u"C:\\Kestrel2", false, false},
      {u"C:\\Kestrel", false, false},
      {u"C:\\KestrelZentra対応版", false, false},
      {u"C:\\QuarrystoneZentra", false, false},
      {u"C:\\Program Files\\Kestrel2", false, false},
      {u"C:\\Program Files\\Kestrel", false, true},
      {u"C:\\Program Files\\KestrelZentra対応版", false, false},
      {u"C:\\Program Files\\QuarrystoneZentra", false, false},
      {u"C:\\Kestrel3LE", true, false},
  };
  return entries;
}

const std::vector<ProbeEntry>& InstallProbeOrder() {
  static const std::vector<ProbeEntry> entries = [] {
    constexpr TextView kProgramFiles = u"C:\\Program Files\\";
    constexpr TextView kProgramFilesX86 = u"C:\\Program Files (x86)\\";
    std::vector<ProbeEntry> order = InstallProbeList();
    // Walks the original list, not `order`, because push_back may reallocate the vector being
    // iterated. Four entries match, so the order holds 13 + 4 = 17 folders.
    for (const ProbeEntry& entry : InstallProbeList()) {
      if (!entry.folder.starts_with(kProgramFiles)) continue;
      ProbeEntry twin = entry;
      twin.folder = Text(kProgramFilesX86) + entry.folder.substr(kProgramFiles.size());
      order.push_back(std::move(twin));
    }
    return order;
  }();
  return entries;
}

ProbeResult ProbeInstall() {
  for (const ProbeEntry& entry : InstallProbeOrder()) {
    // Only the folder is tested, so one without a work log still ends the walk.
    if (!platform::LegacyProgramFolder(entry.folder, true)) continue;
    ProbeResult found;
    found.installFolder = text::NormalizeFolder(entry.folder, true);
    if (entry.projectsSubfolder) found.historySubfolder = kProjectsSubfolder;
    found.showUnitPrice = entry.showsUnitPrice;
    return found;
  }
  return {};
}

Text HistorySubfolderForChosenFolder(TextView folder) {
  const Text base = text::NormalizeFolder(folder, true);
  const bool inSubfolder = LegacyProgramSeesFile(WorkLogIn(base, kProjectsSubfolder));
  const bool inFolder = LegacyProgramSeesFile(WorkLogIn(base, u""));
  // With the work log in both places or in neither, "projects\" is the answer.
  if (!inSubfolder && inFolder) return {};
  return kProjectsSubfolder;
}

}  // namespace history
