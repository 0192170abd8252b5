// Folder search on POSIX hosts with the semantics of Windows' file search:
// a folder, a separator and a mask, matched without regard to case.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/codepage.h"
#include "platform/dir_search.h"
#include "platform/internal.h"
#include "platform/path_pieces.h"
#include "platform/posix/paths_posix.h"

namespace platform {

// The folder's entries are read with getdents64 into a buffer of the search's own,
// in the order and the pieces readdir reads them (entries without an inode left out
// as readdir leaves them): the folder is opened once and asked nothing else.
struct DirSearch::Impl {
  static constexpr size_t kEntryBytes = 32768;  // glibc's readdir buffer
  int fd = -1;
  Text mask;
  bool matchesAll = false;
  std::unique_ptr<char[]> entries{new char[kEntryBytes]};
  size_t filled = 0, at = 0;

  // The next entry, or null at the end or on a failed read.
  const dirent64* NextEntry() {
    for (;;) {
      if (at >= filled) {
        const ssize_t got = getdents64(fd, entries.get(), kEntryBytes);
        if (got <= 0) return nullptr;
        filled = static_cast<size_t>(got), at = 0;
      }
      const auto* entry = reinterpret_cast<const dirent64*>(entries.get() + at);
      at += entry->d_reclen;
      if (entry->d_ino != 0) return entry;
    }
  }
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
void Describe(int folder, const dirent64& found, DirEntry& entry) {
  struct stat info;
  if (fstatat(folder, found.d_name, &info, 0) == 0) {
    entry.isFolder = S_ISDIR(info.st_mode);
    entry.size = entry.isFolder ? 0 : static_cast<int64_t>(info.st_size);
    return;
  }
  entry.size = 0;
  if (found.d_type != DT_UNKNOWN) {
    entry.isFolder = found.d_type == DT_DIR;
    return;
  }
  entry.isFolder = fstatat(folder, found.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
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
  if (fd < 0) return detail::Failure(errno);
  impl_ = new Impl;
  impl_->fd = fd;
  impl_->matchesAll = mask == u"*" || mask == u"*.*";
  impl_->mask = std::move(mask);
  if (Next(entry)) return {};
  Close();
  return detail::Failure(ENOENT);
}

bool DirSearch::Next(DirEntry& entry) {
  if (!impl_) return false;
  while (const dirent64* found = impl_->NextEntry()) {
    Text name = Utf8ToText(found->d_name);
    if (!impl_->matchesAll && !MatchesMask(name, impl_->mask)) continue;
    entry.name = std::move(name);
    Describe(impl_->fd, *found, entry);
    return true;
  }
  return false;
}

void DirSearch::Close() {
  if (!impl_) return;
  close(impl_->fd);
  delete impl_;
  impl_ = nullptr;
}

}  // namespace platform

