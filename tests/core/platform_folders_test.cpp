// Folder services, the application-data folder and the clock seam.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/testing.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

// Gives a test its own drive C: with one folder, Kestrel3, and one file, file.txt. The current
// folder and the fault hook belong to the whole process, so TearDown puts both back before the
// next test runs.
class FolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix_.HostC("Kestrel3"));
    WriteBytes(prefix_.HostC("file.txt"), "f");
    std::error_code gone;
    // With an error code, current_path reports a current folder that has been deleted instead of
    // throwing. The temp folder then stands in, so TearDown has somewhere to return to.
    oldCurrent_ = fs::current_path(gone);
    if (gone) oldCurrent_ = fs::temp_directory_path();
  }
  void TearDown() override {
    // A hook may capture the running test by reference, so it has to go before the fixture does.
    platform::SetFaultHookForTesting({});
    fs::current_path(oldCurrent_);
  }
  TempPrefix prefix_;
  fs::path oldCurrent_;
};

// ---------------------------------------------------------------- CreateFolders

struct CreateRow {
  const char* name;
  std::string logical;
  std::string host;  // below drive C:
};

class CreateFolders : public FolderFixture, public ::testing::WithParamInterface<CreateRow> {};

// Checks the host folder as well as the lookup, because the spelling on disk matters:
// C:\KESTREL3\新規 has to land in the existing Kestrel3, not in a second folder beside it.
TEST_P(CreateFolders, CreatesEveryMissingParent) {
  EXPECT_TRUE(platform::CreateFolders(U16(GetParam().logical)));
  EXPECT_TRUE(fs::is_directory(prefix_.HostC(GetParam().host)));
  EXPECT_TRUE(platform::FolderExists(U16(GetParam().logical)));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, CreateFolders,
    ::testing::Values(CreateRow{"Nested", "C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects", "users/me/AppData/Roaming/Kestrel4/projects"},
                      CreateRow{"TrailingSeparator", "C:\\out\\", "out"},
                      CreateRow{"ExistsAlready", "C:\\Kestrel3", "Kestrel3"},
                      CreateRow{"ParentOtherCase", "C:\\KESTREL3\\新規", "Kestrel3/新規"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CreateErrorRow {
  const char* name;
  std::u16string logical;
  int fault;  // injected on CreateFolder; 0: none
};

class CreateFoldersError : public FolderFixture, public ::testing::WithParamInterface<CreateErrorRow> {};

TEST_P(CreateFoldersError, Fails) {
  if (GetParam().fault)
    platform::SetFaultHookForTesting([&](platform::FileOp op, platform::TextView) {
      // The other operations get 0 and run as usual, so the failure comes from making the folder
      // and not from looking up its path.
      return op == platform::FileOp::CreateFolder ? GetParam().fault : 0;
    });
  const platform::IoResult result = platform::CreateFolders(GetParam().logical);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.message.empty()) << "the host's reason";
  // Rows without a fault fail through the host's own state, and for them no particular code is
  // expected.
  if (GetParam().fault) EXPECT_EQ(result.code, GetParam().fault);
  // For C:\new\sub this shows that no half-made parent stays behind; for Q:\new, that an unmapped
  // drive does not end up on C:.
  EXPECT_FALSE(fs::exists(prefix_.HostC("new")));
}

INSTANTIATE_TEST_SUITE_P(Platform, CreateFoldersError,
                         ::testing::Values(CreateErrorRow{"FileInTheWay", u"C:\\file.txt\\sub", 0},
                                           CreateErrorRow{"UnmappedDrive", u"Q:\\new", 0},
                                           CreateErrorRow{"Denied", u"C:\\new\\sub", EACCES}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32  // drives mapped by the test
struct DanglingRow {
  const char* name;
  char letter;           // the drive whose mapping leads nowhere
  std::u16string logical;
};

class DanglingDrive : public FolderFixture, public ::testing::WithParamInterface<DanglingRow> {};

// A drive whose mapping dangled was created, root and all, and written into.
TEST_P(DanglingDrive, NamesNoFolderAndNothingIsCreated) {
  const fs::path missing = prefix_.root() / "unplugged";
  // The prefix comes with an entry for c:, which has to go before the letter can be mapped anew.
  // fs::remove does not follow a link, so what the entry leads to stays.
  if (GetParam().letter == 'c') fs::remove(prefix_.root() / "dosdevices" / "c:");
  prefix_.MapDrive(GetParam().letter, missing);
  EXPECT_FALSE(platform::CreateFolders(GetParam().logical));
  EXPECT_FALSE(platform::FolderExists(GetParam().logical));
  EXPECT_FALSE(platform::SetCurrentFolder(GetParam().logical));
  // Comes after the three calls, so a folder made by one of them would be noticed here.
  EXPECT_FALSE(fs::exists(missing));
}

INSTANTIATE_TEST_SUITE_P(Platform, DanglingDrive,
                         ::testing::Values(DanglingRow{"OtherDrive", 'd', u"D:\\Kestrel4\\projects"},
                                           DanglingRow{"DriveRoot", 'd', u"D:\\"},
                                           DanglingRow{"DriveC", 'c', u"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects"}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif  // _WIN32

// ---------------------------------------------------------------- current folder, shell target

#ifndef _WIN32  // host paths as POSIX resolves them
TEST_F(FolderFixture, SetCurrentFolderMovesRelativePaths) {
  ASSERT_TRUE(platform::SetCurrentFolder(u"c:\\kestrel3"));
  EXPECT_EQ(fs::current_path(), prefix_.HostC("Kestrel3"));
  // x.txt does not exist, so its name is kept as written and joined to the new current folder.
  EXPECT_EQ(*platform::ResolvePath(u"x.txt"), prefix_.HostC("Kestrel3/x.txt").string());
  // A failed change has to leave the current folder where the first call put it.
  EXPECT_FALSE(platform::SetCurrentFolder(u"C:\\none"));
  EXPECT_EQ(fs::current_path(), prefix_.HostC("Kestrel3"));
}

struct ShellRow {
  const char* name;
  std::u16string logical;
  std::string host;  // below drive C:; empty: no target
};

class ShellTarget : public FolderFixture, public ::testing::WithParamInterface<ShellRow> {};

TEST_P(ShellTarget, IsAnExistingFolder) {
  const auto target = platform::ShellOpenTarget(GetParam().logical);
  if (GetParam().host.empty())
    EXPECT_FALSE(target.has_value());
  else
    EXPECT_EQ(target.value_or(""), prefix_.HostC(GetParam().host).string());
}

INSTANTIATE_TEST_SUITE_P(Platform, ShellTarget,
                         ::testing::Values(ShellRow{"Folder", u"C:\\KESTREL3", "Kestrel3"},
                                           ShellRow{"Missing", u"C:\\none", ""},
                                           ShellRow{"File", u"C:\\file.txt", ""}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif  // _WIN32

// ---------------------------------------------------------------- application data

#ifndef _WIN32  // the Wine user folder and XDG fallback of POSIX hosts

class EnvironmentValue {
 public:
  // Sets the variable for the lifetime of the object, or removes it when value is null. The old
  // value is copied before the change because setenv may invalidate what getenv returned.
  EnvironmentValue(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvironmentValue() {
    // had_ tells a variable that was unset from one that was set but empty; each is restored as it
    // was.
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Just the pointer is kept, so the name has to outlive the object; the callers pass literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST_F(FolderFixture, AppDataIsTheWineUserFolder) {
  // The name comes from the user database by user id, so a changed USER variable does not matter.
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(platform::AppDataFolder(), u"C:\\users\\" + U16(user->pw_name) + u"\\AppData\\Roaming");
}

TEST(PlatformAppData, WithoutDriveCIsTheDataFolder) {
  TempDir bare;
  // The empty folder holds no drive mappings, so there is no C: to put a user folder on. The data
  // folder is then written through Z:, the host's root: /lumora-data/share becomes
  // Z:\lumora-data\share.
  EnvironmentValue prefix("WINEPREFIX", bare.path().c_str());
  EnvironmentValue data("XDG_DATA_HOME", "/lumora-data/share");
  EXPECT_EQ(platform::AppDataFolder(), u"Z:\\lumora-data\\share");
}
#endif  // _WIN32

// ---------------------------------------------------------------- clock

TEST(PlatformClock, PinnedClockWinsUntilReset) {
  platform::SetClockForTesting([] { return platform::LocalTime{2024, 3, 9, 7, 5, 1}; });
  const platform::LocalTime pinned = platform::Now();
  // An empty function brings the real clock back, before the checks, so that later tests do not
  // see the pinned time.
  platform::SetClockForTesting({});
  EXPECT_EQ(pinned.year, 2024);
  EXPECT_EQ(pinned.month, 3);
  EXPECT_EQ(pinned.day, 9);
  EXPECT_EQ(pinned.hour, 7);
  EXPECT_EQ(pinned.minute, 5);
  EXPECT_EQ(pinned.second, 1);
  const platform::LocalTime real = platform::Now();
  // The real time can only be bounded, not compared with a fixed value.
  EXPECT_GE(real.year, 2024);
  EXPECT_TRUE(real.month >= 1 && real.month <= 12);
}

}  // namespace
