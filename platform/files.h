#pragma once
// Reading files, the atomic write, the deferred flush, the copy, and the removal of
// temporary files a killed writer left.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_result.h"
#include "platform/paths.h"

namespace platform {

enum class Share { ReadWrite, ReadOnly };  // what others may do while we read

// A file open for reading, by its full Unicode name. Opening never blocks and
// accepts a regular file only: a pipe, a device or a socket fails to open, as
// a folder does. A file another program holds is waited for (platform/held_files.h).
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  IoResult Open(TextView path, Share share);
  // `got` receives the bytes read: 0 at the end of the file, or after a failure.
  IoResult Read(void* buffer, size_t size, size_t& got);
  bool IsOpen() const;
  void Close();

 private:
  IoResult OpenOnce(TextView path, Share share);  // the host's one try

#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Reads a whole file. Fails when it cannot be opened or read.
IoResult ReadWholeFile(TextView path, Share share, std::string& bytes);

// Reads whole files one after another, each straight into storage the reader keeps
// from file to file (nothing is copied or zeroed on the way): for a loop that reads
// many files and looks at each once. It makes the same calls ReadWholeFile makes. For
// one thread at a time.
class WholeFileReader {
 public:
  // Reads the file whole. Fails when it cannot be opened or read; then it holds nothing.
  IoResult Read(TextView path, Share share);
  // The bytes of the last file read, valid until the next Read.
  std::string_view Bytes() const { return {storage_.get(), size_}; }

 private:
  std::unique_ptr<char[]> storage_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

enum class Replace { Existing, Never };
enum class FileOp;  // the fault seam's operations (platform/testing.h)

namespace detail {
class PendingFile;
class DeferredFiles;
}  // namespace detail
class FlushingThreads;

// The flush to disk of a run of files, put off: each file is named as soon as it is
// complete and goes to a few flushing threads of the flush's own (flushing_threads.h),
// which touch nothing but those files, while the writer goes on; End waits for them
// and makes the files durable (POSIX: the file system of each folder written into;
// Windows: each file through the handle that wrote it). Its owner ends it;
// destroyed before, it ends itself and its outcome goes unheard. For one thread.
class DeferredFlush {
 public:
  DeferredFlush();
  ~DeferredFlush();
  DeferredFlush(const DeferredFlush&) = delete;
  DeferredFlush& operator=(const DeferredFlush&) = delete;

  // Makes every file committed through it since it began or last ended durable,
  // with its name, and reports any write error the host saw since the first of
  // them was written. A failure (the fault seam asks FileOp::Flush with each folder
  // as the writes named it: "C:\out" for "C:\out\a.txt"; on Windows also with each
  // file, on the thread that flushes it) means those files may not be on disk:
  // nothing that lists them should be written. While it waits, `between` (the
  // caller's message pump) is called every few milliseconds.
  IoResult End(const std::function<void()>& between = {});

 private:
  friend class AtomicFile;
  struct Folder {
    HostPath host;
    Text logical;
  };
  void Expect(const detail::PendingFile& file);             // before its bytes
  void Adopt(detail::PendingFile& file, TextView path);     // once it has its name

  std::unique_ptr<FlushingThreads> threads_;  // outlives host_, whose files it flushes
  std::unique_ptr<detail::DeferredFiles> host_;
  std::vector<Folder> folders_;  // written into since the last End
};

inline constexpr size_t kWritePiece = size_t{1} << 20;

// A file written whole or not at all, in the manner of Qt's QSaveFile. Open makes it
// without a name (where the host has such files) or under a temporary name in the
// target's folder, which must exist; Write adds bytes; Commit makes it durable and
// only then gives it the target's name, so the target is never seen half-written.
// Destroyed uncommitted, or after a failure of Create or Write, it leaves nothing
// behind and the target as it was. A failure tells its stage: Create (the file could
// not be made or named), Write (its bytes or their flush), or Placed: the complete
// file, its bytes on disk, stands under the target's name and the old one is gone,
// but its name could not be made durable, so a crash may yet lose it. Write and
// Commit after a failure give that failure again. The fault seam is asked before
// each step, in this order on every host: Create, Write (at each call), Flush,
// Rename, then FlushName with the target's folder ("C:\out" for "C:\out\t.txt");
// a deferred file skips both flushes (its DeferredFlush asks Flush for the folder).
// Each step but Write and FlushName, and the removal of a failed file's
// temporary name, waits while another program holds a file involved
// (platform/held_files.h), the fault seam asked again at each try.
class AtomicFile {
 public:
  // Replace::Never fails, and leaves the existing file alone, when the target
  // exists. Without `deferred`, Commit puts the file on disk before naming it and
  // its name after; with it, Commit names the file as soon as it is complete and
  // hands it to the DeferredFlush, which must outlive this object. With
  // `betweenPieces` (the caller's message pump) Write sends the bytes in pieces of
  // kWritePiece, each on its way to disk before the next is written, and calls it
  // between two pieces, and Commit's flushes run on a thread of their own while it
  // turns: a long file or a slow disk stops the caller for one piece at a time.
  AtomicFile(TextView path, Replace replace, DeferredFlush* deferred = nullptr,
             std::function<void()> betweenPieces = {});
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  IoResult Open();
  IoResult Write(std::string_view bytes);
  IoResult Commit();

 private:
  template <class Step>
  IoResult Take(FileOp op, IoResult::Stage stage, Step&& step);
  IoResult Failed(IoResult failure, IoResult::Stage stage);
  IoResult WriteInPieces(std::string_view bytes);
  IoResult AwayFromPump(const std::function<IoResult()>& step);

  Text path_;
  Replace replace_;
  DeferredFlush* deferred_;
  std::function<void()> betweenPieces_;
  std::unique_ptr<detail::PendingFile> file_;  // open, not yet committed
  IoResult failure_;
};

// AtomicFile's Open, Write and Commit in one call.
IoResult WriteFileAtomically(TextView path, std::string_view bytes, Replace replace,
                             DeferredFlush* deferred = nullptr, std::function<void()> betweenPieces = {});

// Copies a file byte for byte through an AtomicFile: never replaces an existing
// target; on disk before it is named. Asks the fault seam as FileOp::Copy first.
// `betweenPieces` as for AtomicFile.
IoResult CopyFileNoReplace(TextView from, TextView to, std::function<void()> betweenPieces = {});

// Removes the temporary files of this program's writers that were killed
// half-way from `folder`: those whose process no longer runs. Other programs'
// files and those of running writers are never touched. Succeeds when there is
// none to remove; fails when the folder cannot be read. Asks the fault seam as
// FileOp::Search on the folder.
IoResult RemoveStaleTemporaries(TextView folder);

}  // namespace platform
