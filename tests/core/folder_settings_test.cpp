// Folder settings: the install probe, the default Ver.4 projects folder, and the
// history subfolder after a file was chosen. Every case runs in a prefix of its
// own with drive C: mapped to a temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "history/folder_settings.h"

namespace {

using testsupport::TempPrefix;
using testsupport::U16;

// ---------------------------------------------------------------- install probe

struct ProbeCase {
  // Becomes part of the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it
  // has to be unique in its table and hold only ASCII letters, digits and underscores.
  const char* name;
  std::vector<std::string> presentFolders;  // below drive C:, UTF-8, "/" separated
  const char* installFolder;                // expected Edit1 text
  const char* historySubfolder;
  bool showUnitPrice;
};

// googletest finds this overload by argument-dependent lookup and reports a failing case by its
// name; without it the struct would be dumped as raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class InstallProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(InstallProbe, FirstExistingEntryWins) {
  const ProbeCase& c = GetParam();
  TempPrefix prefix;
  // The order of creation has no bearing on the result: Kestrel3BeforeKestrel2 creates Kestrel2
  // first and still expects C:\Kestrel3\, because the order of the probe list decides.
  for (const std::string& folder : c.presentFolders)
    std::filesystem::create_directories(prefix.HostC(folder));

  const history::ProbeResult result = history::ProbeInstall();

  EXPECT_EQ(result.installFolder, U16(c.installFolder));
  EXPECT_EQ(result.historySubfolder, U16(c.historySubfolder));
  EXPECT_EQ(result.showUnitPrice, c.showUnitPrice);
}

// The last three cases fix the order between listed folders and their Program Files (x86) twins.
// Counted from 0, C:\Kestrel3LE is at position 12 and the twin of Kestrel2 at 13, so the last
// listed folder still beats the first twin. Between two twins the order of their entries decides:
// the one at 15 wins over QuarrystoneZentra at 16, although the case creates the latter first.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallProbe,
    testing::Values(
        ProbeCase{"Kestrel3BeforeKestrel2", {"Kestrel2", "Kestrel3"}, "C:\\Kestrel3\\", "projects\\", false},
        ProbeCase{"ProgramFilesKestrelShowsUnitPrice", {"Program Files/Kestrel"},
                  "C:\\Program Files\\Kestrel\\", "", true},
        ProbeCase{"ProgramFilesKestrel2HidesUnitPrice", {"Program Files/Kestrel2"},
                  "C:\\Program Files\\Kestrel2\\", "", false},
        ProbeCase{"JapaneseNamedEntryFirst", {"Kestrel3", "Kestrel3Zentra対応版"},
                  "C:\\Kestrel3Zentra対応版\\", "projects\\", false},
        ProbeCase{"LastEntryProjectsLayout", {"Kestrel3LE"}, "C:\\Kestrel3LE\\", "projects\\", false},
        ProbeCase{"InstallFolderLayout", {"Kestrel"}, "C:\\Kestrel\\", "", false},
        ProbeCase{"NoneFound", {}, "", "", false},
        ProbeCase{"UnlistedFolderIgnored", {"Kestrel5"}, "", "", false},
        // 32-bit editions on 64-bit Windows install below Program Files (x86).
        ProbeCase{"ProgramFilesX86KestrelShowsUnitPrice", {"Program Files (x86)/Kestrel"},
                  "C:\\Program Files (x86)\\Kestrel\\", "", true},
        ProbeCase{"ProgramFilesX86Kestrel2HidesUnitPrice", {"Program Files (x86)/Kestrel2"},
                  "C:\\Program Files (x86)\\Kestrel2\\", "", false},
        ProbeCase{"TwinsInTheOrderOfTheirEntries",
                  {"Program Files (x86)/QuarrystoneZentra", "Program Files (x86)/KestrelZentra対応版"},
                  "C:\\Program Files (x86)\\KestrelZentra対応版\\", "", false},
        ProbeCase{"LastListedFolderWinsOverEveryTwin", {"Program Files (x86)/Kestrel2", "Kestrel3LE"},
                  "C:\\Kestrel3LE\\", "projects\\", false},
        ProbeCase{"ListedEntryWinsOverAnEarlierEntrysTwin", {"Program Files (x86)/Kestrel2", "Program Files/QuarrystoneZentra"},
                  "C:\\Program Files\\QuarrystoneZentra\\", "", false}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST(InstallProbeList, ThirteenEntriesOnlyEntryTenShowsUnitPrice) {
  const auto& entries = history::InstallProbeList();
  // Stops the test on a wrong size, because entries[9] is read below without a further check.
  ASSERT_EQ(entries.size(), 13u);
  // The index runs from 0, so i == 9 is entry 10, the one the messages and the test name count
  // from 1.
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i].showsUnitPrice, i == 9) << "entry " << i + 1;
  EXPECT_EQ(history::Text(entries[9].folder), u"C:\\Program Files\\Kestrel");
}

