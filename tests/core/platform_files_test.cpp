// Reading, atomic writing and copying of files through logical paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::Durability;
using platform::FileOp;
using platform::Replace;
using platform::WriteResult;
using testsupport::ReadBytes;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

const std::string kOldBytes = "old content\r\n";

struct Fault {
  FileOp op = FileOp::Search;
  int error = 0;  // 0: no fault
};

class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(prefix_.HostC("out")); }
  void TearDown() override { platform::SetFaultHookForTesting({}); }

  void Inject(Fault fault) {
    if (!fault.error) return;
    platform::SetFaultHookForTesting(
        [fault](FileOp op, platform::TextView) { return op == fault.op ? fault.error : 0; });
  }
  // Names in the output folder that are temporary files of a write.
  int Leftovers() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(prefix_.HostC("out")))
      count += entry.path().filename().string().starts_with(".~");
    return count;
  }

  TempPrefix prefix_;
};

// ---------------------------------------------------------------- atomic write

struct WriteRow {
  const char* name;
  std::string logical;  // UTF-8
  std::string host;     // below drive C:
  bool existing;        // the target holds kOldBytes beforehand
  Replace replace;
  Durability durability;
  std::string bytes;
};

class AtomicWrite : public FileFixture, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(AtomicWrite, LeavesExactlyTheNewBytes) {
  const WriteRow& row = GetParam();
  if (row.existing) WriteBytes(prefix_.HostC(row.host), kOldBytes);
  const WriteResult result = platform::WriteFileAtomically(U16(row.logical), row.bytes, row.replace, row.durability);
  platform::FlushAll();
  ASSERT_TRUE(result.ok) << platform::TextToUtf8(result.message);
  EXPECT_EQ(result.stage, WriteResult::None);
  EXPECT_EQ(ReadBytes(prefix_.HostC(row.host)), row.bytes);
  std::string back;
  ASSERT_TRUE(platform::ReadWholeFile(U16(row.logical), platform::Share::ReadOnly, back).ok);
  EXPECT_EQ(back, row.bytes);
  EXPECT_EQ(Leftovers(), 0);
}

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

struct WriteErrorRow {
  const char* name;
  std::string logical;
  bool existing;  // out/t.txt holds kOldBytes beforehand
  Replace replace;
  Fault fault;
  WriteResult::Stage stage;
  int code;
};

class AtomicWriteError : public FileFixture, public ::testing::WithParamInterface<WriteErrorRow> {};

TEST_P(AtomicWriteError, KeepsTargetAsItWas) {
  const WriteErrorRow& row = GetParam();
  if (row.existing) WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
  Inject(row.fault);
  const WriteResult result = platform::WriteFileAtomically(U16(row.logical), "new bytes", row.replace, Durability::Flush);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.stage, row.stage);
#ifndef _WIN32  // the table holds errno values
  EXPECT_EQ(result.code, row.code);
