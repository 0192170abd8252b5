// The folders of the VirtualStore rule as the system names them. They do not
// change while the program runs, so each is asked for once.
#include "platform/win/host_win.h"

#include <algorithm>

#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/virtual_store.h"

namespace platform {

namespace {

Text KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  Text folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
    folder = detail::FromWide(detail::WithoutTrailingSeparators(path));
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

Text LocalAppDataFolder() {
  static const Text folder = KnownFolder(FOLDERID_LocalAppData);
  return folder;
}

const std::vector<Text>& ProgramFilesFolders() {
  static const std::vector<Text> folders = [] {
    std::vector<Text> found;
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
      Text folder = KnownFolder(*id);
      if (!folder.empty() && std::find(found.begin(), found.end(), folder) == found.end())
        found.push_back(std::move(folder));
    }
    return found;
  }();
  return folders;
}

}  // namespace platform
