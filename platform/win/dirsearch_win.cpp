// Folder search on Windows: FindFirstFileExW, FindNextFileW and FindClose. The
// search asks for the basic information only: no entry's short name is looked up
// (Windows 7 and later); the mask is matched as FindFirstFileW matches it.

#include "platform/win/host_win.h"

#include "platform/dir_search.h"

namespace platform {

struct DirSearch::Impl {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring folder;  // with its separator, for names of entries
};

namespace {

// The size of a link's target; 0 when it cannot be read.
int64_t TargetSize(const std::wstring& path) {
  HANDLE h = detail::OpenForQuery(path);
  if (h == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(h, &size);
  CloseHandle(h);
  return ok ? size.QuadPart : 0;
}

void FillEntry(const WIN32_FIND_DATAW& data, const std::wstring& folder, DirEntry& entry) {
  entry.name = detail::FromWide(data.cFileName);
  entry.isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  entry.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !entry.isFolder)
    entry.size = TargetSize(folder + data.cFileName);
}

}  // namespace

DirSearch::~DirSearch() { Close(); }

IoResult DirSearch::First(TextView pattern, DirEntry& entry) {
  Close();
  if (DWORD fault = detail::Fault(FileOp::Search, pattern)) return detail::Failure(fault);
  if (detail::NamesNoFile(pattern)) return detail::Failure(ERROR_INVALID_NAME);
  std::wstring wide = detail::Wide(pattern);
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (handle == INVALID_HANDLE_VALUE) return detail::Failure(GetLastError());
  impl_ = new Impl{handle, detail::FolderPart(wide)};
  FillEntry(data, impl_->folder, entry);
  return {};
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

}  // namespace platform
