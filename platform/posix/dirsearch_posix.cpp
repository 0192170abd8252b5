// Folder search on POSIX hosts with the semantics of Windows' file search:
// a folder, a separator and a mask, matched without regard to case.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/codepage.h"
#include "platform/dir_search.h"
#include "platform/internal.h"
#include "platform/path_pieces.h"
#include "platform/posix/paths_posix.h"

namespace platform {

struct DirSearch::Impl {
  DIR* dir = nullptr;
  Text mask;
  bool matchesAll = false;
};

namespace {

// Splits a search pattern into its folder (with its separator; "." for a bare mask)
// and its mask.
void SplitPattern(TextView pattern, Text& folder, Text& mask) {
  Text part = FolderOfFile(pattern);
  mask = Text(pattern.substr(part.size()));
  folder = part.empty() ? Text(u".") : std::move(part);
}

// Folder flag and full size of an entry, links followed; from the entry itself
// when its target cannot be read (a dangling link).
void Describe(DIR* dir, const dirent& found, DirEntry& entry) {
  struct stat info;
  if (fstatat(dirfd(dir), found.d_name, &info, 0) == 0) {
    entry.isFolder = S_ISDIR(info.st_mode);
    entry.size = entry.isFolder ? 0 : static_cast<int64_t>(info.st_size);
    return;
  }
  entry.size = 0;
  if (found.d_type != DT_UNKNOWN) {
    entry.isFolder = found.d_type == DT_DIR;
    return;
  }
  entry.isFolder = fstatat(dirfd(dir), found.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DirSearch::~DirSearch() { Close(); }

IoResult DirSearch::First(TextView pattern, DirEntry& entry) {
  Close();
  if (const int fault = detail::InjectedFault(FileOp::Search, pattern)) return detail::Failure(fault);
  Text folder, mask;
  SplitPattern(pattern, folder, mask);
  if (mask.empty()) return detail::Failure(ENOENT);
  int fd = -1;
  if (!detail::LookupScope()->OnPath(folder, fd, [](int at, const char* name) {
        return openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      }))
    return detail::Failure(ENOENT);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    const int error = errno;
    if (fd >= 0) close(fd);
    return detail::Failure(error);
  }
  impl_ = new Impl{dir, mask, mask == u"*" || mask == u"*.*"};
  if (Next(entry)) return {};
  Close();
  return detail::Failure(ENOENT);
}

bool DirSearch::Next(DirEntry& entry) {
  if (!impl_) return false;
  while (const dirent* found = readdir(impl_->dir)) {
    Text name = Utf8ToText(found->d_name);
    if (!impl_->matchesAll && !MatchesMask(name, impl_->mask)) continue;
    entry.name = std::move(name);
    Describe(impl_->dir, *found, entry);
    return true;
  }
  return false;
}

void DirSearch::Close() {
  if (!impl_) return;
  closedir(impl_->dir);
  delete impl_;
  impl_ = nullptr;
}

}  // namespace platform

