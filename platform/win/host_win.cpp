// Helpers shared by the Windows implementations of this layer, and the host's
// error numbers for the faults tests inject.

#include "platform/win/host_win.h"

#include "platform/path_pieces.h"
#include "platform/pending_file.h"

namespace platform {
namespace detail {

// The cast reinterprets units without converting them, as wchar_t is 16 bits wide on Windows, so
// NULs and unpaired surrogates survive.
std::wstring Wide(TextView text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

Text FromWide(std::wstring_view wide) {
  return Text(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
}

Text ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer through this argument,
  // hence the cast; LocalFree must release it.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  // A code the system has no text for still gets a message: 12345 would end in "12345".
  if (text.empty()) text = L"エラー " + std::to_wstring(code);
  return FromWide(text);
}

IoResult Failure(int code) { return IoResult{false, code, ErrorText(static_cast<DWORD>(code))}; }

DWORD Fault(FileOp op, TextView path) {
  auto code = static_cast<DWORD>(InjectedFault(op, path));
  // Callers that read GetLastError afterwards then see the injected code; without a fault this
  // call sets nothing.
  if (code) SetLastError(code);
  return code;
}

bool NamesNoFile(TextView path) { return path.find(u'\0') != TextView::npos; }

std::wstring FolderPart(const std::wstring& path) { return Wide(FolderOfFile(FromWide(path))); }

std::wstring WithoutTrailingSeparators(std::wstring path) {
  // "C:\a\\" becomes "C:\a", but "C:\\" stops at "C:\", because "C:" alone means the drive's
  // current folder. The size test keeps a lone separator.
  while (path.size() > 1 && IsSeparator(path.back()) && path[path.size() - 2] != L':')
    path.pop_back();
  return path;
}

HANDLE OpenForQuery(const std::wstring& path) {
  // Backup semantics let CreateFileW open folders too, and full sharing admits other programs'
  // reads, writes and deletions. The caller closes the handle.
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace detail

int detail::ErrorNotOpen() { return ERROR_INVALID_HANDLE; }

int ErrorNoSpace() { return ERROR_DISK_FULL; }
int ErrorAccessDenied() { return ERROR_ACCESS_DENIED; }
int ErrorSharingViolation() { return ERROR_SHARING_VIOLATION; }
int ErrorNotFound() { return ERROR_FILE_NOT_FOUND; }

}  // namespace platform
