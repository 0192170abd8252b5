// Reading and writing files on POSIX hosts.
//
// Reading opens without blocking and accepts regular files only, so a pipe or a
// device at a path is "cannot be read" instead of a window that hangs in open()
// or a read that never ends.
//
// Writing: the bytes go into a file that has no name yet (Linux O_TMPFILE) or,
// where the host has no such files, into a temporary name beside the target; only
// the complete file is given the target's name. A target is therefore either its
// old self or complete, and a writer killed half-way leaves either nothing or a
// temporary file that RemoveStaleTemporaries takes away before the next run.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/flushing_threads.h"
#include "platform/paths_posix.h"
#include "platform/platform.h"

namespace platform {

namespace {

using detail::Failure;

// What the reader says of a pipe, a device or a socket.
IoResult NotARegularFile() {
  IoResult result;
  result.ok = false;
  result.code = EINVAL;
  result.message = u"通常のファイルではありません。";
  return result;
}

IoResult WriteFailure(IoResult::Stage stage, int error) {
  IoResult result = Failure(error);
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

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = Retrying([&] { return write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Writes the bytes in pieces when `between` is given: each piece's writeback is
// started and the one before it waited for, and `between` is called before the
// next piece.
int WriteAll(int fd, std::string_view bytes, TextView path, const std::function<void()>& between) {
  if (const int fault = detail::InjectedFault(FileOp::Write, path)) return fault;
  if (!between) return WriteAll(fd, bytes);
  for (size_t done = 0; done < bytes.size();) {
    const size_t piece = std::min(kWritePiece, bytes.size() - done);
    if (const int error = WriteAll(fd, bytes.substr(done, piece))) return error;
#ifdef __linux__
    sync_file_range(fd, static_cast<off_t>(done), static_cast<off_t>(piece), SYNC_FILE_RANGE_WRITE);
    if (done > 0)
      sync_file_range(fd, static_cast<off_t>(done - kWritePiece), static_cast<off_t>(kWritePiece),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#endif
    done += piece;
    if (done < bytes.size()) between();
  }
  return 0;
}

int Flush(int fd, TextView path) {
  if (const int fault = detail::InjectedFault(FileOp::Flush, path)) return fault;
  return fsync(fd) == 0 ? 0 : errno;
}

// Makes the names in `folder` durable; 0 or the error number.
int FlushFolder(const std::string& folder) {
  const int fd = Retrying([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  const int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

std::string FolderOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// ---------------------------------------------------------------- temporary names

// "<start><pid>-<n>-<random>.tmp". No project file or work log ever starts with ".~".
constexpr std::string_view kTemporaryStart = ".~lumora-";
constexpr std::string_view kTemporaryEnd = ".tmp";

std::string TemporaryName() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random(std::random_device{}());
  char unique[64];
  std::snprintf(unique, sizeof unique, "%.*s%d-%u-%08x%.*s", static_cast<int>(kTemporaryStart.size()),
                kTemporaryStart.data(), static_cast<int>(getpid()), counter++,
                static_cast<unsigned>(random()), static_cast<int>(kTemporaryEnd.size()),
                kTemporaryEnd.data());
  return unique;
}

// The process that made a temporary file of ours, or 0 when the name is not one.
pid_t WriterOfTemporary(std::string_view name) {
  if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd)) return 0;
  name.remove_prefix(kTemporaryStart.size());
  long long pid = 0;
  size_t digits = 0;
  for (; digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9'; ++digits)
    pid = pid * 10 + (name[digits] - '0');
  const bool ours = digits > 0 && digits < name.size() && name[digits] == '-' && pid <= INT_MAX;
  return ours ? static_cast<pid_t>(pid) : 0;
}

bool StillRuns(pid_t pid) { return pid != getpid() && (kill(pid, 0) == 0 || errno != ESRCH); }

// A fresh file under a temporary name in `folder`; -1 with errno on failure.
int CreateNamedTemporary(detail::LookupSession& session, const std::string& folder, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = InFolder(folder, TemporaryName());
    const int fd = Retrying([&] { return session.CreateFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// ---------------------------------------------------------------- a file being written

// A file being written for a target in `folder`: unnamed where the host allows,
// else under a temporary name. Whatever has not been given the target's name is
// gone when the object is.
class PendingFile {
 public:
  PendingFile(std::string folder, detail::LookupSession& session) : folder_(std::move(folder)), session_(session) {}
  ~PendingFile() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) session_.Unlink(temporary_);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // 0 or the error number.
  int Create() {
    fd_ = OpenUnnamed();
    if (fd_ >= 0) return 0;
    fd_ = CreateNamedTemporary(session_, folder_, temporary_);
    if (fd_ < 0) {
      temporary_.clear();
      return errno;
    }
    return 0;
  }
  int fd() const { return fd_; }

  // Gives the complete file the target's name; 0 or the error number.
  int Place(const std::string& target, Replace replace) {
    return temporary_.empty() ? PlaceUnnamed(target, replace) : PlaceNamed(target, replace);
  }

  // Write errors the close could report are reported by the flush already.
  void Close() {
    close(fd_);
    fd_ = -1;
  }
  // The open file, for the caller to close.
  int Release() { return std::exchange(fd_, -1); }

 private:
  // -1 when the host has no unnamed files in this folder.
  int OpenUnnamed() const {
#ifdef O_TMPFILE
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    if (linkable)
      return Retrying([&] {
        return session_.OnHost(
            folder_, [](int at, const char* name) { return openat(at, name, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
      });
#endif
    return -1;
  }

  // Links the unnamed file at `path`; never replaces what is there.
  int LinkAt(const std::string& path) const { return session_.LinkOpenFile(fd_, path) == 0 ? 0 : errno; }

  // Replacing needs a name to rename from: it exists only between these two calls.
  int PlaceUnnamed(const std::string& target, Replace replace) {
    if (replace == Replace::Never) return LinkAt(target);
    int error = EEXIST;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
      error = LinkAt(temporary = InFolder(folder_, TemporaryName()));
    if (error) return error;
    if (session_.Rename(temporary, target) == 0) return 0;
    error = errno;
    session_.Unlink(temporary);
    return error;
  }

  int PlaceNamed(const std::string& target, Replace replace) {
    const int error = replace == Replace::Never ? MoveNoReplace(target)
                                                : (session_.Rename(temporary_, target) == 0 ? 0 : errno);
    if (!error) temporary_.clear();
    return error;
  }

  int MoveNoReplace(const std::string& target) {
    if (session_.Rename(temporary_, target, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (session_.Link(temporary_, target) != 0) return errno;
    session_.Unlink(temporary_);
    return 0;
  }

  std::string folder_;
  detail::LookupSession& session_;
  std::string temporary_;  // empty while the file has no name
  int fd_ = -1;
};

bool TargetExists(detail::LookupSession& session, const std::string& host) {
  struct stat info;
  auto status = [&](int at, const char* name) { return fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW); };
  return session.OnHost(host, status) == 0;
}

// ---------------------------------------------------------------- deferred flushing

// The folders that received deferred writes, each open since before its first one:
// a file system reports to a flush every writeback error since the flushing
// descriptor was opened. Their file systems are flushed on the flushing threads:
// once a second of writing while files come, so the flush at the end has at most
// that second left (a file system's flush takes longer the more files were made
// since its last one), and at the end, one flush for each folder.
class DeferredFolders {
 public:
  // Before the first write into the host folder `folder` (logically `logical`); a
  // folder that cannot be opened is noted by Written instead.
  void Opening(const std::string& folder, TextView logical) {
    std::lock_guard guard(lock_);
    if (folders_.count(folder)) return;
    if (folders_.empty()) lastFlush_ = std::chrono::steady_clock::now();
    const int fd = Retrying([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd >= 0) folders_.emplace(folder, Noted{fd, Text(logical)});
  }

  // After a file was placed in `folder`.
  void Written(const std::string& folder, TextView logical) {
    std::lock_guard guard(lock_);
    folders_.emplace(folder, Noted{-1, Text(logical)});
  }

  // Hands the flush of the noted folders' file systems to the threads once a second
  // of writing has gone by since the last one began, unless one is still running.
  // An error is kept for the flush at the end to report. The folders stay open
  // until HandOverFlushes, which FlushAll calls only after every flush is done.
  void FlushIfDue() {
#ifdef __linux__
    std::vector<std::pair<std::string, int>> due;
    {
      std::lock_guard guard(lock_);
      if (flushing_ || std::chrono::steady_clock::now() - lastFlush_ < kFlushEvery) return;
      for (const auto& [folder, noted] : folders_)
        if (noted.fd >= 0 && !noted.earlyError) due.emplace_back(folder, noted.fd);
      flushing_ = true;
      lastFlush_ = std::chrono::steady_clock::now();
    }
    FlushingThreads::ForDeferredFiles().HandOver([this, due = std::move(due)] {
      for (const auto& [folder, fd] : due) {
        const int error = syncfs(fd) == 0 ? 0 : errno;
        std::lock_guard guard(lock_);
        if (error) folders_.at(folder).earlyError = error;
      }
      std::lock_guard guard(lock_);
      flushing_ = false;
      return IoResult{};
    });
#endif
  }

  // Hands the flush of every noted folder's file system to the threads and forgets
  // the folders; the fault seam is asked there, with the folder's logical path and
  // the hook in force now.
  void HandOverFlushes() {
    std::map<std::string, Noted> folders;
    {
      std::lock_guard guard(lock_);
      folders.swap(folders_);
    }
    const detail::FaultHookInForce hook = detail::CurrentFaultHook();
    for (auto& [folder, noted] : folders)
      FlushingThreads::ForDeferredFiles().HandOver([hook, folder = folder, noted = std::move(noted)] {
        int error = hook.Ask(FileOp::Flush, noted.logical);
        if (!error) error = noted.earlyError ? noted.earlyError : FlushFileSystem(folder, noted.fd);
        if (noted.fd >= 0) close(noted.fd);
        return error ? Failure(error) : IoResult{};
      });
  }

 private:
  static int FlushFileSystem(const std::string& folder, int fd) {
    if (fd < 0) {
      fd = Retrying([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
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

  struct Noted {
    int fd;              // open since before the first write, or -1
    Text logical;        // the folder as the writer named it
    int earlyError = 0;  // what a flush before the last one reported
  };
  static constexpr std::chrono::seconds kFlushEvery{1};
  std::mutex lock_;  // the folders, which the threads' flushes read and mark
  std::map<std::string, Noted> folders_;
  std::chrono::steady_clock::time_point lastFlush_;
  bool flushing_ = false;  // a flush of the folders is handed over and not yet done
};

// The folder part of a logical path, without its separator.
TextView LogicalFolderOf(TextView path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == TextView::npos ? TextView() : path.substr(0, cut);
}

DeferredFolders& Deferred() {
  static DeferredFolders folders;
  return folders;
}

// Files handed to the threads and not yet closed, at most; beyond, a file is closed
// at once and left to its file system's flush.
constexpr size_t kFilesOnTheirWay = 64;

// A named deferred file goes to the threads, which start its writeback (so the one
// flush before the files are relied on has little left to do) and close it.
void HandOverNamed(int fd) {
  FlushingThreads& threads = FlushingThreads::ForDeferredFiles();
  if (threads.Pending() >= kFilesOnTheirWay) {
    close(fd);
    return;
  }
  threads.HandOver([fd] {
#ifdef __linux__
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    close(fd);
    return IoResult{};
  });
}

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
    return S_ISDIR(info.st_mode) ? Failure(EISDIR) : NotARegularFile();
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

IoResult ReadWholeFile(TextView path, Share share, std::string& bytes) {
  InputFile file;
  if (IoResult opened = file.Open(path, share); !opened) return opened;
  // Read through one block kept from call to call: the file's bytes are copied
  // once into a string of their size, not into a zeroed block of 64 KiB each time.
  constexpr size_t kBlock = 65536;
  thread_local const std::unique_ptr<char[]> block(new char[kBlock]);
  std::string content;
  for (size_t got = 0;;) {
    if (IoResult read = file.Read(block.get(), kBlock, got); !read) return read;
    if (got == 0) break;
    content.append(block.get(), got);
  }
  bytes.swap(content);
  return {};
}

// ---------------------------------------------------------------- writing

IoResult WriteFileAtomically(TextView path, std::string_view bytes, Replace replace,
                             Durability durability, const std::function<void()>& betweenPieces) {
  if (const int fault = detail::InjectedFault(FileOp::Create, path)) return WriteFailure(IoResult::Stage::Create, fault);
  const detail::LookupScope session;
  const auto host = session->Resolve(path);
  if (!host) return WriteFailure(IoResult::Stage::Create, ENOENT);
  if (replace == Replace::Never && TargetExists(*session, *host)) return WriteFailure(IoResult::Stage::Create, EEXIST);
  const std::string folder = FolderOf(*host);
  if (durability == Durability::Deferred) Deferred().Opening(folder, LogicalFolderOf(path));
  PendingFile file(folder, *session);
  if (const int error = file.Create()) return WriteFailure(IoResult::Stage::Create, error);

  int error = WriteAll(file.fd(), bytes, path, betweenPieces);
  if (!error && durability == Durability::Flush) error = Flush(file.fd(), path);
  if (error) return WriteFailure(IoResult::Stage::Write, error);
  error = detail::InjectedFault(FileOp::Rename, path);
  if (!error) error = file.Place(*host, replace);
  if (error) return WriteFailure(IoResult::Stage::Create, error);
  if (durability == Durability::Deferred) {
    Deferred().Written(folder, LogicalFolderOf(path));
    HandOverNamed(file.Release());
    Deferred().FlushIfDue();
    return {};
  }
  file.Close();
  if (const int flushed = FlushFolder(folder)) return WriteFailure(IoResult::Stage::Write, flushed);
  return {};
}

// The copy is written beside its target and linked into place without replacing,
// so a copy cut short (a crash, a full disk) never stands under the target's name.
IoResult CopyFileNoReplace(TextView from, TextView to) {
  if (const int fault = detail::InjectedFault(FileOp::Copy, to)) return Failure(fault);
  std::string bytes;
  if (IoResult read = ReadWholeFile(from, Share::ReadWrite, bytes); !read) return read;
  return WriteFileAtomically(to, bytes, Replace::Never, Durability::Flush);
}

// The files' own work first, then each folder's flush.
IoResult FlushAll(const std::function<void()>& between) {
  FlushingThreads& threads = FlushingThreads::ForDeferredFiles();
  IoResult first = threads.WaitForAll(between);
  Deferred().HandOverFlushes();
  IoResult folders = threads.WaitForAll(between);
  return first ? folders : first;
}

IoResult RemoveStaleTemporaries(TextView folder) {
  if (const int fault = detail::InjectedFault(FileOp::Search, folder)) return Failure(fault);
  const detail::LookupScope session;
  const auto host = session->Resolve(folder);
  if (!host) return Failure(ENOENT);
  DIR* dir = opendir(host->c_str());
  if (!dir) return Failure(errno);
  while (const dirent* entry = readdir(dir)) {
    const pid_t writer = WriterOfTemporary(entry->d_name);
    if (writer <= 0 || StillRuns(writer)) continue;
    session->Unlink(InFolder(*host, entry->d_name));
  }
  closedir(dir);
  return {};
}

}  // namespace platform
