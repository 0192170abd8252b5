// The folders of the VirtualStore rule as Wine lays them out in the prefix.
#include "platform/virtual_store.h"

namespace platform {

// Beside the roaming folder that AppDataFolder names in the prefix.
Text LocalAppDataFolder() {
  constexpr TextView kUsers = u"C:\\users\\";
  constexpr TextView kRoaming = u"\\AppData\\Roaming";
  const Text roaming = AppDataFolder();
  if (!roaming.starts_with(kUsers) || !roaming.ends_with(kRoaming)) return {};
  return roaming.substr(0, roaming.size() - TextView(u"Roaming").size()) + u"Local";
}

const std::vector<Text>& ProgramFilesFolders() {
  static const std::vector<Text> folders = {u"C:\\Program Files", u"C:\\Program Files (x86)"};
  return folders;
}

}  // namespace platform
