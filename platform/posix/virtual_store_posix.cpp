// The folders of the VirtualStore rule as Wine lays them out in the prefix.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/virtual_store.h"

#include "platform/folders.h"

namespace platform {

namespace {

// Beside the roaming folder that AppDataFolder names in the prefix.
Text LocalBesideRoaming(const Text& roaming) {
  constexpr TextView kUsers = u"C:\\users\\";
  constexpr TextView kRoaming = u"\\AppData\\Roaming";
  if (!roaming.starts_with(kUsers) || !roaming.ends_with(kRoaming)) return {};
  return roaming.substr(0, roaming.size() - TextView(u"Roaming").size()) + u"Local";
}

}  // namespace

// AppDataFolder reads the user database for the login name, so the folder found is
// kept while WINEPREFIX names the same prefix.
Text LocalAppDataFolder() {
  const char* prefix = getenv("WINEPREFIX");
  const std::string key = prefix ? prefix : "";
  thread_local std::optional<std::string> keptFor;
  thread_local Text kept;
  if (keptFor == key && !kept.empty()) return kept;
  kept = LocalBesideRoaming(AppDataFolder());
  keptFor = key;
  return kept;
}

const std::vector<Text>& ProgramFilesFolders() {
  static const std::vector<Text> folders = {u"C:\\Program Files", u"C:\\Program Files (x86)"};
  return folders;
}

}  // namespace platform
