// The read-ahead's looks on Windows: the path as given (Windows looks it up
// itself), plain Win32 calls.
//
// Every look starts with an attribute query: it walks the path and reads the
// entry's own record, which fills the system's caches for most of the window
// thread's checks, and it opens no handle. Opening a file or a folder goes through
// the system's handle machinery, which under Wine is one server process serving
// the window thread's own opens, reads and closes too: looks that open handles make
// the window's calls wait their turn. So a look reads the file's bytes or lists the
// folder only when the storage answered the query slowly (kSlowQuery: a network
// drive, a sleeping disk), where what it fetches saves the window's thread far more
// than its calls cost it, and at most kOpeningLooks looks hold handles at once.
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/win/host_win.h"
#include "platform/read_ahead.h"

namespace platform {

namespace {

constexpr DWORD kPiece = DWORD{64} << 10;
constexpr std::chrono::microseconds kSlowQuery{1000};
constexpr int kOpeningLooks = 2;

std::atomic<int> openingLooks{0};

// The attributes of `path`; false when it is not there or answered at once.
bool QueriedSlowly(const std::wstring& path, bool folder) {
  const auto start = std::chrono::steady_clock::now();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return false;
  return std::chrono::steady_clock::now() - start >= kSlowQuery;
}

// One of the kOpeningLooks turns to open handles, if one is free.
class OpeningTurn {
 public:
  OpeningTurn() : taken_(openingLooks.fetch_add(1, std::memory_order_relaxed) < kOpeningLooks) {}
  ~OpeningTurn() { openingLooks.fetch_sub(1, std::memory_order_relaxed); }
  OpeningTurn(const OpeningTurn&) = delete;
  OpeningTurn& operator=(const OpeningTurn&) = delete;
  explicit operator bool() const { return taken_; }

 private:
  const bool taken_;
};

}  // namespace

std::optional<HostPath> detail::ReadAheadHostPath(TextView logical) {
  if (logical.empty() || detail::NamesNoFile(logical)) return std::nullopt;
  return detail::Wide(logical);
}

void detail::TouchFile(const HostPath& file, const std::atomic<bool>& stop) {
  if (!QueriedSlowly(file, false)) return;
  const OpeningTurn turn;
  if (!turn) return;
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

void detail::TouchFolder(const HostPath& folder) { QueriedSlowly(folder, true); }

void detail::TouchFirstNonEmptyFile(const HostPath& folder, TextView mask, const std::atomic<bool>& stop) {
  if (!QueriedSlowly(folder, true)) return;
  const OpeningTurn turn;
  if (!turn) return;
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
