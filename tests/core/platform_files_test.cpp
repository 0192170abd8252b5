// Reading, atomic writing and copying of files through logical paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/flushing_threads.h"
#include "platform/pending_file.h"
#include "platform/testing.h"
#include "support/test_support.h"
#include "text/text_files.h"

namespace {

namespace fs = std::filesystem;
using platform::FileOp;
using platform::Replace;
using Stage = platform::IoResult::Stage;
using testsupport::ReadBytes;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

// Thirteen bytes, longer than the texts most tests write over it, so a tail left standing would
// show. The CR LF would show a conversion of line ends.
const std::string kOldBytes = "old content\r\n";

#ifdef _WIN32
int OwnProcessId() { return _getpid(); }
#else
int OwnProcessId() { return static_cast<int>(getpid()); }
#endif

// An operation and the error it is to fail with. A default one injects nothing, so table rows
// write {} when a real condition causes the failure.
struct Fault {
  FileOp op = FileOp::Search;
  int error = 0;  // 0: no fault
};

// Whether a write is flushed before it returns, or its flush left to a DeferredFlush.
enum class Durability { Flush, Deferred };

// Gives each test a fresh folder C:\out, fault injection and a place to collect deferred writes.
// Tests set files up and check them through host paths from HostC, while the code under test gets
// logical paths.
class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(prefix_.HostC("out")); }
  // Some hooks hold references to locals of a test. Clearing the hook here covers the tests that
  // an ASSERT leaves before their own clearing.
  void TearDown() override { platform::SetFaultHookForTesting({}); }

  // Makes each call of the chosen operation fail until the hook is replaced, not just the first.
  // The fault is captured by value because the hook is called after this function has returned.
  void Inject(Fault fault) {
    if (!fault.error) return;
    platform::SetFaultHookForTesting(
        [fault](FileOp op, platform::TextView) { return op == fault.op ? fault.error : 0; });
  }
  // A null pointer is how the write functions are told to flush before they return.
  platform::DeferredFlush* Deferral(Durability durability) {
    return durability == Durability::Deferred ? &deferred_ : nullptr;
  }
  // Names in the output folder that are temporary files of a write.
  int Leftovers() const {
    // Counts by the ".~" prefix alone, so a temporary file is found whatever the rest of its name.
    // A test that expects 0 shows that the write cleaned up after itself.
    int count = 0;
    for (const auto& entry : fs::directory_iterator(prefix_.HostC("out")))
      count += entry.path().filename().string().starts_with(".~");
    return count;
  }

  TempPrefix prefix_;
  // Declared after prefix_ and so destroyed before it.
  platform::DeferredFlush deferred_;  // the deferred writes of the test
};

// ---------------------------------------------------------------- atomic write

struct WriteRow {
  const char* name;
  std::string logical;  // UTF-8
  // Kept apart from the logical path because the two may differ in case: C:\OUT\b.txt must end up
  // in out/b.txt and not in a second folder.
  std::string host;     // below drive C:
  bool existing;        // the target holds kOldBytes beforehand
  Replace replace;
  Durability durability;
  std::string bytes;
};

// Runs WriteFileAtomically over its successful cases; the failing ones are in AtomicWriteError.
class AtomicWrite : public FileFixture, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(AtomicWrite, LeavesExactlyTheNewBytes) {
  const WriteRow& row = GetParam();
  if (row.existing) WriteBytes(prefix_.HostC(row.host), kOldBytes);
  const platform::IoResult result =
      platform::WriteFileAtomically(U16(row.logical), row.bytes, row.replace, Deferral(row.durability));
  // Called for the flushed rows as well, where nothing was deferred, so that both kinds go through
  // the same checks.
  deferred_.End();
  ASSERT_TRUE(result.ok) << platform::TextToUtf8(result.message);
  EXPECT_EQ(result.stage, Stage::None);
  // Read through the host path first, which shows where the bytes landed; the read through the
  // logical path below then shows that the platform's own reader finds the same file.
  EXPECT_EQ(ReadBytes(prefix_.HostC(row.host)), row.bytes);
  std::string back;
  ASSERT_TRUE(platform::ReadWholeFile(U16(row.logical), platform::Share::ReadOnly, back).ok);
  EXPECT_EQ(back, row.bytes);
  EXPECT_EQ(Leftovers(), 0);
}

