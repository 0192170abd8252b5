// Paths, existence tests, folders and the clock on Windows: a logical path is the
// host path, and every service is the system's own. Each asks the fault seam first.

#include "platform/win/host_win.h"

#include "platform/clock.h"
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

std::wstring CurrentDirectory() {
  std::wstring folder(MAX_PATH, L'\0');
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (n >= folder.size()) {
    folder.resize(n);
    n = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  }
  folder.resize(n < folder.size() ? n : 0);
  return WithoutTrailingSeparators(folder);
}

// The current folder when the program started, taken before anything can change it.
const std::wstring kStartFolder = CurrentDirectory();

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

// What identifies a file or folder on the host, however it is reached.
struct Identity {
  DWORD volume, high, low;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

std::optional<Identity> IdentityOf(const std::wstring& path) {
  HANDLE h = detail::OpenForQuery(path);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const auto identity = IdentityOf(h);
  CloseHandle(h);
  return identity;
}

std::wstring ParentOf(const std::wstring& path) {
  return WithoutTrailingSeparators(detail::FolderPart(WithoutTrailingSeparators(path)));
}

// The path the system reaches through an open handle: links, junctions and
// substituted drives resolved. Empty when the system cannot tell.
std::wstring FinalPath(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) return path.substr(0, n);
    path.resize(n + 1);
  }
  return {};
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

// ---------------------------------------------------------------- paths

std::optional<HostPath> ResolvePath(TextView logical) { return Wide(logical); }

Text LogicalPath(const HostPath& host) { return FromWide(host); }

Text detail::HostStartFolder() { return FromWide(kStartFolder); }

bool LiesWithin(TextView path, TextView folder) {
  if (NamesNoFile(path) || NamesNoFile(folder)) return false;
  const auto wanted = IdentityOf(Wide(folder));
  if (!wanted) return false;
  std::wstring existing = WithoutTrailingSeparators(Wide(path));
  HANDLE h = INVALID_HANDLE_VALUE;
  while ((h = detail::OpenForQuery(existing)) == INVALID_HANDLE_VALUE) {
    const std::wstring parent = ParentOf(existing);
    if (parent.empty() || parent == existing) return false;
    existing = parent;
  }
  std::wstring current = FinalPath(h);
  CloseHandle(h);
  if (current.empty()) current = existing;
  for (;;) {
    if (IdentityOf(current) == wanted) return true;
    const std::wstring parent = ParentOf(current);
    if (parent.empty() || parent == current) return false;
    current = parent;
  }
}

bool SameFile(TextView a, TextView b) {
  if (NamesNoFile(a) || NamesNoFile(b)) return false;
  const auto identity = IdentityOf(Wide(a));
  return identity && identity == IdentityOf(Wide(b));
}

// Windows maps drives and looks up paths itself.
KeepResolvedFolders::KeepResolvedFolders(std::function<void()>) {}
KeepResolvedFolders::~KeepResolvedFolders() = default;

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

// ---------------------------------------------------------------- clock

LocalTime Now() {
  if (std::optional<LocalTime> pinned = detail::PinnedTime()) return *pinned;
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace platform