struct ProbeOrderCase {
  const char* name;
  size_t position;  // from 0
  const char16_t* folder;
  bool projectsSubfolder;
  bool showsUnitPrice;
};

void PrintTo(const ProbeOrderCase& c, std::ostream* os) { *os << c.name; }

class InstallProbeOrder : public testing::TestWithParam<ProbeOrderCase> {};

TEST_P(InstallProbeOrder, ThirteenThenTheProgramFilesX86Twins) {
  const ProbeOrderCase& c = GetParam();
  const auto& order = history::InstallProbeOrder();
  // 13 listed entries plus 4 twins. It must be an ASSERT: the table goes up to position 16, and a
  // shorter list would be read past its end.
  ASSERT_EQ(order.size(), 17u);
  EXPECT_EQ(order[c.position].folder, c.folder);
  EXPECT_EQ(order[c.position].projectsSubfolder, c.projectsSubfolder);
  EXPECT_EQ(order[c.position].showsUnitPrice, c.showsUnitPrice);
}

// A twin takes over both flags of its entry: the twin of entry 10, at position 14, still shows the
// unit price, while those of entries 9, 11 and 12 do not. The twins stand at 13 to 16 in the order
// of their entries.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallProbeOrder,
    testing::Values(ProbeOrderCase{"FirstOfTheThirteen", 0, u"C:\\Kestrel3Zentra対応版", true, false},
                    ProbeOrderCase{"LastOfTheThirteen", 12, u"C:\\Kestrel3LE", true, false},
                    ProbeOrderCase{"TwinOfEntry9", 13, u"C:\\Program Files (x86)\\Kestrel2", false, false},
                    ProbeOrderCase{"TwinOfEntry10", 14, u"C:\\Program Files (x86)\\Kestrel", false, true},
                    ProbeOrderCase{"TwinOfEntry11", 15, u"C:\\Program Files (x86)\\KestrelZentra対応版", false, false},
                    ProbeOrderCase{"TwinOfEntry12", 16, u"C:\\Program Files (x86)\\QuarrystoneZentra", false, false}),
    [](const testing::TestParamInfo<ProbeOrderCase>& info) { return std::string(info.param.name); });

// The legacy program sees an install folder that Windows keeps only in the
// user's VirtualStore (its history left there when the program was removed).
TEST(InstallProbe, ProgramFilesFolderOnlyInTheVirtualStoreIsFound) {
  TempPrefix prefix;
  // Only the VirtualStore copy is made; C:\Program Files\Kestrel does not exist in the prefix
  // itself. The probe still has to answer with the logical path below C:, not with the place in
  // the store where it found the folder.
  testsupport::WriteBytes(prefix.HostVirtualStore("Program Files/Kestrel/work_log.txt"), "x\r\n");
  const history::ProbeResult result = history::ProbeInstall();
  EXPECT_EQ(result.installFolder, u"C:\\Program Files\\Kestrel\\");
  EXPECT_EQ(result.historySubfolder, u"");
  EXPECT_TRUE(result.showUnitPrice);
}

TEST(InstallProbe, FileNamedLikeEntryIsNoInstallation) {
  TempPrefix prefix;
  testsupport::WriteBytes(prefix.HostC("Kestrel3"), "not a folder");
  std::filesystem::create_directories(prefix.HostC("Kestrel2"));
  EXPECT_EQ(history::ProbeInstall().installFolder, u"C:\\Kestrel2\\");
}

// ---------------------------------------------------------------- default Ver.4 folder

struct DefaultFolderCase {
  const char* name;
  const char16_t* appData;
  const char16_t* expected;
};

void PrintTo(const DefaultFolderCase& c, std::ostream* os) { *os << c.name; }

class DefaultProjectFolder : public testing::TestWithParam<DefaultFolderCase> {};

