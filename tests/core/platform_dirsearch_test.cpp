// Folder search and name masks with Windows' rules on a POSIX host.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dir_search.h"
#include "platform/testing.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

// ---------------------------------------------------------------- MatchesMask

struct MaskRow {
  // Becomes the last part of the test's name through the lambda at the end of the instantiation,
  // so it must be unique in its table and hold just letters, digits and underscores.
  const char* name;
  std::u16string file;
  std::u16string mask;
  bool matches;
};

// Adds no state: each row is a pure call of MatchesMask.
class Mask : public ::testing::TestWithParam<MaskRow> {};

// The file name comes first and the mask second. Swapped, "A.JPG" would be read as the mask and
// "*.jpg" as the name.
TEST_P(Mask, Matches) { EXPECT_EQ(platform::MatchesMask(GetParam().file, GetParam().mask), GetParam().matches); }

// Windows' rules show where they differ from plain globbing: "*.*" also takes README, which has no
// dot, and "*" takes a leading dot. Case folding reaches beyond ASCII, as U+FF21 matches U+FF41.
// For "a*c*e" on "abxcdxe" the first star takes "bx" and the second "dx".
INSTANTIATE_TEST_SUITE_P(
    Platform, Mask,
    ::testing::Values(MaskRow{"ExtensionOtherCase", u"A.JPG", u"*.jpg", true},
                      MaskRow{"LongerExtension", u"a.jpeg", u"*.jpg", false},
                      MaskRow{"ExtensionNotAtEnd", u"a.jpg.bak", u"*.jpg", false},
                      MaskRow{"LeadingDot", u".hidden.jpg", u"*.jpg", true},
                      MaskRow{"OnlyExtension", u".jpg", u"*.jpg", true},
                      MaskRow{"StarDotStarWithoutDot", u"README", u"*.*", true},
                      MaskRow{"StarDotStarWithDot", u"a.b", u"*.*", true},
                      MaskRow{"PrefixStarDotStarWithoutDot", u"Kestrel3", u"Kes*.*", true},
                      MaskRow{"ProgramMask", u"kestrel3.EXE", u"Kestrel*.exe", true},
                      MaskRow{"ProgramMaskOtherName", u"Tamarind3.exe", u"Kestrel*.exe", false},
                      MaskRow{"QuestionMarkOneCharacter", u"abc", u"a?c", true},
                      MaskRow{"QuestionMarkNotEmpty", u"ac", u"a?c", false},
                      MaskRow{"SeveralStars", u"abxcdxe", u"a*c*e", true},
                      MaskRow{"FullWidthOtherCase", u"\uFF21\uFF22.jpg", u"\uFF41\uFF42.JPG", true},
                      MaskRow{"Japanese", u"連番01.jpg", u"連番*.jpg", true},
                      MaskRow{"StarMatchesEmpty", u"", u"*", true},
                      MaskRow{"EmptyMask", u"a", u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- DirSearch

class SearchFixture : public ::testing::Test {
 protected:
  // Builds the one folder that the tables below describe; a file added here must also be added to
  // the expected listings its name matches.
  void SetUp() override {
    const fs::path serial = prefix_.HostC("dest/連番フォルダ");
    WriteBytes(serial / "A.JPG", std::string(10, 'a'));
    WriteBytes(serial / "b.jpg", "");
    WriteBytes(serial / ".hidden.jpg", "abc");
    WriteBytes(serial / "note.txt", "n");
    // A folder whose name fits "*.jpg": the mask applies to folders as well, so it shows up as
    // "x.jpg/" among the files.
    fs::create_directories(serial / "x.jpg");
#ifdef _WIN32  // the Windows C++ library makes no symlinks: an empty file lists the same
    WriteBytes(serial / "dead.jpg", "");
#else
    // The link's target is not created. The entry must still be listed, as a file of size 0,
    // instead of being dropped or ending the search.
    fs::create_symlink("nowhere", serial / "dead.jpg");
#endif
    WriteBytes(serial / "big.jpg", "");
    // 5 << 30 is 5368709120, more than 32 bits can hold, so a size cut to 32 bits would show as
    // 1073741824. The ull suffix keeps the shift itself from overflowing an int.
    fs::resize_file(serial / "big.jpg", 5ull << 30);
  }
  // The hook outlives the test that set it, so it is cleared here even when a test ends early.
  void TearDown() override { platform::SetFaultHookForTesting({}); }

  // "name size" or "name/" for a folder, sorted: the host's order is its own.
  static std::vector<std::string> Listing(const std::u16string& pattern) {
    std::vector<std::string> names;
    platform::DirSearch search;
    platform::DirEntry entry;
    // First already delivers an entry, so the body runs before Next is asked. A failed First gives
    // an empty listing, the same as a search without matches.
    for (bool more = search.First(pattern, entry).ok; more; more = search.Next(entry)) {
      const std::string name = platform::TextToUtf8(entry.name);
      names.push_back(entry.isFolder ? name + "/" : name + " " + std::to_string(entry.size));
    }
    // Sorted by bytes, which fixes the order the tables must use: "../" before "./", because '.'
    // is 0x2E and '/' is 0x2F, and capitals before small letters.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempPrefix prefix_;
};

// The pattern is UTF-8 here and is turned into UTF-16 by U16 before the search.
struct SearchRow {
  const char* name;
  std::string pattern;
  std::vector<std::string> listing;
};

// Takes the parameter through WithParamInterface because SearchFixture already derives from Test;
// TestWithParam would bring in a second Test base.
class Search : public SearchFixture, public ::testing::WithParamInterface<SearchRow> {};

TEST_P(Search, Lists) {
#ifdef _WIN32  // drive C: is the system's own there, and its root has no "." or ".."
  if (std::string(GetParam().name) == "FoldersOfDrive") GTEST_SKIP();
#endif
  EXPECT_EQ(Listing(U16(GetParam().pattern)), GetParam().listing);
}

// Shared by the two rows that differ just in the case of folder and mask. Must stay in the order
// Listing sorts into.
const std::vector<std::string> kJpegs = {".hidden.jpg 3", "A.JPG 10", "b.jpg 0", "big.jpg 5368709120",
                                         "dead.jpg 0", "x.jpg/"};

// "?.jpg" keeps A.JPG, b.jpg and the folder x.jpg, whose stems are one character long, and leaves
// out big.jpg, dead.jpg and .hidden.jpg. The mask "*" also brings "." and "..", even at the root
// of the drive.
INSTANTIATE_TEST_SUITE_P(
    Platform, Search,
    ::testing::Values(
        SearchRow{"JpegMask", "C:\\dest\\連番フォルダ\\*.jpg", kJpegs},
        SearchRow{"FolderAndMaskOtherCase", "c:\\DEST\\連番フォルダ\\*.JPG", kJpegs},
        SearchRow{"ForwardSlashes", "C:/dest/連番フォルダ/*.txt", {"note.txt 1"}},
        SearchRow{"QuestionMark", "C:\\dest\\連番フォルダ\\?.jpg", {"A.JPG 10", "b.jpg 0", "x.jpg/"}},
        SearchRow{"EverythingWithDots", "C:\\dest\\連番フォルダ\\*",
                  {"../", "./", ".hidden.jpg 3", "A.JPG 10", "b.jpg 0", "big.jpg 5368709120", "dead.jpg 0",
                   "note.txt 1", "x.jpg/"}},
        SearchRow{"FoldersOfDrive", "C:\\*", {"../", "./", "dest/"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SearchErrorRow {
  const char* name;
  std::u16string pattern;
  int fault;  // injected on Search; 0: none
};

// Reuses the filled folder, so a row finds nothing because of its pattern or fault and not because
// the folder is empty.
class SearchNothing : public SearchFixture, public ::testing::WithParamInterface<SearchErrorRow> {};

TEST_P(SearchNothing, FirstFails) {
  if (GetParam().fault)
    platform::SetFaultHookForTesting([&](platform::FileOp op, platform::TextView) {
      // The returned value is the error the operation fails with; 0 lets it go ahead.
      return op == platform::FileOp::Search ? GetParam().fault : 0;
    });
  platform::DirSearch search;
  platform::DirEntry entry;
  EXPECT_FALSE(search.First(GetParam().pattern, entry));
  // After a failed First there is no search to go on with, and Next must say so instead of
  // touching the entry's old state.
  EXPECT_FALSE(search.Next(entry));
}

// AccessDenied uses the pattern that otherwise lists six entries, so the failure can come from the
// fault alone. NoMask ends in a backslash, which leaves an empty mask.
INSTANTIATE_TEST_SUITE_P(
    Platform, SearchNothing,
    ::testing::Values(SearchErrorRow{"NoMatch", u"C:\\dest\\連番フォルダ\\*.png", 0},
                      SearchErrorRow{"FolderMissing", u"C:\\dest\\none\\*.jpg", 0},
                      SearchErrorRow{"FileAsFolder", u"C:\\dest\\連番フォルダ\\note.txt\\*", 0},
                      SearchErrorRow{"UnmappedDrive", u"Q:\\*.jpg", 0},
                      SearchErrorRow{"NoMask", u"C:\\dest\\連番フォルダ\\", 0},
                      SearchErrorRow{"AccessDenied", u"C:\\dest\\連番フォルダ\\*.jpg", EACCES}),
    [](const auto& info) { return std::string(info.param.name); });

// A search may be started again on the same object; the previous one is closed.
TEST_F(SearchFixture, RestartsAfterClose) {
  platform::DirSearch search;
  platform::DirEntry entry;
  ASSERT_TRUE(search.First(u"C:\\dest\\連番フォルダ\\*.txt", entry));
  EXPECT_EQ(entry.name, u"note.txt");
  // Starts over without a Close, while the first search is still open.
  ASSERT_TRUE(search.First(u"C:\\dest\\*", entry));
  search.Close();
  // The folder holds at least ".", ".." and the folder made in SetUp, so more entries were due:
  // Next fails because of Close, not because the search ran out.
  EXPECT_FALSE(search.Next(entry));
}

#ifndef _WIN32
// A folder whose entries take many reads of the host is listed whole, each entry
// once, in the order readdir gives them.
TEST_F(SearchFixture, ListsAFolderOfManyEntriesInTheHostsOrder) {
  const fs::path many = prefix_.HostC("dest/many");
  fs::create_directories(many);
  // Each name takes 52 to 55 bytes in UTF-8, so the names alone come to over 150000 bytes and do
  // not fit a small read buffer.
  for (int i = 0; i < 3000; ++i) WriteBytes(many / ("写真_" + std::to_string(i) + std::string(40, 'x') + ".jpg"), "j");
  std::vector<std::string> host;
  DIR* dir = opendir(many.c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* found = readdir(dir)) host.push_back(found->d_name);
  closedir(dir);
  std::vector<std::string> listed;
  platform::DirSearch search;
  platform::DirEntry entry;
  for (bool more = search.First(u"C:\\dest\\many\\*", entry).ok; more; more = search.Next(entry))
    listed.push_back(platform::TextToUtf8(entry.name));
  // The 3000 files plus "." and "..". Checked before the contents so that a lost or repeated entry
  // shows as a number first.
  EXPECT_EQ(listed.size(), 3002u);
  // Neither side is sorted, unlike in Listing: the order is part of what is tested.
  EXPECT_EQ(listed, host);
}
#endif

}  // namespace