// The byte order mark is a literal of its own because a hex escape runs on over hex digits and
// would swallow the "a" after it. The string with zero bytes gives its length, 4, as it would
// otherwise end at the first zero. Replacing 13 old bytes with "x" or with nothing must leave no
// old tail behind.
INSTANTIATE_TEST_SUITE_P(
    Platform, AtomicWrite,
    ::testing::Values(
        WriteRow{"NewFileFlushed", "C:\\out\\project00001.txt", "out/project00001.txt", false,
                 Replace::Never, Durability::Flush, "\xEF\xBB\xBF" "a\r\n"},
        WriteRow{"NewFileDeferred", "C:\\out\\a.txt", "out/a.txt", false, Replace::Existing,
                 Durability::Deferred, "abc"},
        WriteRow{"ReplacesLongerFile", "C:\\out\\work_log.txt", "out/work_log.txt", true,
                 Replace::Existing, Durability::Flush, "x"},
        WriteRow{"EmptyBytes", "C:\\out\\empty.txt", "out/empty.txt", true, Replace::Existing,
                 Durability::Flush, ""},
        WriteRow{"ZeroBytesInside", "C:\\out\\bin", "out/bin", false, Replace::Never,
                 Durability::Flush, std::string("a\0b\0", 4)},
        WriteRow{"JapaneseName", "C:\\out\\連番情報.txt", "out/連番情報.txt", false, Replace::Never,
                 Durability::Flush, "\xE9\x80\xA3"},
        WriteRow{"FolderOtherCase", "C:\\OUT\\b.txt", "out/b.txt", true, Replace::Existing,
                 Durability::Deferred, "new"}),
    [](const auto& info) { return std::string(info.param.name); });

// One way for a write to fail, with the stage and code the caller must be told. Rows without a
// fault rely on a real condition, such as a missing folder.
struct WriteErrorRow {
  const char* name;
  std::string logical;
  bool existing;  // out/t.txt holds kOldBytes beforehand
  Replace replace;
  Fault fault;
  // The stage does not follow the injected operation one to one: a failed flush is reported as
  // Write and a failed rename as Create.
  Stage stage;
  int code;
};

// Shows that a failed write has no effect on the folder, whatever step it fails at.
class AtomicWriteError : public FileFixture, public ::testing::WithParamInterface<WriteErrorRow> {};

TEST_P(AtomicWriteError, KeepsTargetAsItWas) {
  const WriteErrorRow& row = GetParam();
  if (row.existing) WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
  // Set after the old target is in place, so the fault is there just for the write under test.
  Inject(row.fault);
  // No deferral is passed, so the flush happens inside this call and its failure can reach the
  // result.
  const platform::IoResult result = platform::WriteFileAtomically(U16(row.logical), "new bytes", row.replace);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.stage, row.stage);
#ifndef _WIN32  // the table holds errno values
  EXPECT_EQ(result.code, row.code);
#endif
  EXPECT_FALSE(result.message.empty());
  // Checked in rows that aim at another path too: a write to a missing folder or an unmapped drive
  // must not end up in out/t.txt.
  if (row.existing)
    EXPECT_EQ(ReadBytes(prefix_.HostC("out/t.txt")), kOldBytes);
  else
    EXPECT_FALSE(fs::exists(prefix_.HostC("out/t.txt")));
  EXPECT_EQ(Leftovers(), 0);
}

