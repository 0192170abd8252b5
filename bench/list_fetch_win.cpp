// Whole folder listings with FindFirstFileExW (FindExInfoBasic), with and without
// FIND_FIRST_EX_LARGE_FETCH, for the choice of the flag (docs/performance.md).
//
//   list_fetch_win.exe FOLDER small|large
//
// Lists every folder below FOLDER wholly, recursively, as the folder scans of the
// program read them, and prints "folders=F entries=E list=L ms".

#include "platform/windows_api.h"

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

long folders = 0, entries = 0;

void List(const std::wstring& folder, DWORD flags) {
  WIN32_FIND_DATAW data;
  const std::wstring pattern = folder + L"\\*";
  HANDLE handle = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, flags);
  if (handle == INVALID_HANDLE_VALUE) return;
  ++folders;
  do {
    if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) continue;
    ++entries;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) List(folder + L"\\" + data.cFileName, flags);
  } while (FindNextFileW(handle, &data));
  FindClose(handle);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: list_fetch_win.exe FOLDER small|large\n");
    return 2;
  }
  const DWORD flags = std::wcscmp(argv[2], L"large") == 0 ? FIND_FIRST_EX_LARGE_FETCH : 0;
  const auto start = std::chrono::steady_clock::now();
  List(argv[1], flags);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("folders=%ld entries=%ld list=%.1f ms\n", folders, entries, ms);
  return folders > 0 ? 0 : 1;
}
