// Logical paths on a POSIX host: resolution through a Wine-style prefix of the
// test's own, the reverse mapping, and the existence tests.
// Wine drive mapping and path resolution: POSIX hosts only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/posix/folder_cache_posix.h"
#include "platform/posix/paths_posix.h"
#include "platform/testing.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

// A prefix with drive C:, drive D: mapped to a folder outside it, drive E: mapped
// inside C:, the share \\nas\Photo, and the current folder on C:.
class PathFixture : public ::testing::Test {
 protected:
  // Builds the folders before the mappings that lead to them, and enters Kestrel3 last. The names
  // mix upper and lower case on purpose: the tests ask for them in another case and expect the
  // spelling used here.
  void SetUp() override {
    fs::create_directories(prefix_.HostC("Kestrel3/projects"));
    fs::create_directories(prefix_.HostC("Kestrel3/連番フォルダ"));
    fs::create_directories(prefix_.HostC("ＡＢＣ"));
    fs::create_directories(prefix_.HostC("Program Files/Kestrel"));
    fs::create_directories(drive_d_.path() / "photos");
    WriteBytes(prefix_.HostC("Kestrel3/projects/work_log.txt"), "x");
    prefix_.MapDrive('d', drive_d_.path());
    // Program Files can now be reached through both C: and E:, which the LongestMappingWins row
    // needs.
    prefix_.MapDrive('e', prefix_.HostC("Program Files"));
    // A network path is looked up as server, then share, below dosdevices/unc, so this folder is
    // \\nas\Photo\卒業2015.
    fs::create_directories(prefix_.root() / "dosdevices/unc/nas/Photo" / fs::u8path("卒業2015"));
    std::error_code gone;
    oldCurrent_ = fs::current_path(gone);
    if (gone) oldCurrent_ = fs::temp_directory_path();
    // Relative paths start here: ..\ＡＢＣ goes up from Kestrel3 to the root of C: and finds ＡＢＣ.
    fs::current_path(prefix_.HostC("Kestrel3"));
  }
  // Derived fixtures undo their own changes first and then call this.
  void TearDown() override { fs::current_path(oldCurrent_); }

