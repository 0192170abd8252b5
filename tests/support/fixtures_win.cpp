// The Windows side of the test fixtures: folders under the system's temporary
// folder, the real drive C: of a throwaway Wine prefix, and Windows' own code page
// conversions for the CP932 fixtures.
#include "platform/windows_api.h"

#include <algorithm>
#include <random>

#include "support/test_support.h"

namespace testsupport {

TempDir::TempDir() {
  std::random_device random;
  // create_directory returns false for a name already taken, which leads to another random number;
  // other errors throw at once. An empty path_ means no folder has been made yet.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("lumora-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  LeaveFolder(path_);
  fs::remove_all(path_, ec);
}

// Windows cannot remove the current folder.
void TempDir::LeaveFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  auto [end, unused] = std::mismatch(folder.begin(), folder.end(), current.begin(), current.end());
  if (!ec && end == folder.end()) fs::current_path(fs::temp_directory_path(), ec);
}

namespace {

// Adds the direct entries of the folder to the shared set and returns just those, so that the
// caller can go one level deeper. A folder that is missing or unreadable sets ec and adds nothing.
std::vector<fs::path> AddEntries(const fs::path& folder, std::set<fs::path>& entries) {
  std::vector<fs::path> added;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.insert(it->path());
    added.push_back(it->path());
  }
  return added;
}

// The entries of the folders tests write into.
std::set<fs::path> Watched(const fs::path& driveC) {
  std::set<fs::path> entries;
  AddEntries(driveC, entries);
  AddEntries(driveC / L"Program Files", entries);
  AddEntries(driveC / L"Program Files (x86)", entries);
  for (const fs::path& user : AddEntries(driveC / L"users", entries)) {
    AddEntries(user / L"AppData" / L"Roaming", entries);
    AddEntries(user / L"AppData" / L"Local", entries);
  }
  return entries;
}

}  // namespace

// The snapshot has to be taken before the test creates anything, because the destructor removes
// whatever is not in it.
TempPrefix::TempPrefix() : before_(Watched(drive_c())) {}

TempPrefix::~TempPrefix() {
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(), ec);
  // A new folder can be listed together with its own children. The set yields the parent first,
  // and remove_all on a child already gone does nothing. Files added deeper inside an entry that
  // existed before are not noticed.
  for (const fs::path& entry : Watched(drive_c()))
    if (!before_.count(entry)) fs::remove_all(entry, ec);
}

fs::path TempPrefix::drive_c() const { return fs::path(L"C:\\"); }

int ErrorNameTooLong() { return ERROR_FILENAME_EXCED_RANGE; }

fs::path TempPrefix::HostVirtualStore(const std::string& relUtf8) const {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (!local || !*local) throw std::runtime_error("no LOCALAPPDATA");
  return fs::path(local) / L"VirtualStore" / fs::u8path(relUtf8);
}

// Drive letters are the system's own on Windows: tests that map drives run on POSIX only.
void TempPrefix::MapDrive(char, const fs::path&) { throw std::runtime_error("drives cannot be mapped on Windows"); }

std::u16string U16(const std::string& utf8) {
  // The first call only measures. The length is passed explicitly, so no terminator is counted in
  // n.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return std::u16string(wide.begin(), wide.end());
}

std::string Sjis(const std::string& utf8) {
  const std::u16string text = U16(utf8);
  const std::wstring wide(text.begin(), text.end());
  // A UTF-16 unit needs at most two bytes in CP932. The extra 8 keep the size above zero for empty
  // text, since a size of zero would turn the call into a measurement.
  std::string out(wide.size() * 2 + 8, '\0');
  BOOL usedDefault = FALSE;
  // Without the flag Windows would quietly put a similar character in place of one CP932 lacks;
  // with it the default character is used and usedDefault reports that.
  const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, &usedDefault);
  // Zero is also the result for empty text, which is valid here and gives an empty string.
  if ((n == 0 && !wide.empty()) || usedDefault) throw std::runtime_error("not encodable in CP932: " + utf8);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace testsupport
