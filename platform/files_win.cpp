// Reading and writing files on Windows. Writes go through a temporary file in the
// target's folder, so a target is either its old self or complete. Each operation
// asks the fault seam first.

#include "platform/host_win.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace platform {

using detail::Failure;
using detail::Fault;
using detail::NamesNoFile;
using detail::Wide;
using detail::WriteFailure;

namespace {

// Files written with deferred durability, flushed by FlushAll.
struct DeferredFiles {
  std::mutex lock;
  std::set<std::wstring> paths;
};

DeferredFiles& Deferred() {
  static DeferredFiles files;
  return files;
}

bool FlushByName(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = FlushFileBuffers(h);
  CloseHandle(h);
  return ok;
}

// A name in the target's folder that nothing else uses: ".~<name>.<n>.tmp".
std::wstring TemporaryName(const std::wstring& target) {
  static std::atomic<unsigned> counter{0};
  std::wstring folder = detail::FolderPart(target);
  std::wstring name = target.substr(folder.size());
  return folder + L".~" + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter) + L".tmp";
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

// Writes and closes the temporary file; false with the stage of the failure.
bool FillTemporary(HANDLE h, TextView path, std::string_view bytes, Durability durability,
                   WriteResult& failure) {
  DWORD error = Fault(FileOp::Write, path);
  if (!error && !WriteAll(h, bytes)) error = GetLastError();
  if (!error && durability == Durability::Flush) {
    error = Fault(FileOp::Flush, path);
    if (!error && !FlushFileBuffers(h)) error = GetLastError();
  }
  CloseHandle(h);
  if (error) failure = WriteFailure(error, WriteResult::Write);
  return !error;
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
  handle_ = h;
  return {};
}

int64_t InputFile::Read(void* buffer, size_t size) {
  if (!handle_) return -1;
  if (Fault(FileOp::Read, {})) return -1;
  DWORD got = 0;
  DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(handle_, buffer, wanted, &got, nullptr)) return -1;
  return got;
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
  for (;;) {
    int64_t got = file.Read(block, sizeof block);
    if (got < 0) return Failure(GetLastError() ? GetLastError() : ERROR_READ_FAULT);
    if (got == 0) break;
    content.append(block, static_cast<size_t>(got));
  }
  bytes = std::move(content);
  return {};
}

// ---------------------------------------------------------------- writing

WriteResult WriteFileAtomically(TextView path, std::string_view bytes, Replace replace,
                                Durability durability) {
  if (DWORD fault = Fault(FileOp::Create, path)) return WriteFailure(fault, WriteResult::Create);
  if (NamesNoFile(path)) return WriteFailure(ERROR_INVALID_NAME, WriteResult::Create);
  std::wstring target = Wide(path);
  std::wstring temporary;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryName(target);
    h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return WriteFailure(GetLastError(), WriteResult::Create);

  WriteResult result;
  if (!FillTemporary(h, path, bytes, durability, result)) {
    DeleteFileW(temporary.c_str());
    return result;
  }
  DWORD error = Fault(FileOp::Rename, path);
  DWORD flags = MOVEFILE_WRITE_THROUGH |
                (replace == Replace::Existing ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!error && !MoveFileExW(temporary.c_str(), target.c_str(), flags)) error = GetLastError();
  if (error) {
    DeleteFileW(temporary.c_str());
    return WriteFailure(error, WriteResult::Create);
  }
  if (durability == Durability::Deferred) {
    std::lock_guard guard(Deferred().lock);
    Deferred().paths.insert(target);
  }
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

IoResult FlushAll() {
  std::set<std::wstring> paths;
  {
    std::lock_guard guard(Deferred().lock);
    paths.swap(Deferred().paths);
  }
  if (paths.empty()) return {};
  if (DWORD fault = Fault(FileOp::Flush, {})) return Failure(fault);
  DWORD error = 0;
  for (const std::wstring& path : paths)
    if (!FlushByName(path) && !error) error = GetLastError();
  return error ? Failure(error) : IoResult{};
}

}  // namespace platform
