// Logical paths on a POSIX host: resolution through a Wine-style prefix of the
// test's own, the reverse mapping, and the existence tests.
// Wine drive mapping and path resolution: POSIX hosts only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

// A prefix with drive C:, drive D: mapped to a folder outside it, drive E: mapped
// inside C:, and the current folder on C:.
class PathFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix_.HostC("Kestrel3/projects"));
    fs::create_directories(prefix_.HostC("Kestrel3/連番フォルダ"));
    fs::create_directories(prefix_.HostC("ＡＢＣ"));
    fs::create_directories(prefix_.HostC("Program Files/Kestrel"));
    fs::create_directories(drive_d_.path() / "photos");
    WriteBytes(prefix_.HostC("Kestrel3/projects/work_log.txt"), "x");
    prefix_.MapDrive('d', drive_d_.path());
    prefix_.MapDrive('e', prefix_.HostC("Program Files"));
    std::error_code gone;
    oldCurrent_ = fs::current_path(gone);
    if (gone) oldCurrent_ = fs::temp_directory_path();
    fs::current_path(prefix_.HostC("Kestrel3"));
  }
  void TearDown() override { fs::current_path(oldCurrent_); }

  // Replaces <C> and <D> by the host folders of those drives.
  std::string Expand(std::string text) const {
    for (auto [mark, folder] : {std::pair{"<C>", prefix_.drive_c().string()},
                                std::pair{"<D>", drive_d_.path().string()}}) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, folder);
    }
    return text;
  }

  TempPrefix prefix_;
  TempDir drive_d_;
  fs::path oldCurrent_;
};

// ---------------------------------------------------------------- ResolvePath

struct ResolveRow {
  const char* name;
  std::string logical;  // UTF-8, <C>/<D> expanded
  std::string host;     // UTF-8, <C>/<D> expanded
};

class Resolve : public PathFixture, public ::testing::WithParamInterface<ResolveRow> {};

