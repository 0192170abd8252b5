// Existence tests and folders on Windows: every service is the system's own, and
// each asks the fault seam first.

#include "platform/win/host_win.h"

#include "platform/folders.h"
#include "platform/path_pieces.h"
#include "platform/paths.h"
#include <shlobj.h>

namespace platform {

using detail::Failure;
using detail::Fault;
using detail::FromWide;
using detail::NamesNoFile;
using detail::Wide;
using detail::WithoutTrailingSeparators;

namespace {

// The query failed because the path, its drive or its network location is missing
// or not ready, or its name is invalid or too long for the system's calls.
bool IsMissing(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

bool TargetOpens(const std::wstring& path) {
  HANDLE h = detail::OpenForQuery(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// When a file's attributes cannot be read (access denied, locked), its folder's
// listing still tells whether it is there and is no folder.
bool ListedAsFile(const std::wstring& path) {
  if (path.find_first_of(L"*?") != std::wstring::npos) return false;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolderOnDisk(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A drive's root that is not there is never created: a drive letter that maps to
// nothing names no folder. On failure the error of the creation that failed is
// left as the last error.
bool CreateFolderChain(const std::wstring& path) {
  if (path.empty() || IsFolderOnDisk(path)) return true;
  const std::wstring parent = WithoutTrailingSeparators(detail::FolderPart(path));
  if (parent == path) return false;
  if (!parent.empty() && !CreateFolderChain(parent)) return false;
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  if (IsFolderOnDisk(path)) return true;
  SetLastError(error);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- existence

bool FolderExists(TextView path, bool followLinks) {
  if (DWORD fault = Fault(FileOp::Attributes, path)) return !IsMissing(fault);
  if (NamesNoFile(path)) return false;
  std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return !IsMissing(GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return TargetOpens(wide);
  return true;
}

bool FileExists(TextView path, bool followLinks) {
  const DWORD fault = Fault(FileOp::Attributes, path);
  if (NamesNoFile(path)) return false;
  std::wstring wide = Wide(path);
  if (fault) return !IsMissing(fault) && ListedAsFile(wide);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return !IsMissing(GetLastError()) && ListedAsFile(wide);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  if (followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return TargetOpens(wide);
  return true;
}

// ---------------------------------------------------------------- folders

IoResult detail::CreateFoldersOnce(TextView path) {
  if (DWORD fault = Fault(FileOp::CreateFolder, path)) return Failure(fault);
  if (path.empty() || NamesNoFile(path)) return Failure(ERROR_INVALID_NAME);
  if (CreateFolderChain(WithoutTrailingSeparators(Wide(path)))) return {};
  return Failure(GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND);
}

IoResult SetCurrentFolder(TextView path) {
  if (DWORD fault = Fault(FileOp::SetCurrent, path)) return Failure(fault);
  if (NamesNoFile(path)) return Failure(ERROR_INVALID_NAME);
  return SetCurrentDirectoryW(Wide(path).c_str()) ? IoResult{} : Failure(GetLastError());
}

Text AppDataFolder() {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr,
                              SHGFP_TYPE_CURRENT, buffer)))
    return {};
  return FromWide(WithoutTrailingSeparators(buffer));
}

std::optional<HostPath> ShellOpenTarget(TextView folder) {
  if (NamesNoFile(folder) || !FolderExists(folder, false)) return std::nullopt;
  return Wide(folder);
}

}  // namespace platform
