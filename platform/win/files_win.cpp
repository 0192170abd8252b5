// Reading and writing files on Windows. Reading accepts files on a disk only (no
// pipe, device or console). Writing (the host side of AtomicFile) goes through a
// temporary file in the target's folder, flushed through the handle that wrote it
// before it is named; a writer killed half-way leaves a temporary file that
// RemoveStaleTemporaries takes away.

#include "platform/win/host_win.h"

#include "platform/files.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/flushing_threads.h"
#include "platform/path_pieces.h"
#include "platform/pending_file.h"

namespace platform {

using detail::Failure;
using detail::Fault;
using detail::NamesNoFile;
using detail::Wide;

namespace {

std::wstring Ascii(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring TemporaryName(const std::wstring& target) {
  return detail::FolderPart(target) + Ascii(detail::TemporaryName(GetCurrentProcessId()));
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
  return detail::NotARegularFile(ERROR_INVALID_FUNCTION);
}

IoResult LastError() { return Failure(GetLastError()); }

// ---------------------------------------------------------------- a file being written

// A temporary file in the target's folder, open while it is written and named (others
// may read it, or move it as the naming does, but not write it); whatever has not
// been given the target's name is gone when the object is.
class WinPendingFile final : public detail::PendingFile {
 public:
  explicit WinPendingFile(std::wstring target) : target_(std::move(target)), folder_(detail::FolderPart(target_)) {}
  ~WinPendingFile() override {
    Close();
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
  }

  IoResult Create() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temporary_ = TemporaryName(target_);
      handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) return {};
      if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    const IoResult failed = LastError();
    temporary_.clear();
    return failed;
  }

  const HostPath& Folder() const override { return folder_; }

  IoResult Write(std::string_view bytes) override {
    constexpr size_t kChunk = 1u << 30;
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kChunk));
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) return LastError();
      if (written == 0) return Failure(ERROR_DISK_FULL);
      bytes.remove_prefix(written);
    }
    return {};
  }

  void PushWritten() override {}

  // Through the handle that wrote it: a flush that reopened the file would fail on
  // a file another program holds open.
  IoResult Flush() override { return FlushFileBuffers(handle_) ? IoResult{} : LastError(); }

  // The file stays open: a deferred file is flushed through its handle after this.
  IoResult Place(Replace replace) override {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace == Replace::Existing ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), flags)) return LastError();
    temporary_.clear();
    return {};
  }

  // The move was written through.
  IoResult MakeNameDurable() override {
    Close();
    return {};
  }

  IoResult Discard() override {
    Close();
    if (temporary_.empty() || DeleteFileW(temporary_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) {
      temporary_.clear();
      return {};
    }
    return LastError();
  }

  Text TemporaryPath() const override { return detail::FromWide(temporary_); }

  // The open file, for the caller to close.
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  std::wstring target_;
  std::wstring folder_;
  std::wstring temporary_;  // empty once the file has the target's name
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Each named file's handle goes to the flushing threads, which flush the file through
// it and close it; the fault seam is asked there, with the file's path and the hook
// in force when it was written. Names were written through as they were given: the
// folders have nothing left to flush.
class WinDeferredFiles final : public detail::DeferredFiles {
 public:
  explicit WinDeferredFiles(FlushingThreads& threads) : threads_(threads) {}

  void Expect(const HostPath&) override {}

  void Adopt(detail::PendingFile& file, TextView path) override {
    const HANDLE handle = static_cast<WinPendingFile&>(file).Release();
    threads_.HandOver([handle, path = Text(path), hook = detail::CurrentFaultHook()] {
      const DWORD fault = static_cast<DWORD>(hook.Ask(FileOp::Flush, path));
      const IoResult flushed = fault ? Failure(fault) : FlushFileBuffers(handle) ? IoResult{} : LastError();
      CloseHandle(handle);
      return flushed;
    });
  }

  IoResult FlushFolder(const HostPath&) override { return {}; }
  void Forget() override {}

 private:
  FlushingThreads& threads_;
};

}  // namespace

IoResult detail::CreatePendingFile(TextView target, Replace, std::unique_ptr<PendingFile>& file) {
  if (NamesNoFile(target)) return Failure(ERROR_INVALID_NAME);
  auto pending = std::make_unique<WinPendingFile>(Wide(target));
  if (IoResult created = pending->Create(); !created) return created;
  file = std::move(pending);
  return {};
}

std::unique_ptr<detail::DeferredFiles> detail::NewDeferredFiles(FlushingThreads& threads) {
  return std::make_unique<WinDeferredFiles>(threads);
}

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

IoResult InputFile::OpenOnce(TextView path, Share share) {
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

IoResult RemoveStaleTemporaries(TextView folder) {
  if (DWORD fault = Fault(FileOp::Search, folder)) return Failure(fault);
  if (NamesNoFile(folder)) return Failure(ERROR_INVALID_NAME);
  std::wstring base = detail::WithoutTrailingSeparators(Wide(folder));
  if (!base.empty() && !IsSeparator(base.back())) base += L'\\';
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((base + Ascii(detail::kTemporaryStart) + L"*").c_str(), &data);
  // "Not found" is a folder without any temporary file; a missing folder is "path not found".
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? IoResult{} : LastError();
  do {
    const DWORD writer = detail::WriterOfTemporary(std::wstring_view(data.cFileName));
    if (writer && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !StillRuns(writer))
      DeleteFileW((base + data.cFileName).c_str());
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return {};
}

}  // namespace platform
