// Logical Windows paths on POSIX hosts: the lookup session, which resolves them the
// way Wine does and keeps what an operation's lookups share, and the services of
// platform/paths.h over it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/path_pieces.h"
#include "platform/paths.h"
#include "platform/posix/host_posix.h"
#include "platform/posix/paths_posix.h"

namespace platform {

using detail::FolderOf;
using detail::HomeFolder;
using detail::Join;
using detail::NameOf;

namespace {

// ---------------------------------------------------------------- host strings

std::vector<std::string> SplitLogical(TextView path) {
  std::vector<std::string> parts;
  size_t start = 0;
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
  return detail::WithoutDots(std::move(parts), floor);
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
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Normalised once per value of $WINEPREFIX.
std::string WinePrefix() {
  const char* prefix = getenv("WINEPREFIX");
  if (!prefix || !*prefix) return NormalizeHost(HomeFolder() + "/.wine");
  thread_local std::string given, normalized;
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
  if (length >= 0) {
    const std::string link(target.data(), static_cast<size_t>(length));
    return NormalizeHost(link.starts_with('/') ? link : devices + "/" + link);
  }
  struct stat info;
  if (errno == EINVAL && stat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return entry;
  return std::nullopt;
}

#ifdef O_PATH
constexpr int kFolderHandle = O_PATH;  // for the *at() calls only
#else
constexpr int kFolderHandle = O_RDONLY;
#endif
// Folders kept open by a session at most; the least recently used one goes first.
constexpr size_t kOpenFolders = 16;

bool HasPrefixFolder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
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

// The session open on this thread, if any.
thread_local detail::LookupSession* openSession = nullptr;

// The operation's scope while a KeepResolvedFolders lives.
thread_local int keepers = 0;
thread_local std::optional<detail::LookupScope> operation;

}  // namespace

// ---------------------------------------------------------------- the session

detail::LookupSession::LookupSession(std::function<void()> betweenSteps, bool keepFolders)
    : betweenSteps_(std::move(betweenSteps)), keepFolders_(keepFolders) {}

detail::LookupSession::~LookupSession() {
  for (const OpenFolder& folder : folders_) close(folder.fd);
}

detail::LookupScope::LookupScope(std::function<void()> betweenSteps, bool keepFolders) : session_(openSession) {
  if (!session_) session_ = openSession = &own_.emplace(std::move(betweenSteps), keepFolders);
}

detail::LookupScope::~LookupScope() {
  if (own_) openSession = nullptr;
}

void detail::LookupSession::BetweenSteps() const {
  if (betweenSteps_) betweenSteps_();
}

std::optional<std::string> detail::LookupSession::MappedDrive(char letter) {
  if (letter < 'a' || letter > 'z') return std::nullopt;
  if (const std::string prefix = WinePrefix(); prefix != prefix_) {
    mapped_.fill(std::nullopt);
    prefix_ = prefix;
  }
  auto& mapped = mapped_[static_cast<size_t>(letter - 'a')];
  if (!mapped) mapped = ReadMappedDrive(prefix_, letter);
  return *mapped;
}

std::optional<std::string> detail::LookupSession::DriveRoot(char letter) {
  if (auto mapped = MappedDrive(letter)) return mapped;
  if (letter == 'z') return std::string("/");
  return std::nullopt;
}

char detail::LookupSession::DriveOf(const std::string& host, std::string& rest) {
  char best = 0;
  size_t bestLength = 0;
  for (char letter = 'a'; letter <= 'y'; ++letter) {
    const auto root = MappedDrive(letter);
    if (!root || !HasPrefixFolder(host, *root)) continue;
    const size_t length = *root == "/" ? 0 : root->size();
    if (!best || length > bestLength) best = letter, bestLength = length;
  }
  if (!best) {
    const auto root = DriveRoot('z');
    if (!root || !HasPrefixFolder(host, *root)) return 0;
    best = 'z';
    bestLength = *root == "/" ? 0 : root->size();
  }
  rest = host.substr(bestLength);
  return static_cast<char>(best - 0x20);
}

// The drive the current folder lies on, for paths that start at "\".
std::optional<std::string> detail::LookupSession::CurrentDriveRoot() {
  std::string rest;
  const char drive = DriveOf(NormalizeHost(CurrentFolder()), rest);
  return DriveRoot(drive ? LowerAscii(drive) : 'z');
}

std::optional<std::string> detail::LookupSession::DriveRootOf(TextView logical) {
  if (logical.empty() || logical[0] == u'/') return std::string("/");
  if (StartsWithDrive(logical)) return DriveRoot(LowerAscii(logical[0]));
  if (logical.size() >= 2 && IsSeparator(logical[0]) && IsSeparator(logical[1])) {
    std::vector<std::string> share = NetworkNames(logical);
    if (share.empty()) return std::nullopt;
    share.resize(2);
    return Walk(NetworkFolder(), share);
  }
  if (IsSeparator(logical[0])) return CurrentDriveRoot();
  return std::string("/");
}

// `host` open (O_PATH), opened on first use; -1 when it cannot be opened.
int detail::LookupSession::KeptFolder(const std::string& host) {
  for (OpenFolder& folder : folders_)
    if (folder.host == host) return folder.lastUse = ++uses_, folder.fd;
  const int fd = open(host.c_str(), kFolderHandle | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (folders_.size() == kOpenFolders) {
    auto oldest = std::min_element(folders_.begin(), folders_.end(),
                                   [](const OpenFolder& a, const OpenFolder& b) { return a.lastUse < b.lastUse; });
    close(oldest->fd);
    folders_.erase(oldest);
  }
  folders_.push_back({host, fd, ++uses_});
  return fd;
}

detail::HostAt detail::LookupSession::At(const std::string& host) const {
  HostAt at{AT_FDCWD, host.c_str()};
  size_t deepest = 0;
  for (const OpenFolder& folder : folders_) {
    const size_t length = folder.host.size();
    if (length > deepest && host.size() > length && host[length] == '/' && host.compare(0, length, folder.host) == 0)
      deepest = length, at = {folder.fd, host.c_str() + length + 1};
  }
  return at;
}

bool detail::LookupSession::Exists(const std::string& host) {
  struct stat info;
  return OnHost(host, [&](int at, const char* name) { return fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW); }) == 0;
}

// Appends `names` to `root`: exactly when the whole path exists, else name by
// name, each found exactly or without regard to case, missing ones kept as given.
std::string detail::LookupSession::Walk(const std::string& root, const std::vector<std::string>& names) {
  std::string exact = root;
  for (const std::string& name : names) exact = Join(exact, name);
  if (names.empty() || Exists(exact)) return exact;
  const int missingError = errno;
  if (const std::string parent = FolderOf(exact); names.size() > 1 && Exists(parent)) {
    if (missingError != ENOENT) return exact;
    const auto found = listings_.FindIgnoringCase(parent, names.back());
    return found ? Join(parent, *found) : exact;
  }
  std::string path = root;
  bool missing = false;
  for (const std::string& name : names) {
    const std::string next = Join(path, name);
    if (!missing && !Exists(next)) {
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

std::optional<std::string> detail::LookupSession::Resolve(TextView logical) {
  // A NUL is no character of a Windows name; the host would cut the path there
  // and name another file.
  if (logical.empty() || logical.find(u'\0') != TextView::npos) return std::nullopt;
  if (logical[0] == u'/') return Walk("/", Collapse(SplitLogical(logical)));
  if (StartsWithDrive(logical)) {
    const auto root = DriveRoot(LowerAscii(logical[0]));
    if (!root) return std::nullopt;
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
  std::vector<std::string> parts = SplitHost(CurrentFolder());
  for (std::string& part : SplitLogical(logical)) parts.push_back(std::move(part));
  return Walk("/", Collapse(parts));
}

auto detail::LookupSession::Exact(TextView logical, bool keepFolder) -> std::optional<ExactPath> {
  if (!StartsWithDrive(logical)) return std::nullopt;
  if (logical.find(u'\0') != TextView::npos) return std::nullopt;
  const auto root = DriveRoot(LowerAscii(logical[0]));
  if (!root) return std::nullopt;
  // The components joined as Walk joins them, "." dropped and ".." never above the root.
  ExactPath exact;
  std::string& path = exact.host;
  path = *root == "/" ? std::string() : *root;
  std::vector<size_t> starts;
  for (const TextView name : detail::WithoutDots(detail::NamesOf(logical.substr(2)))) {
    starts.push_back(path.size());
    path.push_back('/');
    AppendTextAsUtf8(name, path);
  }
  if (path.empty()) path.push_back('/');
  // Relative to the folder two levels up (one for a path of two names), kept open:
  // the folder that holds the project folders or destination folders of a whole
  // installation.
  if (keepFolder && keepFolders_ && starts.size() >= 2) {
    const size_t split = starts[starts.size() - (starts.size() >= 3 ? 2 : 1)];
    const int fd = KeptFolder(path.substr(0, split));
    if (fd >= 0) exact.folder = fd, exact.nameAt = split + 1;
  }
  return exact;
}

std::optional<std::string> detail::LookupSession::ExactHost(TextView logical) {
  auto exact = Exact(logical, /*keepFolder=*/false);
  return exact ? std::optional(std::move(exact->host)) : std::nullopt;
}

// ---------------------------------------------------------------- changes

// Runs `call`, one system call that removes the name of the host path `removed`
// and adds that of `added` (either may be empty), between the listings' look at
// the folders before it and their update after it.
template <typename Call>
int detail::LookupSession::Change(const std::string& removed, const std::string& added, Call call) {
  const std::string from = removed.empty() ? std::string() : FolderOf(removed);
  const std::string to = added.empty() ? std::string() : FolderOf(added);
  if (!from.empty()) listings_.BeforeChange(from);
  if (!to.empty() && to != from) listings_.BeforeChange(to);
  const int result = call();
  if (result < 0) return result;
  if (!from.empty()) listings_.AfterChange(from, NameOf(removed), to == from ? NameOf(added) : std::string());
  if (!to.empty() && to != from) listings_.AfterChange(to, std::string(), NameOf(added));
  return result;
}

int detail::LookupSession::CreateFile(const std::string& path, int flags, mode_t mode) {
  const HostAt at = At(path);
  return Change({}, path, [&] { return openat(at.folder, at.name, flags, mode); });
}

int detail::LookupSession::LinkOpenFile(int fd, const std::string& path) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const HostAt at = At(path);
  return Change({}, path, [&] { return linkat(AT_FDCWD, self, at.folder, at.name, AT_SYMLINK_FOLLOW); });
}

int detail::LookupSession::Link(const std::string& from, const std::string& to) {
  const HostAt source = At(from), target = At(to);
  return Change({}, to, [&] { return linkat(source.folder, source.name, target.folder, target.name, 0); });
}

int detail::LookupSession::Rename(const std::string& from, const std::string& to, unsigned flags) {
  const HostAt source = At(from), target = At(to);
  return Change(from, to, [&] { return renameat2(source.folder, source.name, target.folder, target.name, flags); });
}

int detail::LookupSession::Unlink(const std::string& path) {
  const HostAt at = At(path);
  return Change(path, {}, [&] { return unlinkat(at.folder, at.name, 0); });
}

int detail::LookupSession::MakeFolder(const std::string& path) {
  const HostAt at = At(path);
  return Change({}, path, [&] { return mkdirat(at.folder, at.name, 0777); });
}

// ---------------------------------------------------------------- services

std::optional<HostPath> ResolvePath(TextView logical) { return detail::LookupScope()->Resolve(logical); }

KeepResolvedFolders::KeepResolvedFolders(std::function<void()> betweenSteps) {
  if (keepers++ == 0) operation.emplace(std::move(betweenSteps), /*keepFolders=*/true);
}

KeepResolvedFolders::~KeepResolvedFolders() {
  if (--keepers == 0) operation.reset();
}

Text LogicalPath(const HostPath& host) {
  if (host.empty()) return {};
  const detail::LookupScope session;
  const std::string absolute = NormalizeHost(host.starts_with('/') ? host : CurrentFolder() + "/" + host);
  std::string rest;
  char drive = session->DriveOf(absolute, rest);
  if (!drive || drive == 'Z') {
    if (char* canonical = realpath(absolute.c_str(), nullptr)) {
      std::string canonicalRest;
      const char canonicalDrive = session->DriveOf(canonical, canonicalRest);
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
  const detail::LookupScope session;
  const auto folderHost = session->Resolve(folder);
  const auto pathHost = session->Resolve(path);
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
  const detail::LookupScope session;
  const auto hostA = session->Resolve(a);
  const auto hostB = session->Resolve(b);
  if (!hostA || !hostB) return false;
  const auto identity = IdentityOf(*hostA);
  return identity && identity == IdentityOf(*hostB);
}

}  // namespace platform