TEST_P(Resolve, GivesHostPath) {
  const auto host = platform::ResolvePath(U16(Expand(GetParam().logical)));
  ASSERT_TRUE(host.has_value());
  EXPECT_EQ(*host, Expand(GetParam().host));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, Resolve,
    ::testing::Values(
        ResolveRow{"UpperCaseDrive", "C:\\Kestrel3\\projects\\work_log.txt", "<C>/Kestrel3/projects/work_log.txt"},
        ResolveRow{"LowerCaseDrive", "c:\\Kestrel3", "<C>/Kestrel3"},
        ResolveRow{"DriveRoot", "C:\\", "<C>"},
        ResolveRow{"DriveAlone", "C:", "<C>"},
        ResolveRow{"TrailingSeparator", "C:\\Kestrel3\\projects\\", "<C>/Kestrel3/projects"},
        ResolveRow{"ComponentsIgnoreCase", "C:\\KESTREL3\\Projects\\WORK_LOG.TXT", "<C>/Kestrel3/projects/work_log.txt"},
        ResolveRow{"FullWidthLettersIgnoreCase", "C:\\ａｂｃ", "<C>/ＡＢＣ"},
        ResolveRow{"JapaneseName", "C:\\kestrel3\\連番フォルダ", "<C>/Kestrel3/連番フォルダ"},
        ResolveRow{"NameWithBlank", "C:\\PROGRAM FILES\\kestrel", "<C>/Program Files/Kestrel"},
        ResolveRow{"MissingComponentsKept", "C:\\kestrel3\\New Folder\\A.txt", "<C>/Kestrel3/New Folder/A.txt"},
        ResolveRow{"ForwardSlashes", "C:/Kestrel3/projects", "<C>/Kestrel3/projects"},
        ResolveRow{"DotsCollapse", "C:\\Kestrel3\\..\\Kestrel3\\.\\projects", "<C>/Kestrel3/projects"},
        ResolveRow{"DotDotStopsAtDriveRoot", "C:\\..\\..\\Kestrel3", "<C>/Kestrel3"},
        ResolveRow{"DriveMappedOutside", "D:\\Photos", "<D>/photos"},
        ResolveRow{"DriveMappedInside", "e:\\kestrel", "<C>/Program Files/Kestrel"},
        ResolveRow{"DriveZWithoutEntryIsRoot", "Z:\\", "/"},
        ResolveRow{"HostPath", "<C>/Kestrel3/projects", "<C>/Kestrel3/projects"},
        ResolveRow{"HostPathWithBackslashes", "<C>/Kestrel3\\Projects", "<C>/Kestrel3/projects"},
        ResolveRow{"RelativeToCurrentFolder", "projects\\work_log.txt", "<C>/Kestrel3/projects/work_log.txt"},
        ResolveRow{"RelativeUpward", "..\\ＡＢＣ", "<C>/ＡＢＣ"},
        ResolveRow{"RootOfCurrentDrive", "\\Kestrel3", "<C>/Kestrel3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnresolvableRow {
  const char* name;
  std::u16string logical;
};

class Unresolvable : public PathFixture, public ::testing::WithParamInterface<UnresolvableRow> {};

TEST_P(Unresolvable, GivesNothing) {
  EXPECT_FALSE(platform::ResolvePath(GetParam().logical).has_value());
  EXPECT_FALSE(platform::FolderExists(GetParam().logical));
  EXPECT_FALSE(platform::FileExists(GetParam().logical));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, Unresolvable,
    ::testing::Values(UnresolvableRow{"Empty", u""},
                      UnresolvableRow{"UnmappedDrive", u"Q:\\Kestrel3"},
                      UnresolvableRow{"Unc", u"\\\\server\\share\\work_log.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Switching WINEPREFIX switches the drive map at once.
TEST_F(PathFixture, FollowsPrefixChange) {
  TempPrefix other;
  EXPECT_EQ(*platform::ResolvePath(u"C:\\"), other.drive_c().string());
  EXPECT_FALSE(platform::ResolvePath(u"D:\\").has_value());
}

// ---------------------------------------------------------------- LogicalPath

struct LogicalRow {
  const char* name;
  std::string host;
  std::string logical;
};

class Logical : public PathFixture, public ::testing::WithParamInterface<LogicalRow> {};

TEST_P(Logical, GivesLogicalPathThatResolvesBack) {
  const std::string host = Expand(GetParam().host);
  const std::u16string logical = platform::LogicalPath(host);
  EXPECT_EQ(logical, U16(GetParam().logical));
  EXPECT_EQ(platform::ResolvePath(logical).value_or("?"), host);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, Logical,
    ::testing::Values(
        LogicalRow{"FileOnDriveC", "<C>/Kestrel3/Kestrel3.exe", "C:\\Kestrel3\\Kestrel3.exe"},
        LogicalRow{"DriveRoot", "<C>", "C:\\"},
        LogicalRow{"JapaneseName", "<C>/Kestrel3/連番フォルダ", "C:\\Kestrel3\\連番フォルダ"},
        LogicalRow{"DriveMappedOutside", "<D>/photos/a.jpg", "D:\\photos\\a.jpg"},
        LogicalRow{"LongestMappingWins", "<C>/Program Files/Kestrel", "E:\\Kestrel"},
        LogicalRow{"OutsideEveryDriveIsZ", "/etc", "Z:\\etc"},
        LogicalRow{"HostRootIsZ", "/", "Z:\\"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- existence

struct ExistenceRow {
  const char* name;
  std::string logical;
  bool folder, folderNoFollow, file, fileNoFollow;
};

class Existence : public PathFixture, public ::testing::WithParamInterface<ExistenceRow> {
 protected:
  void SetUp() override {
    PathFixture::SetUp();
    WriteBytes(prefix_.HostC("x/a.txt"), "a");
    fs::create_directories(prefix_.HostC("x/dir"));
    fs::create_directory_symlink("dir", prefix_.HostC("x/linkdir"));
    fs::create_symlink("a.txt", prefix_.HostC("x/linkfile"));
    fs::create_symlink("nowhere", prefix_.HostC("x/dangling"));
  }
};

TEST_P(Existence, Answers) {
  const std::u16string path = U16(GetParam().logical);
  EXPECT_EQ(platform::FolderExists(path, true), GetParam().folder);
  EXPECT_EQ(platform::FolderExists(path, false), GetParam().folderNoFollow);
  EXPECT_EQ(platform::FileExists(path, true), GetParam().file);
  EXPECT_EQ(platform::FileExists(path, false), GetParam().fileNoFollow);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, Existence,
    ::testing::Values(ExistenceRow{"File", "C:\\x\\a.txt", false, false, true, true},
                      ExistenceRow{"Folder", "C:\\x\\dir", true, true, false, false},
                      ExistenceRow{"FolderOtherCase", "C:\\X\\DIR\\", true, true, false, false},
                      ExistenceRow{"DriveRoot", "C:\\", true, true, false, false},
                      ExistenceRow{"LinkToFolder", "C:\\x\\linkdir", true, true, false, false},
                      ExistenceRow{"LinkToFile", "C:\\x\\linkfile", false, false, true, true},
                      ExistenceRow{"DanglingLink", "C:\\x\\dangling", false, false, false, true},
                      ExistenceRow{"Missing", "C:\\x\\none", false, false, false, false},
                      ExistenceRow{"MissingParent", "C:\\none\\a.txt", false, false, false, false},
                      ExistenceRow{"FileAsParent", "C:\\x\\a.txt\\b", false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A query that fails for a reason other than a missing path still finds a folder,
// and finds a file that its folder lists.
struct QueryErrorRow {
  const char* name;
  std::string logical;
  int error;
  bool folder, file;
};

class QueryError : public PathFixture, public ::testing::WithParamInterface<QueryErrorRow> {
 protected:
  void TearDown() override {
    platform::SetFaultHookForTesting({});
    PathFixture::TearDown();
  }
};

TEST_P(QueryError, Decides) {
  platform::SetFaultHookForTesting([&](platform::FileOp op, platform::TextView) {
    return op == platform::FileOp::Attributes ? GetParam().error : 0;
  });
  const std::u16string path = U16(GetParam().logical);
  EXPECT_EQ(platform::FolderExists(path, true), GetParam().folder);
  EXPECT_EQ(platform::FolderExists(path, false), GetParam().folder);
  EXPECT_EQ(platform::FileExists(path, true), GetParam().file);
  EXPECT_EQ(platform::FileExists(path, false), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, QueryError,
    ::testing::Values(QueryErrorRow{"DeniedFolder", "C:\\Kestrel3", EACCES, true, false},
                      QueryErrorRow{"DeniedFile", "C:\\Kestrel3\\projects\\work_log.txt", EACCES, true, true},
                      QueryErrorRow{"DeniedNothing", "C:\\Kestrel3\\none", EACCES, true, false},
                      QueryErrorRow{"LockedFile", "C:\\Kestrel3\\projects\\work_log.txt", EBUSY, true, true},
                      QueryErrorRow{"IoErrorOnFile", "C:\\Kestrel3\\projects\\work_log.txt", EIO, true, true},
                      QueryErrorRow{"NotFoundFile", "C:\\Kestrel3\\projects\\work_log.txt", ENOENT, false, false},
                      QueryErrorRow{"NotAFolder", "C:\\Kestrel3", ENOTDIR, false, false},
                      QueryErrorRow{"NameTooLong", "C:\\Kestrel3", ENAMETOOLONG, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif  // _WIN32
