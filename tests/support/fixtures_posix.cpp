// The POSIX side of the test fixtures: mkdtemp folders, a Wine-style prefix, and
// glibc's iconv for the CP932 fixtures.
#include <iconv.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/test_support.h"

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp fills in the six X's in place and creates the folder for the owner alone, so the
  // pattern has to be a mutable string and holds the final path afterwards.
  std::string pattern = (fs::temp_directory_path() / "lumora-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  LeaveFolder(path_);
  // A test may have taken permissions away from this folder, which would make its entries
  // impossible to remove. The error codes keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// Later tests resolve relative paths: the process must not be left in a folder
// that is about to vanish.
void TempDir::LeaveFolder(const fs::path& folder) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  // Compares whole path components, not characters: with folder /tmp/a, the current folder
  // /tmp/a/b reaches the end and counts as inside, while /tmp/ab does not.
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), cwd.begin(), cwd.end());
  if (ec || end == folder.end()) fs::current_path(fs::temp_directory_path(), ec);
}

TempPrefix::TempPrefix() {
  fs::create_directories(drive_c());
  fs::create_directories(dir_.path() / "dosdevices");
  fs::create_directory_symlink("../drive_c", dir_.path() / "dosdevices" / "c:");
  // Copied before setenv below can invalidate the pointer. The flag tells a variable that was
  // unset from one that was empty.
  if (const char* old = getenv("WINEPREFIX")) oldPrefix_ = old, hadPrefix_ = true;
  setenv("WINEPREFIX", dir_.path().c_str(), 1);
}

TempPrefix::~TempPrefix() {
  if (hadPrefix_)
    setenv("WINEPREFIX", oldPrefix_.c_str(), 1);
  else
    unsetenv("WINEPREFIX");
}

fs::path TempPrefix::drive_c() const { return dir_.path() / "drive_c"; }

int ErrorNameTooLong() { return ENAMETOOLONG; }

fs::path TempPrefix::HostVirtualStore(const std::string& relUtf8) const {
  const passwd* user = getpwuid(getuid());
  if (!user) throw std::runtime_error("no login name");
  return drive_c() / "users" / user->pw_name / "AppData/Local/VirtualStore" / fs::u8path(relUtf8);
}

void TempPrefix::MapDrive(char letter, const fs::path& target) {
  fs::create_directory_symlink(target, dir_.path() / "dosdevices" / (std::string(1, letter) + ":"));
}

namespace {
// Converts all of `in`; false when a character has no form in the target.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no iconv for ") + to);
  std::string source = in;
  // Two bytes out for each byte in is enough for both targets: "abc" to UTF-16LE gets 14 bytes,
  // uses 6 and leaves ol at 8, so the resize below trims the string to 6.
  out.assign(in.size() * 2 + 8, '\0');
  char* ip = source.data();
  char* op = out.data();
  size_t il = source.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return r != static_cast<size_t>(-1);
}
}  // namespace

std::string Sjis(const std::string& utf8) {
  std::string out;
  if (!Convert("CP932", "UTF-8", utf8, out)) throw std::runtime_error("not encodable in CP932: " + utf8);
  return out;
}

std::u16string U16(const std::string& utf8) {
  std::string bytes;
  // Naming the byte order keeps iconv from writing a byte-order mark. The memcpy below relies on a
  // little-endian host.
  Convert("UTF-16LE", "UTF-8", utf8, bytes);
  std::u16string r(bytes.size() / 2, u'\0');
  std::memcpy(r.data(), bytes.data(), bytes.size());
  return r;
}

}  // namespace testsupport
