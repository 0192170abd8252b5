#pragma once
// The one place that knows the host. Every file-system call of the system takes a
// logical path (a Windows path: UTF-16, "\" separators, drive letters, exactly as the
// legacy program writes them) and lets this layer resolve it.
//
// On Windows a logical path is the host path and the services are the real ones.
// On POSIX hosts logical paths resolve the way Wine resolves them, so the converter
// sees what the legacy program running under Wine sees (see ResolvePath).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A text value: UTF-16 code units; positions count code units.
using Text = std::u16string;
using TextView = std::u16string_view;

// The outcome of every call of this layer that can fail; on failure `message` is
// the host's text for the cause. A write also tells its stage, for callers that
// name the two apart: making or naming the file (Create), or getting its bytes to
// the disk (Write). A failure of a kind other than Host is one that the layers
// above tell in words of their own: NotARegularFile, a file to read that is a pipe,
// a device, a console or a socket.
struct IoResult {
  enum class Stage : unsigned char { None, Create, Write };
  enum class Kind : unsigned char { Host, NotARegularFile };
  bool ok = true;
  int code = 0;          // host error number (errno, or GetLastError())
  Text message;
  Stage stage = Stage::None;
  Kind kind = Kind::Host;
  explicit operator bool() const { return ok; }
};

// ---------------------------------------------------------------- code page
// The system ANSI code page: Windows' own on Windows, the build setting
// LUMORA_ANSI_CODE_PAGE (default 932) elsewhere.
int AnsiCodePage();

// Character that stands for a byte that forms no character of the code page.
inline constexpr char16_t kSubstituteChar = u'\u30FB';

// Decodes the bytes up to the first zero byte. Never fails: a byte that forms no
// character becomes one kSubstituteChar and decoding resumes at the next byte.
Text AnsiToText(std::string_view bytes);
// Appends the decoded text to `out` (for hot loops that reuse one buffer).
void AppendAnsiAsText(std::string_view bytes, Text& out);
// Appends the decoded text as UTF-8: the bytes AppendTextAsUtf8 gives for AnsiToText.
void AppendAnsiAsUtf8(std::string_view bytes, std::string& out);

// Encodes in the ANSI code page. Never fails: a character the code page cannot
// hold becomes "?".
std::string TextToAnsi(TextView text);

// UTF-8 <-> UTF-16, lossless for well-formed input; an unpaired surrogate or a
// malformed byte becomes U+FFFD.
std::string TextToUtf8(TextView text);
void AppendTextAsUtf8(TextView text, std::string& out);  // for hot loops reusing one buffer
Text Utf8ToText(std::string_view utf8);

// The halves of a UTF-16 surrogate pair: a high one followed by a low one is one
// character; either alone is none.
inline constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// ---------------------------------------------------------------- paths
#ifdef _WIN32
using HostPath = std::wstring;  // the host's own UTF-16 path
#else
using HostPath = std::string;   // UTF-8 bytes, as Wine keeps names on disk
#endif

// The host path a logical path names, or nothing when it cannot exist (a drive
// with no mapping, a UNC path). POSIX rules:
//  - the prefix is $WINEPREFIX, or ~/.wine; "X:" resolves through the prefix's
//    dosdevices/x: entry; "z:" is "/" when the prefix has no entry for it;
//  - after the drive, "\" and "/" both separate; each component is matched exactly,
//    failing that without regard to case; components that do not exist are kept
//    as they stand (so a file can be created there);
//  - a path beginning with "/" is a host path (backslashes in it still separate);
//  - a relative path resolves against the process's current folder.
std::optional<HostPath> ResolvePath(TextView logical);

