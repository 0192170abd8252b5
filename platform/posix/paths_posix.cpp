// Logical Windows paths on POSIX hosts: the lookup session, which keeps what an
// operation's lookups share and makes this process's changes to host folders, over
// the resolver with Wine's rules (wine_lookup_posix.h); and the services of
// platform/paths.h over it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/path_pieces.h"
#include "platform/paths.h"
#include "platform/posix/host_posix.h"
#include "platform/posix/paths_posix.h"

namespace platform {

using detail::CurrentFolder;
using detail::FolderOf;
using detail::Join;
using detail::NameOf;
using detail::NormalizeHost;

namespace {

#ifdef O_PATH
constexpr int kFolderHandle = O_PATH;  // for the *at() calls only
#else
constexpr int kFolderHandle = O_RDONLY;
#endif
// Folders kept open by a session at most; the least recently used one goes first.
constexpr size_t kOpenFolders = 16;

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

// `host` open (O_PATH), opened on first use; -1 when it cannot be opened.
int detail::LookupSession::KeptFolder(std::string_view wanted) {
  for (OpenFolder& folder : folders_)
    if (folder.host == wanted) return folder.lastUse = ++uses_, folder.fd;
  std::string host(wanted);
  const int fd = open(host.c_str(), kFolderHandle | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (folders_.size() == kOpenFolders) {
    auto oldest = std::min_element(folders_.begin(), folders_.end(),
                                   [](const OpenFolder& a, const OpenFolder& b) { return a.lastUse < b.lastUse; });
    close(oldest->fd);
    folders_.erase(oldest);
  }
  folders_.push_back({std::move(host), fd, ++uses_});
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

// ---------------------------------------------------------------- the path as written

auto detail::LookupSession::Exact(TextView logical, bool keepFolder) -> std::optional<ExactPath> {
  if (!StartsWithDrive(logical)) return std::nullopt;
  if (logical.find(u'\0') != TextView::npos) return std::nullopt;
  const std::string* root = wine_.DriveFolder(logical[0]);
  if (!root) return std::nullopt;
  // The components joined as Walk joins them, "." dropped and ".." never above the root.
  ExactPath exact;
  std::string& path = exact.host;
  if (*root != "/") path = *root;
  const size_t base = path.size();
  // Where the last two names begin in `path`, and how many there are.
  size_t names = 0, last = 0, beforeLast = 0;
  // The rest encoded whole, then its separators made one "/" before each name (no
  // byte of a multi-byte UTF-8 character is a separator), unless a name is "." or "..".
  path.push_back('/');
  AppendTextAsUtf8(logical.substr(2), path);
  const auto separator = [&](size_t at) { return path[at] == '/' || path[at] == '\\'; };
  bool dots = false;
  size_t kept = base;
  for (size_t at = base; !dots;) {
    while (at < path.size() && separator(at)) ++at;
    if (at == path.size()) break;
    const size_t begin = at;
    while (at < path.size() && !separator(at)) ++at;
    const size_t length = at - begin;
    dots = path[begin] == '.' && (length == 1 || (length == 2 && path[begin + 1] == '.'));
    if (dots) break;
    beforeLast = last, last = kept, ++names;
    path[kept++] = '/';
    if (kept != begin) std::memmove(path.data() + kept, path.data() + begin, length);
    kept += length;
  }
  path.resize(dots ? base : kept);
  if (dots) {
    names = 0;
    for (const TextView name : detail::WithoutDots(detail::NamesOf(logical.substr(2)))) {
      beforeLast = last, last = path.size(), ++names;
      path.push_back('/');
      AppendTextAsUtf8(name, path);
    }
  }
  if (path.empty()) path.push_back('/');
  // Relative to the folder two levels up (one for a path of two names), kept open:
  // the folder that holds the project folders or destination folders of a whole
  // installation.
  if (keepFolder && keepFolders_ && names >= 2) {
    const size_t split = names >= 3 ? beforeLast : last;
    const int fd = KeptFolder(std::string_view(path).substr(0, split));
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
  if (!from.empty()) wine_.BeforeChange(from);
  if (!to.empty() && to != from) wine_.BeforeChange(to);
  const int result = call();
  if (result < 0) return result;
  if (!from.empty()) wine_.AfterChange(from, NameOf(removed), to == from ? NameOf(added) : std::string());
  if (!to.empty() && to != from) wine_.AfterChange(to, std::string(), NameOf(added));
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
