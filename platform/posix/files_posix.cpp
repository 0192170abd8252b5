// Reading and writing files on POSIX hosts.
//
// Reading opens without blocking and accepts regular files only, so a pipe or a
// device at a path is "cannot be read" instead of a window that hangs in open()
// or a read that never ends.
//
// Writing (the host side of AtomicFile): the bytes go into a file that has no name
// yet (Linux O_TMPFILE) or, where the host has no such files, into a temporary name
// beside the target; only the complete file is given the target's name (where the
// file system cannot name it without replacing, over an empty file that reserved
// the name: MoveOverReservation). A writer
// killed half-way leaves either nothing or a temporary file that
// RemoveStaleTemporaries takes away before the next run.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/flushing_threads.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/pending_file.h"
#include "platform/posix/host_posix.h"
#include "platform/posix/paths_posix.h"

namespace platform {

namespace {

using detail::Failure;
using detail::FolderOf;
using detail::Join;
using detail::Retrying;

IoResult Outcome(int error) { return error ? Failure(error) : IoResult{}; }

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = Retrying([&] { return write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

int OpenFolder(const std::string& folder) {
  return Retrying([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

// Makes the names in `folder` durable; 0 or the error number.
int FlushFolder(const std::string& folder) {
  const int fd = OpenFolder(folder);
  if (fd < 0) return errno;
  const int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

// ---------------------------------------------------------------- temporary names

std::string TemporaryName() { return detail::TemporaryName(static_cast<uint32_t>(getpid())); }

// A number beyond a pid's range names no process to ask.
bool StillRuns(uint32_t writer) {
  if (writer > INT_MAX) return true;
  const auto pid = static_cast<pid_t>(writer);
  return pid != getpid() && (kill(pid, 0) == 0 || errno != ESRCH);
}

// A fresh file under a temporary name in `folder`; -1 with errno on failure.
int CreateNamedTemporary(detail::LookupSession& session, const std::string& folder, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = Join(folder, TemporaryName());
    const int fd = Retrying([&] { return session.CreateFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool TargetExists(detail::LookupSession& session, const std::string& host) {
  struct stat info;
  auto status = [&](int at, const char* name) { return fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW); };
  return session.OnHost(host, status) == 0;
}

// ---------------------------------------------------------------- a file being written

// Whatever has not been given the target's name is gone when the object is. Each
// step looks up and changes names in the lookup session open at that moment (the
// operation's, or one of its own), so the session learns every name the file takes
// or gives up.
class PosixPendingFile final : public detail::PendingFile {
 public:
  PosixPendingFile(std::string target, std::string folder) : target_(std::move(target)), folder_(std::move(folder)) {}
  ~PosixPendingFile() override {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) detail::LookupScope()->Unlink(temporary_);
  }

  IoResult Create(detail::LookupSession& session) {
    fd_ = OpenUnnamed(session);
    if (fd_ >= 0) return {};
    fd_ = CreateNamedTemporary(session, folder_, temporary_);
    if (fd_ >= 0) return {};
    temporary_.clear();
    return Failure(errno);
  }

  const HostPath& Folder() const override { return folder_; }

  IoResult Write(std::string_view bytes) override {
    const int error = WriteAll(fd_, bytes);
    if (!error) written_ += static_cast<off_t>(bytes.size());
    return Outcome(error);
  }

  void PushWritten() override {
#ifdef __linux__
    sync_file_range(fd_, pushed_, written_ - pushed_, SYNC_FILE_RANGE_WRITE);
    if (pushed_ > waited_)
      sync_file_range(fd_, waited_, pushed_ - waited_,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    waited_ = pushed_;
    pushed_ = written_;
#endif
  }

  IoResult Flush() override { return Outcome(fsync(fd_) == 0 ? 0 : errno); }

  IoResult Place(Replace replace) override {
    const detail::LookupScope session;
    return Outcome(temporary_.empty() ? PlaceUnnamed(*session, replace) : PlaceNamed(*session, replace));
  }

  // Write errors the close could report are reported by the flush already.
  IoResult MakeNameDurable() override {
    close(std::exchange(fd_, -1));
    return Outcome(FlushFolder(folder_));
  }

  IoResult Discard() override {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (temporary_.empty() || detail::LookupScope()->Unlink(temporary_) == 0 || errno == ENOENT) {
      temporary_.clear();
      return {};
    }
    return Failure(errno);
  }

  // EBUSY tells a hold on POSIX hosts.
  Text TemporaryPath() const override { return {}; }

  // The open file, for the caller to close.
  int Release() { return std::exchange(fd_, -1); }

 private:
  // -1 when the host has no unnamed files in this folder.
  int OpenUnnamed(detail::LookupSession& session) const {
#ifdef O_TMPFILE
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    if (linkable)
      return Retrying([&] {
        return session.OnHost(
            folder_, [](int at, const char* name) { return openat(at, name, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
      });
#else
    (void)session;
#endif
    return -1;
  }

  // Replacing needs a name to rename from: it exists only between these two calls.
  int PlaceUnnamed(detail::LookupSession& session, Replace replace) {
    auto linkAt = [&](const std::string& path) { return session.LinkOpenFile(fd_, path) == 0 ? 0 : errno; };
    if (replace == Replace::Never) return linkAt(target_);
    int error = EEXIST;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
      error = linkAt(temporary = Join(folder_, TemporaryName()));
    if (error) return error;
    if (session.Rename(temporary, target_) == 0) return 0;
    error = errno;
    session.Unlink(temporary);
    return error;
  }

  int PlaceNamed(detail::LookupSession& session, Replace replace) {
    const int error = replace == Replace::Never ? MoveNoReplace(session)
                                                : (session.Rename(temporary_, target_) == 0 ? 0 : errno);
    if (!error) temporary_.clear();
    return error;
  }

  int MoveNoReplace(detail::LookupSession& session) {
    if (session.Rename(temporary_, target_, RENAME_NOREPLACE) == 0) return 0;
    if (!Unsupported(errno)) return errno;
    if (session.Link(temporary_, target_) == 0) {
      session.Unlink(temporary_);
      return 0;
    }
    return errno == EPERM || Unsupported(errno) ? MoveOverReservation(session) : errno;
  }

  static bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

  // Where the folder's file system can neither rename without replacing nor link
  // (exFAT and FAT through FUSE): the target's name is taken by an exclusive
  // create, which fails when anything holds it, and the complete file is renamed
  // over that empty file of ours. Until the rename, the target is an empty file.
  int MoveOverReservation(detail::LookupSession& session) {
    const int reserved = Retrying([&] { return session.CreateFile(target_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (reserved < 0) return errno;
    close(reserved);
    if (session.Rename(temporary_, target_) == 0) return 0;
    const int error = errno;
    session.Unlink(target_);
    return error;
  }

  std::string target_;
  std::string folder_;
  std::string temporary_;  // empty while the file has no name
  int fd_ = -1;
  off_t written_ = 0, pushed_ = 0, waited_ = 0;  // bytes written, set on their way, waited for
};

// ---------------------------------------------------------------- deferred files

// Each named file goes to the flushing threads, which start its writeback and close
// it; the writer never waits for the disk. The folders' file systems are flushed
// once, at the end, on the threads too: a flush of a whole file system while the
// writer makes files stalls the writer's file creation for as long as it lasts
// (docs/performance.md), so none runs before. Each folder is open since before its
// first file was written: a file system reports to a flush every writeback error
// since the flushing descriptor was opened. A folder that cannot be opened then
// fails its flush with that error: a later descriptor could not hear of the
// writeback errors before it.
class PosixDeferredFiles final : public detail::DeferredFiles {
 public:
  // Files handed over and not yet closed, at most; beyond, a file is closed at once
  // and left to the file system's flush.
  static constexpr size_t kFilesOnTheirWay = 64;

  explicit PosixDeferredFiles(FlushingThreads& threads) : threads_(threads) {}
  ~PosixDeferredFiles() override { Forget(); }

  void Expect(const HostPath& folder) override {
    std::lock_guard guard(lock_);
    if (folders_.count(folder)) return;
    const int fd = OpenFolder(folder);
    folders_.emplace(folder, Opened{fd, fd < 0 ? errno : 0});
  }

  void Adopt(detail::PendingFile& file, TextView) override {
    const int fd = static_cast<PosixPendingFile&>(file).Release();
    if (threads_.Pending() < kFilesOnTheirWay)
      threads_.HandOver([fd] {
        StartWriteback(fd);
        close(fd);
        return IoResult{};
      });
    else
      close(fd);
  }

  IoResult FlushFolder(const HostPath& folder) override {
    std::optional<Opened> opened;
    {
      std::lock_guard guard(lock_);
      if (const auto noted = folders_.find(folder); noted != folders_.end()) {
        opened = noted->second;
        folders_.erase(noted);
      }
    }
    if (!opened) return Outcome(FlushFileSystem(folder, -1));  // a file written across an End
    if (opened->fd < 0) return Failure(opened->error);
    const int error = FlushFileSystem(folder, opened->fd);
    close(opened->fd);
    return Outcome(error);
  }

  void Forget() override {
    std::lock_guard guard(lock_);
    for (const auto& [folder, opened] : folders_)
      if (opened.fd >= 0) close(opened.fd);
    folders_.clear();
  }

 private:
  static void StartWriteback(int fd) {
#ifdef __linux__
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
  }

  // The file system of `folder`, through `fd` when it is open.
  static int FlushFileSystem(const std::string& folder, int fd) {
    if (fd < 0) {
      fd = OpenFolder(folder);
      if (fd < 0) return errno;
      const int error = FlushFileSystem(folder, fd);
      close(fd);
      return error;
    }
#ifdef __linux__
    return syncfs(fd) == 0 ? 0 : errno;
#else
    sync();
    return fsync(fd) == 0 ? 0 : errno;
#endif
  }

  // A folder opened when its first file was expected, or the error that kept it shut.
  struct Opened {
    int fd = -1;
    int error = 0;
  };

  FlushingThreads& threads_;
  std::mutex lock_;  // the folders, which the threads' flushes take
  std::map<std::string, Opened> folders_;  // since before their first file's bytes
};

}  // namespace

IoResult detail::CreatePendingFile(TextView target, Replace replace, std::unique_ptr<PendingFile>& file) {
  const LookupScope session;
  const auto host = session->Resolve(target);
  if (!host) return Failure(ENOENT);
  if (replace == Replace::Never && TargetExists(*session, *host)) return Failure(EEXIST);
  auto pending = std::make_unique<PosixPendingFile>(*host, FolderOf(*host));
  if (IoResult created = pending->Create(*session); !created) return created;
  file = std::move(pending);
  return {};
}

std::unique_ptr<detail::DeferredFiles> detail::NewDeferredFiles(FlushingThreads& threads) {
  return std::make_unique<PosixDeferredFiles>(threads);
}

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
IoResult InputFile::OpenOnce(TextView path, Share) {
  if (const int fault = detail::InjectedFault(FileOp::OpenRead, path)) return Failure(fault);
  int fd = -1;
  if (!detail::LookupScope()->OnPath(path, fd, [](int folder, const char* name) {
        return Retrying([&] { return openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
      }))
    return Failure(ENOENT);
  if (fd < 0) return Failure(errno);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return Failure(error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return S_ISDIR(info.st_mode) ? Failure(EISDIR) : detail::NotARegularFile(EINVAL);
  }
  fd_ = fd;
  return {};
}

IoResult InputFile::Read(void* buffer, size_t size, size_t& got) {
  got = 0;
  if (fd_ < 0) return Failure(EBADF);
  if (const int fault = detail::InjectedFault(FileOp::Read, {})) return Failure(fault);
  const ssize_t count = Retrying([&] { return read(fd_, buffer, size); });
  if (count < 0) return Failure(errno);
  got = static_cast<size_t>(count);
  return {};
}

bool InputFile::IsOpen() const { return fd_ >= 0; }

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

IoResult RemoveStaleTemporaries(TextView folder) {
  if (const int fault = detail::InjectedFault(FileOp::Search, folder)) return Failure(fault);
  const detail::LookupScope session;
  const auto host = session->Resolve(folder);
  if (!host) return Failure(ENOENT);
  DIR* dir = opendir(host->c_str());
  if (!dir) return Failure(errno);
  while (const dirent* entry = readdir(dir)) {
    const uint32_t writer = detail::WriterOfTemporary(std::string_view(entry->d_name));
    if (writer == 0 || StillRuns(writer)) continue;
    session->Unlink(Join(*host, entry->d_name));
  }
  closedir(dir);
  return {};
}

}  // namespace platform
