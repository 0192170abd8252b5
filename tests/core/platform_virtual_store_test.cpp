// Where the legacy program finds its files below Program Files: the user's
// VirtualStore copy first. The VirtualStore is a plain folder of the test prefix.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtual_store.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::Text;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

// GoogleTest appends this to the test's name, so each row's name must be unique within its suite
// and hold only ASCII letters, digits and underscores.
template <typename Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// "<local application data>\VirtualStore\" and `below`, "/" turned into "\".
Text InVirtualStore(const std::string& below) {
  // The folder is asked of the platform code itself, so a wrong answer there would go unnoticed by
  // the tests using this helper; LocalApplicationDataIsTheUsersOwn checks it on its own.
  Text path = platform::LocalAppDataFolder() + u"\\VirtualStore\\" + U16(below);
  std::replace(path.begin(), path.end(), u'/', u'\\');
  return path;
}

// Whether the system is 64-bit Windows, whatever this program's own architecture.
// Elsewhere the host stands for 64-bit Windows.
bool SystemIs64Bit() {
#if defined(_WIN32) && !defined(_WIN64)
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#else
  return true;
#endif
}

// ---------------------------------------------------------------- the host's folders

TEST(VirtualStoreFolders, LocalApplicationDataIsTheUsersOwn) {
  TempPrefix prefix;
#ifdef _WIN32
  // wchar_t is 16 bits wide on Windows, so the cast only views the same units as char16_t.
  const Text expected(reinterpret_cast<const char16_t*>(_wgetenv(L"LOCALAPPDATA")));
#else
  // getpwuid returns null when the user id has no entry, hence the ASSERT before pw_name is read.
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const Text expected = u"C:\\users\\" + U16(user->pw_name) + u"\\AppData\\Local";
#endif
  EXPECT_EQ(platform::LocalAppDataFolder(), expected);
}

// Both folders on 64-bit Windows, for a 32-bit program too (which the system gives
// "Program Files (x86)" when it asks for Program Files); one on 32-bit Windows.
TEST(VirtualStoreFolders, ProgramFilesFoldersAreTheSystemsOwnForA32BitProgramToo) {
  const std::vector<Text> expected = SystemIs64Bit()
                                         ? std::vector<Text>{u"C:\\Program Files", u"C:\\Program Files (x86)"}
                                         : std::vector<Text>{u"C:\\Program Files"};
  EXPECT_EQ(platform::ProgramFilesFolders(), expected);
}

// ---------------------------------------------------------------- the twin of a path

struct TwinRow {
  std::string name;
  std::u16string path;
  std::optional<std::string> belowVirtualStore;  // nothing: no twin
  bool in64BitFolder = false;  // below "Program Files (x86)", which 32-bit Windows lacks
};

// GoogleTest finds this by the row's own namespace, so it has to stay beside TwinRow; otherwise a
// failing row is printed in GoogleTest's default form.
void PrintTo(const TwinRow& row, std::ostream* os) { *os << row.name; }

class VirtualStoreTwin : public testing::TestWithParam<TwinRow> {
 protected:
  TempPrefix prefix_;
};