// An operation's lookups (a reading, a conversion): while one lives, each drive's
// mapping is read once, the folders that paths are resolved below stay open, so
// a path is looked up from there (a long operation resolves thousands of paths
// below the same few folders), and the listings of large folders read to match
// names without regard to case are kept while each folder's stamp says nobody
// else changed it. A mapping changed, or a kept folder renamed or replaced,
// meanwhile is seen once the last one is gone; outside one, each call looks up
// afresh. `betweenSteps` (the caller's message pump) is called now and then
// during a long host call (reading a folder of many thousand names); it must not
// resolve paths itself. For the UI thread; may nest (the first keeper's pump serves).
class KeepResolvedFolders {
 public:
  explicit KeepResolvedFolders(std::function<void()> betweenSteps = {});
  ~KeepResolvedFolders();
  KeepResolvedFolders(const KeepResolvedFolders&) = delete;
  KeepResolvedFolders& operator=(const KeepResolvedFolders&) = delete;
};

// The logical path of a host path (what the open dialog returns): the drive whose
// mapped folder is the longest prefix of it, z: last. Empty when no drive holds it.
Text LogicalPath(const HostPath& host);

// The folder that was current when the program started, as a logical path. Folders
// the user gives without a drive or a root are taken from it, so they mean the
// same folder however often the process's current folder has changed since.
// Empty when no drive holds it.
Text StartFolder();
// Tests pin the start folder; nothing restores the real one.
void SetStartFolderForTesting(std::optional<Text> folder);

// The full logical path a path names: "/" becomes "\", repeated separators one,
// "." and ".." are resolved (never above the root), trailing separators dropped
// except the root's own ("C:\"). "X:" alone is the root of X; a relative path, a
// drive-relative one ("X:name") and one from the root ("\name") are completed
// from StartFolder(). On POSIX hosts a path beginning with "/" is a host path and
// becomes the logical path of its drive. Nothing when the path names no folder
// (empty, a NUL, a network path without its share, no start folder to complete it
// from, a host path no drive holds).
std::optional<Text> FullPath(TextView path);

// Whether `path` is `folder` or lies inside it, judged by the host's identity of
// folders: spellings that differ in case, "..", links or the drive mapped to the
// same folder all name the same folder. A path that does not exist yet is judged
// by its nearest existing folder. False when `folder` does not exist.
bool LiesWithin(TextView path, TextView folder);
// Whether two paths name one existing file (the same file on the host, however
// reached).
bool SameFile(TextView a, TextView b);

// ---------------------------------------------------------------- existence
// A folder exists when its attributes can be read and carry the folder attribute;
// a query that fails for another reason than a missing path or an invalid name
// (for instance access denied) also counts as an existing folder.
// followLinks: a link counts only when its target is a folder that can be opened;
// otherwise a link that carries the folder attribute counts without being followed.
bool FolderExists(TextView path, bool followLinks = true);
// A file exists when the path names something that is not a folder.
// followLinks: a link counts only when its target exists.
bool FileExists(TextView path, bool followLinks = true);
// Whether anything at the path takes its name: a file, a folder, a link (a dangling
// one included).
bool NameTaken(TextView path);

// ---------------------------------------------------------------- folders
// With every missing parent; succeeds when the folder exists afterwards. A folder
// another program holds (one being removed) is waited for (RetryWhileHeld).
IoResult CreateFolders(TextView path);
IoResult SetCurrentFolder(TextView path);  // the process's current folder
// The roaming application-data folder, without trailing backslash; empty on failure.
// POSIX: C:\users\<login>\AppData\Roaming when drive C: is mapped, else the
// logical form of $XDG_DATA_HOME or ~/.local/share.
Text AppDataFolder();
// The host folder a logical folder names, for the desktop's file manager.
std::optional<HostPath> ShellOpenTarget(TextView folder);

// ---------------------------------------------------------------- directory search
struct DirEntry {
  Text name;            // as the host yields it
  bool isFolder = false;
  int64_t size = 0;     // full 64-bit size, links followed; 0 when it cannot be read
};

// FindFirstFileW / FindNextFileW / FindClose: the pattern is a folder, a separator
// and a mask with "*" and "?" matched without regard to case. Entries come in the
// order the host yields them; "." and ".." are yielded as the host yields them.
class DirSearch {
 public:
  DirSearch() = default;
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  // Fails when the folder cannot be read or no entry matches (as "not found").
  IoResult First(TextView pattern, DirEntry& entry);
  bool Next(DirEntry& entry);  // false: no more entries
  void Close();

