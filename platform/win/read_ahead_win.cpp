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
//
// Under Wine a folder's listing also holds one lock of the whole process while it
// asks the storage about each entry it returns: on slow storage a look's listing
// makes the window thread's own listing wait until it is done. So the owner's checks
// go first (OwnerMayCheck): once its step's looks are done it waits, its event loop
// turning, until no look holds handles, and no look takes a turn to open handles
// until the owner has moved on to its next step. A look waits for its turn rather
// than give it up, so that every step it was named for is looked at.
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/win/host_win.h"
#include "platform/read_ahead.h"
#include "platform/slim_lock.h"

namespace platform {

namespace {

constexpr DWORD kPiece = DWORD{64} << 10;
constexpr std::chrono::microseconds kSlowQuery{1000};
constexpr int kOpeningLooks = 2;
constexpr std::chrono::milliseconds kStopSeenWithin{5};
// Turns to open handles: at most kOpeningLooks at once, and none given while the
// owner waits for its checks to go first.
struct OpeningTurns {
  SlimLock lock;
  SlimCondition freed;
  int taken = 0;
  bool ownerFirst = false;
};
OpeningTurns turns;

// The attributes of `path`; false when it is not there or answered at once.
bool QueriedSlowly(const std::wstring& path, bool folder) {
  const auto start = std::chrono::steady_clock::now();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return false;
  return std::chrono::steady_clock::now() - start >= kSlowQuery;
}

// A turn to open handles, waited for until one is given or the read-ahead stops.
class OpeningTurn {
 public:
  explicit OpeningTurn(const std::atomic<bool>& stop) {
    std::unique_lock guard(turns.lock);
    while (!stop.load(std::memory_order_relaxed)) {
      if (turns.taken < kOpeningLooks && !turns.ownerFirst) {
        ++turns.taken;
        taken_ = true;
        return;
      }
      turns.freed.WaitFor(guard, kStopSeenWithin);
    }
  }
  ~OpeningTurn() {
    if (!taken_) return;
    {
      std::lock_guard guard(turns.lock);
      --turns.taken;
    }
    turns.freed.NotifyAll();
  }
  OpeningTurn(const OpeningTurn&) = delete;
  OpeningTurn& operator=(const OpeningTurn&) = delete;
  explicit operator bool() const { return taken_; }

 private:
  bool taken_ = false;
};

}  // namespace

std::optional<HostPath> detail::ReadAheadHostPath(TextView logical) {
  if (logical.empty() || detail::NamesNoFile(logical)) return std::nullopt;
  return detail::Wide(logical);
}

void detail::TouchFile(const HostPath& file, const std::atomic<bool>& stop) {
  if (!QueriedSlowly(file, false)) return;
  const OpeningTurn turn(stop);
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
  const OpeningTurn turn(stop);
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

bool detail::OwnerMayCheck() {
  std::lock_guard guard(turns.lock);
  turns.ownerFirst = true;
  return turns.taken == 0;
}

void detail::AwaitOwnerMayCheck(std::chrono::milliseconds most) {
  std::unique_lock guard(turns.lock);
  turns.freed.WaitFor(guard, most, [] { return turns.taken == 0; });
}

void detail::OwnerChecked() {
  {
    std::lock_guard guard(turns.lock);
    if (!turns.ownerFirst) return;
    turns.ownerFirst = false;
  }
  turns.freed.NotifyAll();
}

}  // namespace platform
