// The resolver with Wine's rules on its own (platform/posix/wine_lookup_posix.h),
// host paths reached as they stand, in a prefix of the test's own. What goes
// through ResolvePath, LogicalPath and the lookup session is in
// platform_paths_test.cpp; this file adds what only the resolver's own interface
// shows. POSIX hosts only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/posix/host_posix.h"
#include "platform/posix/wine_lookup_posix.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::detail::WineLookup;
using testsupport::TempDir;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

// Every host path as it stands, from no folder kept open; no pump.
class StandingPaths final : public platform::detail::HostReach {
 public:
  platform::detail::HostAt At(const std::string& host) const override { return {AT_FDCWD, host.c_str()}; }
  void BetweenSteps() const override {}
};

// A prefix with c: a relative link (as Wine makes it), d: a link to a folder
// outside the prefix, f: a folder standing in dosdevices, z: a link to "/", and
// the share \\server\Share; the current folder is C:\Kestrel.
class WineLookupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix_.HostC("Kestrel/Projects"));
    WriteBytes(prefix_.HostC("Kestrel/Projects/work_log.txt"), "x");
    fs::create_directories(drive_d_.path() / "Photos");
    prefix_.MapDrive('d', drive_d_.path());
    fs::create_directories(DriveF() / "Data");
    prefix_.MapDrive('z', "/");
    fs::create_directories(prefix_.root() / "dosdevices/unc/server/Share/Album");
    std::error_code gone;
    oldCurrent_ = fs::current_path(gone);
    if (gone) oldCurrent_ = fs::temp_directory_path();
    fs::current_path(prefix_.HostC("Kestrel"));
  }
  void TearDown() override { fs::current_path(oldCurrent_); }

  fs::path DriveF() const { return prefix_.root() / "dosdevices/f:"; }

  // Replaces <C>, <D> and <F> by the host folders of those drives, <U> by the
  // prefix's folder of network paths, <P> by the prefix.
  std::string Expand(std::string text) const {
    for (auto [mark, folder] : {std::pair{"<C>", prefix_.drive_c().string()},
                                std::pair{"<D>", drive_d_.path().string()},
                                std::pair{"<F>", DriveF().string()},
                                std::pair{"<U>", (prefix_.root() / "dosdevices/unc").string()},
                                std::pair{"<P>", prefix_.root().string()}}) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, folder);
    }
    return text;
  }

  TempPrefix prefix_;
  TempDir drive_d_;
  fs::path oldCurrent_;
  StandingPaths paths_;
  WineLookup lookup_{paths_};
};

// ---------------------------------------------------------------- Resolve

struct ResolverRow {
  const char* name;
  std::string logical;  // UTF-8, marks expanded
  std::string host;     // UTF-8, marks expanded
};

class ResolverResolves : public WineLookupFixture, public ::testing::WithParamInterface<ResolverRow> {};