 private:
  struct Impl;
  Impl* impl_ = nullptr;
};

// Wildcard match with the platform's rules ("*", "?", case-insensitive).
bool MatchesMask(TextView name, TextView mask);

// ---------------------------------------------------------------- files
enum class Share { ReadWrite, ReadOnly };  // what others may do while we read

// A file open for reading, by its full Unicode name. Opening never blocks and
// accepts a regular file only: a pipe, a device or a socket fails to open, as
// a folder does. A file another program holds is waited for (RetryWhileHeld).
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

enum class Replace { Existing, Never };
enum class FileOp;  // the fault seam's operations, below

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
// Destroyed uncommitted, or after any failure, it leaves nothing behind and the
// target as it was. A failure tells its stage: Create (the file could not be made or
// named) or Write (its bytes or their flush); Write and Commit after a failure give
// that failure again. The fault seam is asked before each step, in this order on
// every host: Create, Write (at each call), Flush, Rename; a deferred file skips
// Flush here (its DeferredFlush asks it later). Each step but Write, and the removal
// of a failed file's temporary name, waits while another program holds a file
// involved (RetryWhileHeld, below), the fault seam asked again at each try.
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
// files and those of running writers are never touched. Asks the fault seam as
// FileOp::Search on the folder.
IoResult RemoveStaleTemporaries(TextView folder);

// ---------------------------------------------------------------- files held by other programs
// On Windows other programs (an on-access virus scanner, the search indexer, a
// backup or sync client, the Ver.4 program) open a new or changed file for a
// moment, often without sharing it. A call of this layer that then fails (naming a
// written file, with or without replacing, removing its temporary file, copying,
// flushing, creating a folder, opening a file to read) is tried again after a
// growing pause, 10 ms doubling up to 0.5 s, until kHeldRetryTime of pauses have
// passed, and only then fails, as "held by another program". Only a failure that
// means a file is held for now is tried again (Windows: a sharing or lock
// violation, or access denied where a file involved is open without sharing delete
// or about to be deleted; POSIX: EBUSY, which a Windows share reports for a
// sharing violation); a missing file, or access denied for good, fails at once.
// A scanner holds a new file for tens to hundreds of milliseconds, longer on a
// slow disk; five seconds outlast that many times over and still fail while the
// user watches, and ESC ends the wait sooner.
inline constexpr std::chrono::milliseconds kHeldRetryTime{5000};

// While one lives (an operation), a pause calls `betweenTries` every few
// milliseconds: the caller's message pump, so the window stays responsive. When it
// returns false (the user asked to stop) the wait ends and the call fails as
// interrupted (IsInterrupted). Outside one a pause only sleeps. For the UI thread;
// may nest (the innermost serves).
class PauseWhileHeld {
 public:
  explicit PauseWhileHeld(std::function<bool()> betweenTries);
  ~PauseWhileHeld();
  PauseWhileHeld(const PauseWhileHeld&) = delete;
  PauseWhileHeld& operator=(const PauseWhileHeld&) = delete;

 private:
  friend bool CallInnermostPump();
  std::function<bool()> pump_;
  PauseWhileHeld* outer_;  // the one that lived before this on the same thread
};

// Whether a call failed because the user ended its wait for a held file.
bool IsInterrupted(const IoResult& result);

// Tests take the sleeping out of the pauses: `sleep` is given each slice of a pause
// instead (an empty function restores real sleep).
void SetPauseSleepForTesting(std::function<void(std::chrono::milliseconds)> sleep);

// ---------------------------------------------------------------- clock
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime Now();
// Tests pin the clock; an empty function restores the real one.
void SetClockForTesting(std::function<LocalTime()> clock);