// NeverReplacesExisting and TargetIsFolder fail at Create without any fault, while RenameFails and
// FlushFails strike after the new bytes have been written. Even then the old target must be whole,
// which holds because the bytes go to a separate file until the rename.
INSTANTIATE_TEST_SUITE_P(
    Platform, AtomicWriteError,
    ::testing::Values(
        WriteErrorRow{"FolderMissing", "C:\\missing\\t.txt", false, Replace::Existing, {}, Stage::Create, ENOENT},
        WriteErrorRow{"UnmappedDrive", "Q:\\out\\t.txt", false, Replace::Existing, {}, Stage::Create, ENOENT},
        WriteErrorRow{"NeverReplacesExisting", "C:\\out\\t.txt", true, Replace::Never, {}, Stage::Create, EEXIST},
        WriteErrorRow{"TargetIsFolder", "C:\\out", false, Replace::Existing, {}, Stage::Create, EISDIR},
        WriteErrorRow{"CreateDenied", "C:\\out\\t.txt", true, Replace::Existing, {FileOp::Create, EACCES},
                      Stage::Create, EACCES},
        WriteErrorRow{"DiskFullWhileWriting", "C:\\out\\t.txt", true, Replace::Existing, {FileOp::Write, ENOSPC},
                      Stage::Write, ENOSPC},
        WriteErrorRow{"FlushFails", "C:\\out\\t.txt", true, Replace::Existing, {FileOp::Flush, EIO},
                      Stage::Write, EIO},
        WriteErrorRow{"RenameFails", "C:\\out\\t.txt", true, Replace::Existing, {FileOp::Rename, EACCES},
                      Stage::Create, EACCES},
        WriteErrorRow{"RenameFailsForNewFile", "C:\\out\\t.txt", false, Replace::Never, {FileOp::Rename, EBUSY},
                      Stage::Create, EBUSY}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the new file stands under the target's name, a failure to make that name
// durable says so: the old file is gone and nothing of the write is left over.
TEST_F(FileFixture, CommitWhoseNameCannotBeMadeDurableSaysTheNewFileIsInPlace) {
  WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
  platform::SetFaultHookForTesting([](FileOp op, platform::TextView path) {
    // Fails the flush of the folder's name only, and of this folder only, so the steps before it
    // run for real. ErrorNoSpace() serves both as the fault and as the expected code, which lets
    // the check run on each host.
    return op == FileOp::FlushName && path == u"C:\\out" ? platform::ErrorNoSpace() : 0;
  });
  const platform::IoResult result = platform::WriteFileAtomically(u"C:\\out\\t.txt", "new", Replace::Existing);
  platform::SetFaultHookForTesting({});
  EXPECT_FALSE(result.ok);
  // Placed tells the caller that the target already holds the new bytes, unlike the other stages,
  // where the old file still stands. Taking it for a plain failure would lead to wrong conclusions
  // about the old content.
  EXPECT_EQ(result.stage, Stage::Placed);
  EXPECT_EQ(result.code, platform::ErrorNoSpace());
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/t.txt")), "new");
  EXPECT_EQ(Leftovers(), 0);
}

#ifndef _WIN32  // POSIX permissions
// A read-only folder refuses the temporary file (root ignores permissions).
TEST_F(FileFixture, ReadOnlyFolderRefusesWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
  // Read and execute allow the folder to be listed and entered, but without write permission no
  // file can be created or renamed in it.
  fs::permissions(prefix_.HostC("out"), fs::perms::owner_read | fs::perms::owner_exec);
  const platform::IoResult result = platform::WriteFileAtomically(u"C:\\out\\t.txt", "x", Replace::Existing);
  // Given back before the checks, so the folder is writable again whatever they find.
  fs::permissions(prefix_.HostC("out"), fs::perms::owner_all);
  EXPECT_EQ(result.stage, Stage::Create);
  EXPECT_EQ(result.code, EACCES);
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/t.txt")), kOldBytes);
}
#endif  // _WIN32

// ---------------------------------------------------------------- reading

TEST_F(FileFixture, ReadsLargeFileWhole) {
  // Large enough to need more than one read: 300000 is four blocks of 65536 and 37856 bytes more.
  // The fixed seed gives the same bytes in each run, with zeros and line end characters among
  // them.
  std::string bytes(300000, '\0');
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  WriteBytes(prefix_.HostC("out/big.bin"), bytes);
  // The old content must be replaced, not added to. When a read fails the buffer is kept instead,
  // as ReadError checks.
  std::string back = "previous";
  ASSERT_TRUE(platform::ReadWholeFile(u"c:\\OUT\\BIG.BIN", platform::Share::ReadOnly, back).ok);
  EXPECT_EQ(back, bytes);
}

struct ReadErrorRow {
  const char* name;
  std::u16string logical;
  Fault fault;
  int code;
};

// Covers the failures of ReadWholeFile, whose promise is that the caller's buffer is changed by a
// successful read alone.
class ReadError : public FileFixture, public ::testing::WithParamInterface<ReadErrorRow> {};

TEST_P(ReadError, FailsAndKeepsBuffer) {
  WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
  // For ReadFails the open succeeds and the error comes afterwards, so the function may not have
  // cleared or filled the buffer by then.
  Inject(GetParam().fault);
  std::string bytes = "unchanged";
  const platform::IoResult result = platform::ReadWholeFile(GetParam().logical, platform::Share::ReadOnly, bytes);
  EXPECT_FALSE(result.ok);
#ifndef _WIN32  // the table holds errno values
  EXPECT_EQ(result.code, GetParam().code);
#endif
  EXPECT_FALSE(result.message.empty());
  EXPECT_EQ(bytes, "unchanged");
}

// The first three rows fail by themselves, the last two through a fault on a file that exists and
// could be read.
INSTANTIATE_TEST_SUITE_P(
    Platform, ReadError,
    ::testing::Values(ReadErrorRow{"Missing", u"C:\\out\\none.txt", {}, ENOENT},
                      ReadErrorRow{"Folder", u"C:\\out", {}, EISDIR},
                      ReadErrorRow{"UnmappedDrive", u"Q:\\t.txt", {}, ENOENT},
                      ReadErrorRow{"OpenRefused", u"C:\\out\\t.txt", {FileOp::OpenRead, EBUSY}, EBUSY},
                      ReadErrorRow{"ReadFails", u"C:\\out\\t.txt", {FileOp::Read, EIO}, EIO}),
    [](const auto& info) { return std::string(info.param.name); });

// One reader reads a run of files, each of them whole, in the reads ReadWholeFile
// makes: the sizes around its block, each after a larger file than itself.
struct ReaderRow {
  const char* name;
  // The order matters: the reader keeps its storage from one file to the next, so a small file
  // after a large one would show bytes left over from before.
  std::vector<size_t> sizes;  // read one after another by one reader
};

class WholeFileReaderRun : public FileFixture, public ::testing::WithParamInterface<ReaderRow> {};

TEST_P(WholeFileReaderRun, GivesEachFileWholeAsReadWholeFileDoes) {
  // Made once outside the loop, as reuse is what is tested.
  platform::WholeFileReader reader;
  std::mt19937 random(11);
  for (const size_t size : GetParam().sizes) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteBytes(prefix_.HostC("out/f.bin"), bytes);
    int reads = 0;
    // The comma expression first adds 1 for a read and 0 for other operations, then returns 0, so
    // the hook counts without making anything fail.
    platform::SetFaultHookForTesting([&](FileOp op, platform::TextView) { return reads += op == FileOp::Read, 0; });
    ASSERT_TRUE(reader.Read(u"C:\\out\\F.BIN", platform::Share::ReadOnly).ok) << size;
    // Takes the reader's count and sets the counter back to zero in one step, so that the
    // ReadWholeFile call below is counted from the start.
    const int readerReads = std::exchange(reads, 0);
    EXPECT_EQ(reader.Bytes(), bytes) << size;
    std::string whole;
    ASSERT_TRUE(platform::ReadWholeFile(u"C:\\out\\f.bin", platform::Share::ReadOnly, whole).ok);
    // Equal counts mean that the reader asks the host no more often than ReadWholeFile does,
    // whatever the size.
    EXPECT_EQ(readerReads, reads) << size;
    // The hook refers to this round's counter, which is gone once the round ends.
    platform::SetFaultHookForTesting({});
  }
}

// 65535, 65536 and 65537 lie just below, on and just above a block, where a short, full or extra
// read is decided. 262145 is four blocks and one byte. The falling run from 300000 to 0 and then 5
// checks that length follows the current file and not the largest.
INSTANTIATE_TEST_SUITE_P(
    Platform, WholeFileReaderRun,
    ::testing::Values(ReaderRow{"Empty", {0}}, ReaderRow{"OneByte", {1}},
                      ReaderRow{"AroundOneBlock", {65535, 65536, 65537}},
                      ReaderRow{"LargeThenSmall", {300000, 131072, 21682, 0, 5}},
                      ReaderRow{"GrowingPastBlocks", {100, 70000, 140000, 262145}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReaderErrorRow {
  const char* name;
  std::u16string logical;
  Fault fault;
};

// The counterpart of ReadError with the opposite promise: a failed Read drops what the reader held
// instead of keeping it.
class WholeFileReaderError : public FileFixture, public ::testing::WithParamInterface<ReaderErrorRow> {};

TEST_P(WholeFileReaderError, FailsAndHoldsNothing) {
  WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
  platform::WholeFileReader reader;
  // Fills the reader with 13 bytes first; without this the empty result at the end would prove
  // nothing.
  ASSERT_TRUE(reader.Read(u"C:\\out\\t.txt", platform::Share::ReadOnly).ok);
  // Comes after the successful read, which the same fault would have stopped.
  Inject(GetParam().fault);
  EXPECT_FALSE(reader.Read(GetParam().logical, platform::Share::ReadOnly).ok);
  EXPECT_TRUE(reader.Bytes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Platform, WholeFileReaderError,
    ::testing::Values(ReaderErrorRow{"Missing", u"C:\\out\\none.txt", {}},
                      ReaderErrorRow{"Folder", u"C:\\out", {}},
                      ReaderErrorRow{"OpenRefused", u"C:\\out\\t.txt", {FileOp::OpenRead, EBUSY}},
                      ReaderErrorRow{"ReadFails", u"C:\\out\\t.txt", {FileOp::Read, EIO}}),
    [](const auto& info) { return std::string(info.param.name); });

// Six bytes read through a buffer of four: 4, then 2, then 0. The move in between must carry the
// read position along.
TEST_F(FileFixture, InputFileReadsInPiecesAndMoves) {
  WriteBytes(prefix_.HostC("out/t.txt"), "abcdef");
  platform::InputFile first;
  ASSERT_TRUE(first.Open(u"C:\\out\\t.txt", platform::Share::ReadWrite).ok);
  char buffer[4];
  size_t got = 0;
  EXPECT_TRUE(first.Read(buffer, 4, got).ok);
  EXPECT_EQ(got, 4u);
  // The open file passes to second and first is left closed, so there is one owner that closes it.
  // Reading goes on at "ef" and does not start again at "abcdef".
  platform::InputFile second = std::move(first);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.Read(buffer, 4, got).ok);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // The end of the file is a success with 0 bytes, which is how a caller's loop tells it from an
  // error.
  EXPECT_TRUE(second.Read(buffer, 4, got).ok);
  EXPECT_EQ(got, 0u);
  second.Close();
  // A closed file gives an error, not another end of file.
  EXPECT_FALSE(second.Read(buffer, 4, got).ok);
  EXPECT_EQ(got, 0u);
}

// ---------------------------------------------------------------- copy

struct CopyRow {
  const char* name;
  std::u16string from;
  bool targetExists;  // out/copy.txt holds kOldBytes beforehand
  Fault fault;
  int code;  // 0: the copy succeeds
};

// Checks that a copy either makes the complete target or leaves the folder as it was before.
class CopyNoReplace : public FileFixture, public ::testing::WithParamInterface<CopyRow> {};

TEST_P(CopyNoReplace, CopiesOrLeavesTargetAlone) {
  const CopyRow& row = GetParam();
  // Written for all rows, so SourceMissing has to name a different file.
  WriteBytes(prefix_.HostC("out/work_log.txt"), "log\r\n");
  if (row.targetExists) WriteBytes(prefix_.HostC("out/copy.txt"), kOldBytes);
  Inject(row.fault);
  const platform::IoResult result = platform::CopyFileNoReplace(row.from, u"C:\\out\\copy.txt");
  EXPECT_EQ(result.ok, row.code == 0);
#ifndef _WIN32  // the table holds errno values
  // Compared for the successful rows too: a result that is ok carries the code 0.
  EXPECT_EQ(result.code, row.code);
#endif
  // Three outcomes: a full copy, an existing target with its old bytes, or no target at all. A
  // partly written target is none of these and fails the test.
  if (row.code == 0)
    EXPECT_EQ(ReadBytes(prefix_.HostC("out/copy.txt")), "log\r\n");
  else if (row.targetExists)
    EXPECT_EQ(ReadBytes(prefix_.HostC("out/copy.txt")), kOldBytes);
  else
    EXPECT_FALSE(fs::exists(prefix_.HostC("out/copy.txt")));
}

// The faults strike at different depths: Copy before anything is written, Write while the target
// is being filled, and Flush when its bytes are all there. In the last two the target made by the
// copy must be removed again.
INSTANTIATE_TEST_SUITE_P(
    Platform, CopyNoReplace,
    ::testing::Values(CopyRow{"Copies", u"C:\\out\\work_log.txt", false, {}, 0},
                      CopyRow{"SourceOtherCase", u"C:\\OUT\\Work_Log.TXT", false, {}, 0},
                      CopyRow{"TargetExists", u"C:\\out\\work_log.txt", true, {}, EEXIST},
                      CopyRow{"SourceMissing", u"C:\\out\\none.txt", false, {}, ENOENT},
                      CopyRow{"CopyRefused", u"C:\\out\\work_log.txt", false, {FileOp::Copy, EACCES}, EACCES},
                      CopyRow{"DiskFullRemovesPartialTarget", u"C:\\out\\work_log.txt", false,
                              {FileOp::Write, ENOSPC}, ENOSPC},
                      CopyRow{"FlushFailsRemovesTarget", u"C:\\out\\work_log.txt", false, {FileOp::Flush, EIO}, EIO}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- deferred flushing

// The one flush of the deferred files was a sync() of every file system that
// reported nothing: each folder written into is flushed, and its outcome told.
TEST_F(FileFixture, DeferredFlushCoversEveryFolderWrittenAndTellsItsOutcome) {
  fs::create_directories(prefix_.HostC("a"));
  fs::create_directories(prefix_.HostC("b"));
  ASSERT_TRUE(platform::WriteFileAtomically(u"C:\\a\\x.txt", "x", Replace::Never, &deferred_).ok);
  ASSERT_TRUE(platform::WriteFileAtomically(u"C:\\b\\y.txt", "y", Replace::Never, &deferred_).ok);
  std::vector<std::u16string> flushed;
  // Set after both writes, so it records just what End flushes. The paths it hears are those of
  // the folders, not of the files in them.
  platform::SetFaultHookForTesting([&](FileOp op, platform::TextView path) {
    if (op != FileOp::Flush) return 0;
    flushed.emplace_back(path);
    // One folder fails and the other does not. The failure must neither be hidden by the other's
    // success nor keep the other from being flushed, whichever comes first.
    return path == u"C:\\b" ? platform::ErrorNoSpace() : 0;
  });
  const platform::IoResult result = deferred_.End();
  platform::SetFaultHookForTesting({});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, platform::ErrorNoSpace());
  // The order in which the folders are flushed is left open, so the names are sorted before
  // comparing. The exact list also shows that no folder is flushed twice.
  std::sort(flushed.begin(), flushed.end());
  EXPECT_EQ(flushed, (std::vector<std::u16string>{u"C:\\a", u"C:\\b"}));
  // End forgets its folders even when one of them failed, so the error is told once and a second
  // End succeeds.
  EXPECT_TRUE(deferred_.End().ok) << "nothing is left to flush";
  EXPECT_EQ(ReadBytes(prefix_.HostC("b/y.txt")), "y");
}

#ifndef _WIN32  // Windows writes names through; its folders have no flush
// A folder is opened for its flush when its first file is expected: one that cannot
// be opened then fails the flush, even when a later open would succeed, as that
// descriptor could not hear of the writeback errors before it.
TEST_F(FileFixture, FolderThatCouldNotBeOpenedWhenExpectedFailsItsFlush) {
  // Declared before the files that are given it, and so destroyed after them.
  platform::FlushingThreads threads(1);
  const std::unique_ptr<platform::detail::DeferredFiles> files = platform::detail::NewDeferredFiles(threads);
  const std::string folder = prefix_.HostC("late").string();
  // The folder does not exist yet, so opening it here fails, and that failure has to be
  // remembered.
  files->Expect(folder);
  // From here on an open would succeed. If FlushFolder tried again it would report success and the
  // test would fail.
  fs::create_directories(folder);
  const platform::IoResult flushed = files->FlushFolder(folder);
  files->Forget();
  EXPECT_FALSE(flushed.ok);
  // The code is that of the failed open at Expect, although the folder is there by the time of the
  // flush.
  EXPECT_EQ(flushed.code, ENOENT);
}
#endif  // _WIN32

// ---------------------------------------------------------------- litter

// Temporary files of writers that were killed go; those of running writers and
// every other name stay.
TEST_F(FileFixture, StaleTemporariesOfKilledWritersAreRemoved) {
  const std::string ownPid = std::to_string(OwnProcessId());
  // The digits after the name's first hyphen are a process id, which decides whether the writer
  // may still be running. The own id alone does not protect a file: this process knows that it is
  // not writing that one.
  const std::vector<std::string> gone = {".~lumora-999999996-1-0000abcd.tmp",  // no such process
                                         ".~lumora-" + ownPid + "-7-00000000.tmp"};  // this very process, not writing
  // Names that come close but do not fit: no process id, an id with a letter in it, another
  // extension, another prefix. None of them may be deleted, even though two carry the id of a
  // process that does not exist.
  std::vector<std::string> kept = {"project00001.txt", ".~lumora-.tmp", ".~lumora-12x-1.tmp",
                                   ".~lumora-999999996-1.txt", ".~other-999999996-1.tmp", "work_log.txt"};
#ifndef _WIN32
  // The parent waits for this test process, so its id belongs to a running process that is not
  // this one.
  kept.push_back(".~lumora-" + std::to_string(getppid()) + "-1-00000000.tmp");  // a writer still running
#endif
  for (const auto& name : gone) WriteBytes(prefix_.HostC("out/" + name), "partial");
  for (const auto& name : kept) WriteBytes(prefix_.HostC("out/" + name), "keep");

  platform::RemoveStaleTemporaries(u"C:\\out");

  for (const auto& name : gone) EXPECT_FALSE(fs::exists(prefix_.HostC("out/" + name))) << name;
  // Comparing the bytes also shows that the file still exists.
  for (const auto& name : kept) EXPECT_EQ(ReadBytes(prefix_.HostC("out/" + name)), "keep") << name;
}

struct StaleRow {
  const char* name;
  std::vector<std::string> files;  // in the output folder beforehand
};

class StaleTemporaries : public FileFixture, public ::testing::WithParamInterface<StaleRow> {};

// Finding nothing to remove is a success on every host.
TEST_P(StaleTemporaries, RemovingNoneSucceeds) {
  for (const auto& name : GetParam().files) WriteBytes(prefix_.HostC("out/" + name), "keep");
  const platform::IoResult result = platform::RemoveStaleTemporaries(u"C:\\out");
  EXPECT_TRUE(result.ok) << platform::TextToUtf8(result.message);
  for (const auto& name : GetParam().files) EXPECT_EQ(ReadBytes(prefix_.HostC("out/" + name)), "keep") << name;
}

INSTANTIATE_TEST_SUITE_P(
    Platform, StaleTemporaries,
    ::testing::Values(StaleRow{"EmptyFolder", {}},
                      StaleRow{"NoTemporaryAmongOtherFiles", {"project00001.txt", "work_log.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that cannot be searched is an error, unlike a folder with nothing to remove.
TEST_F(FileFixture, StaleTemporariesOfAMissingFolderFail) {
  EXPECT_FALSE(platform::RemoveStaleTemporaries(u"C:\\missing").ok);
}

struct PiecesRow {
  const char* name;
  size_t size;
  Durability durability;
  // One less than the number of pieces, and 0 for an empty file.
  int calls;  // of the call between pieces
};

class WrittenInPieces : public FileFixture, public ::testing::WithParamInterface<PiecesRow> {};

// A long file written with a call between its pieces holds the same bytes, and
// the call comes once between every two pieces.
TEST_P(WrittenInPieces, HoldsTheSameBytes) {
  std::string bytes(GetParam().size, '\0');
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  int calls = 0;
  // Uses AtomicFile directly instead of WriteFileAtomically, so that the calls can be counted
  // between Write and Commit.
  platform::AtomicFile file(u"C:\\out\\long.txt", Replace::Existing, Deferral(GetParam().durability), [&] { ++calls; });
  ASSERT_TRUE(file.Open().ok);
  ASSERT_TRUE(file.Write(bytes).ok);
  // Counted before Commit, because waiting for a flush may turn the same callback again and the
  // number would then depend on the disk.
  EXPECT_EQ(calls, GetParam().calls);
  ASSERT_TRUE(file.Commit().ok);
  // The deferred row is flushed here; for the others there is nothing to do and End succeeds at
  // once.
  EXPECT_TRUE(deferred_.End().ok);
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/long.txt")), bytes);
}

// Two and a half pieces are written as three, with 2 calls between them, and one and a half as
// two, with 1 call. A file of exactly one piece must not cause a call for an empty rest.
// Multiplying before dividing matters, since 5 / 2 alone is 2 in integers.
INSTANTIATE_TEST_SUITE_P(
    Platform, WrittenInPieces,
    ::testing::Values(PiecesRow{"OnePiece", 1000, Durability::Flush, 0},
                      PiecesRow{"ExactlyOnePiece", platform::kWritePiece, Durability::Flush, 0},
                      PiecesRow{"TwoAndAHalfPieces", platform::kWritePiece * 5 / 2, Durability::Flush, 2},
                      PiecesRow{"DeferredInPieces", platform::kWritePiece * 3 / 2, Durability::Deferred, 1},
                      PiecesRow{"Empty", 0, Durability::Flush, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PumpedFlushRow {
  const char* name;
  // Takes the pump as an argument, so that functions with different signatures run through the
  // same test body.
  std::function<platform::IoResult(std::function<void()> pump)> write;
};

class FlushedWithThePumpTurning : public FileFixture, public ::testing::WithParamInterface<PumpedFlushRow> {};

// A write with a pump (the Ver.4 work log, its backup) waits for its flush with
// the pump turning: on a slow disk the window goes on. The flush here lasts until
// the pump has turned, or gives up after a while when nothing turns it.
TEST_P(FlushedWithThePumpTurning, OnASlowDisk) {
  WriteBytes(prefix_.HostC("out/source.txt"), kOldBytes);
  // Guards both flags: the hook waits in the flush while the pump is called by the thread that
  // started the write.
  std::mutex lock;
  std::condition_variable turned;
  bool pumped = false, pumpedDuringFlush = false;
  platform::SetFaultHookForTesting(
      [&](FileOp op, platform::TextView) {
        if (op != FileOp::Flush) return 0;
        std::unique_lock guard(lock);
        // Waiting releases the lock, so the pump can take it and set the flag. The result is the
        // flag's value at the end: true as soon as the pump has turned, false after five seconds
        // without it. A flush on the calling thread would block the pump and run into that limit.
        pumpedDuringFlush = turned.wait_for(guard, std::chrono::seconds(5), [&] { return pumped; });
        return 0;
      },
      platform::HookCalls::Concurrent);
  // The pump passed in here stands for the window's message loop; it sets the flag under the lock
  // and wakes the waiting flush.
  const platform::IoResult written = GetParam().write([&] {
    std::lock_guard guard(lock);
    pumped = true;
    turned.notify_all();
  });
  // The hook refers to the mutex and flags above, so it goes before they do.
  platform::SetFaultHookForTesting({});
  ASSERT_TRUE(written.ok) << platform::TextToUtf8(written.message);
  EXPECT_TRUE(pumpedDuringFlush);
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/target.txt")), kOldBytes);
}

// Both rows end with kOldBytes in target.txt, one from the string and the other from source.txt,
// so one check serves both.
INSTANTIATE_TEST_SUITE_P(
    Platform, FlushedWithThePumpTurning,
    ::testing::Values(PumpedFlushRow{"AtomicWrite",
                                     [](std::function<void()> pump) {
                                       return platform::WriteFileAtomically(u"C:\\out\\target.txt", kOldBytes,
                                                                            Replace::Existing, nullptr, pump);
                                     }},
                      PumpedFlushRow{"Copy",
                                     [](std::function<void()> pump) {
                                       return platform::CopyFileNoReplace(u"C:\\out\\source.txt",
                                                                          u"C:\\out\\target.txt", pump);
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// Many deferred files (more than are kept on their way to disk at once) are all
// complete after the flush.
TEST_F(FileFixture, ManyDeferredFilesAreAllFlushed) {
  // Length and letter change with n: file 0 is 1000 times 'a', file 27 is 1027 times 'b'. No two
  // files are alike, so bytes that went to the wrong file would show.
  for (int n = 0; n < 100; ++n)
    ASSERT_TRUE(platform::WriteFileAtomically(u"C:\\out\\f" + U16(std::to_string(n)) + u".txt",
                                              std::string(1000 + n, 'a' + n % 26), Replace::Never, &deferred_)
                    .ok);
  EXPECT_TRUE(deferred_.End().ok);
  for (int n = 0; n < 100; ++n)
    EXPECT_EQ(ReadBytes(prefix_.HostC("out/f" + std::to_string(n) + ".txt")), std::string(1000 + n, 'a' + n % 26));
}

#ifdef __linux__
struct UnnamedRow {
  const char* name;
  Replace replace;
  Durability durability;
};

// Looks into the folder from within the write, at each operation the hook hears of, instead of
// just at the end.
class WrittenWithoutAName : public FileFixture, public ::testing::WithParamInterface<UnnamedRow> {};

// A writer killed before the file is complete leaves no name behind: up to the
// moment it is given the target's name, the file has none.
TEST_P(WrittenWithoutAName, UntilItIsComplete) {
  // Present in all rows, which is why the hook passes over this name. Rows that never replace
  // write to new.txt instead.
  WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
  std::vector<std::string> seen;
  platform::SetFaultHookForTesting([&](FileOp op, platform::TextView) {
    if (op == FileOp::FlushName) return 0;  // asked once the file has its name
    // Any other name seen at this point is one that a killed writer would have left behind.
    for (const auto& entry : fs::directory_iterator(prefix_.HostC("out")))
      if (entry.path().filename() != "t.txt") seen.push_back(entry.path().filename().string());
    (void)op;
    return 0;
  });
  const std::u16string target = GetParam().replace == Replace::Never ? u"C:\\out\\new.txt" : u"C:\\out\\t.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target, "new bytes", GetParam().replace, Deferral(GetParam().durability)).ok);
  // Cleared before End: by then new.txt rightly has its name, and a flush heard by the hook would
  // record it as a leftover.
  platform::SetFaultHookForTesting({});
  EXPECT_TRUE(deferred_.End().ok);
  EXPECT_EQ(seen, std::vector<std::string>{});
  EXPECT_EQ(Leftovers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, WrittenWithoutAName,
    ::testing::Values(UnnamedRow{"NewFileFlushed", Replace::Never, Durability::Flush},
                      UnnamedRow{"NewFileDeferred", Replace::Never, Durability::Deferred},
                      UnnamedRow{"ReplacingFlushed", Replace::Existing, Durability::Flush}),
    [](const auto& info) { return std::string(info.param.name); });
#endif  // __linux__

#ifndef _WIN32  // pipes and devices of POSIX hosts
// Ends the test process if a call hangs, so a hang fails the test instead of the run.
class Watchdog {
 public:
  // When the time is up SIGALRM arrives, whose default action ends the process. A process has a
  // single alarm, so there can be one Watchdog at a time.
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  // Cancels the alarm when the test is over, so it does not strike a later one.
  ~Watchdog() { alarm(0); }
};

enum class Special { Fifo, LinkToFifo, LinkToZero, DevZero, DevNull };

struct SpecialRow {
  const char* name;
  // Decides what is created before the read; logical is the path then read. The two devices exist
  // on the host already.
  Special special;
  std::u16string logical;
};

class SpecialFile : public FileFixture, public ::testing::WithParamInterface<SpecialRow> {};

// A pipe blocked the reader in open() for good, and an endless device filled the
// memory: every file read must be a regular one.
TEST_P(SpecialFile, CannotBeReadAndNothingBlocks) {
  const fs::path at = prefix_.HostC("out/special");
  switch (GetParam().special) {
    // Nothing opens the other end of the pipe, so a plain blocking open for reading would wait for
    // good.
    case Special::Fifo: ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); break;
    case Special::LinkToFifo:
      ASSERT_EQ(mkfifo(prefix_.HostC("out/fifo").c_str(), 0666), 0);
      // The target is relative to the link's own folder. The check must follow the link and judge
      // what it leads to.
      fs::create_symlink("fifo", at);
      break;
    case Special::LinkToZero: fs::create_symlink("/dev/zero", at); break;
    case Special::DevZero:
    case Special::DevNull: break;
  }
  // Started once the files are set up, and covers the read, the open and the copy below with one
  // limit of 20 seconds.
  Watchdog watchdog(20);
  std::string bytes = "unchanged";
  const platform::IoResult read = platform::ReadWholeFile(GetParam().logical, platform::Share::ReadOnly, bytes);
  EXPECT_FALSE(read.ok);
  // The kind is what ReasonText turns into the message for the user, so it is checked apart from
  // that text.
  EXPECT_EQ(read.kind, platform::IoResult::Kind::NotARegularFile);
  EXPECT_EQ(text::ReasonText(GetParam().logical, read), u"通常のファイルではありません。");
  EXPECT_EQ(bytes, "unchanged");
  platform::InputFile file;
  // Opening alone has to refuse such a file, before any read is tried.
  EXPECT_FALSE(file.Open(GetParam().logical, platform::Share::ReadWrite).ok);
  EXPECT_FALSE(platform::CopyFileNoReplace(GetParam().logical, u"C:\\out\\copy.txt").ok);
  // The refused copy must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(prefix_.HostC("out/copy.txt")));
  EXPECT_EQ(Leftovers(), 0);
}

// The empty device is refused too, although reading it would end at once: what counts is the type
// of file, not whether a read would finish.
INSTANTIATE_TEST_SUITE_P(
    Platform, SpecialFile,
    ::testing::Values(SpecialRow{"Fifo", Special::Fifo, u"C:\\out\\special"},
                      SpecialRow{"LinkToFifo", Special::LinkToFifo, u"C:\\out\\special"},
                      SpecialRow{"LinkToEndlessDevice", Special::LinkToZero, u"C:\\out\\special"},
                      SpecialRow{"EndlessDevice", Special::DevZero, u"Z:\\dev\\zero"},
                      SpecialRow{"EmptyDevice", Special::DevNull, u"Z:\\dev\\null"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif  // _WIN32

}  // namespace
