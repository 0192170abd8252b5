// The resolver of logical paths with Wine's rules (wine_lookup_posix.h).

#include "platform/posix/wine_lookup_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/path_pieces.h"

namespace platform::detail {

namespace {

// ---------------------------------------------------------------- host strings

std::vector<std::string> SplitLogical(TextView path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The step past the last character closes the final name, and empty pieces are dropped: "\a\\b\"
  // gives "a" and "b".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(TextToUtf8(path.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

std::vector<std::string> SplitHost(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Never climbing above the first `floor` names (the root of a drive).
std::vector<std::string> Collapse(std::vector<std::string> parts, size_t floor = 0) {
  return WithoutDots(std::move(parts), floor);
}

std::string JoinAll(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

// Normalised once per value of $WINEPREFIX; the thread's, until its next call.
const std::string& WinePrefix() {
  thread_local std::string given, normalized, home;
  const char* prefix = getenv("WINEPREFIX");
  // Built anew at each call, since the home folder can change while WINEPREFIX stays unset.
  if (!prefix || !*prefix) return home = NormalizeHost(HomeFolder() + "/.wine");
  if (given != prefix) {
    normalized = NormalizeHost(prefix);
    given = prefix;
  }
  return normalized;
}

// ---------------------------------------------------------------- network paths

// Wine's folder of network paths: "\\server\share\rest" is <prefix>/dosdevices/unc/server/share/rest.
std::string NetworkFolder() { return WinePrefix() + "/dosdevices/unc"; }

// The server, the share and the rest of a network path, ".." never above the
// share; empty without a server and a share.
std::vector<std::string> NetworkNames(TextView logical) {
  std::vector<std::string> names = SplitLogical(logical.substr(2));
  const auto isName = [](const std::string& name) { return name != "." && name != ".."; };
  // A "." or ".." as server or share is refused here, because the floor of 2 below protects both
  // names from being collapsed: "\\s\d\..\x" becomes s, d, x.
  if (names.size() < 2 || !isName(names[0]) || !isName(names[1])) return {};
  return Collapse(names, 2);
}

// ---------------------------------------------------------------- drives

char LowerAscii(char16_t c) { return static_cast<char>(c >= u'A' && c <= u'Z' ? c + 0x20 : c); }

// The host folder of a drive's dosdevices entry, as the prefix has it now.
std::optional<std::string> ReadMappedDrive(const std::string& prefix, char letter) {
  const std::string devices = prefix + "/dosdevices";
  const std::string entry = devices + "/" + letter + ":";
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t length = readlink(entry.c_str(), target.data(), target.size() - 1);
  // readlink writes no terminator, so the string is made from the length it returns.
  if (length >= 0) {
    const std::string link(target.data(), static_cast<size_t>(length));
    // A relative target counts from dosdevices: "../drive_c" becomes <prefix>/drive_c.
    return NormalizeHost(link.starts_with('/') ? link : devices + "/" + link);
  }
  struct stat info;
  // EINVAL means the entry exists but is no link; a real folder then serves as the drive itself.
  // errno is tested first because stat may overwrite it.
  if (errno == EINVAL && stat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return entry;
  return std::nullopt;
}

bool HasPrefixFolder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  // The character after the folder must end the name, so "/mnt/c" holds "/mnt/c/x" but not
  // "/mnt/cd".
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

// Works on the text alone and follows no links: "/a/./b/../c" gives "/a/c", and a path without
// names gives "/".
std::string NormalizeHost(const std::string& absolute) { return JoinAll(Collapse(SplitHost(absolute))); }

std::string CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// ---------------------------------------------------------------- the resolver

WineLookup::WineLookup(const HostReach& reach) : reach_(reach), listings_(reach) {}

// Each slot has two levels: an empty outer optional means not read yet, an empty inner one means
// read and found unmapped, so a missing drive is not looked up again either. The reference holds
// until a changed prefix clears the slots.
const std::optional<std::string>& WineLookup::Mapped(char letter) {
  static const std::optional<std::string> kNone;
  if (letter < 'a' || letter > 'z') return kNone;
  if (const std::string& prefix = WinePrefix(); prefix != prefix_) {
    mapped_.fill(std::nullopt);
    prefix_ = prefix;
  }
  auto& mapped = mapped_[static_cast<size_t>(letter - 'a')];
  if (!mapped) mapped = ReadMappedDrive(prefix_, letter);
  return *mapped;
}

std::optional<std::string> WineLookup::MappedDrive(char letter) { return Mapped(letter); }

const std::string* WineLookup::DriveFolder(char16_t letter) {
  static const std::string kRoot = "/";
  const char lower = LowerAscii(letter);
  if (const auto& mapped = Mapped(lower)) return &*mapped;
  // Z: stands for the host's root only when the prefix does not map it elsewhere.
  if (lower == 'z') return &kRoot;
  return nullptr;
}

std::optional<std::string> WineLookup::DriveRoot(char16_t letter) {
  if (const std::string* folder = DriveFolder(letter)) return *folder;
  return std::nullopt;
}

// The deepest mapped folder wins, and the earlier letter on a tie. With C: on /p/drive_c and D: on
// /p, "/p/drive_c/x" gives 'C' and rest "/x". Z: is tried only when no other drive holds the path;
// 0 means none does, and `rest` is then left untouched.
char WineLookup::DriveOf(const std::string& host, std::string& rest) {
  char best = 0;
  size_t bestLength = 0;
  for (char letter = 'a'; letter <= 'y'; ++letter) {
    const auto& root = Mapped(letter);
    if (!root || !HasPrefixFolder(host, *root)) continue;
    // A root mapping counts as length 0, so that `rest` keeps its leading slash.
    const size_t length = *root == "/" ? 0 : root->size();
    if (!best || length > bestLength) best = letter, bestLength = length;
  }
  if (!best) {
    const auto root = DriveRoot(u'z');
    if (!root || !HasPrefixFolder(host, *root)) return 0;
    best = 'z';
    bestLength = *root == "/" ? 0 : root->size();
  }
  rest = host.substr(bestLength);
  return static_cast<char>(best - 0x20);
}

// The drive the current folder lies on, for paths that start at "\".
std::optional<std::string> WineLookup::CurrentDriveRoot() {
  std::string rest;
  const char drive = DriveOf(NormalizeHost(CurrentFolder()), rest);
  return DriveRoot(drive ? drive : u'z');
}

std::optional<std::string> WineLookup::DriveRootOf(TextView logical) {
  // A leading "/" marks a host path, so it is settled before the separator tests below.
  if (logical.empty() || logical[0] == u'/') return std::string("/");
  if (StartsWithDrive(logical)) return DriveRoot(logical[0]);
  if (logical.size() >= 2 && IsSeparator(logical[0]) && IsSeparator(logical[1])) {
    std::vector<std::string> share = NetworkNames(logical);
    if (share.empty()) return std::nullopt;
    share.resize(2);
    return Walk(NetworkFolder(), share);
  }
  if (IsSeparator(logical[0])) return CurrentDriveRoot();
  return std::string("/");
}

bool WineLookup::Exists(const std::string& host) {
  struct stat info;
  // Links are not followed at the last name, so a dangling link still counts as an existing name.
  // Walk reads the errno this leaves on failure.
  return reach_.OnHost(host, [&](int at, const char* name) { return fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW); }) ==
         0;
}

// Appends `names` to `root`: exactly when the whole path exists, else name by
// name, each found exactly or without regard to case, missing ones kept as given.
std::string WineLookup::Walk(const std::string& root, const std::vector<std::string>& names) {
  std::string exact = root;
  for (const std::string& name : names) exact = Join(exact, name);
  if (names.empty() || Exists(exact)) return exact;
  // Saved because the look at the parent below can overwrite errno.
  const int missingError = errno;
  if (const std::string parent = FolderOf(exact); names.size() > 1 && Exists(parent)) {
    // Only ENOENT says the name is absent; after another error a search for a different spelling
    // is skipped and the path stays as written.
    if (missingError != ENOENT) return exact;
    // With the parent present only the last name can differ, so one listing is enough:
    // "readme.txt" may be found as "README.TXT".
    const auto found = listings_.FindIgnoringCase(parent, names.back());
    return found ? Join(parent, *found) : exact;
  }
  std::string path = root;
  // Once a name is missing nothing can exist below it, so the remaining names are appended without
  // a look at the host.
  bool missing = false;
  for (const std::string& name : names) {
    const std::string next = Join(path, name);
    if (!missing && !Exists(next)) {
      // errno is still the one from Exists(next), so nothing may be called between the two.
      if (auto found = errno == ENOENT ? listings_.FindIgnoringCase(path, name) : std::nullopt) {
        path = Join(path, *found);
        continue;
      }
      missing = true;
    }
    path = next;
  }
  return path;
}

std::optional<std::string> WineLookup::Resolve(TextView logical) {
  // A NUL is no character of a Windows name; the host would cut the path there
  // and name another file.
  if (logical.empty() || logical.find(u'\0') != TextView::npos) return std::nullopt;
  if (logical[0] == u'/') return Walk("/", Collapse(SplitLogical(logical)));
  if (StartsWithDrive(logical)) {
    const auto root = DriveRoot(logical[0]);
    if (!root) return std::nullopt;
    // The names are collapsed before the root goes in front, so "C:\..\x" stays on the drive. Only
    // the two characters "C:" are cut, which makes "C:x" the same as "C:\x".
    return Walk(*root, Collapse(SplitLogical(logical.substr(2))));
  }
  if (IsSeparator(logical[0])) {
    if (logical.size() >= 2 && IsSeparator(logical[1])) {
      const std::vector<std::string> names = NetworkNames(logical);
      if (names.empty()) return std::nullopt;
      return Walk(NetworkFolder(), names);
    }
    const auto root = CurrentDriveRoot();
    if (!root) return std::nullopt;
    return Walk(*root, Collapse(SplitLogical(logical)));
  }
  // The current folder is split at "/" alone, since a backslash can be part of a host name. Its
  // names are collapsed together with the given ones, so ".." can climb out of it: in /home/u,
  // "..\a" gives /home/a.
  std::vector<std::string> parts = SplitHost(CurrentFolder());
  for (std::string& part : SplitLogical(logical)) parts.push_back(std::move(part));
  return Walk("/", Collapse(parts));
}

}  // namespace platform::detail