// ---------------------------------------------------------------- fault seam
// Tests make a chosen call fail as the host would. The hook is asked before each
// operation; a non-zero result is the host error number the operation then fails
// with (errno on POSIX, a Win32 error code on Windows), and nothing is done.
enum class FileOp : int {
  OpenRead,      // InputFile::Open, ReadWholeFile
  Read,          // a read of an open file
  Create,        // creating the temporary or target file of a write, or a copy target
  Write,         // writing bytes of a write or copy
  Flush,         // flushing a written file to disk
  Rename,        // the rename that completes an atomic write
  Copy,          // CopyFileNoReplace as a whole
  CreateFolder,  // CreateFolders
  SetCurrent,    // SetCurrentFolder
  Search,        // DirSearch::First
  Attributes,    // reading a path's attributes: FolderExists, FileExists
};
using FaultHook = std::function<int(FileOp op, TextView path)>;
// A hook may keep state: its calls never overlap, whichever thread makes them (a
// deferred file's flush is asked on a flushing thread). A hook that is safe to call
// from several threads at once, and may take long (a slow disk sleeping in it), says
// so with HookCalls::Concurrent, and other threads' operations never wait for it.
enum class HookCalls { OneAtATime, Concurrent };
void SetFaultHookForTesting(FaultHook hook, HookCalls calls = HookCalls::OneAtATime);  // empty: no faults
// How many flushing threads each DeferredFlush made from now on runs (the
// benchmarks measure the sizes); FlushingThreads::kThreads unless set.
void SetFlushingThreadsForTesting(int threads);

// Host error numbers for the faults tests inject.
int ErrorNoSpace();
int ErrorAccessDenied();
int ErrorSharingViolation();
int ErrorNotFound();

// Shared by the host implementations of this layer; not for other callers.
namespace detail {
// The host's failure for its error number `code`, with the host's text for it.
IoResult Failure(int code);
// The failure of opening what is no file on a disk to read it, as the host's `code`.
IoResult NotARegularFile(int code);
// The error number a test asked `op` on `path` to fail with; 0 when none.
int InjectedFault(FileOp op, TextView path);
// The hook in force when it was taken, for an operation done later on another
// thread: a deferred file's flush is asked of the hook in force when it was written.
class FaultHookInForce {
 public:
  int Ask(FileOp op, TextView path) const;
  struct Hook;

 private:
  friend FaultHookInForce CurrentFaultHook();
  std::shared_ptr<const Hook> hook_;
};
FaultHookInForce CurrentFaultHook();
// Runs `attempt` again while it fails because a file is held by another program
// (as HeldFailure judges, for the files and folders `involved`), after the pauses
// above, for kHeldRetryTime of pauses in all. The outcome of the last try: a
// success, a failure that is not a hold, the hold once the time is spent, or an
// interruption.
IoResult RetryWhileHeld(const std::function<IoResult()>& attempt, std::initializer_list<TextView> involved);
// The host's one try of CreateFolders.
IoResult CreateFoldersOnce(TextView path);
// The host's judgement of a failure: when it means a file is held by another
// program for now, the failure to report if it lasts (the host's "in use by
// another program" where the host said only "access denied"); nothing when it is
// no hold (missing, denied for good, out of space). It may look at `involved`.
std::optional<IoResult> HeldFailure(const IoResult& failure, std::initializer_list<TextView> involved);
// The failure of a wait the user ended.
IoResult InterruptedFailure();
// The pinned time when a test pinned the clock.
std::optional<LocalTime> PinnedTime();
// The process's current folder when it started, as a logical path (the host's own
// StartFolder).
Text HostStartFolder();
// The form two characters share when they differ only in case (Windows' rule for names).
char16_t FoldCase(char16_t c);
#ifndef _WIN32
// glibc's conversions call by call, which the code page's tables are built from.
Text AnsiToTextByIconvForTesting(std::string_view bytes);
std::string TextToAnsiByIconvForTesting(TextView text);
bool AnsiTablesInUseForTesting();
#endif
}  // namespace detail

}  // namespace platform