TEST_P(ResolverResolves, GivesHostPath) {
  EXPECT_EQ(lookup_.Resolve(U16(Expand(GetParam().logical))).value_or("?"), Expand(GetParam().host));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, ResolverResolves,
    ::testing::Values(
        ResolverRow{"DriveThroughRelativeLink", "C:\\Kestrel\\Projects\\work_log.txt",
                    "<C>/Kestrel/Projects/work_log.txt"},
        ResolverRow{"LowerCaseDriveLinkedOutside", "d:\\Photos", "<D>/Photos"},
        ResolverRow{"DriveFolderStandingInDosdevices", "F:\\Data", "<F>/Data"},
        ResolverRow{"ZLinkedToRootReachesTheHost", "Z:<P>/drive_c/KESTREL", "<C>/Kestrel"},
        ResolverRow{"CaseMismatchInEveryName", "c:\\KESTREL\\projects\\WORK_LOG.TXT",
                    "<C>/Kestrel/Projects/work_log.txt"},
        ResolverRow{"NamesAfterAMissingOneKeptAsWritten", "C:\\kestrel\\NEW\\projects",
                    "<C>/Kestrel/NEW/projects"},
        ResolverRow{"DotDotAfterCaseMismatch", "C:\\KESTREL\\..\\kestrel\\.\\PROJECTS", "<C>/Kestrel/Projects"},
        ResolverRow{"DotDotNeverAboveTheDrive", "D:\\..\\..\\photos", "<D>/Photos"},
        ResolverRow{"NetworkPathInOtherCase", "\\\\SERVER\\share\\ALBUM", "<U>/server/Share/Album"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResolverNothingRow {
  const char* name;
  std::u16string logical;
  bool noRoot;  // DriveRootOf gives nothing too
};

class ResolverNamesNothing : public WineLookupFixture, public ::testing::WithParamInterface<ResolverNothingRow> {};

TEST_P(ResolverNamesNothing, GivesNothing) {
  EXPECT_FALSE(lookup_.Resolve(GetParam().logical).has_value());
  EXPECT_EQ(!lookup_.DriveRootOf(GetParam().logical).has_value(), GetParam().noRoot);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, ResolverNamesNothing,
    ::testing::Values(ResolverNothingRow{"MissingDrive", u"Q:\\Kestrel", true},
                      ResolverNothingRow{"NetworkPathWithoutShare", u"\\\\server", true},
                      ResolverNothingRow{"NulInAName", std::u16string(u"C:\\Kestrel\0x", 12), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- drives

struct DriveRootRow {
  const char* name;
  std::string logical;
  std::string root;
};

class ResolverDriveRoots : public WineLookupFixture, public ::testing::WithParamInterface<DriveRootRow> {};

TEST_P(ResolverDriveRoots, GivesTheDrivesFolder) {
  EXPECT_EQ(lookup_.DriveRootOf(U16(GetParam().logical)).value_or("?"), Expand(GetParam().root));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, ResolverDriveRoots,
    ::testing::Values(DriveRootRow{"Drive", "c:\\Kestrel\\none", "<C>"},
                      DriveRootRow{"DriveAlone", "F:", "<F>"},
                      DriveRootRow{"ShareInOtherCase", "\\\\SERVER\\SHARE\\Album", "<U>/server/Share"},
                      DriveRootRow{"RootOfTheCurrentDrive", "\\Kestrel", "<C>"},
                      DriveRootRow{"HostPath", "/etc", "/"},
                      DriveRootRow{"Relative", "Projects", "/"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DriveOfRow {
  const char* name;
  std::string host;
  char drive;
  std::string rest;
};

class ResolverDriveOf : public WineLookupFixture, public ::testing::WithParamInterface<DriveOfRow> {};

TEST_P(ResolverDriveOf, GivesDriveAndRest) {
  std::string rest = "?";
  EXPECT_EQ(lookup_.DriveOf(Expand(GetParam().host), rest), GetParam().drive);
  EXPECT_EQ(rest, GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(Platform, ResolverDriveOf,
                         ::testing::Values(DriveOfRow{"LinkedDrive", "<C>/Kestrel", 'C', "/Kestrel"},
                                           DriveOfRow{"DriveRootItself", "<D>", 'D', ""},
                                           DriveOfRow{"FolderStandingInDosdevices", "<F>/Data", 'F', "/Data"},
                                           DriveOfRow{"ZLinkedToRootLast", "/etc", 'Z', "/etc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- another program's changes

// More entries than a folder whose listing is read on every lookup holds.
constexpr int kEntries = 100;

// Another program renames a folder inside a large folder between two lookups of
// one resolver, which keeps that folder's listing: the stamp the rename moved
// sends the second lookup back to the folder.
struct RenamedRow {
  const char* name;
  const char* from;  // in C:\big
  const char* to;
  std::string logical;
  std::string before;  // host path under <C>/big
  std::string after;
};

class ResolverSeesARename : public WineLookupFixture, public ::testing::WithParamInterface<RenamedRow> {
 protected:
  void SetUp() override {
    WineLookupFixture::SetUp();
    for (int i = 0; i < kEntries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Entry%03d.txt", i);
      WriteBytes(Big() / name, "x");
    }
    fs::create_directories(Big() / GetParam().from);
    // A stamp in the past, so that the rename moves it.
    const timespec times[2] = {{0, UTIME_OMIT}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, Big().c_str(), times, 0), 0);
  }
  fs::path Big() const { return prefix_.HostC("big"); }
};

TEST_P(ResolverSeesARename, NextLookupSeesTheNewName) {
  const RenamedRow& row = GetParam();
  EXPECT_EQ(lookup_.Resolve(U16(row.logical)).value_or("?"), Expand("<C>/big/" + row.before));
  fs::rename(Big() / row.from, Big() / row.to);
  EXPECT_EQ(lookup_.Resolve(U16(row.logical)).value_or("?"), Expand("<C>/big/" + row.after));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, ResolverSeesARename,
    ::testing::Values(
        RenamedRow{"ToTheNameLookedUp", "Old", "Album", "C:\\big\\ALBUM\\a.jpg", "ALBUM/a.jpg", "Album/a.jpg"},
        RenamedRow{"ToAnotherCase", "Album", "ALBUM", "C:\\big\\album\\a.jpg", "Album/a.jpg", "ALBUM/a.jpg"},
        RenamedRow{"AwayFromTheNameLookedUp", "Album", "Gone", "C:\\big\\ALBUM\\a.jpg", "Album/a.jpg",
                   "ALBUM/a.jpg"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif  // _WIN32
