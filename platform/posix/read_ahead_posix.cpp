// The read-ahead's looks on POSIX hosts: the path as written (Wine's exact match
// comes first; a path that only matches without regard to case is not looked at),
// plain system calls, no lookup session of their own.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/dir_search.h"
#include "platform/posix/paths_posix.h"
#include "platform/read_ahead.h"

namespace platform {

namespace {
constexpr size_t kPiece = size_t{64} << 10;
}  // namespace

// The operation's lookup session (the owner's thread) knows the drive mappings.
std::optional<HostPath> detail::ReadAheadHostPath(TextView logical) {
  return detail::LookupScope()->ExactHost(logical);
}

void detail::TouchFile(const HostPath& file, const std::atomic<bool>& stop) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[kPiece];
    while (!stop.load(std::memory_order_relaxed) && read(fd, buffer, sizeof buffer) > 0) {
    }
  }
  close(fd);
}

void detail::TouchFolder(const HostPath& folder) {
  struct stat info;
  stat(folder.c_str(), &info);
}

void detail::TouchFirstNonEmptyFile(const HostPath& folder, TextView mask, const std::atomic<bool>& stop) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* found = readdir(dir)) {
    if (stop.load(std::memory_order_relaxed)) break;
    if (found->d_type == DT_DIR || !MatchesMask(Utf8ToText(found->d_name), mask)) continue;
    struct stat info;
    if (fstatat(dirfd(dir), found->d_name, &info, 0) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) break;
  }
  closedir(dir);
}

// A look's calls do not hold up the owner's here.
bool detail::OwnerMayCheck() { return true; }
void detail::AwaitOwnerMayCheck(std::chrono::milliseconds) {}
void detail::OwnerChecked() {}

}  // namespace platform
