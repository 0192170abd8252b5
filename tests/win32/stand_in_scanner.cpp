// Stands in for the programs that open a user's new files for a moment (an
// on-access virus scanner, the search indexer, a sync client), so the tests can
// run the converter beside one under Wine (which enforces share modes between the
// processes of one wineserver). It watches a folder (ReadDirectoryChangesW, with
// its subfolders) and opens every file that is created, written or renamed there
// for reading, sharing read and write but not delete, as soon as the file can be
// opened (a file still open for writing without sharing is tried again at once
// until it can be, as a scanner that scans on close would), and holds it for the
// hold time. Meanwhile the file cannot be renamed, replaced or deleted.
//
// Usage: stand_in_scanner.exe FOLDER [HOLD_MS [MASK]]
//   HOLD_MS  how long each file is held (default 300)
//   MASK     only names matching it ("*" and "?", any case; default every name)
// Prints "ready" once it watches, "held NAME" for each file it took hold of
// (the name relative to FOLDER, UTF-8), and runs until its standard input ends;
// then it lets go of everything and prints "holds N". Exits 2 on bad use or when
// the folder cannot be watched.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = ULONGLONG;  // GetTickCount64 milliseconds

void Say(const std::wstring& line) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr, nullptr);
  std::fputs((utf8 + "\n").c_str(), stdout);
  std::fflush(stdout);
}

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - 32 : c; }

bool Matches(const wchar_t* name, const wchar_t* mask) {
  if (*mask == L'\0') return *name == L'\0';
  if (*mask == L'*') return Matches(name, mask + 1) || (*name && Matches(name + 1, mask));
  return *name && (*mask == L'?' || Upper(*mask) == Upper(*name)) && Matches(name + 1, mask + 1);
}

std::wstring BaseName(const std::wstring& relative) {
  const size_t cut = relative.find_last_of(L'\\');
  return cut == std::wstring::npos ? relative : relative.substr(cut + 1);
}

// Ends the watch when the standard input ends (the test closes its end).
DWORD WINAPI WaitForInputEnd(void* stop) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char byte;
  DWORD got = 0;
  while (ReadFile(input, &byte, 1, &got, nullptr) && got > 0) {
  }
  SetEvent(static_cast<HANDLE>(stop));
  return 0;
}

class Scanner {
 public:
  Scanner(std::wstring folder, DWORD holdMs, std::wstring mask)
      : folder_(std::move(folder)), holdMs_(holdMs), mask_(std::move(mask)) {
    if (!folder_.empty() && folder_.back() != L'\\') folder_ += L'\\';
  }

  bool Watch() {
    directory_ = CreateFileW(folder_.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (directory_ == INVALID_HANDLE_VALUE) return false;
    overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return Arm();
  }

  // Runs until `stop` is set; returns the number of holds.
  int Run(HANDLE stop) {
    Say(L"ready");
    for (;;) {
      const HANDLE waits[] = {stop, overlapped_.hEvent};
      const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, Timeout());
      if (woke == WAIT_OBJECT_0) break;
      if (woke == WAIT_OBJECT_0 + 1 && !TakeChanges()) break;
      TryPending();
      ReleaseDue();
    }
    for (auto& held : held_) CloseHandle(held.second.handle);
    held_.clear();
    return holds_;
  }

 private:
  struct Held {
    HANDLE handle;
    Clock until;
  };

  bool Arm() {
    ResetEvent(overlapped_.hEvent);
    const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    return ReadDirectoryChangesW(directory_, buffer_.data(), static_cast<DWORD>(buffer_.size() * sizeof buffer_[0]), TRUE,
                                 filter, nullptr, &overlapped_, nullptr) ||
           GetLastError() == ERROR_IO_PENDING;
  }

  // At once while a file waits to be opened, else when the next hold ends.
  DWORD Timeout() const {
    if (!pending_.empty()) return 0;
    if (held_.empty()) return INFINITE;
    Clock next = ~Clock{0};
    for (const auto& held : held_) next = std::min(next, held.second.until);
    const Clock now = GetTickCount64();
    return next <= now ? 0 : static_cast<DWORD>(next - now);
  }

  bool TakeChanges() {
    DWORD bytes = 0;
    if (!GetOverlappedResult(directory_, &overlapped_, &bytes, FALSE)) return false;
    const auto* base = reinterpret_cast<const BYTE*>(buffer_.data());
    for (DWORD offset = 0; bytes > 0;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
      const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_MODIFIED ||
          info->Action == FILE_ACTION_RENAMED_NEW_NAME)
        Notice(name);
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
    return Arm();
  }

  void Notice(const std::wstring& name) {
    if (held_.count(name) || !Matches(BaseName(name).c_str(), mask_.c_str())) return;
    pending_[name] = true;
  }

  // Opens what can be opened now; a file that is gone (renamed, removed) is dropped:
  // its new name comes as a change of its own.
  void TryPending() {
    for (auto it = pending_.begin(); it != pending_.end();) {
      const std::wstring& name = it->first;
      HANDLE file = CreateFileW((folder_ + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        if (GetFileType(file) == FILE_TYPE_DISK && !(GetFileAttributesW((folder_ + name).c_str()) & FILE_ATTRIBUTE_DIRECTORY)) {
          held_[name] = Held{file, GetTickCount64() + holdMs_};
          ++holds_;
          Say(L"held " + name);
        } else {
          CloseHandle(file);
        }
        it = pending_.erase(it);
      } else if (const DWORD error = GetLastError(); error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        ++it;
      } else {
        it = pending_.erase(it);
      }
    }
  }

  void ReleaseDue() {
    const Clock now = GetTickCount64();
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->second.until > now) {
        ++it;
        continue;
      }
      CloseHandle(it->second.handle);
      it = held_.erase(it);
    }
  }

  std::wstring folder_;
  DWORD holdMs_;
  std::wstring mask_;
  HANDLE directory_ = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped_{};
  std::vector<DWORD> buffer_ = std::vector<DWORD>(16 * 1024);
  std::map<std::wstring, bool> pending_;
  std::map<std::wstring, Held> held_;
  int holds_ = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 4) {
    std::fputs("usage: stand_in_scanner.exe FOLDER [HOLD_MS [MASK]]\n", stderr);
    return 2;
  }
  const DWORD holdMs = argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 300;
  Scanner scanner(argv[1], holdMs, argc > 3 ? argv[3] : L"*");
  if (!scanner.Watch()) {
    std::fprintf(stderr, "cannot watch the folder (error %lu)\n", GetLastError());
    return 2;
  }
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(CreateThread(nullptr, 0, WaitForInputEnd, stop, 0, nullptr));
  const int holds = scanner.Run(stop);
  Say(L"holds " + std::to_wstring(holds));
  return 0;
}