// The application data folder comes in as an argument and the expected path is built from it
// alone, so these cases need no prefix.
TEST_P(DefaultProjectFolder, BelowApplicationData) {
  EXPECT_EQ(history::DefaultProjectFolderFor(GetParam().appData), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultProjectFolder,
    testing::Values(
        DefaultFolderCase{"Roaming", u"C:\\Users\\Owner\\AppData\\Roaming",
                          u"C:\\Users\\Owner\\AppData\\Roaming\\Kestrel4\\projects\\"},
        DefaultFolderCase{"TrailingSeparatorStripped", u"C:\\Users\\Owner\\AppData\\Roaming\\",
                          u"C:\\Users\\Owner\\AppData\\Roaming\\Kestrel4\\projects\\"},
        DefaultFolderCase{"JapaneseProfile", u"C:\\Users\\写真館\\AppData\\Roaming",
                          u"C:\\Users\\写真館\\AppData\\Roaming\\Kestrel4\\projects\\"},
        DefaultFolderCase{"NoApplicationDataGivesNoDefault", u"", u""}),
    [](const testing::TestParamInfo<DefaultFolderCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- chosen file

struct ChosenFolderCase {
  const char* name;
  bool workLogInSubfolder;
  bool workLogInFolder;
  const char* chosenFolder;  // logical, as FolderOfFile gives it
  const char* expected;
};

void PrintTo(const ChosenFolderCase& c, std::ostream* os) { *os << c.name; }

class ChosenFolder : public testing::TestWithParam<ChosenFolderCase> {};

TEST_P(ChosenFolder, HistorySubfolder) {
  const ChosenFolderCase& c = GetParam();
  TempPrefix prefix;
  // The projects folder exists in each case, also in OnlyFolderItself, where the answer is empty.
  // So the presence of the work log decides, not that of the subfolder.
  std::filesystem::create_directories(prefix.HostC("Kestrel3/projects"));
  if (c.workLogInSubfolder) testsupport::WriteBytes(prefix.HostC("Kestrel3/projects/work_log.txt"), "x\r\n");
  if (c.workLogInFolder) testsupport::WriteBytes(prefix.HostC("Kestrel3/work_log.txt"), "x\r\n");

  EXPECT_EQ(history::HistorySubfolderForChosenFolder(U16(c.chosenFolder)), U16(c.expected));
}

// The log in projects is asked for first, then the one in the folder itself, and with neither the
// answer falls back to projects\. An empty result therefore means that a log was found in the
// chosen folder. The last case repeats OnlyFolderItself without the final backslash, which must
// not change the answer.
INSTANTIATE_TEST_SUITE_P(
    Table, ChosenFolder,
    testing::Values(ChosenFolderCase{"BothSubfolderWins", true, true, "C:\\Kestrel3\\", "projects\\"},
                    ChosenFolderCase{"OnlySubfolder", true, false, "C:\\Kestrel3\\", "projects\\"},
                    ChosenFolderCase{"OnlyFolderItself", false, true, "C:\\Kestrel3\\", ""},
                    ChosenFolderCase{"NeitherKeepsSubfolder", false, false, "C:\\Kestrel3\\", "projects\\"},
                    ChosenFolderCase{"WithoutTrailingSeparator", false, true, "C:\\Kestrel3", ""}),
    [](const testing::TestParamInfo<ChosenFolderCase>& info) { return std::string(info.param.name); });

// A chosen edition below Program Files whose work log Windows wrote to the
// VirtualStore: the legacy program reads projects\work_log.txt from there.
TEST(ChosenFolder, WorkLogInTheVirtualStoreCounts) {
  TempPrefix prefix;
  testsupport::WriteBytes(prefix.HostC("Program Files/Kestrel/work_log.txt"), "x\r\n");
  // The two logs lie in different places on purpose. A lookup that skipped the store would find
  // just the one in the folder itself and answer with an empty subfolder.
  testsupport::WriteBytes(prefix.HostVirtualStore("Program Files/Kestrel/projects/work_log.txt"), "x\r\n");
  EXPECT_EQ(history::HistorySubfolderForChosenFolder(u"C:\\Program Files\\Kestrel\\"), u"projects\\");
}

TEST(ChosenFolder, WorkLogNamedFolderIsNoWorkLog) {
  TempPrefix prefix;
  std::filesystem::create_directories(prefix.HostC("Kestrel3/work_log.txt"));
  EXPECT_EQ(history::HistorySubfolderForChosenFolder(u"C:\\Kestrel3\\"), u"projects\\");
}

}  // namespace
