#pragma once
// Shared helpers of the core, crash and window tests: temporary folders, a
// Wine-style prefix of the test's own (never the machine's ~/.wine), byte
// fixtures, the CP932 fixture encoder, and a fake port for the core operations.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "history/form_state.h"

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards. The
// process is first moved out of it if it is current (a conversion makes the
// projects folder current, and Windows cannot remove the current folder).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

  // Steps out of `folder` if the process's current folder lies inside it.
  static void LeaveFolder(const fs::path& folder);

 private:
  fs::path path_;
};

// The drive C: the tests name their logical paths on (C:\Kestrel3 on every host).
// POSIX: a Wine-style prefix of the test's own (dosdevices/c: links to drive_c),
// named by WINEPREFIX for the life of the object. Windows: the real drive C: (the
// suite runs in a throwaway Wine prefix); what a test creates in C:\, C:\Program
// Files, C:\Program Files (x86), C:\users or a user's AppData\Roaming or
// AppData\Local folder is removed afterwards.
class TempPrefix {
 public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;
  const fs::path& root() const { return dir_.path(); }
  fs::path drive_c() const;
  // Maps another drive letter (lower case) to a host folder; POSIX only.
  void MapDrive(char letter, const fs::path& target);
  // The host path of "C:\a\b" style relative parts: HostC("Kestrel3/projects").
  fs::path HostC(const std::string& relUtf8) const { return drive_c() / fs::u8path(relUtf8); }
  // The host path of "<the user's local application-data folder>\VirtualStore\<rel>":
  // HostVirtualStore("Program Files/Kestrel/work_log.txt").
  fs::path HostVirtualStore(const std::string& relUtf8) const;

 private:
  TempDir dir_;
  std::set<fs::path> before_;  // Windows: what the watched folders held before
  std::string oldPrefix_;      // POSIX: WINEPREFIX before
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

// UTF-8 text to code page 932 bytes, through the host's own conversion (glibc's
// iconv, or Windows'), never through the code under test, for building legacy
// fixtures. Throws for text that CP932 cannot hold.
std::string Sjis(const std::string& utf8);
// UTF-16 text from a UTF-8 literal, for comparisons.
std::u16string U16(const std::string& utf8);

// The host's error number for a name too long for its calls (ENAMETOOLONG,
// ERROR_FILENAME_EXCED_RANGE).
int ErrorNameTooLong();

// The window as the core operations see it, with hooks for tests.
class FakePort : public history::FormPort {
 public:
  std::function<void()> onPump;   // runs on every pump (press ESC at a chosen point)
  int pumps = 0;
  std::function<void()> onWaitPump;  // runs on every pump while the operation waits for the disk
  int waitPumps = 0;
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
  void PumpWhileWaiting() override {
    ++waitPumps;
    if (onWaitPump) onWaitPump();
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
