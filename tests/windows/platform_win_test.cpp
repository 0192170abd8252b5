// The Windows side of the platform layer, run under Wine with the Japanese system
// code page: the same legacy bytes decode as on POSIX hosts, names never turn into
// look-alikes, and the existence rules read the system's error codes.
#ifdef _WIN32

#include "platform/windows_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_files.h"
#include "platform/path_limit.h"
#include "platform/paths.h"
#include "platform/testing.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::FileOp;
using platform::Text;
using testsupport::ReadBytes;
using testsupport::TempPrefix;
using testsupport::WriteBytes;

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

TEST(WindowsCodePage, SystemCodePageIsJapanese) {
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(platform::AnsiCodePage(), 932);
}

// ---------------------------------------------------------------- decoding

struct DecodeRow {
  std::string name;
  std::string bytes;
  std::u16string text;
};

class WindowsDecode : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(WindowsDecode, GivesTheSameTextAsEveryHost) {
  EXPECT_EQ(platform::AnsiToText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsDecode,
    ::testing::Values(DecodeRow{"TrailByteBackslash", "\x95\x5C\x83\x5C", u"表ソ"},
                      DecodeRow{"LeadWithInvalidTrailKeepsTrail", "\x81\x20" "A", u"\u30FB A"},
                      DecodeRow{"UnassignedPairKeepsTrail", "\x85\x40", u"\u30FB@"},
                      DecodeRow{"LoneLeadAtEnd", "A\x81", u"A\u30FB"},
                      DecodeRow{"SingleBytesOfWindows", "\x80\xA0\xFD\xFE\xFF", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
                      DecodeRow{"HalfWidthKatakana", "\xB1\xDF", u"ｱﾟ"},
                      DecodeRow{"NecAndIbmExtensions", "\x87\x40\x87\x54\xFB\xFC", u"①Ⅰ髙"},
                      DecodeRow{"WaveDash", "\x81\x60", u"\uFF5E"},
                      DecodeRow{"UserDefinedArea", "\xF0\x40", u"\uE000"},
                      DecodeRow{"StopsAtZeroByte", std::string("a\0b", 3), u"a"}),
    RowName<DecodeRow>);

// ---------------------------------------------------------------- encoding

struct EncodeRow {
  std::string name;
  std::u16string text;
  std::string bytes;
};

class WindowsEncode : public ::testing::TestWithParam<EncodeRow> {};

TEST_P(WindowsEncode, GivesCodePageBytesOrQuestionMark) {
  EXPECT_EQ(platform::TextToAnsi(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsEncode,
    ::testing::Values(EncodeRow{"Japanese", u"表ソ①髙ｱ", "\x95\x5C\x83\x5C\x87\x40\xFB\xFC\xB1"},
                      EncodeRow{"PrivateSingleBytes", u"\u0080\uF8F0\uF8F3", "\x80\xA0\xFF"},
                      EncodeRow{"FullWidthTilde", u"\uFF5E", "\x81\x60"},
                      EncodeRow{"AccentedLetter", u"é", "?"},
                      EncodeRow{"SurrogatePairIsOneCharacter", u"a\U0001F600b", "a?b"},
                      EncodeRow{"LoneSurrogate", std::u16string(1, char16_t(0xD800)), "?"},
                      // Best-fit look-alikes would turn a name into another one, or a
                      // yen sign into a path separator.
                      EncodeRow{"YenSignIsNoSeparator", u"a¥b", "a?b"},
                      EncodeRow{"WaveDashHasNoLookAlike", u"\u301C", "?"},
                      EncodeRow{"MinusSignHasNoLookAlike", u"\u2212", "?"}),
    RowName<EncodeRow>);

// ---------------------------------------------------------------- existence

enum class Make { Nothing, File, Folder };

struct ExistRow {
  std::string name;
  Make make;           // what C:\exist\thing is
  std::u16string path;
  DWORD fault;         // injected into the attribute query; 0: none
  bool folder;
  bool file;
};

class WindowsExistence : public ::testing::TestWithParam<ExistRow> {
 protected:
  void TearDown() override { platform::SetFaultHookForTesting({}); }
  TempPrefix prefix_;
};

TEST_P(WindowsExistence, FollowsTheSystemsAnswer) {
  const ExistRow& row = GetParam();
  if (row.make == Make::File) WriteBytes(prefix_.HostC("exist/thing"), "x");
  if (row.make == Make::Folder) fs::create_directories(prefix_.HostC("exist/thing"));
  if (row.fault)
    platform::SetFaultHookForTesting([&](FileOp op, platform::TextView) {
      return op == FileOp::Attributes ? static_cast<int>(row.fault) : 0;
    });
  EXPECT_EQ(platform::FolderExists(row.path), row.folder);
  EXPECT_EQ(platform::FileExists(row.path), row.file);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsExistence,
    ::testing::Values(ExistRow{"Folder", Make::Folder, u"C:\\exist\\thing", 0, true, false},
                      ExistRow{"FolderOtherCase", Make::Folder, u"c:\\EXIST\\Thing", 0, true, false},
                      ExistRow{"File", Make::File, u"C:\\exist\\thing", 0, false, true},
                      ExistRow{"Missing", Make::Nothing, u"C:\\exist\\thing", 0, false, false},
                      ExistRow{"MissingParent", Make::Nothing, u"C:\\none\\thing", 0, false, false},
                      ExistRow{"InvalidName", Make::Nothing, u"C:\\a<b>", 0, false, false},
                      ExistRow{"RootOfCurrentDrive", Make::Nothing, u"\\", 0, true, false},
                      ExistRow{"AccessDeniedCountsAsFolder", Make::Nothing, u"C:\\x", ERROR_ACCESS_DENIED, true, false},
                      // the seam is asked before the lookup, on every host
                      ExistRow{"DeniedOnADriveWithoutMapping", Make::Nothing, u"Q:\\x", ERROR_ACCESS_DENIED, true, false},
                      // A locked file whose attributes cannot be read is still listed in its folder.
                      ExistRow{"LockedFileIsListed", Make::File, u"C:\\exist\\thing", ERROR_SHARING_VIOLATION, true, true},
                      ExistRow{"DeniedFileIsListed", Make::File, u"C:\\exist\\thing", ERROR_ACCESS_DENIED, true, true},
                      ExistRow{"DeniedFolderIsNoFile", Make::Folder, u"C:\\exist\\thing", ERROR_ACCESS_DENIED, true, false},
                      ExistRow{"SharingViolationCountsAsFolder", Make::Nothing, u"C:\\x", ERROR_SHARING_VIOLATION, true, false},
                      ExistRow{"DriveNotReady", Make::Nothing, u"C:\\x", ERROR_NOT_READY, false, false},
                      ExistRow{"BadNetworkName", Make::Nothing, u"C:\\x", ERROR_BAD_NET_NAME, false, false},
                      ExistRow{"InvalidDrive", Make::Nothing, u"C:\\x", ERROR_INVALID_DRIVE, false, false},
                      // A path of 260 characters or more fails every call; it was taken
                      // for a folder that exists.
                      ExistRow{"NameTooLongIsMissing", Make::Folder, u"C:\\exist\\thing", ERROR_FILENAME_EXCED_RANGE,
                               false, false}),
    RowName<ExistRow>);

// ---------------------------------------------------------------- the reason of a failure

struct ReasonRow {
  std::string name;
  size_t length;  // of the path C:\aaa...
  DWORD code;
  bool tooLong;   // the reason is the system's text for a name too long
};

class WindowsFailureReason : public ::testing::TestWithParam<ReasonRow> {};

// The system's own text for an error, as the platform layer reports it.
Text SystemText(DWORD code) {
  platform::SetFaultHookForTesting([code](FileOp op, platform::TextView) {
    return op == FileOp::OpenRead ? static_cast<int>(code) : 0;
  });
  std::string bytes;
  const Text text = platform::ReadWholeFile(u"C:\\any", platform::Share::ReadWrite, bytes).message;
  platform::SetFaultHookForTesting({});
  return text;
}

// Windows tells a path too long for its calls as a path not found or an invalid
// name as often as a name too long; the message that names it says why.
TEST_P(WindowsFailureReason, TellsANameTooLongAsSuch) {
  const ReasonRow& row = GetParam();
  const Text path = u"C:\\" + Text(row.length - 3, u'a');
  const platform::IoResult failure{false, static_cast<int>(row.code), u"own text"};
  EXPECT_EQ(platform::FailureReason(path, failure), row.tooLong ? SystemText(ERROR_FILENAME_EXCED_RANGE) : u"own text");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsFailureReason,
    ::testing::Values(ReasonRow{"PathNotFoundAt260", 260, ERROR_PATH_NOT_FOUND, true},
                      ReasonRow{"FileNotFoundBeyond260", 300, ERROR_FILE_NOT_FOUND, true},
                      ReasonRow{"InvalidNameBeyond260", 300, ERROR_INVALID_NAME, true},
                      ReasonRow{"NameTooLong", 300, ERROR_FILENAME_EXCED_RANGE, true},
                      ReasonRow{"PathNotFoundAt259", 259, ERROR_PATH_NOT_FOUND, false},
                      ReasonRow{"AccessDeniedBeyond260", 300, ERROR_ACCESS_DENIED, false}),
    RowName<ReasonRow>);

// A code the system has no text for is named by its number, in the users' language.
TEST(WindowsFailureText, ACodeWithoutSystemTextIsNamedInJapanese) {
  constexpr DWORD kNoSystemText = 0x20000001;  // an application's own code
  EXPECT_EQ(SystemText(kNoSystemText), u"エラー 536870913");
}

// ---------------------------------------------------------------- paths

TEST(WindowsPaths, LogicalPathIsTheHostPath) {
  EXPECT_EQ(platform::ResolvePath(u"C:\\Kestrel3\\連番"), platform::HostPath(L"C:\\Kestrel3\\連番"));
  EXPECT_EQ(platform::LogicalPath(L"D:\\a\\b"), u"D:\\a\\b");
  EXPECT_EQ(platform::ShellOpenTarget(u"C:\\windows"), platform::HostPath(L"C:\\windows"));
  EXPECT_EQ(platform::ShellOpenTarget(u"C:\\none-such-folder"), std::nullopt);
}

TEST(WindowsPaths, AppDataIsTheShellsRoamingFolder) {
  const Text folder = platform::AppDataFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), u'\\');
  EXPECT_EQ(fs::path(std::wstring(folder.begin(), folder.end())), fs::path(_wgetenv(L"APPDATA")));
}

// ---------------------------------------------------------------- files

struct WriteFailRow {
  std::string name;
  std::u16string path;
  platform::Replace replace;
  DWORD code;
};

class WindowsWriteFailure : public ::testing::TestWithParam<WriteFailRow> {
 protected:
  TempPrefix prefix_;
};

TEST_P(WindowsWriteFailure, KeepsTheTargetAndLeavesNoTemporaryFile) {
  WriteBytes(prefix_.HostC("out/t.txt"), "old");
  const platform::IoResult result =
      platform::WriteFileAtomically(GetParam().path, "new", GetParam().replace);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.stage, platform::IoResult::Stage::Create);
  EXPECT_EQ(static_cast<DWORD>(result.code), GetParam().code);
  EXPECT_FALSE(result.message.empty());
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/t.txt")), "old");
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(prefix_.HostC("out"))) entries += !entry.path().empty();
  EXPECT_EQ(entries, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsWriteFailure,
    ::testing::Values(WriteFailRow{"NeverReplacesExisting", u"C:\\out\\t.txt", platform::Replace::Never, ERROR_ALREADY_EXISTS},
                      WriteFailRow{"FolderMissing", u"C:\\out\\none\\t.txt", platform::Replace::Existing, ERROR_PATH_NOT_FOUND}),
    RowName<WriteFailRow>);

struct ShareRow {
  std::string name;
  platform::Share share;
  bool opens;
};

class WindowsSharing : public ::testing::TestWithParam<ShareRow> {
 protected:
  TempPrefix prefix_;
};

// A file another program holds open for writing can be read only by a reader
// that lets others write.
TEST_P(WindowsSharing, ReaderWhileAnotherWrites) {
  WriteBytes(prefix_.HostC("share/log.txt"), "abc");
  HANDLE writer = CreateFileW(prefix_.HostC("share/log.txt").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::string bytes;
  const platform::IoResult result = platform::ReadWholeFile(u"C:\\share\\log.txt", GetParam().share, bytes);
  CloseHandle(writer);
  EXPECT_EQ(result.ok, GetParam().opens);
  if (GetParam().opens)
    EXPECT_EQ(bytes, "abc");
  else
    EXPECT_EQ(static_cast<DWORD>(result.code), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsSharing,
                         ::testing::Values(ShareRow{"ReadWriteSharingOpens", platform::Share::ReadWrite, true},
                                           ShareRow{"ReadOnlySharingRefused", platform::Share::ReadOnly, false}),
                         RowName<ShareRow>);

// The flush before the Ver.4 work log reopened every project file for writing, and
// failed on one that another program held open without letting others write. The
// other program opens it as soon as the flushing threads let go of it.
TEST(WindowsDeferredFlush, PassesAFileAnotherProgramHoldsOpen) {
  TempPrefix prefix;
  fs::create_directories(prefix.HostC("out"));
  platform::DeferredFlush deferred;
  ASSERT_TRUE(platform::WriteFileAtomically(u"C:\\out\\project00001.txt", "bytes", platform::Replace::Never, &deferred).ok);
  HANDLE reader = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 1000 && reader == INVALID_HANDLE_VALUE; ++attempt) {
    reader = CreateFileW(prefix.HostC("out/project00001.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (reader == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) Sleep(10);
  }
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const platform::IoResult flushed = deferred.End();
  CloseHandle(reader);
  EXPECT_TRUE(flushed.ok) << platform::TextToUtf8(flushed.message);
  EXPECT_EQ(ReadBytes(prefix.HostC("out/project00001.txt")), "bytes");
}

// A project file is named as soon as it is written and flushed through its handle
// on a flushing thread; a flush that fails there fails the end of the deferred flush,
// and the file keeps its name and bytes.
TEST(WindowsDeferredFlush, TellsAFailedFlushOfOneFile) {
  TempPrefix prefix;
  fs::create_directories(prefix.HostC("out"));
  platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView path) {
    return op == platform::FileOp::Flush && path == u"C:\\out\\project00002.txt" ? platform::ErrorNoSpace() : 0;
  });
  platform::DeferredFlush deferred;
  for (const char16_t* path : {u"C:\\out\\project00001.txt", u"C:\\out\\project00002.txt"})
    ASSERT_TRUE(platform::WriteFileAtomically(path, "bytes", platform::Replace::Never, &deferred).ok);
  platform::SetFaultHookForTesting({});
  const platform::IoResult flushed = deferred.End();
  EXPECT_FALSE(flushed.ok);
  EXPECT_EQ(flushed.code, platform::ErrorNoSpace());
  EXPECT_EQ(ReadBytes(prefix.HostC("out/project00002.txt")), "bytes");
}

// ---------------------------------------------------------------- files held by another program

// Another program (a scanner) holds a file open for reading, sharing read and write
// but not delete, and lets it go after `heldFor` of the pauses between tries (never
// when empty). The pauses take no time here; they are counted.
class OtherProgramsHold {
 public:
  OtherProgramsHold(const fs::path& file, DWORD sharing, std::optional<std::chrono::milliseconds> heldFor)
      : handle_(CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
    platform::SetPauseSleepForTesting([this, heldFor](std::chrono::milliseconds pause) {
      paused_ += pause;
      if (heldFor && paused_ >= *heldFor) Release();
    });
  }
  ~OtherProgramsHold() {
    Release();
    platform::SetPauseSleepForTesting([](std::chrono::milliseconds) {});
  }
  bool Holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  std::chrono::milliseconds Paused() const { return paused_; }

 private:
  void Release() {
    if (Holds()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  HANDLE handle_;
  std::chrono::milliseconds paused_{0};
};

constexpr DWORD kScannersSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

int TemporaryFilesIn(const fs::path& folder) {
  int found = 0;
  for (const auto& entry : fs::directory_iterator(folder)) found += entry.path().filename().wstring().starts_with(L".~");
  return found;
}

struct HeldRow {
  std::string name;
  std::optional<std::chrono::milliseconds> heldFor;
  bool written;
};

class WindowsHeldTarget : public ::testing::TestWithParam<HeldRow> {
 protected:
  TempPrefix prefix_;
};

// Replacing a file a scanner holds: done once the scanner lets it go; left as it
// was, with "in use by another program", when it holds it longer than the retry time.
TEST_P(WindowsHeldTarget, IsReplacedOnceFreeOrLeftAsItWas) {
  WriteBytes(prefix_.HostC("out/work_log.txt"), "old");
  platform::IoResult result;
  std::chrono::milliseconds paused{0};
  {
    OtherProgramsHold scanner(prefix_.HostC("out/work_log.txt"), kScannersSharing, GetParam().heldFor);
    ASSERT_TRUE(scanner.Holds());
    result = platform::WriteFileAtomically(u"C:\\out\\work_log.txt", "new", platform::Replace::Existing);
    paused = scanner.Paused();
  }
  EXPECT_EQ(result.ok, GetParam().written) << platform::TextToUtf8(result.message);
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/work_log.txt")), GetParam().written ? "new" : "old");
  EXPECT_EQ(TemporaryFilesIn(prefix_.HostC("out")), 0);
  if (!GetParam().written) {
    EXPECT_EQ(static_cast<DWORD>(result.code), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(paused, platform::kHeldRetryTime);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsHeldTarget,
                         ::testing::Values(HeldRow{"HeldForAMoment", std::chrono::milliseconds{100}, true},
                                           HeldRow{"HeldLongerThanTheRetryTime", std::nullopt, false}),
                         RowName<HeldRow>);

// A file opened to read while another program writes it, sharing only reading: read
// once the writer is done.
TEST(WindowsHeldSource, IsReadOnceTheWriterLetsItGo) {
  TempPrefix prefix;
  WriteBytes(prefix.HostC("in/undoukai.csv"), "abc");
  HANDLE writer = CreateFileW(prefix.HostC("in/undoukai.csv").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  platform::SetPauseSleepForTesting([&](std::chrono::milliseconds) {
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    writer = INVALID_HANDLE_VALUE;
  });
  std::string bytes;
  const platform::IoResult result = platform::ReadWholeFile(u"C:\\in\\undoukai.csv", platform::Share::ReadOnly, bytes);
  platform::SetPauseSleepForTesting([](std::chrono::milliseconds) {});
  EXPECT_TRUE(result.ok) << platform::TextToUtf8(result.message);
  EXPECT_EQ(bytes, "abc");
}

// ---------------------------------------------------------------- denied for good

struct DeniedRow {
  std::string name;
  std::function<void(TempPrefix&)> arrange;
  std::u16string path;
  DWORD code;
};

class WindowsDeniedForGood : public ::testing::TestWithParam<DeniedRow> {
 protected:
  TempPrefix prefix_;
};

// A failure that is no hold is never waited for.
TEST_P(WindowsDeniedForGood, FailsAtOnce) {
  WriteBytes(prefix_.HostC("out/work_log.txt"), "old");
  GetParam().arrange(prefix_);
  int pauses = 0;
  platform::SetPauseSleepForTesting([&](std::chrono::milliseconds) { ++pauses; });
  const platform::IoResult result =
      platform::WriteFileAtomically(GetParam().path, "new", platform::Replace::Existing);
  platform::SetPauseSleepForTesting([](std::chrono::milliseconds) {});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(static_cast<DWORD>(result.code), GetParam().code);
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/work_log.txt")), "old");
  EXPECT_EQ(TemporaryFilesIn(prefix_.HostC("out")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsDeniedForGood,
    ::testing::Values(
        DeniedRow{"MissingFolder", [](TempPrefix&) {}, u"C:\\out\\none\\work_log.txt", ERROR_PATH_NOT_FOUND},
        DeniedRow{"TargetIsAFolder", [](TempPrefix& prefix) { fs::create_directories(prefix.HostC("out/project00001.txt")); },
                  u"C:\\out\\project00001.txt", ERROR_ACCESS_DENIED}),
    RowName<DeniedRow>);

struct DeviceRow {
  std::string name;
  std::u16string path;
};

class WindowsDevice : public ::testing::TestWithParam<DeviceRow> {};

// A device name reads as a device, never as a file (a console would wait for keys).
TEST_P(WindowsDevice, CannotBeRead) {
  std::string bytes = "unchanged";
  const platform::IoResult read = platform::ReadWholeFile(GetParam().path, platform::Share::ReadWrite, bytes);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.kind, platform::IoResult::Kind::NotARegularFile);
  EXPECT_EQ(bytes, "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsDevice,
                         ::testing::Values(DeviceRow{"Nul", u"NUL"}, DeviceRow{"NulInAFolder", u"C:\\windows\\NUL"}),
                         RowName<DeviceRow>);

// ---------------------------------------------------------------- NUL in a path

struct NulRow {
  std::string name;
  std::u16string path;  // cut at its NUL, it names C:\zero\a.txt, which exists
};

class WindowsPathWithNul : public ::testing::TestWithParam<NulRow> {
 protected:
  TempPrefix prefix_;
};

// The system cuts a name at its NUL; such a path reached the file named by its
// beginning instead of no file at all.
TEST_P(WindowsPathWithNul, NamesNoFile) {
  WriteBytes(prefix_.HostC("zero/a.txt"), "keep");
  const std::u16string& path = GetParam().path;
  std::string bytes;
  EXPECT_FALSE(platform::FileExists(path));
  EXPECT_FALSE(platform::FolderExists(path));
  EXPECT_FALSE(platform::ReadWholeFile(path, platform::Share::ReadWrite, bytes).ok);
  EXPECT_FALSE(platform::WriteFileAtomically(path, "x", platform::Replace::Existing).ok);
  EXPECT_FALSE(platform::CopyFileNoReplace(u"C:\\zero\\a.txt", path).ok);
  platform::DirSearch search;
  platform::DirEntry entry;
  EXPECT_FALSE(search.First(path, entry));
  EXPECT_EQ(ReadBytes(prefix_.HostC("zero/a.txt")), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsPathWithNul,
    ::testing::Values(NulRow{"AfterTheName", std::u16string(u"C:\\zero\\a.txt\0.bak", 18)},
                      NulRow{"InsideAComponent", std::u16string(u"C:\\zero\\a.txt\0\\b", 16)}),
    RowName<NulRow>);

}  // namespace

#endif  // _WIN32
