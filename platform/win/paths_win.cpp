// Paths on Windows: a logical path is the host path, and the system maps drives
// and looks up names itself.

#include "platform/win/host_win.h"

#include "platform/path_pieces.h"
#include "platform/paths.h"

namespace platform {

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

}  // namespace platform
