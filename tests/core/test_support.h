#pragma once
// Shared helpers of the core tests: temporary folders, a Wine-style prefix of the
// test's own (never the machine's ~/.wine), byte fixtures, and a fake window.

#ifndef _WIN32
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "history/form_state.h"

namespace testsupport {

namespace fs = std::filesystem;

#ifdef _WIN32
}  // namespace testsupport

// The two conversions of the system the Windows fixtures need, declared here so the
// tests do not see the macros of <windows.h>.
extern "C" {
__declspec(dllimport) int __stdcall WideCharToMultiByte(unsigned codePage, unsigned long flags,
                                                        const wchar_t* wide, int wideLength,
                                                        char* bytes, int byteLength,
                                                        const char* defaultChar, int* usedDefault);
__declspec(dllimport) int __stdcall MultiByteToWideChar(unsigned codePage, unsigned long flags,
                                                        const char* bytes, int byteLength,
                                                        wchar_t* wide, int wideLength);
}

namespace testsupport {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      fs::path candidate = fs::temp_directory_path() / ("lumora-test-" + std::to_string(random()));
      if (fs::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary folder");
  }
  ~TempDir() {
    std::error_code ec;
    LeaveFolder(path_);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

  // Windows cannot remove the current folder: step out of `folder` if inside it.
  static void LeaveFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path current = fs::current_path(ec);
    auto [end, unused] = std::mismatch(folder.begin(), folder.end(), current.begin(), current.end());
    if (!ec && end == folder.end()) fs::current_path(fs::temp_directory_path(), ec);
  }

 private:
  fs::path path_;
};

// On Windows drive C: is the real one (the suite runs in a throwaway Wine prefix),
// so tests name the same logical paths (C:\Kestrel3) on every host. What a test
// creates in C:\, C:\Program Files, C:\users or a user's AppData\Roaming folder is
// removed when the object goes; what was there before stays.
class TempPrefix {
 public:
  TempPrefix() : before_(Watched()) {}
  ~TempPrefix() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    for (const fs::path& entry : Watched())
      if (!before_.count(entry)) fs::remove_all(entry, ec);
  }
  const fs::path& root() const { return dir_.path(); }
  fs::path drive_c() const { return fs::path(L"C:\\"); }
  // Drive letters are the system's own on Windows: tests that map drives run on POSIX only.
  void MapDrive(char, const fs::path&) {
    throw std::runtime_error("drives cannot be mapped on Windows");
  }
  fs::path HostC(const std::string& relUtf8) const { return drive_c() / fs::u8path(relUtf8); }

 private:
  // The entries of the folders tests write into.
  std::set<fs::path> Watched() const {
    std::set<fs::path> entries;
    AddEntries(drive_c(), entries);
    AddEntries(drive_c() / L"Program Files", entries);
    for (const fs::path& user : AddEntries(drive_c() / L"users", entries))
      AddEntries(user / L"AppData" / L"Roaming", entries);
    return entries;
  }
  static std::vector<fs::path> AddEntries(const fs::path& folder, std::set<fs::path>& entries) {
    std::vector<fs::path> added;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      entries.insert(it->path());
      added.push_back(it->path());
    }
    return added;
  }

  TempDir dir_;
  std::set<fs::path> before_;
};
#else
// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lumora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    LeaveIfCurrent();
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  // A conversion makes the projects folder current; the process must not be left
  // in a folder that is about to vanish (later tests resolve relative paths).
  void LeaveIfCurrent() const {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    const auto [end, _] = std::mismatch(path_.begin(), path_.end(), cwd.begin(), cwd.end());
    if (ec || end == path_.end()) fs::current_path(fs::temp_directory_path(), ec);
  }

  fs::path path_;
};

