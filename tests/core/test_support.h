#pragma once
// Shared helpers of the core tests: temporary folders, a Wine-style prefix of the
// test's own (never the machine's ~/.wine), byte fixtures, and a fake window.

#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "history/form_state.h"

namespace testsupport {

namespace fs = std::filesystem;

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
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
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
