// Reading and writing files on POSIX hosts. Writes go through a temporary file
// in the target's folder, so a target is either its old self or complete.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/folder_cache_posix.h"
#include "platform/platform.h"

namespace platform {

namespace {

IoResult Failure(int error) {
  IoResult result;
  result.ok = false;
  result.code = error;
  result.message = Utf8ToText(strerror(error));
  return result;
}

WriteResult WriteFailure(WriteResult::Stage stage, int error) {
  WriteResult result;
  static_cast<IoResult&>(result) = Failure(error);
  result.stage = stage;
  return result;
}

// Retries calls the host interrupted for a signal.
template <typename Call>
auto Retrying(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

int WriteAll(int fd, std::string_view bytes, TextView path) {
  if (const int fault = detail::InjectedFault(FileOp::Write, path)) return fault;
  while (!bytes.empty()) {
    const ssize_t written = Retrying([&] { return write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

int Flush(int fd, TextView path) {
  if (const int fault = detail::InjectedFault(FileOp::Flush, path)) return fault;
  return fsync(fd) == 0 ? 0 : errno;
}

void FlushFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string FolderOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string NameOf(const std::string& host) { return host.substr(host.rfind('/') + 1); }

// A fresh temporary file next to the target. Its name starts with ".~", which
// no project file or work log ever does.
int CreateTemporary(const std::string& folder, std::string& name) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[64];
    std::snprintf(unique, sizeof unique, ".~lumora-%d-%u-%08x.tmp", static_cast<int>(getpid()),
                  counter++, static_cast<unsigned>(random()));
    name = (folder == "/" ? "/" : folder + "/") + unique;
    const int fd = Retrying([&] { return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Moves the finished temporary file onto the target without ever replacing an
// existing target; 0 or the error number.
int MoveIntoPlaceNoReplace(const std::string& temporary, const std::string& target) {
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (link(temporary.c_str(), target.c_str()) != 0) return errno;
  unlink(temporary.c_str());
  return 0;
}

int MoveIntoPlace(const std::string& temporary, const std::string& target, Replace replace) {
  if (replace == Replace::Never) return MoveIntoPlaceNoReplace(temporary, target);
  return rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

bool TargetExists(const std::string& host) {
  struct stat info;
  return lstat(host.c_str(), &info) == 0;
}

std::atomic<bool> deferredWrites{false};

}  // namespace

// ---------------------------------------------------------------- InputFile

InputFile::~InputFile() { Close(); }

InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// Sharing is advisory on POSIX hosts: others are never locked out.
IoResult InputFile::Open(TextView path, Share) {
  Close();
  if (const int fault = detail::InjectedFault(FileOp::OpenRead, path)) return Failure(fault);
  const auto host = ResolvePath(path);
  if (!host) return Failure(ENOENT);
  const int fd = Retrying([&] { return open(host->c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return Failure(errno);
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    return Failure(EISDIR);
  }
  fd_ = fd;
  return {};
}

int64_t InputFile::Read(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  if (const int fault = detail::InjectedFault(FileOp::Read, {})) return errno = fault, -1;
  const ssize_t count = Retrying([&] { return read(fd_, buffer, size); });
  return count < 0 ? -1 : count;
}

bool InputFile::IsOpen() const { return fd_ >= 0; }

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

IoResult ReadWholeFile(TextView path, Share share, std::string& bytes) {
  InputFile file;
  if (IoResult opened = file.Open(path, share); !opened) return opened;
  std::string content(65536, '\0');
  size_t filled = 0;
  while (true) {
    if (filled == content.size()) content.resize(content.size() * 2);
    const int64_t count = file.Read(content.data() + filled, content.size() - filled);
    if (count < 0) return Failure(errno ? errno : EIO);
    if (count == 0) break;
    filled += static_cast<size_t>(count);
  }
  content.resize(filled);
  bytes.swap(content);
  return {};
}

// ---------------------------------------------------------------- writing

// Starts writing a deferred file to disk without waiting, so the one flush before
// the files are relied on has little left to do.
static void StartWriteback(int fd) {
#ifdef __linux__
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

WriteResult WriteFileAtomically(TextView path, std::string_view bytes, Replace replace,
                                Durability durability) {
  if (const int fault = detail::InjectedFault(FileOp::Create, path)) return WriteFailure(WriteResult::Create, fault);
  const auto host = ResolvePath(path);
  if (!host) return WriteFailure(WriteResult::Create, ENOENT);
  if (replace == Replace::Never && TargetExists(*host)) return WriteFailure(WriteResult::Create, EEXIST);
  const std::string folder = FolderOf(*host);
  detail::FolderEdit edit(folder);
  std::string temporary;
  const int fd = CreateTemporary(folder, temporary);
  if (fd < 0) return WriteFailure(WriteResult::Create, errno);
  edit.Added(NameOf(temporary));

  int error = WriteAll(fd, bytes, path);
  if (!error && durability == Durability::Flush) error = Flush(fd, path);
  if (!error && durability == Durability::Deferred) StartWriteback(fd);
  if (close(fd) != 0 && !error) error = errno;
  if (error) {
    unlink(temporary.c_str());
    edit.Removed(NameOf(temporary));
    return WriteFailure(WriteResult::Write, error);
  }
  error = detail::InjectedFault(FileOp::Rename, path);
  if (!error) error = MoveIntoPlace(temporary, *host, replace);
  if (error) {
    unlink(temporary.c_str());
    edit.Removed(NameOf(temporary));
    return WriteFailure(WriteResult::Create, error);
  }
  edit.Removed(NameOf(temporary));
  edit.Added(NameOf(*host));
  if (durability == Durability::Flush)
    FlushFolder(folder);
  else
    deferredWrites = true;
  return {};
}

// The copy is written beside its target and linked into place without replacing,
// so a copy cut short (a crash, a full disk) never stands under the target's name.
IoResult CopyFileNoReplace(TextView from, TextView to) {
  if (const int fault = detail::InjectedFault(FileOp::Copy, to)) return Failure(fault);
  std::string bytes;
  if (IoResult read = ReadWholeFile(from, Share::ReadWrite, bytes); !read) return read;
  WriteResult written = WriteFileAtomically(to, bytes, Replace::Never, Durability::Flush);
  return static_cast<IoResult&>(written);
}

IoResult FlushAll() {
  if (!deferredWrites.exchange(false)) return {};
  if (const int fault = detail::InjectedFault(FileOp::Flush, {})) return Failure(fault);
  sync();
  return {};
}

}  // namespace platform

