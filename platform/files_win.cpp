// Reading and writing files on Windows. Reading accepts files on a disk only (no
// pipe, device or console). Writes go through a temporary file in the target's
// folder, flushed through the handle that wrote it, so a target is either its old
// self or complete; a writer killed half-way leaves a temporary file that
// RemoveStaleTemporaries takes away. Each operation asks the fault seam first.

#include "platform/host_win.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "platform/flushing_threads.h"

namespace platform {

using detail::Failure;
using detail::Fault;
using detail::NamesNoFile;
using detail::Wide;
using detail::WriteFailure;

namespace {

// The folders deferred writes went to since the last FlushAll, as the writers named them.
struct DeferredFolders {
  std::mutex lock;
  std::set<Text> folders;
};

DeferredFolders& Deferred() {
  static DeferredFolders folders;
  return folders;
}

// The folder part of a logical path, without its separator.
Text LogicalFolderOf(TextView path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == TextView::npos ? Text() : Text(path.substr(0, cut));
}

// What the reader says of a pipe, a device or a console.
IoResult NotARegularFile() {
  return IoResult{false, static_cast<int>(ERROR_INVALID_FUNCTION), u"通常のファイルではありません。"};
}

// Reopens a file this process just made (and nobody else knows of) to flush it.
bool FlushByName(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = FlushFileBuffers(h);
  CloseHandle(h);
  return ok;
}

// "<start><pid>-<n>.tmp" in the target's folder. No project file or work log ever
// starts with ".~".
constexpr std::wstring_view kTemporaryStart = L".~lumora-";
constexpr std::wstring_view kTemporaryEnd = L".tmp";

std::wstring TemporaryName(const std::wstring& target) {
  static std::atomic<unsigned> counter{0};
  return detail::FolderPart(target) + std::wstring(kTemporaryStart) +
         std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
         std::wstring(kTemporaryEnd);
}

// The process that made a temporary file of ours, or 0 when the name is not one.
DWORD WriterOfTemporary(std::wstring_view name) {
  if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd)) return 0;
  name.remove_prefix(kTemporaryStart.size());
  unsigned long long pid = 0;
  size_t digits = 0;
  for (; digits < name.size() && digits < 10 && name[digits] >= L'0' && name[digits] <= L'9'; ++digits)
    pid = pid * 10 + (name[digits] - L'0');
  const bool ours = digits > 0 && digits < name.size() && name[digits] == L'-' && pid <= 0xFFFFFFFFull;
  return ours ? static_cast<DWORD>(pid) : 0;
}

bool StillRuns(DWORD pid) {
  if (pid == GetCurrentProcessId()) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// Fails unless the open handle is a file on a disk (not a pipe, a device or a console).
IoResult RequireDiskFile(HANDLE h) {
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_DISK) return {};
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return Failure(GetLastError());
  return NotARegularFile();
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  constexpr size_t kChunk = 1u << 30;
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kChunk));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return false;
    if (written == 0) return SetLastError(ERROR_DISK_FULL), false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Writes the temporary file and, with `flushNow`, flushes it through the writing
// handle; false with the stage of the failure. The handle stays open.
bool FillTemporary(HANDLE h, TextView path, std::string_view bytes, bool flushNow, IoResult& failure,
                   const std::function<void()>& between) {
  DWORD error = Fault(FileOp::Write, path);
  for (size_t done = 0; !error && done < bytes.size();) {
    const size_t piece = between ? std::min(kWritePiece, bytes.size() - done) : bytes.size();
    if (!WriteAll(h, bytes.substr(done, piece))) error = GetLastError();
    done += piece;
    if (!error && between && done < bytes.size()) between();
  }
  if (!error && flushNow) error = Fault(FileOp::Flush, path);
  if (!error && flushNow && !FlushFileBuffers(h)) error = GetLastError();
  if (error) failure = WriteFailure(error, IoResult::Stage::Write);
  return !error;
}

// A named deferred file's handle goes to the flushing threads, which flush the file
// through it (a flush that reopened the file would fail on a file another program
// holds open) and close it; the fault seam is asked there, with the file's path and
// the hook in force now.
void HandOverNamed(HANDLE h, TextView path) {
  FlushingThreads::ForDeferredFiles().HandOver([h, path = Text(path), hook = detail::CurrentFaultHook()] {
    const DWORD fault = static_cast<DWORD>(hook.Ask(FileOp::Flush, path));
    const IoResult flushed = fault ? Failure(fault) : FlushFileBuffers(h) ? IoResult{} : Failure(GetLastError());
    CloseHandle(h);
    return flushed;
  });
}

}  // namespace

// ---------------------------------------------------------------- reading

InputFile::~InputFile() { Close(); }

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

IoResult InputFile::Open(TextView path, Share share) {
  Close();
  if (DWORD fault = Fault(FileOp::OpenRead, path)) return Failure(fault);
  if (NamesNoFile(path)) return Failure(ERROR_INVALID_NAME);
  DWORD sharing = share == Share::ReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failure(GetLastError());
  if (IoResult disk = RequireDiskFile(h); !disk) {
    CloseHandle(h);
    return disk;
  }
  handle_ = h;
  return {};
}

IoResult InputFile::Read(void* buffer, size_t size, size_t& got) {
  got = 0;
  if (!handle_) return Failure(ERROR_INVALID_HANDLE);
  if (DWORD fault = Fault(FileOp::Read, {})) return Failure(fault);
  DWORD read = 0;
  DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(handle_, buffer, wanted, &read, nullptr)) return Failure(GetLastError());
  got = read;
  return {};
}

