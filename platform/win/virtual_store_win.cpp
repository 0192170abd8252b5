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

// The system's own Program Files folder. A 32-bit program on 64-bit Windows is
// given "Program Files (x86)" for FOLDERID_ProgramFiles (and FOLDERID_ProgramFilesX64
// fails for it); 64-bit Windows names the real one in %ProgramW6432% for every
// program, 32-bit Windows has no such variable and FOLDERID_ProgramFiles is its own.
Text SystemProgramFiles() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"ProgramW6432", path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) return detail::FromWide(detail::WithoutTrailingSeparators(path));
  return KnownFolder(FOLDERID_ProgramFiles);
}

}  // namespace

Text LocalAppDataFolder() {
  static const Text folder = KnownFolder(FOLDERID_LocalAppData);
  return folder;
}

const std::vector<Text>& ProgramFilesFolders() {
  static const std::vector<Text> folders = [] {
    std::vector<Text> found;
    for (Text folder : {SystemProgramFiles(), KnownFolder(FOLDERID_ProgramFilesX86)}) {
      if (!folder.empty() && std::find(found.begin(), found.end(), folder) == found.end())
        found.push_back(std::move(folder));
    }
    return found;
  }();
  return folders;
}

}  // namespace platform