// A Wine-style prefix: dosdevices/c: links to drive_c. WINEPREFIX points at it for
// the life of the object and is restored afterwards.
class TempPrefix {
 public:
  TempPrefix() {
    fs::create_directories(drive_c());
    fs::create_directories(dir_.path() / "dosdevices");
    fs::create_directory_symlink("../drive_c", dir_.path() / "dosdevices" / "c:");
    if (const char* old = getenv("WINEPREFIX")) oldPrefix_ = old, hadPrefix_ = true;
    setenv("WINEPREFIX", dir_.path().c_str(), 1);
  }
  ~TempPrefix() {
    if (hadPrefix_)
      setenv("WINEPREFIX", oldPrefix_.c_str(), 1);
    else
      unsetenv("WINEPREFIX");
  }
  const fs::path& root() const { return dir_.path(); }
  fs::path drive_c() const { return dir_.path() / "drive_c"; }
  // Maps another drive letter (lower case) to a host folder.
  void MapDrive(char letter, const fs::path& target) {
    fs::create_directory_symlink(target, dir_.path() / "dosdevices" / (std::string(1, letter) + ":"));
  }
  // The host path of "C:\a\b" style relative parts: HostC("Kestrel3/projects").
  fs::path HostC(const std::string& relUtf8) const { return drive_c() / fs::u8path(relUtf8); }

 private:
  TempDir dir_;
  std::string oldPrefix_;
  bool hadPrefix_ = false;
};
#endif  // _WIN32

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + file.string());
}

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#ifdef _WIN32
// UTF-16 text from a UTF-8 literal, through the system's conversion.
inline std::u16string U16(const std::string& utf8) {
  int n = MultiByteToWideChar(65001, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(65001, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return std::u16string(wide.begin(), wide.end());
}

// UTF-8 text to code page 932 bytes, through the system's conversion directly (not
// through the code under test), for building legacy fixtures.
inline std::string Sjis(const std::string& utf8) {
  constexpr unsigned long kNoBestFit = 0x400;
  std::u16string text = U16(utf8);
  std::wstring wide(text.begin(), text.end());
  std::string out(wide.size() * 2 + 8, '\0');
  int usedDefault = 0;
  int n = WideCharToMultiByte(932, kNoBestFit, wide.data(), static_cast<int>(wide.size()),
                              out.data(), static_cast<int>(out.size()), nullptr, &usedDefault);
  if ((n == 0 && !wide.empty()) || usedDefault)
    throw std::runtime_error("not encodable in CP932: " + utf8);
  out.resize(static_cast<size_t>(n));
  return out;
}
#else
// UTF-8 text to code page 932 bytes, through glibc directly (not through the code
// under test), for building legacy fixtures.
inline std::string Sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 in iconv");
  std::string in = utf8, out(in.size() * 2 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("not encodable in CP932: " + utf8);
  out.resize(out.size() - ol);
  return out;
}

// UTF-16 text from a UTF-8 literal, for comparisons.
inline std::u16string U16(const std::string& utf8) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  std::string in = utf8, out(in.size() * 2 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  std::u16string r(out.size() / 2, u'\0');
  std::memcpy(r.data(), out.data(), out.size());
  return r;
}

#endif  // _WIN32

// The window as the core operations see it, with hooks for tests.
class FakePort : public history::FormPort {
 public:
  std::function<void()> onPump;   // runs on every pump (press ESC at a chosen point)
  int pumps = 0;
  std::u16string panels[2];
  bool unitPriceVisible = false;
  std::vector<int> progress;
  std::u16string unitPrice = u"50";
  bool skipMissingFolders = true;  // CheckBox1
  bool skipMissingFiles = true;    // CheckBox2
  int gridChanges = 0;

  void Pump() override {
    ++pumps;
    if (onPump) onPump();
  }
  void SetPanel(int panel, const std::u16string& text) override { panels[panel & 1] = text; }
  void SetUnitPriceVisible(bool visible) override { unitPriceVisible = visible; }
  void SetProgress(int position) override { progress.push_back(position); }
  std::u16string UnitPrice() const override { return unitPrice; }
  bool SkipMissingFolders() const override { return skipMissingFolders; }
  bool SkipMissingFiles() const override { return skipMissingFiles; }
  void GridChanged() override { ++gridChanges; }
};

}  // namespace testsupport
