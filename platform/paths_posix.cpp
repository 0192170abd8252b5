// Logical Windows paths on POSIX hosts, resolved the way Wine resolves them, and
// the services that only need a resolved path: existence tests, folders, clock.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/folder_cache_posix.h"
#include "platform/paths_posix.h"
#include "platform/platform.h"

namespace platform {

namespace {

// ---------------------------------------------------------------- host strings

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string FolderOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
}

std::vector<std::string> SplitLogical(TextView path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Running one step past the end lets the last name be stored by the same branch as the others.
  // Empty names are skipped, so leading, doubled and trailing separators vanish: "\a\\b/" gives
  // "a" and "b".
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

// Drops "." and lets ".." remove the name before it, never climbing above the
// first `floor` names (the root of a drive).
std::vector<std::string> Collapse(const std::vector<std::string>& parts, size_t floor = 0) {
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // At the floor a ".." is dropped without effect: with floor 0, "a", "..", "..", "b" leaves
      // just "b".
      if (kept.size() > floor) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  return kept;
}

std::string JoinAll(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

std::string NormalizeHost(const std::string& absolute) { return JoinAll(Collapse(SplitHost(absolute))); }

std::string CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  while (!getcwd(buffer.data(), buffer.size())) {
    // ERANGE means the buffer is too small and is worth another try with twice the size. Other
    // errors, such as a current folder that has been removed, would repeat forever, so they fall
    // back to the root.
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string HomeFolder() {
  if (const char* home = getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// Normalised once per value of $WINEPREFIX.
std::string WinePrefix() {
  const char* prefix = getenv("WINEPREFIX");
  if (!prefix || !*prefix) return NormalizeHost(HomeFolder() + "/.wine");
  thread_local std::string given, normalized;
  // The cache is per thread, so no lock is needed, and comparing the raw value notices a change of
  // the variable between calls. The default prefix above is worked out anew on each call instead.
  if (given != prefix) {
    normalized = NormalizeHost(prefix);
    given = prefix;
  }
  return normalized;
}

// ---------------------------------------------------------------- drives

char LowerAscii(char16_t c) { return static_cast<char>(c >= u'A' && c <= u'Z' ? c + 0x20 : c); }
bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The host folder of a drive's dosdevices entry, without the z: fallback.
std::optional<std::string> MappedDrive(const std::string& prefix, char letter) {
  const std::string devices = prefix + "/dosdevices";
  const std::string entry = devices + "/" + letter + ":";
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t length = readlink(entry.c_str(), target.data(), target.size() - 1);
  if (length >= 0) {
    const std::string link(target.data(), static_cast<size_t>(length));
    return NormalizeHost(link.starts_with('/') ? link : devices + "/" + link);
  }
  struct stat info;
  if (errno == EINVAL && stat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return entry;
  return std::nullopt;
}

std::optional<std::string> ReadDriveRoot(const std::string& prefix, char letter) {
  if (auto mapped = MappedDrive(prefix, letter)) return mapped;
  if (letter == 'z') return std::string("/");
  return std::nullopt;
}

#ifdef O_PATH
constexpr int kFolderHandle = O_PATH;  // for the *at() calls only
#else
constexpr int kFolderHandle = O_RDONLY;
#endif

// What lives while a KeepResolvedFolders does: the drive roots read, for one
// prefix, and the folders paths were last resolved below, open.
struct Kept {
  static constexpr size_t kOpenFolders = 16;
  struct OpenFolder {
    std::string host;
    int fd = -1;
    uint64_t lastUse = 0;
  };

  int keepers = 0;
  std::function<void()> betweenSteps;
  std::string prefix;
  std::array<std::optional<std::optional<std::string>>, 26> roots;  // outer: read yet
  std::vector<OpenFolder> folders;
  uint64_t uses = 0;

  void Forget() {
    roots.fill(std::nullopt);
    for (const OpenFolder& folder : folders) close(folder.fd);
    folders.clear();
  }

  // `host` open (O_PATH), opened on first use; -1 when it cannot be opened.
  int Folder(const std::string& host) {
    for (OpenFolder& folder : folders)
      if (folder.host == host) return folder.lastUse = ++uses, folder.fd;
    const int fd = open(host.c_str(), kFolderHandle | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (folders.size() == kOpenFolders) {
      auto oldest = std::min_element(folders.begin(), folders.end(),
                                     [](const OpenFolder& a, const OpenFolder& b) { return a.lastUse < b.lastUse; });
      close(oldest->fd);
      folders.erase(oldest);
    }
    folders.push_back({host, fd, ++uses});
    return fd;
  }
};

Kept& KeptNow() {
  thread_local Kept kept;
  return kept;
}

std::optional<std::string> DriveRoot(const std::string& prefix, char letter) {
  Kept& kept = KeptNow();
  if (kept.keepers == 0 || letter < 'a' || letter > 'z') return ReadDriveRoot(prefix, letter);
  if (kept.prefix != prefix) {
    kept.Forget();
    kept.prefix = prefix;
  }
  auto& root = kept.roots[static_cast<size_t>(letter - 'a')];
  if (!root) root = ReadDriveRoot(prefix, letter);
  return *root;
}

bool HasPrefixFolder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  // The character after the folder must be a slash or the end, or "/a/bc" would count as lying in
  // "/a/b".
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The drive (upper-case letter) and the rest of `host` for the longest mapped
// prefix, z: last; 0 when no drive holds it.
char DriveOf(const std::string& prefix, const std::string& host, std::string& rest) {
  char best = 0;
  size_t bestLength = 0;
  for (char letter = 'a'; letter <= 'y'; ++letter) {
    const auto root = MappedDrive(prefix, letter);
    if (!root || !HasPrefixFolder(host, *root)) continue;
    const size_t length = *root == "/" ? 0 : root->size();
    if (!best || length > bestLength) best = letter, bestLength = length;
  }
  if (!best) {
    const auto root = DriveRoot(prefix, 'z');
    if (!root || !HasPrefixFolder(host, *root)) return 0;
    best = 'z';
    bestLength = *root == "/" ? 0 : root->size();
  }
  rest = host.substr(bestLength);
  return static_cast<char>(best - 0x20);
}

// ---------------------------------------------------------------- component walk

// The status of a host path, looked up from a kept folder where one holds it.
int StatusOf(const std::string& host, struct stat& info, bool followLinks) {
  const detail::HostAt at = detail::AtKeptFolder(host);
  return fstatat(at.folder, at.name, &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
}

bool Exists(const std::string& host) {
  struct stat info;
  return StatusOf(host, info, false) == 0;
}

// Appends `names` to `root`: exactly when the whole path exists, else name by
// name, each found exactly or without regard to case, missing ones kept as given.
std::string Walk(const std::string& root, const std::vector<std::string>& names) {
  std::string exact = root;
  for (const std::string& name : names) exact = Join(exact, name);
  if (names.empty() || Exists(exact)) return exact;
  const int missingError = errno;
  if (const std::string parent = FolderOf(exact); names.size() > 1 && Exists(parent)) {
    if (missingError != ENOENT) return exact;
    const auto found = detail::FindIgnoringCase(parent, names.back());
    return found ? Join(parent, *found) : exact;
  }
  std::string path = root;
  bool missing = false;
  for (const std::string& name : names) {
    const std::string next = Join(path, name);
    if (!missing && !Exists(next)) {
      if (auto found = errno == ENOENT ? detail::FindIgnoringCase(path, name) : std::nullopt) {
        path = Join(path, *found);
        continue;
      }
      missing = true;
    }
    path = next;
  }
  return path;
}

// The drive the current folder lies on, for paths that start at "\".
std::optional<std::string> CurrentDriveRoot(const std::string& prefix) {
  std::string rest;
  const char drive = DriveOf(prefix, NormalizeHost(CurrentFolder()), rest);
  return DriveRoot(prefix, drive ? LowerAscii(drive) : 'z');
}

// ---------------------------------------------------------------- attributes

// Errors that mean the path is missing or its name is invalid; any other failed
// query still says something is there.
bool MeansMissing(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EINVAL:
    case ENXIO: case ENODEV: case ENOMEDIUM: case EILSEQ:
      return true;
    default:
      return false;
  }
}

// Really opens the folder, because a successful stat does not show that the user may read its
// listing.
bool IsOpenableFolder(const std::string& host) {
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool TargetIsFolder(const std::string& host) {
  struct stat info;
  return StatusOf(host, info, true) == 0 && S_ISDIR(info.st_mode);
}

// When a file's attributes cannot be read (denied, locked), its folder's listing
// still tells whether it is there and is no folder.
bool ListedAsFile(const std::string& host) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) return false;
  DIR* dir = opendir(slash == 0 ? "/" : host.substr(0, slash).c_str());
  if (!dir) return false;
  const std::string name = host.substr(slash + 1);
  bool listed = false;
  while (const dirent* entry = readdir(dir)) {
    if (name != entry->d_name) continue;
    struct stat info;
    if (entry->d_type != DT_UNKNOWN)
      listed = entry->d_type != DT_DIR;
    else
      listed = fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode);
    break;
  }
  closedir(dir);
  return listed;
}

// The current folder when the program started, taken before anything can change it.
const std::string kStartFolder = CurrentFolder();

// What identifies a file or folder on the host, however it is reached.
struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::string& host) {
  struct stat info;
  if (stat(host.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// The host folder of the drive a logical path lies on; "/" for host paths and
// relative ones. Nothing when the drive has no mapping.
std::optional<std::string> DriveRootOf(TextView logical) {
  if (logical.empty() || logical[0] == u'/') return std::string("/");
  const std::string prefix = WinePrefix();
  if (logical.size() >= 2 && IsDriveLetter(logical[0]) && logical[1] == u':')
    return DriveRoot(prefix, LowerAscii(logical[0]));
  if (IsSeparator(logical[0])) return CurrentDriveRoot(prefix);
  return std::string("/");
}

}  // namespace

std::optional<HostPath> ResolvePath(TextView logical) {
  // A NUL is no character of a Windows name; the host would cut the path there
  // and name another file.
  if (logical.empty() || logical.find(u'\0') != TextView::npos) return std::nullopt;
  if (logical[0] == u'/') return Walk("/", Collapse(SplitLogical(logical)));
  const std::string prefix = WinePrefix();
  if (logical.size() >= 2 && IsDriveLetter(logical[0]) && logical[1] == u':') {
    const auto root = DriveRoot(prefix, LowerAscii(logical[0]));
    if (!root) return std::nullopt;
    return Walk(*root, Collapse(SplitLogical(logical.substr(2))));
  }
  if (IsSeparator(logical[0])) {
    if (logical.size() >= 2 && IsSeparator(logical[1])) return std::nullopt;  // UNC
    const auto root = CurrentDriveRoot(prefix);
    if (!root) return std::nullopt;
    return Walk(*root, Collapse(SplitLogical(logical)));
  }
  std::vector<std::string> parts = SplitHost(CurrentFolder());
  for (std::string& part : SplitLogical(logical)) parts.push_back(std::move(part));
  return Walk("/", Collapse(parts));
}

std::optional<detail::ExactPath> detail::ExactDrivePath(TextView logical) {
  if (logical.size() < 2 || !IsDriveLetter(logical[0]) || logical[1] != u':') return std::nullopt;
  if (logical.find(u'\0') != TextView::npos) return std::nullopt;
  const auto root = DriveRoot(WinePrefix(), LowerAscii(logical[0]));
  if (!root) return std::nullopt;
  // The components joined as Walk joins them, "." dropped and ".." never above the root.
  ExactPath exact;
  std::string& path = exact.host;
  path = *root == "/" ? std::string() : *root;
  std::vector<size_t> starts;
  for (size_t at = 2; at < logical.size();) {
    size_t end = at;
    while (end < logical.size() && !IsSeparator(logical[end])) ++end;
    const TextView name = logical.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == u".") continue;
    if (name == u"..") {
      if (!starts.empty()) path.resize(starts.back()), starts.pop_back();
      continue;
    }
    starts.push_back(path.size());
    path.push_back('/');
    AppendTextAsUtf8(name, path);
  }
  if (path.empty()) path = "/";
  // Relative to the folder two levels up (one for a path of two names), kept open:
  // the folder that holds the project folders or destination folders of a whole
  // installation.
  if (KeptNow().keepers > 0 && starts.size() >= 2) {
    const size_t split = starts[starts.size() - (starts.size() >= 3 ? 2 : 1)];
    const int fd = KeptNow().Folder(path.substr(0, split));
    if (fd >= 0) exact.folder = fd, exact.nameAt = split + 1;
  }
  return exact;
}

detail::HostAt detail::AtKeptFolder(const std::string& host) {
  HostAt at{AT_FDCWD, host.c_str()};
  size_t deepest = 0;
  for (const Kept::OpenFolder& folder : KeptNow().folders) {
    const size_t length = folder.host.size();
    if (length > deepest && host.size() > length && host[length] == '/' && host.compare(0, length, folder.host) == 0)
      deepest = length, at = {folder.fd, host.c_str() + length + 1};
  }
  return at;
}

void detail::BetweenSteps() {
  if (KeptNow().betweenSteps) KeptNow().betweenSteps();
}

KeepResolvedFolders::KeepResolvedFolders(std::function<void()> betweenSteps) {
  Kept& kept = KeptNow();
  if (kept.keepers++ == 0) kept.betweenSteps = std::move(betweenSteps);
}

KeepResolvedFolders::~KeepResolvedFolders() {
  Kept& kept = KeptNow();
  if (--kept.keepers > 0) return;
  kept.Forget();
  kept.betweenSteps = nullptr;
}

Text LogicalPath(const HostPath& host) {
  if (host.empty()) return {};
  const std::string prefix = WinePrefix();
  const std::string absolute = NormalizeHost(host.starts_with('/') ? host : CurrentFolder() + "/" + host);
  std::string rest;
  char drive = DriveOf(prefix, absolute, rest);
  if (!drive || drive == 'Z') {
    if (char* canonical = realpath(absolute.c_str(), nullptr)) {
      std::string canonicalRest;
      const char canonicalDrive = DriveOf(prefix, canonical, canonicalRest);
      free(canonical);
      if (canonicalDrive && canonicalDrive != 'Z') drive = canonicalDrive, rest = canonicalRest;
    }
  }
  if (!drive) return {};
  Text logical{static_cast<char16_t>(drive), u':'};
  for (char16_t c : Utf8ToText(rest)) logical.push_back(c == u'/' ? u'\\' : c);
  if (logical.size() == 2) logical.push_back(u'\\');
  return logical;
}

Text detail::HostStartFolder() { return LogicalPath(kStartFolder); }

bool LiesWithin(TextView path, TextView folder) {
  const auto folderHost = ResolvePath(folder);
  const auto pathHost = ResolvePath(path);
  if (!folderHost || !pathHost) return false;
  const auto wanted = IdentityOf(*folderHost);
  if (!wanted) return false;
  std::string existing = *pathHost;
  while (!IdentityOf(existing) && existing != "/") existing = FolderOf(existing);
  char* real = realpath(existing.c_str(), nullptr);
  if (!real) return false;
  std::string current = real;
  free(real);
  for (;;) {
    if (IdentityOf(current) == wanted) return true;
    if (current == "/") return false;
    current = FolderOf(current);
  }
}

bool SameFile(TextView a, TextView b) {
  const auto hostA = ResolvePath(a);
  const auto hostB = ResolvePath(b);
  if (!hostA || !hostB) return false;
  const auto identity = IdentityOf(*hostA);
  return identity && identity == IdentityOf(*hostB);
}

// Both tests look at the path as written first: when something is there, it is
// what ResolvePath names.
bool FolderExists(TextView path, bool followLinks) {
  struct stat info;
  std::optional<std::string> host;
  bool found = false;
  if (const auto exact = detail::ExactDrivePath(path)) {
    found = fstatat(exact->folder, exact->name(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    host = exact->host;
  }
  if (!found) host = ResolvePath(path);
  if (!host) return false;
  if (const int fault = detail::InjectedFault(FileOp::Attributes, path)) return !MeansMissing(fault);
  if (!found && StatusOf(*host, info, false) != 0) return !MeansMissing(errno);
  if (!S_ISLNK(info.st_mode)) return S_ISDIR(info.st_mode);
  if (!TargetIsFolder(*host)) return false;
  return !followLinks || IsOpenableFolder(*host);
}

bool FileExists(TextView path, bool followLinks) {
  struct stat info;
  auto status = [&](int folder, const char* name) {
    return fstatat(folder, name, &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  };
  std::optional<std::string> host;
  bool found = false;
  if (const auto exact = detail::ExactDrivePath(path)) {
    found = status(exact->folder, exact->name()) == 0;
    host = exact->host;
  }
  if (!found) host = ResolvePath(path);
  if (!host) return false;
  if (const int fault = detail::InjectedFault(FileOp::Attributes, path))
    return !MeansMissing(fault) && ListedAsFile(*host);
  if (!found && StatusOf(*host, info, followLinks) != 0) return !MeansMissing(errno) && ListedAsFile(*host);
  if (S_ISDIR(info.st_mode)) return false;
  return followLinks || !S_ISLNK(info.st_mode) || !TargetIsFolder(*host);
}

// A drive's root is never created: a drive whose mapping leads nowhere names no
// folder, as on Windows, and nothing is made below it.
bool CreateFolders(TextView path) {
  if (const int fault = detail::InjectedFault(FileOp::CreateFolder, path)) return errno = fault, false;
  const auto host = ResolvePath(path);
  const auto root = DriveRootOf(path);
  if (!host || !root) return errno = ENOENT, false;
  if (!TargetIsFolder(*root)) return errno = ENOENT, false;
  std::string folder = *root;
  for (const std::string& part : SplitHost(host->substr(*root == "/" ? 0 : root->size()))) {
    detail::FolderEdit edit(folder);
    folder = Join(folder, part);
    if (mkdir(folder.c_str(), 0777) == 0) edit.Added(part);
  }
  return TargetIsFolder(*host);
}

bool SetCurrentFolder(TextView path) {
  if (const int fault = detail::InjectedFault(FileOp::SetCurrent, path)) return errno = fault, false;
  const auto host = ResolvePath(path);
  return host && chdir(host->c_str()) == 0;
}

Text AppDataFolder() {
  if (MappedDrive(WinePrefix(), 'c')) {
    std::string login;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) login = entry->pw_name;
    if (const char* user = getenv("USER"); login.empty() && user) login = user;
    if (!login.empty()) return u"C:\\users\\" + Utf8ToText(login) + u"\\AppData\\Roaming";
  }
  const char* data = getenv("XDG_DATA_HOME");
  return LogicalPath(data && *data == '/' ? std::string(data) : HomeFolder() + "/.local/share");
}

std::optional<HostPath> ShellOpenTarget(TextView folder) {
  auto host = ResolvePath(folder);
  if (!host || !TargetIsFolder(*host)) return std::nullopt;
  return host;
}

LocalTime Now() {
  if (auto pinned = detail::PinnedTime()) return *pinned;
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace platform