TEST_P(VirtualStoreTwin, IsTheFullPathAfterItsDriveBelowTheVirtualStore) {
  const TwinRow& row = GetParam();
  std::optional<Text> expected;
  if (row.belowVirtualStore && (SystemIs64Bit() || !row.in64BitFolder))
    expected = InVirtualStore(*row.belowVirtualStore);
  EXPECT_EQ(platform::VirtualStoreTwin(row.path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VirtualStoreTwin,
    testing::Values(
        TwinRow{"WorkLogInProgramFiles", u"C:\\Program Files\\Kestrel\\work_log.txt",
                "Program Files/Kestrel/work_log.txt"},
        TwinRow{"SerialInfoInProgramFilesX86", u"C:\\Program Files (x86)\\Kestrel\\data\\表.txt",
                "Program Files (x86)/Kestrel/data/表.txt", true},
        TwinRow{"OtherCase", u"c:\\PROGRAM FILES\\Kestrel", "Program Files/Kestrel"},
        TwinRow{"ProgramFilesItself", u"C:\\Program Files\\", "Program Files"},
        TwinRow{"SlashesAndDots", u"C:/Program Files/x/../Kestrel//work_log.txt",
                "Program Files/Kestrel/work_log.txt"},
        TwinRow{"LongerNameIsAnotherFolder", u"C:\\Program Files2\\Kestrel", std::nullopt},
        TwinRow{"NameFurtherDown", u"C:\\Data\\Program Files\\Kestrel", std::nullopt},
        TwinRow{"OtherDrive", u"D:\\Program Files\\Kestrel", std::nullopt},
        TwinRow{"DotsLeaveProgramFiles", u"C:\\Program Files\\..\\Kestrel3\\work_log.txt", std::nullopt},
        TwinRow{"OutsideProgramFiles", u"C:\\Kestrel3\\projects\\work_log.txt", std::nullopt}),
    RowName<TwinRow>);

// ---------------------------------------------------------------- what the legacy program reads

enum class At { Nothing, File, Folder };

struct ReadRow {
  std::string name;
  std::u16string path;      // what the legacy program reads
  std::string hostReal;     // below drive C:
  At real;
  std::string hostTwin;     // below the VirtualStore
  At twin;
  bool readsTwin;
  bool in64BitFolder = false;  // below "Program Files (x86)", which 32-bit Windows lacks
};

void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

class LegacyProgramFile : public testing::TestWithParam<ReadRow> {
 protected:
  // At::Nothing touches nothing, which matters because an empty relative path would name the base
  // folder itself. The content "x" is not looked at by the test; only the kind of entry counts.
  static void Make(const fs::path& host, At what) {
    if (what == At::File) WriteBytes(host, "x");
    if (what == At::Folder) fs::create_directories(host);
  }
  TempPrefix prefix_;
};

TEST_P(LegacyProgramFile, IsTheVirtualStoreCopyWhenThereIsOne) {
  const ReadRow& row = GetParam();
  Make(prefix_.HostC(row.hostReal), row.real);
  Make(prefix_.HostVirtualStore(row.hostTwin), row.twin);
  const bool readsTwin = row.readsTwin && (SystemIs64Bit() || !row.in64BitFolder);
  const Text expected = readsTwin ? InVirtualStore(row.hostTwin) : row.path;
  EXPECT_EQ(platform::LegacyProgramFile(row.path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LegacyProgramFile,
    testing::Values(
        ReadRow{"CopyWinsOverProgramFiles", u"C:\\Program Files\\Kestrel\\work_log.txt",
                "Program Files/Kestrel/work_log.txt", At::File, "Program Files/Kestrel/work_log.txt", At::File, true},
        ReadRow{"OnlyInTheVirtualStore", u"C:\\Program Files (x86)\\Kestrel\\work_log.txt", "", At::Nothing,
                "Program Files (x86)/Kestrel/work_log.txt", At::File, true, true},
        ReadRow{"OnlyInProgramFiles", u"C:\\Program Files\\Kestrel\\work_log.txt",
                "Program Files/Kestrel/work_log.txt", At::File, "", At::Nothing, false},
        ReadRow{"FolderOfThatNameIsNoCopy", u"C:\\Program Files\\Kestrel\\work_log.txt",
                "Program Files/Kestrel/work_log.txt", At::File, "Program Files/Kestrel/work_log.txt", At::Folder,
                false},
        ReadRow{"OutsideProgramFilesNeverRedirected", u"C:\\Kestrel2\\work_log.txt", "Kestrel2/work_log.txt",
                At::File, "Kestrel2/work_log.txt", At::File, false}),
    RowName<ReadRow>);

struct FolderRow {
  std::string name;
  At real;  // at C:\Program Files\Kestrel\photos
  At twin;  // at its VirtualStore twin
  // The expected answer: None is an empty result, Path the path as given, Twin its place below the
  // VirtualStore.
  enum { None, Path, Twin } seen;
};

void PrintTo(const FolderRow& row, std::ostream* os) { *os << row.name; }

class LegacyProgramFolder : public testing::TestWithParam<FolderRow> {
 protected:
  TempPrefix prefix_;
};

// Windows creates the folders the legacy program makes below Program Files in the
// VirtualStore; the program sees them merged with the real ones.
TEST_P(LegacyProgramFolder, IsThePathOrItsVirtualStoreTwin) {
  const FolderRow& row = GetParam();
  const std::u16string path = u"C:\\Program Files\\Kestrel\\photos";
  const std::string below = "Program Files/Kestrel/photos";
  if (row.real == At::Folder) fs::create_directories(prefix_.HostC(below));
  if (row.real == At::File) WriteBytes(prefix_.HostC(below), "x");
  if (row.twin == At::Folder) fs::create_directories(prefix_.HostVirtualStore(below));
  if (row.twin == At::File) WriteBytes(prefix_.HostVirtualStore(below), "x");
  std::optional<Text> expected;
  // At most one of the two conditions holds, and None leaves `expected` empty.
  if (row.seen == FolderRow::Path) expected = path;
  if (row.seen == FolderRow::Twin) expected = InVirtualStore(below);
  EXPECT_EQ(platform::LegacyProgramFolder(path), expected);
}

// InBoth expects the real folder, the reverse of the rule for files, where the VirtualStore copy
// wins. A file at the twin does not count as a folder, so that row gets no answer at all.
INSTANTIATE_TEST_SUITE_P(Folders, LegacyProgramFolder,
                         testing::Values(FolderRow{"InProgramFiles", At::Folder, At::Nothing, FolderRow::Path},
                                         FolderRow{"InBoth", At::Folder, At::Folder, FolderRow::Path},
                                         FolderRow{"OnlyInTheVirtualStore", At::Nothing, At::Folder, FolderRow::Twin},
                                         FolderRow{"FileInTheVirtualStore", At::Nothing, At::File, FolderRow::None},
                                         FolderRow{"Neither", At::Nothing, At::Nothing, FolderRow::None}),
                         RowName<FolderRow>);

}  // namespace
