// The Windows bare floor: bare_floor.cpp's reads, checks and writes with Win32 calls,
// for the core cross-built and run under Wine (bench/run-core runs both side by side).
// No window, no event pump, no fault seam, no lookups beyond the calls themselves.
//
//   bare_floor_win.exe OUTDIR check|convert|convert-flush
//
// The legacy work log is C:\Kestrel3\projects\work_log.txt (code page 932, CR LF, five
// lines per save); every path in it is taken as written. Projects are deduplicated by
// name, the last save winning, as the grid does.
//  check:   as bare_floor's: each project's serial info file is tested, read and scanned
//           for a line of exactly seven commas; the destination folder and its serial
//           folder "連番フォルダ" are tested and the serial folder listed up to its first
//           *.jpg file that holds any bytes.
//  convert: each serial info file is decoded (MultiByteToWideChar with code page 932,
//           then UTF-8), every line of seven commas widened by "2,小,50,", and the text
//           (byte-order mark, CR LF) written to a temporary file in OUTDIR (CreateFileW,
//           WriteFile) that is then named projectNNNNN.txt (MoveFileExW). Nothing is
//           flushed.
//  convert-flush: the same, each file flushed (FlushFileBuffers) before it is named.
// Prints the counts, "parse=P ms check=C ms convert=V ms total=T ms" and "cpu=S s".

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

bool ReadWhole(const std::wstring& path, std::string& out) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  out.resize(static_cast<size_t>(size.QuadPart));
  size_t got = 0;
  while (got < out.size()) {
    DWORD n = 0;
    if (!ReadFile(h, &out[got], static_cast<DWORD>(out.size() - got), &n, nullptr) || n == 0) break;
    got += n;
  }
  out.resize(got);
  CloseHandle(h);
  return true;
}

void Cp932ToWide(const std::string& in, std::wstring& out) {
  const int n = MultiByteToWideChar(932, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
  out.resize(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0) MultiByteToWideChar(932, 0, in.data(), static_cast<int>(in.size()), out.data(), n);
}

void WideToUtf8(const std::wstring& in, std::string& out) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr, nullptr);
}

template <class Char, class F>
void ForLines(std::basic_string_view<Char> s, F f) {
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find(Char('\n'), p);
    size_t end = e == s.npos ? s.size() : e;
    size_t l = end > p && s[end - 1] == Char('\r') ? end - 1 : end;
    f(s.substr(p, l - p));
    if (e == s.npos) break;
    p = e + 1;
  }
}

bool IsKind(const std::wstring& path, bool folder) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

struct Project { std::wstring name, created, serialInfo, destination, lot; };

double Now() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto value = [](FILETIME t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) { std::fprintf(stderr, "usage: bare_floor_win OUTDIR check|convert|convert-flush\n"); return 2; }
  const std::wstring outdir = argv[1], mode = argv[2];
  const bool check = mode == L"check", flush = mode == L"convert-flush";
  if (!check && !flush && mode != L"convert") { std::fprintf(stderr, "bare_floor_win: unknown mode\n"); return 2; }
  const double t0 = Now();

  std::string raw;
  std::wstring log;
  if (!ReadWhole(L"C:\\Kestrel3\\projects\\work_log.txt", raw)) { std::fprintf(stderr, "bare_floor_win: no work log\n"); return 1; }
  Cp932ToWide(raw, log);
  std::vector<std::wstring> lines;
  ForLines(std::wstring_view(log), [&](std::wstring_view l) { lines.emplace_back(l); });
  std::vector<Project> projects;
  std::unordered_map<std::wstring, size_t> row;
  for (size_t i = 0; i + 4 < lines.size(); i += 5) {
    Project p{lines[i], lines[i + 1], lines[i + 2], lines[i + 3], lines[i + 4]};
    auto [it, added] = row.emplace(p.name, projects.size());
    if (added) projects.push_back(std::move(p)); else projects[it->second] = std::move(p);
  }
  const double t1 = Now();

  size_t withInfo = 0, withPrice = 0, withPhotos = 0, jpegs = 0;
  unsigned long long jpegBytes = 0;
  std::string buf;
  if (check) {
    for (const Project& p : projects) {
      if (!IsKind(p.serialInfo, false)) continue;
      ++withInfo;
      ReadWhole(p.serialInfo, buf);
      bool price = false;
      ForLines(std::string_view(buf), [&](std::string_view l) {  // a comma is never part of a CP932 character
        if (!price) { size_t c = 0; for (char ch : l) c += ch == ','; price = c == 7; }
      });
      withPrice += price;
      const std::wstring serial = p.destination + L"\\連番フォルダ";
      if (!IsKind(p.destination, true) || !IsKind(serial, true)) continue;
      WIN32_FIND_DATAW found;
      HANDLE search = FindFirstFileExW((serial + L"\\*.jpg").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
      if (search == INVALID_HANDLE_VALUE) continue;
      ++withPhotos;
      do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ++jpegs;
        const unsigned long long size = (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        jpegBytes += size;
        if (size > 0) break;  // the check needs only to know that the photos hold some bytes
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  const double t2 = Now();

  size_t written = 0, widened = 0;
  std::wstring wide;
  std::string utf8, out;
  if (!check) {
    CreateDirectoryW(outdir.c_str(), nullptr);
    const std::wstring temporary = outdir + L"\\.~floor.tmp";
    wchar_t name[32];
    for (const Project& p : projects) {
      if (!ReadWhole(p.serialInfo, buf)) continue;
      Cp932ToWide(buf, wide);
      WideToUtf8(wide, utf8);
      out.assign("\xEF\xBB\xBF");
      ForLines(std::string_view(utf8), [&](std::string_view l) {
        size_t commas = 0, seventh = 0;
        for (size_t i = 0; i < l.size(); ++i) if (l[i] == ',' && ++commas == 7) seventh = i;
        if (commas == 7) { out.append(l.substr(0, seventh + 1)).append("2,小,50,").append(l.substr(seventh + 1)); ++widened; }
        else out.append(l);
        out.append("\r\n");
      });
      HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      DWORD put = 0;
      WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &put, nullptr);
      if (flush) FlushFileBuffers(h);
      CloseHandle(h);
      std::swprintf(name, 32, L"\\project%05zu.txt", ++written);
      if (!MoveFileExW(temporary.c_str(), (outdir + name).c_str(), flush ? MOVEFILE_WRITE_THROUGH : 0)) --written;
    }
  }
  const double t3 = Now();
  std::printf("projects=%zu with_info=%zu with_price=%zu with_photos=%zu jpegs=%zu jpeg_bytes=%llu written=%zu widened=%zu\n",
              projects.size(), withInfo, withPrice, withPhotos, jpegs, jpegBytes, written, widened);
  std::printf("parse=%.1f ms check=%.1f ms convert=%.1f ms total=%.1f ms\n", (t1 - t0) * 1e3, (t2 - t1) * 1e3,
              (t3 - t2) * 1e3, (t3 - t0) * 1e3);
  std::printf("cpu=%.3f s\n", CpuSeconds());
  return 0;
}