#endif
  EXPECT_FALSE(result.message.empty());
  if (row.existing)
    EXPECT_EQ(ReadBytes(prefix_.HostC("out/t.txt")), kOldBytes);
  else
    EXPECT_FALSE(fs::exists(prefix_.HostC("out/t.txt")));
  EXPECT_EQ(Leftovers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, AtomicWriteError,
    ::testing::Values(
        WriteErrorRow{"FolderMissing", "C:\\missing\\t.txt", false, Replace::Existing, {}, WriteResult::Create, ENOENT},
        WriteErrorRow{"UnmappedDrive", "Q:\\out\\t.txt", false, Replace::Existing, {}, WriteResult::Create, ENOENT},
        WriteErrorRow{"NeverReplacesExisting", "C:\\out\\t.txt", true, Replace::Never, {}, WriteResult::Create, EEXIST},
        WriteErrorRow{"TargetIsFolder", "C:\\out", false, Replace::Existing, {}, WriteResult::Create, EISDIR},
        WriteErrorRow{"CreateDenied", "C:\\out\\t.txt", true, Replace::Existing, {FileOp::Create, EACCES},
                      WriteResult::Create, EACCES},
        WriteErrorRow{"DiskFullWhileWriting", "C:\\out\\t.txt", true, Replace::Existing, {FileOp::Write, ENOSPC},
                      WriteResult::Write, ENOSPC},
        WriteErrorRow{"FlushFails", "C:\\out\\t.txt", true, Replace::Existing, {FileOp::Flush, EIO},
                      WriteResult::Write, EIO},
        WriteErrorRow{"RenameFails", "C:\\out\\t.txt", true, Replace::Existing, {FileOp::Rename, EACCES},
                      WriteResult::Create, EACCES},
        WriteErrorRow{"RenameFailsForNewFile", "C:\\out\\t.txt", false, Replace::Never, {FileOp::Rename, EBUSY},
                      WriteResult::Create, EBUSY}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32  // POSIX permissions
// A read-only folder refuses the temporary file (root ignores permissions).
TEST_F(FileFixture, ReadOnlyFolderRefusesWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
  fs::permissions(prefix_.HostC("out"), fs::perms::owner_read | fs::perms::owner_exec);
  const WriteResult result = platform::WriteFileAtomically(u"C:\\out\\t.txt", "x", Replace::Existing, Durability::Flush);
  fs::permissions(prefix_.HostC("out"), fs::perms::owner_all);
  EXPECT_EQ(result.stage, WriteResult::Create);
  EXPECT_EQ(result.code, EACCES);
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/t.txt")), kOldBytes);
}
#endif  // _WIN32

// ---------------------------------------------------------------- reading

TEST_F(FileFixture, ReadsLargeFileWhole) {
  std::string bytes(300000, '\0');
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  WriteBytes(prefix_.HostC("out/big.bin"), bytes);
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

class ReadError : public FileFixture, public ::testing::WithParamInterface<ReadErrorRow> {};

TEST_P(ReadError, FailsAndKeepsBuffer) {
  WriteBytes(prefix_.HostC("out/t.txt"), kOldBytes);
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

INSTANTIATE_TEST_SUITE_P(
    Platform, ReadError,
    ::testing::Values(ReadErrorRow{"Missing", u"C:\\out\\none.txt", {}, ENOENT},
                      ReadErrorRow{"Folder", u"C:\\out", {}, EISDIR},
                      ReadErrorRow{"UnmappedDrive", u"Q:\\t.txt", {}, ENOENT},
                      ReadErrorRow{"OpenRefused", u"C:\\out\\t.txt", {FileOp::OpenRead, EBUSY}, EBUSY},
                      ReadErrorRow{"ReadFails", u"C:\\out\\t.txt", {FileOp::Read, EIO}, EIO}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileFixture, InputFileReadsInPiecesAndMoves) {
  WriteBytes(prefix_.HostC("out/t.txt"), "abcdef");
  platform::InputFile first;
  ASSERT_TRUE(first.Open(u"C:\\out\\t.txt", platform::Share::ReadWrite).ok);
  char buffer[4];
  EXPECT_EQ(first.Read(buffer, 4), 4);
  platform::InputFile second = std::move(first);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(second.Read(buffer, 4), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(second.Read(buffer, 4), 0);
  second.Close();
  EXPECT_EQ(second.Read(buffer, 4), -1);
}

// ---------------------------------------------------------------- copy

struct CopyRow {
  const char* name;
  std::u16string from;
  bool targetExists;  // out/copy.txt holds kOldBytes beforehand
  Fault fault;
  int code;  // 0: the copy succeeds
};

class CopyNoReplace : public FileFixture, public ::testing::WithParamInterface<CopyRow> {};

TEST_P(CopyNoReplace, CopiesOrLeavesTargetAlone) {
  const CopyRow& row = GetParam();
  WriteBytes(prefix_.HostC("out/work_log.txt"), "log\r\n");
  if (row.targetExists) WriteBytes(prefix_.HostC("out/copy.txt"), kOldBytes);
  Inject(row.fault);
  const platform::IoResult result = platform::CopyFileNoReplace(row.from, u"C:\\out\\copy.txt");
  EXPECT_EQ(result.ok, row.code == 0);
#ifndef _WIN32  // the table holds errno values
  EXPECT_EQ(result.code, row.code);
#endif
  if (row.code == 0)
    EXPECT_EQ(ReadBytes(prefix_.HostC("out/copy.txt")), "log\r\n");
  else if (row.targetExists)
    EXPECT_EQ(ReadBytes(prefix_.HostC("out/copy.txt")), kOldBytes);
  else
    EXPECT_FALSE(fs::exists(prefix_.HostC("out/copy.txt")));
}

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

}  // namespace