  // Replaces <C> and <D> by the host folders of those drives, <U> by the prefix's
  // folder of network paths.
  std::string Expand(std::string text) const {
    for (auto [mark, folder] : {std::pair{"<C>", prefix_.drive_c().string()},
                                std::pair{"<D>", drive_d_.path().string()},
                                std::pair{"<U>", (prefix_.root() / "dosdevices/unc").string()}}) {
      // Each mark is three characters long, hence the 3. The search starts again from the
      // beginning after a replacement, so a host folder containing its own mark would keep the
      // loop from ending.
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
  // Stops the test here, since the next line dereferences the result.
  ASSERT_TRUE(host.has_value());
  EXPECT_EQ(*host, Expand(GetParam().host));
  // The path as written, where it exists, is what ResolvePath names.
  const auto exact = platform::detail::LookupScope()->ExactHost(U16(Expand(GetParam().logical)));
  struct stat info;
  // On a host that tells case apart, C:\KESTREL3 does not exist as written, so such rows skip the
  // comparison. lstat lets a link count as existing even when its target is gone.
  if (exact && lstat(exact->c_str(), &info) == 0) EXPECT_EQ(*exact, *host);
}

// Case is corrected as far as names exist: in C:\kestrel3\New Folder\A.txt the first component
// becomes Kestrel3 and the missing rest stays as typed. Surplus .. components are dropped at the
// root, which for a network path is the share: \\nas\Photo\..\..\卒業2015 stays inside Photo. Only .
// and .. are special; .x, ..y and ... are ordinary names. A path beginning with a single backslash
// takes the drive of the current folder.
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
        ResolveRow{"DoubledSeparators", "C:\\\\Kestrel3\\\\/projects\\\\work_log.txt", "<C>/Kestrel3/projects/work_log.txt"},
        ResolveRow{"NamesBeginningWithDots", "C:\\Kestrel3\\.x\\..y\\...", "<C>/Kestrel3/.x/..y/..."},
        ResolveRow{"DriveMappedOutside", "D:\\Photos", "<D>/photos"},
        ResolveRow{"DriveMappedInside", "e:\\kestrel", "<C>/Program Files/Kestrel"},
        ResolveRow{"DriveZWithoutEntryIsRoot", "Z:\\", "/"},
        ResolveRow{"HostPath", "<C>/Kestrel3/projects", "<C>/Kestrel3/projects"},
        ResolveRow{"HostPathWithBackslashes", "<C>/Kestrel3\\Projects", "<C>/Kestrel3/projects"},
        ResolveRow{"RelativeToCurrentFolder", "projects\\work_log.txt", "<C>/Kestrel3/projects/work_log.txt"},
        ResolveRow{"RelativeUpward", "..\\ＡＢＣ", "<C>/ＡＢＣ"},
        ResolveRow{"RootOfCurrentDrive", "\\Kestrel3", "<C>/Kestrel3"},
        ResolveRow{"NetworkPathServerAndShareIgnoreCase", "\\\\NAS\\photo\\卒業2015", "<U>/nas/Photo/卒業2015"},
        ResolveRow{"NetworkPathForwardSlashes", "\\/nas/PHOTO/卒業2015/a.jpg", "<U>/nas/Photo/卒業2015/a.jpg"},
        ResolveRow{"NetworkPathDotDotStopsAtShare", "\\\\nas\\Photo\\..\\..\\卒業2015", "<U>/nas/Photo/卒業2015"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnresolvableRow {
  const char* name;
  std::u16string logical;
};

class Unresolvable : public PathFixture, public ::testing::WithParamInterface<UnresolvableRow> {};

// The existence tests have to answer no for a path without a host path, not fail in some other
// way.
TEST_P(Unresolvable, GivesNothing) {
  EXPECT_FALSE(platform::ResolvePath(GetParam().logical).has_value());
  EXPECT_FALSE(platform::FolderExists(GetParam().logical));
  EXPECT_FALSE(platform::FileExists(GetParam().logical));
}

// A network path needs both a server and a share. In \\server\..\work_log.txt the .. stands where
// the share belongs and is not accepted as one, so the path cannot climb out of the server's
// folder.
INSTANTIATE_TEST_SUITE_P(
    Platform, Unresolvable,
    ::testing::Values(UnresolvableRow{"Empty", u""},
                      UnresolvableRow{"UnmappedDrive", u"Q:\\Kestrel3"},
                      UnresolvableRow{"NetworkPathWithoutShare", u"\\\\server"},
                      UnresolvableRow{"NetworkPathToDotDot", u"\\\\server\\..\\work_log.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// While a long operation keeps the drive mappings, each is read once.
TEST_F(PathFixture, DriveMappingReadOnceWhileKept) {
  TempDir elsewhere;
  {
    // The block ends the operation before the last check. Until then a mapping that has been read
    // is not looked at again, so a drive remapped on disk meanwhile keeps its old folder.
    const platform::KeepResolvedFolders keep;
    // This first use reads the mapping; without it the changed one would be read below and kept
    // instead.
    EXPECT_EQ(*platform::ResolvePath(u"D:\\"), drive_d_.path().string());
    fs::remove(prefix_.root() / "dosdevices" / "d:");
    prefix_.MapDrive('d', elsewhere.path());
    EXPECT_EQ(*platform::ResolvePath(u"D:\\"), drive_d_.path().string());
  }
  EXPECT_EQ(*platform::ResolvePath(u"D:\\"), elsewhere.path().string());
}

// Paths looked up from kept open folders get the answers of a fresh lookup, for
// every kind of call and every depth.
TEST_F(PathFixture, KeptFoldersGiveTheAnswersOfAFreshLookup) {
  WriteBytes(prefix_.HostC("Kestrel3/projects/P1/info.csv"), "a,b");
  fs::create_directories(prefix_.HostC("Photos/P1/連番フォルダ"));
  WriteBytes(prefix_.HostC("Photos/P1/連番フォルダ/a.jpg"), "jpeg");
  // A link to a folder, so that kept folders are also tried with a path that goes through a link
  // and with .. beside one.
  fs::create_directory_symlink(prefix_.HostC("Photos/P1"), prefix_.HostC("Photos/Link"));
  // Puts the answers of six calls for each path into one string, so that a single comparison
  // covers them all. The part for C:\Kestrel3\projects\P1\info.csv begins 1100: a file with and
  // without following links, a folder in neither case.
  auto answers = [] {
    std::string out;
    for (const char16_t* path : {u"C:\\Kestrel3\\projects\\P1\\info.csv", u"C:\\kestrel3\\Projects\\p1\\INFO.csv",
                                 u"C:\\Kestrel3\\projects\\P2\\info.csv", u"C:\\Photos\\P1", u"C:\\Photos\\Link",
                                 u"C:\\Photos\\P1\\連番フォルダ", u"C:\\photos\\p1\\連番フォルダ\\A.JPG", u"C:\\Photos",
                                 u"C:\\Photos\\P1\\..\\Link\\連番フォルダ\\a.jpg", u"D:\\photos"}) {
      // Declared inside the loop so that each path starts with a file and a search that have not
      // been used.
      platform::InputFile file;
      platform::DirSearch search;
      platform::DirEntry entry;
      out += std::to_string(platform::FileExists(path)) + std::to_string(platform::FileExists(path, false)) +
             std::to_string(platform::FolderExists(path)) + std::to_string(platform::FolderExists(path, false)) +
             std::to_string(file.Open(path, platform::Share::ReadOnly).ok) +
             std::to_string(search.First(std::u16string(path) + u"\\*", entry).ok) + " ";
    }
    return out;
  };
  // Has to be taken before the keeper exists, or there would be no fresh answers to compare with.
  const std::string fresh = answers();
  const platform::KeepResolvedFolders keep;
  EXPECT_EQ(answers(), fresh);
  // The first round fills the kept folders and the second is answered from them; both have to
  // agree with the fresh lookup.
  EXPECT_EQ(answers(), fresh);
}

// Reading a folder of many thousand names for a lookup without regard to case
// lets the keeper's pump turn meanwhile (every 4096 names).
TEST_F(PathFixture, LongFolderReadingCallsTheKeepersPump) {
  fs::create_directories(prefix_.HostC("many"));
  // 8200 names pass the 4096 mark twice, at 4096 and at 8192, hence the two calls expected below.
  for (int i = 0; i < 8200; ++i) WriteBytes(prefix_.HostC("many/n" + std::to_string(i)), "");
  int calls = 0;
  {
    const platform::KeepResolvedFolders keep([&] { ++calls; });
    // N17 is not there in this case, which forces the whole folder to be read.
    EXPECT_EQ(*platform::ResolvePath(u"C:\\many\\N17"), prefix_.HostC("many/n17").string());
  }
  EXPECT_EQ(calls, 2);
  // Reads the same long folder again, now that the keeper and its pump are gone.
  platform::ResolvePath(u"C:\\many\\Absent");
  EXPECT_EQ(calls, 2) << "no keeper, no pump";
}

// Switching WINEPREFIX switches the drive map at once.
TEST_F(PathFixture, FollowsPrefixChange) {
  // A new prefix takes over as the current one. It has no D:, so an answer for D: could only come
  // from the mappings of the first prefix.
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
  // The way back has to give the same host path. The question mark stands for no result and
  // matches none of the expected paths.
  EXPECT_EQ(platform::ResolvePath(logical).value_or("?"), host);
}

// <C>/Program Files/Kestrel lies below both C: and E:. The folder of E: is the longer match, so
// the result is E:\Kestrel and not C:\Program Files\Kestrel. A drive root keeps its backslash, and
// a host path below no mapped drive is written from the host's root with Z:.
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
  // The expected answers, with links followed and, for the NoFollow ones, with followLinks false.
  bool folder, folderNoFollow, file, fileNoFollow;
};

class Existence : public PathFixture, public ::testing::WithParamInterface<ExistenceRow> {
 protected:
  void SetUp() override {
    PathFixture::SetUp();
    WriteBytes(prefix_.HostC("x/a.txt"), "a");
    fs::create_directories(prefix_.HostC("x/dir"));
    // The link targets are relative and so are looked up from x itself. The target nowhere is
    // never made, which leaves dangling without one.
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

// Not following links changes the answer in one row: a dangling link counts as a file then,
// because its name is taken. A link to a folder remains a folder either way and is never reported
// as a file.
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
  // Expected alike with and without following links.
  bool folder, file;
};

class QueryError : public PathFixture, public ::testing::WithParamInterface<QueryErrorRow> {
 protected:
  void TearDown() override {
    // The hook refers to the running test, so it is removed before the base fixture ends.
    platform::SetFaultHookForTesting({});
    PathFixture::TearDown();
  }
};

TEST_P(QueryError, Decides) {
  platform::SetFaultHookForTesting([&](platform::FileOp op, platform::TextView) {
    // Only the attribute query fails. Listing the parent folder still works, and that is how the
    // presence of a file is settled.
    return op == platform::FileOp::Attributes ? GetParam().error : 0;
  });
  const std::u16string path = U16(GetParam().logical);
  EXPECT_EQ(platform::FolderExists(path, true), GetParam().folder);
  EXPECT_EQ(platform::FolderExists(path, false), GetParam().folder);
  EXPECT_EQ(platform::FileExists(path, true), GetParam().file);
  EXPECT_EQ(platform::FileExists(path, false), GetParam().file);
}

// EACCES, EBUSY and EIO leave the question open: the folder test then says yes even for
// C:\Kestrel3\none, while the file test says yes only for a name the parent lists. ENOENT, ENOTDIR
// and ENAMETOOLONG are taken as a missing path, so both say no although the file or folder is
// really there.
INSTANTIATE_TEST_SUITE_P(
    Platform, QueryError,
    ::testing::Values(QueryErrorRow{"DeniedFolder", "C:\\Kestrel3", EACCES, true, false},
                      QueryErrorRow{"DeniedFile", "C:\\Kestrel3\\projects\\work_log.txt", EACCES, true, true},
                      QueryErrorRow{"DeniedNothing", "C:\\Kestrel3\\none", EACCES, true, false},
                      // asked before the lookup, on every host
                      QueryErrorRow{"DeniedOnADriveWithoutMapping", "Q:\\x", EACCES, true, false},
                      QueryErrorRow{"LockedFile", "C:\\Kestrel3\\projects\\work_log.txt", EBUSY, true, true},
                      QueryErrorRow{"IoErrorOnFile", "C:\\Kestrel3\\projects\\work_log.txt", EIO, true, true},
                      QueryErrorRow{"NotFoundFile", "C:\\Kestrel3\\projects\\work_log.txt", ENOENT, false, false},
                      QueryErrorRow{"NotAFolder", "C:\\Kestrel3", ENOTDIR, false, false},
                      QueryErrorRow{"NameTooLong", "C:\\Kestrel3", ENAMETOOLONG, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- kept folder listings
#ifndef _WIN32  // host folder stamps

// More entries than a folder whose listing is read on every lookup holds.
constexpr int kEntries = 100;

// Pads the number to three digits: Entry and 3 give Entry003.txt. A name longer than 31 characters
// would be cut.
std::string Numbered(const char* stem, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%03d.txt", stem, i);
  return name;
}

// Pins a folder's modification time in the past, so that any change moves it.
void PinStamp(const fs::path& folder) {
  // The first entry is the access time, left as it is; the second is the modification time. A
  // stamp of the present moment could be equal before and after a quick change and hide it.
  const timespec times[2] = {{0, UTIME_OMIT}, {978307200, 0}};  // 2001-01-01
  // A failed assertion returns from this function only; the caller goes on with the test marked as
  // failed.
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// A folder large enough that its listing is kept between the lookups of an
// operation, its stamp pinned; the test runs inside that operation.
class KeptListing : public PathFixture {
 protected:
  // The order matters: writing the files moves the folder's stamp, so it is pinned afterwards, and
  // the operation starts once the folder is complete. The read count is noted last, so that the
  // reading done here is not charged to the test.
  void SetUp() override {
    PathFixture::SetUp();
    fs::create_directories(Big());
    for (int i = 0; i < kEntries; ++i) WriteBytes(Big() / Numbered("Entry", i), "x");
    PinStamp(Big());
    operation_.emplace();
    platform::ResolvePath(u"C:\\big\\none.txt");  // reads and keeps the listing
    readsBefore_ = platform::detail::FolderReadsForTesting();
  }
  void TearDown() override {
    // Ends the operation, and with it the kept listing, before the folders it was read from are
    // left.
    operation_.reset();
    platform::SetFaultHookForTesting({});
    PathFixture::TearDown();
  }

  fs::path Big() const { return prefix_.HostC("big"); }
  // The counter is not reset between tests, so only the difference since SetUp means anything.
  size_t ReadsSinceSetUp() const { return platform::detail::FolderReadsForTesting() - readsBefore_; }
  std::string Resolved(const std::string& logical) const {
    return platform::ResolvePath(U16(logical)).value_or("?");
  }

  size_t readsBefore_ = 0;
  // Optional, so that the operation can begin after the folder is prepared and end in TearDown,
  // not with the fixture's own lifetime.
  std::optional<platform::KeepResolvedFolders> operation_;
};

// A kept listing tells an absent name without reading the folder again, and a name
// present in another case is found as the folder spells it.
TEST_F(KeptListing, TellsAbsentNamesAndFindsOthersInAnyCase) {
  // Full-width ＥＮＴＲＹ001.txt is absent too: ignoring case does not make full-width letters equal to
  // the plain ones of Entry001.txt.
  for (const char* absent : {"C:\\big\\none2.txt", "C:\\big\\Entry9999.txt", "C:\\big\\ＥＮＴＲＹ001.txt"})
    EXPECT_EQ(Resolved(absent), Expand("<C>/big/" + std::string(absent).substr(7)));
  // Counted before the two lookups below, so it covers the absent names alone.
  EXPECT_EQ(ReadsSinceSetUp(), 0u);
  EXPECT_EQ(Resolved("C:\\big\\ENTRY003.TXT"), Expand("<C>/big/Entry003.txt"));
  EXPECT_EQ(Resolved("C:\\big\\entry011.txt"), Expand("<C>/big/Entry011.txt"));
}

// Someone else changes the folder after its listing was kept: the next lookup
// sees the change, never an old real name.
struct ExternalChangeRow {
  const char* name;
  // Works on the host folder directly, past the platform's own calls, as another program would.
  std::function<void(const fs::path& folder)> change;
  std::string logical;
  std::string before;  // host path under <C>/big
  std::string after;
};

class ExternalChange : public KeptListing, public ::testing::WithParamInterface<ExternalChangeRow> {};

TEST_P(ExternalChange, IsSeenByNextLookup) {
  const ExternalChangeRow& row = GetParam();
  // Proves that the old answer was in use before the change; the second lookup would mean little
  // without it.
  EXPECT_EQ(Resolved(row.logical), Expand("<C>/big/" + row.before));
  row.change(Big());
  EXPECT_EQ(Resolved(row.logical), Expand("<C>/big/" + row.after));
}

// After a removal the path comes back as asked for, ENTRY005.TXT, since no real name is left to
// take the spelling from.
INSTANTIATE_TEST_SUITE_P(
    Platform, ExternalChange,
    ::testing::Values(
        ExternalChangeRow{"CreatedInOtherCase",
                          [](const fs::path& big) { WriteBytes(big / "Report.TXT", "r"); },
                          "C:\\big\\report.txt", "report.txt", "Report.TXT"},
        ExternalChangeRow{"RemovedStopsResolving",
                          [](const fs::path& big) { fs::remove(big / "Entry005.txt"); },
                          "C:\\big\\ENTRY005.TXT", "Entry005.txt", "ENTRY005.TXT"},
        ExternalChangeRow{"RenamedToOtherCase",
                          [](const fs::path& big) { fs::rename(big / "Entry007.txt", big / "ENTRY007.txt"); },
                          "C:\\big\\entry007.txt", "Entry007.txt", "ENTRY007.txt"},
        ExternalChangeRow{"ReplacedByOtherCase",
                          [](const fs::path& big) {
                            // Removed first, or both spellings would exist side by side on a host
                            // that tells case apart.
                            fs::remove(big / "Entry009.txt");
                            WriteBytes(big / "entry009.TXT", "y");
                          },
                          "C:\\big\\ENTRY009.txt", "Entry009.txt", "entry009.TXT"},
        // Another folder under the same name, stamped alike: its identity differs.
        ExternalChangeRow{"FolderReplacedWithSameStamp",
                          [](const fs::path& big) {
                            // Moving the old folder aside, instead of deleting it, keeps it in
                            // existence, so the new one cannot be given the same identity.
                            fs::rename(big, big.string() + ".old");
                            fs::create_directories(big);
                            // As many entries as before, so the new folder is also large enough
                            // for its listing to be kept.
                            for (int i = 0; i < kEntries; ++i) WriteBytes(big / Numbered("Other", i), "z");
                            WriteBytes(big / "ENTRY001.TXT", "z");
                            // Has to come last, because each file written above moves the stamp
                            // again.
                            PinStamp(big);
                          },
                          "C:\\big\\entry001.txt", "Entry001.txt", "ENTRY001.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

// The process's own writes keep the kept listing current: their names resolve
// in another case without the folder being read again.
enum class OwnWrite { AtomicNew, AtomicReplacing, Copy, Folders, FailedAtomic };

struct OwnWriteRow {
  const char* name;
  OwnWrite write;
  bool created;  // the written names exist afterwards
};

class OwnWrites : public KeptListing, public ::testing::WithParamInterface<OwnWriteRow> {
 protected:
  platform::DeferredFlush deferred_;

  // Makes one name in the folder by the given way of writing. A failed assertion leaves this
  // function only, so the caller still goes on to the next name.
  void Write(OwnWrite write, const std::u16string& logical) {
    using platform::Replace;
    switch (write) {
      case OwnWrite::AtomicNew:
        ASSERT_TRUE(platform::WriteFileAtomically(logical, "new", Replace::Never, &deferred_).ok);
        break;
      case OwnWrite::AtomicReplacing:
        // Nothing exists under the name yet, so permission to replace must not keep a new name
        // from entering the listing.
        ASSERT_TRUE(platform::WriteFileAtomically(logical, "new", Replace::Existing, &deferred_).ok);
        break;
      case OwnWrite::Copy:
        ASSERT_TRUE(platform::CopyFileNoReplace(u"C:\\Kestrel3\\projects\\work_log.txt", logical).ok);
        break;
      case OwnWrite::Folders:
        // The name itself becomes a folder, made as the missing parent of inner, and so it appears
        // in the listing like the files do.
        ASSERT_TRUE(platform::CreateFolders(logical + u"\\inner"));
        break;
      case OwnWrite::FailedAtomic:
        // Fails the writing of the content as if the disk were full. The hook stays set for the
        // remaining names, until TearDown removes it.
        platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView) {
          return op == platform::FileOp::Write ? platform::ErrorNoSpace() : 0;
        });
        ASSERT_FALSE(platform::WriteFileAtomically(logical, "new", Replace::Never, &deferred_).ok);
        break;
    }
  }
};

TEST_P(OwnWrites, KeepListingCurrent) {
  const OwnWriteRow& row = GetParam();
  const char* names[] = {"Made1.txt", "Made2.txt", "Made3.txt"};
  for (const char* name : names) Write(row.write, U16(std::string("C:\\big\\") + name));
  for (const char* name : names) {
    std::string variant = name;
    // toupper is undefined for negative values, which a plain char can have, hence the cast to
    // unsigned char.
    for (char& c : variant) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // After a successful write MADE1.TXT resolves to Made1.txt, as written. After a failed one it
    // stays MADE1.TXT, which shows that the listing gained no name for a file that does not exist.
    EXPECT_EQ(Resolved("C:\\big\\" + variant), Expand("<C>/big/" + (row.created ? name : variant))) << name;
  }
  // No reading at all means the writes themselves brought the listing up to date, not a fresh look
  // at the folder.
  EXPECT_EQ(ReadsSinceSetUp(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, OwnWrites,
    ::testing::Values(OwnWriteRow{"AtomicNew", OwnWrite::AtomicNew, true},
                      OwnWriteRow{"AtomicReplacing", OwnWrite::AtomicReplacing, true},
                      OwnWriteRow{"Copy", OwnWrite::Copy, true},
                      OwnWriteRow{"Folders", OwnWrite::Folders, true},
                      OwnWriteRow{"FailedAtomicLeavesNoName", OwnWrite::FailedAtomic, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only large folders are kept; small ones are read on every lookup, so a reading
// that walks thousands of small folders keeps nothing. Listings live as long as
// the operation.
struct FolderSizeRow {
  const char* name;
  int entries;
  size_t reads;  // for three lookups of missing names
};

class FolderSize : public PathFixture, public ::testing::WithParamInterface<FolderSizeRow> {};

// Three missing names each need the folder's listing: with 10 entries it is read three times, with
// 100 once.
TEST_P(FolderSize, DecidesWhetherListingIsKept) {
  fs::create_directories(prefix_.HostC("sized"));
  for (int i = 0; i < GetParam().entries; ++i)
    WriteBytes(prefix_.HostC("sized/" + std::to_string(i) + ".txt"), "x");
  const size_t before = platform::detail::FolderReadsForTesting();
  {
    const platform::KeepResolvedFolders operation;
    for (const char16_t* missing : {u"C:\\sized\\A.txt", u"C:\\sized\\B.txt", u"C:\\sized\\C.txt"})
      platform::ResolvePath(missing);
  }
  EXPECT_EQ(platform::detail::FolderReadsForTesting() - before, GetParam().reads);
  // A second operation on the unchanged folder costs one more reading for either size, 3 + 1 or 1
  // + 1, so nothing was carried over from the first.
  const platform::KeepResolvedFolders next;
  platform::ResolvePath(u"C:\\sized\\A.txt");
  EXPECT_EQ(platform::detail::FolderReadsForTesting() - before, GetParam().reads + 1)
      << "the next operation reads anew";
}

INSTANTIATE_TEST_SUITE_P(Platform, FolderSize,
                         ::testing::Values(FolderSizeRow{"SmallReadEachTime", 10, 3},
                                           FolderSizeRow{"LargeReadOnce", 100, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program adds a name in another case while this process writes into the
// folder (here between two pieces of the write): the name is found afterwards, so
// a project number in use under that name is never judged free.
TEST_F(KeptListing, NameAddedWhileWritingIsFound) {
  using platform::Replace;
  platform::DeferredFlush deferred;
  // Builds the path for a project number padded to five digits: 3 gives C:\big\project00003.txt.
  auto project = [](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "C:\\big\\project%05d.txt", n);
    return U16(name);
  };
  ASSERT_TRUE(platform::WriteFileAtomically(project(1), "1", Replace::Never, &deferred).ok);
  // One byte more than a piece holds, so the write takes two pieces and there is a gap between
  // them for the other program to act in.
  const std::string twoPieces(platform::kWritePiece + 1, 'x');
  // Writes through the host path and in upper case, so the listing is not told about it. Being
  // called more than once does no harm, as the same file is written again.
  auto anotherProgram = [&] { WriteBytes(Big() / "PROJECT00003.TXT", "another program's"); };
  ASSERT_TRUE(
      platform::WriteFileAtomically(project(2), twoPieces, Replace::Never, &deferred, anotherProgram).ok);
  int lowestFree = 1;
  while (platform::FileExists(project(lowestFree), /*followLinks=*/false)) ++lowestFree;
  EXPECT_EQ(lowestFree, 4);
}

#endif  // _WIN32

}  // namespace

#endif  // _WIN32
