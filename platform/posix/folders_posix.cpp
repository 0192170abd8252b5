// Existence tests and folders on POSIX hosts, over the lookup session
// (platform/posix/paths_posix.h). Each asks the fault seam first, as on every host.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/posix/host_posix.h"
#include "platform/posix/paths_posix.h"

namespace platform {

using detail::FolderOf;
using detail::HomeFolder;
using detail::NameOf;

namespace {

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

bool IsOpenableFolder(const std::string& host) {
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool TargetIsFolder(detail::LookupSession& session, const std::string& host) {
  struct stat info;
  return session.OnHost(host, [&](int at, const char* name) { return fstatat(at, name, &info, 0); }) == 0 &&
         S_ISDIR(info.st_mode);
}

// When a file's attributes cannot be read (denied, locked), its folder's listing
// still tells whether it is there and is no folder.
bool ListedAsFile(const std::string& host) {
  DIR* dir = opendir(FolderOf(host).c_str());
  if (!dir) return false;
  const std::string name = NameOf(host);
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

}  // namespace

// The fault seam is asked first, as on every host.
bool FolderExists(TextView path, bool followLinks) {
  if (const int fault = detail::InjectedFault(FileOp::Attributes, path)) return !MeansMissing(fault);
  const detail::LookupScope session;
  struct stat info;
  int status = -1;
  const auto host = session->OnPath(
      path, status, [&](int at, const char* name) { return fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW); });
  const int error = errno;
  if (!host) return false;
  if (status != 0) return !MeansMissing(error);
  if (!S_ISLNK(info.st_mode)) return S_ISDIR(info.st_mode);
  if (!TargetIsFolder(*session, *host)) return false;
  return !followLinks || IsOpenableFolder(*host);
}

bool FileExists(TextView path, bool followLinks) {
  const int fault = detail::InjectedFault(FileOp::Attributes, path);
  const detail::LookupScope session;
  if (fault) {
    const auto host = session->Resolve(path);
    return host && !MeansMissing(fault) && ListedAsFile(*host);
  }
  struct stat info;
  int status = -1;
  const auto host = session->OnPath(path, status, [&](int at, const char* name) {
    return fstatat(at, name, &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  });
  const int error = errno;
  if (!host) return false;
  if (status != 0) return !MeansMissing(error) && ListedAsFile(*host);
  if (S_ISDIR(info.st_mode)) return false;
  return followLinks || !S_ISLNK(info.st_mode) || !TargetIsFolder(*session, *host);
}

// A drive's root is never created: a drive whose mapping leads nowhere names no
// folder, as on Windows, and nothing is made below it.
IoResult detail::CreateFoldersOnce(TextView path) {
  if (const int fault = detail::InjectedFault(FileOp::CreateFolder, path)) return detail::Failure(fault);
  const detail::LookupScope session;
  const auto host = session->Resolve(path);
  const auto root = session->DriveRootOf(path);
  if (!host || !root || !TargetIsFolder(*session, *root)) return detail::Failure(ENOENT);
  const size_t rootLength = *root == "/" ? 0 : root->size();
  int firstFailure = ENOTDIR;  // what the first folder that could not be made failed with
  bool failed = false;
  const auto make = [&](const std::string& folder) {
    if (session->MakeFolder(folder) != 0 && errno != EEXIST && !failed) failed = true, firstFailure = errno;
  };
  for (size_t at = host->find('/', rootLength + 1); at != std::string::npos; at = host->find('/', at + 1))
    make(host->substr(0, at));
  if (host->size() > rootLength + 1) make(*host);
  return TargetIsFolder(*session, *host) ? IoResult{} : detail::Failure(firstFailure);
}

IoResult SetCurrentFolder(TextView path) {
  if (const int fault = detail::InjectedFault(FileOp::SetCurrent, path)) return detail::Failure(fault);
  const auto host = ResolvePath(path);
  if (!host) return detail::Failure(ENOENT);
  return chdir(host->c_str()) == 0 ? IoResult{} : detail::Failure(errno);
}

Text AppDataFolder() {
  if (detail::LookupScope()->MappedDrive('c')) {
    std::string login;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) login = entry->pw_name;
    if (const char* user = getenv("USER"); login.empty() && user) login = user;
    if (!login.empty()) return u"C:\\users\\" + Utf8ToText(login) + u"\\AppData\\Roaming";
  }
  const char* data = getenv("XDG_DATA_HOME");
  return LogicalPath(data && *data == '/' ? std::string(data) : HomeFolder() + "/.local/share");
}

std::optional<HostPath> ShellOpenTarget(TextView folder) {
  const detail::LookupScope session;
  auto host = session->Resolve(folder);
  if (!host || !TargetIsFolder(*session, *host)) return std::nullopt;
  return host;
}

}  // namespace platform
