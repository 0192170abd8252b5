// The read-ahead's looks on Windows: the path as given (Windows looks it up
// itself), plain Win32 calls.
#include <vector>

#include "platform/win/host_win.h"
#include "platform/read_ahead.h"

namespace platform {

namespace {
constexpr DWORD kPiece = DWORD{64} << 10;
}  // namespace

std::optional<HostPath> detail::ReadAheadHostPath(TextView logical) {
  if (logical.empty() || detail::NamesNoFile(logical)) return std::nullopt;
  return detail::Wide(logical);
}

void detail::TouchFile(const HostPath& file, const std::atomic<bool>& stop) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    std::vector<char> buffer(kPiece);
    DWORD got = 0;
    while (!stop.load(std::memory_order_relaxed) && ReadFile(handle, buffer.data(), kPiece, &got, nullptr) && got > 0) {
    }
  }
  CloseHandle(handle);
}

void detail::TouchFolder(const HostPath& folder) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data);
}

void detail::TouchFirstNonEmptyFile(const HostPath& folder, TextView mask, const std::atomic<bool>& stop) {
  std::wstring pattern = detail::WithoutTrailingSeparators(folder);
  if (!pattern.empty() && pattern.back() != L'\\') pattern.push_back(L'\\');
  pattern += detail::Wide(mask);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (stop.load(std::memory_order_relaxed)) break;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (data.nFileSizeHigh | data.nFileSizeLow) != 0) break;
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

}  // namespace platform
