// Storage with a latency of its own, for the benchmarks: a FUSE file system that
// passes every call through to a folder after D milliseconds, read only. Calls are
// served at once (each waits its D beside the others: a NAS, an SSD) or one at a
// time (a disk with one head: each waits for the one before it).
//
//   slow_fuse FOLDER MOUNTPOINT DELAY_MS at-once|one-at-a-time
//
// Runs in the foreground until the mount point is unmounted (fusermount3 -u).
// The delay is for what the storage is asked: a name's attributes, a file's bytes,
// a folder's listing; opening and closing ask it nothing, and each thing is asked
// once per mount: after that it is answered at once, as from the page cache above a
// disk or a network client's caches. A fresh mount is cold: a reading meets a delay
// for each thing it asks first, a reading after it none.
#define FUSE_USE_VERSION 35
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

std::string source;
std::chrono::milliseconds delay{0};
bool oneAtATime = false;
std::mutex head;

std::string Real(const char* path) { return source + path; }

// What the storage was asked already (a kind of call and its path, a read's offset
// too) is answered at once, as from the caches above a disk or a network drive; the
// kernel's own caches keep most of it anyway, but not every listing.
std::mutex askedLock;
std::set<std::string> asked;

template <class Call>
auto Slowly(std::string what, Call call) {
  {
    std::lock_guard<std::mutex> guard(askedLock);
    if (!asked.insert(std::move(what)).second) return call();
  }
  std::unique_lock<std::mutex> held(head, std::defer_lock);
  if (oneAtATime) held.lock();
  std::this_thread::sleep_for(delay);
  return call();
}

void* Init(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 60;
  config->attr_timeout = 60;
  config->negative_timeout = 60;
  config->kernel_cache = 1;
  config->use_ino = 1;
  return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  return Slowly(std::string("a") + path, [&] { return lstat(Real(path).c_str(), info) == 0 ? 0 : -errno; });
}

int ReadLink(const char* path, char* buffer, size_t size) {
  return Slowly(std::string("l") + path, [&] {
    const ssize_t n = readlink(Real(path).c_str(), buffer, size - 1);
    if (n < 0) return -errno;
    buffer[n] = '\0';
    return 0;
  });
}

// Opening asks the storage nothing (the kernel has already looked the name up, and
// a disk's file system opens a file whose inode it holds without reading the disk):
// it takes no delay. Reading the bytes or the listing does.
int Open(const char* path, fuse_file_info* file) {
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int fd = open(Real(path).c_str(), file->flags);
  if (fd < 0) return -errno;
  file->fh = static_cast<uint64_t>(fd);
  file->keep_cache = 1;
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  return Slowly("r" + std::to_string(offset) + ":" + path, [&] {
    const ssize_t n = pread(static_cast<int>(file->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
  });
}

int Release(const char*, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

int OpenDir(const char* path, fuse_file_info* file) {
  DIR* dir = opendir(Real(path).c_str());
  if (!dir) return -errno;
  file->fh = reinterpret_cast<uint64_t>(dir);
  file->cache_readdir = 1;
  file->keep_cache = 1;
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file, fuse_readdir_flags) {
  return Slowly(std::string("d") + path, [&] {
    DIR* dir = reinterpret_cast<DIR*>(file->fh);
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
      struct stat info {};
      info.st_ino = entry->d_ino;
      info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
      if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0))) break;
    }
    return 0;
  });
}

int ReleaseDir(const char*, fuse_file_info* file) {
  closedir(reinterpret_cast<DIR*>(file->fh));
  return 0;
}

int StatFs(const char* path, struct statvfs* info) {
  return Slowly(std::string("s") + path, [&] { return statvfs(Real(path).c_str(), info) == 0 ? 0 : -errno; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: slow_fuse FOLDER MOUNTPOINT DELAY_MS at-once|one-at-a-time\n");
    return 2;
  }
  source = argv[1];
  delay = std::chrono::milliseconds(std::atoi(argv[3]));
  oneAtATime = std::strcmp(argv[4], "one-at-a-time") == 0;
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readlink = ReadLink;
  ops.open = Open;
  ops.read = Read;
  ops.release = Release;
  ops.opendir = OpenDir;
  ops.readdir = ReadDir;
  ops.releasedir = ReleaseDir;
  ops.statfs = StatFs;
  char* args[] = {argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-o"),
                  const_cast<char*>("ro,allow_other,default_permissions,max_threads=64"), nullptr};
  return fuse_main(5, args, &ops, nullptr);
}