bool InputFile::IsOpen() const { return handle_ != nullptr; }

void InputFile::Close() {
  if (!handle_) return;
  CloseHandle(handle_);
  handle_ = nullptr;
}

IoResult ReadWholeFile(TextView path, Share share, std::string& bytes) {
  InputFile file;
  if (IoResult opened = file.Open(path, share); !opened) return opened;
  std::string content;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
    content.reserve((static_cast<size_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  char block[64 * 1024];
  for (size_t got = 0;;) {
    if (IoResult read = file.Read(block, sizeof block, got); !read) return read;
    if (got == 0) break;
    content.append(block, got);
  }
  bytes = std::move(content);
  return {};
}

// ---------------------------------------------------------------- writing

// The temporary file is open for reading and moving by others while it is written
// and named (as the naming itself moves it), never for writing; a deferred file is
// named as soon as it is written, and its handle goes to the flushing threads.
IoResult WriteFileAtomically(TextView path, std::string_view bytes, Replace replace,
                             Durability durability, const std::function<void()>& betweenPieces) {
  if (DWORD fault = Fault(FileOp::Create, path)) return WriteFailure(fault, IoResult::Stage::Create);
  if (NamesNoFile(path)) return WriteFailure(ERROR_INVALID_NAME, IoResult::Stage::Create);
  std::wstring target = Wide(path);
  std::wstring temporary;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryName(target);
    h = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return WriteFailure(GetLastError(), IoResult::Stage::Create);

  IoResult result;
  if (!FillTemporary(h, path, bytes, durability == Durability::Flush, result, betweenPieces)) {
    CloseHandle(h);
    DeleteFileW(temporary.c_str());
    return result;
  }
  DWORD error = Fault(FileOp::Rename, path);
  DWORD flags = MOVEFILE_WRITE_THROUGH |
                (replace == Replace::Existing ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!error && !MoveFileExW(temporary.c_str(), target.c_str(), flags)) error = GetLastError();
  if (error) {
    CloseHandle(h);
    DeleteFileW(temporary.c_str());
    return WriteFailure(error, IoResult::Stage::Create);
  }
  if (durability == Durability::Deferred) {
    {
      std::lock_guard guard(Deferred().lock);
      Deferred().folders.insert(LogicalFolderOf(path));
    }
    HandOverNamed(h, path);
    return result;
  }
  CloseHandle(h);
  return result;
}

// CopyFileW makes the copy beside its target under a temporary name; it is flushed
// and moved into place without replacing, so a copy cut short (a crash, a full
// disk) never stands under the target's name, and an existing target stays.
IoResult CopyFileNoReplace(TextView from, TextView to) {
  for (FileOp op : {FileOp::Copy, FileOp::Create, FileOp::Write})
    if (DWORD fault = Fault(op, to)) return Failure(fault);
  if (NamesNoFile(from) || NamesNoFile(to)) return Failure(ERROR_INVALID_NAME);
  const std::wstring target = Wide(to);
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return Failure(ERROR_FILE_EXISTS);
  {
    InputFile source;  // a pipe or a device is no work log to copy
    if (IoResult opened = source.Open(from, Share::ReadWrite); !opened) return opened;
  }
  const std::wstring temporary = TemporaryName(target);
  if (!CopyFileW(Wide(from).c_str(), temporary.c_str(), TRUE)) return Failure(GetLastError());
  DWORD error = Fault(FileOp::Flush, to);
  if (!error && !FlushByName(temporary)) error = GetLastError();
  if (!error) error = Fault(FileOp::Rename, to);
  if (!error && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error) {
    DeleteFileW(temporary.c_str());
    return Failure(error);
  }
  return {};
}

// Each deferred file is flushed through its own handle on the flushing threads; the
// names were written through as they were given. The fault seam is asked for each
// folder written into, on the threads, with the hook in force now.
IoResult FlushAll(const std::function<void()>& between) {
  FlushingThreads& threads = FlushingThreads::ForDeferredFiles();
  IoResult first = threads.WaitForAll(between);
  std::set<Text> folders;
  {
    std::lock_guard guard(Deferred().lock);
    folders.swap(Deferred().folders);
  }
  const detail::FaultHookInForce hook = detail::CurrentFaultHook();
  for (const Text& folder : folders)
    threads.HandOver([hook, folder] {
      const DWORD fault = static_cast<DWORD>(hook.Ask(FileOp::Flush, folder));
      return fault ? Failure(fault) : IoResult{};
    });
  IoResult asked = threads.WaitForAll(between);
  return first ? asked : first;
}

IoResult RemoveStaleTemporaries(TextView folder) {
  if (DWORD fault = Fault(FileOp::Search, folder)) return Failure(fault);
  if (NamesNoFile(folder)) return Failure(ERROR_INVALID_NAME);
  std::wstring base = detail::WithoutTrailingSeparators(Wide(folder));
  if (!base.empty() && !detail::IsSeparator(base.back())) base += L'\\';
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((base + std::wstring(kTemporaryStart) + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return Failure(GetLastError());
  do {
    const DWORD writer = WriterOfTemporary(data.cFileName);
    if (writer && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !StillRuns(writer))
      DeleteFileW((base + data.cFileName).c_str());
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return {};
}

}  // namespace platform
