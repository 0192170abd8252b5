// The Windows side of the platform layer: a logical path is the host path, and
// every service is the system's own. Each operation asks the fault seam first.

#include "platform/windows_api.h"
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "platform/platform.h"

namespace platform {
namespace {

std::wstring Wide(TextView text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

Text FromWide(std::wstring_view wide) {
  return Text(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
}

// The system's text for an error code, without its line break.
Text ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) text = L"Error " + std::to_wstring(code);
  return FromWide(text);
}

// A logical path holding a NUL names no file: the system would cut it there and
// reach another one.
bool NamesNoFile(TextView path) { return path.find(u'\0') != TextView::npos; }

IoResult Failure(DWORD code) { return IoResult{false, static_cast<int>(code), ErrorText(code)}; }

WriteResult WriteFailure(DWORD code, WriteResult::Stage stage) {
  WriteResult result;
  static_cast<IoResult&>(result) = Failure(code);
  result.stage = stage;
  return result;
}

// The injected error for `op`, also left as the thread's last error.
DWORD Fault(FileOp op, TextView path) {
  auto code = static_cast<DWORD>(detail::InjectedFault(op, path));
  if (code) SetLastError(code);
  return code;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder part of a path with its separator ("C:\a\" of "C:\a\b.txt"); empty
// for a bare name.
std::wstring FolderPart(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) cut = path.size() >= 2 && path[1] == L':' ? 1 : std::wstring::npos;
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// The query failed because the path, its drive or its network location is missing
// or not ready, or its name is invalid.
bool IsMissing(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

// Opens what a path names, following links, without reading or writing it.
HANDLE OpenForQuery(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool TargetOpens(const std::wstring& path) {
  HANDLE h = OpenForQuery(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

int64_t TargetSize(const std::wstring& path) {
  HANDLE h = OpenForQuery(path);
  if (h == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(h, &size);
  CloseHandle(h);
  return ok ? size.QuadPart : 0;
}

bool IsFolderOnDisk(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && IsSeparator(path.back()) && path[path.size() - 2] != L':')
    path.pop_back();
  return path;
}

bool CreateFolderChain(const std::wstring& path) {
  if (path.empty() || IsFolderOnDisk(path)) return true;
  std::wstring parent = FolderPart(path);
  if (!parent.empty()) {
    std::wstring trimmed = WithoutTrailingSeparators(parent);
    if (trimmed != path && !CreateFolderChain(trimmed)) return false;
  }
  return CreateDirectoryW(path.c_str(), nullptr) || IsFolderOnDisk(path);
}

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
  std::wstring folder = FolderPart(target);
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

// ---------------------------------------------------------------- paths

std::optional<HostPath> ResolvePath(TextView logical) { return Wide(logical); }

Text LogicalPath(const HostPath& host) { return FromWide(host); }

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
  if (Fault(FileOp::Attributes, path) || NamesNoFile(path)) return false;
  std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return TargetOpens(wide);
  return true;
}

// ---------------------------------------------------------------- folders

bool CreateFolders(TextView path) {
  if (Fault(FileOp::CreateFolder, path) || NamesNoFile(path)) return false;
  return !path.empty() && CreateFolderChain(WithoutTrailingSeparators(Wide(path)));
}

bool SetCurrentFolder(TextView path) {
  if (Fault(FileOp::SetCurrent, path) || NamesNoFile(path)) return false;
  return SetCurrentDirectoryW(Wide(path).c_str());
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

// ---------------------------------------------------------------- directory search

struct DirSearch::Impl {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring folder;  // with its separator, for names of entries
};

namespace {

void FillEntry(const WIN32_FIND_DATAW& data, const std::wstring& folder, DirEntry& entry) {
  entry.name = FromWide(data.cFileName);
  entry.isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  entry.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !entry.isFolder)
    entry.size = TargetSize(folder + data.cFileName);
}

}  // namespace

DirSearch::~DirSearch() { Close(); }

bool DirSearch::First(TextView pattern, DirEntry& entry) {
  Close();
  if (Fault(FileOp::Search, pattern) || NamesNoFile(pattern)) return false;
  std::wstring wide = Wide(pattern);
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileW(wide.c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) return false;
  impl_ = new Impl{handle, FolderPart(wide)};
  FillEntry(data, impl_->folder, entry);
  return true;
}

bool DirSearch::Next(DirEntry& entry) {
  if (!impl_) return false;
  WIN32_FIND_DATAW data;
  if (!FindNextFileW(impl_->handle, &data)) return false;
  FillEntry(data, impl_->folder, entry);
  return true;
}

void DirSearch::Close() {
  if (!impl_) return;
  FindClose(impl_->handle);
  delete impl_;
  impl_ = nullptr;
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

// ---------------------------------------------------------------- clock and errors

LocalTime Now() {
  if (std::optional<LocalTime> pinned = detail::PinnedTime()) return *pinned;
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

int ErrorNoSpace() { return ERROR_DISK_FULL; }
int ErrorAccessDenied() { return ERROR_ACCESS_DENIED; }
int ErrorSharingViolation() { return ERROR_SHARING_VIOLATION; }
int ErrorNotFound() { return ERROR_FILE_NOT_FOUND; }

}  // namespace platform

