// The history loader over small fixture installations in a temporary prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/folder_scan.h"
#include "history/history_loader.h"
#include "platform/testing.h"
#include "platform/virtual_store.h"
#include "support/test_support.h"

using namespace history;
using testsupport::FakePort;
using testsupport::Sjis;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;

namespace {

const std::string kJpeg(10, '\xFF');  // content does not matter, size does

// The fields stand in the order of the five lines a record takes in the work log.
struct Record {
  std::string name, created, serialInfo, destination, lot;
};

// A legacy installation at C:\Kestrel3 with its work log in projects\.
class Installation {
 public:
  // Keeps a reference to the prefix, which must outlive this object.
  explicit Installation(TempPrefix& prefix) : prefix_(prefix) {}

  // A complete project: serial info file, destination and a 10-byte JPEG.
  Record Complete(const std::string& name, const std::string& serialLine = "a,b,c") {
    // The files are written at once, but the record reaches the work log only when the caller
    // passes it to Log. Tests can therefore change the record, or delete files, in between.
    Record r{name, "2017/08/07", "C:\\Kestrel3\\data\\" + name + ".txt", "C:\\Photos\\" + name,
             "scode=" + name};
    WriteBytes(Host("Kestrel3/data/" + name + ".txt"), Sjis(serialLine + "\r\n"));
    // A single photo with a size above zero in the serial folder is enough for the row to show no
    // status.
    WriteBytes(Host("Photos/" + name + "/連番フォルダ/a.jpg"), kJpeg);
    return r;
  }

  void Log(const std::vector<Record>& records, const std::string& tail = "") {
    std::string log;
    // Five lines for each record, each ended by CR LF. The tail follows after the conversion to
    // Shift_JIS, so its bytes reach the file unchanged.
    for (const Record& r : records)
      log += r.name + "\r\n" + r.created + "\r\n" + r.serialInfo + "\r\n" + r.destination + "\r\n" +
             r.lot + "\r\n";
    WriteBytes(Host("Kestrel3/projects/work_log.txt"), Sjis(log) + tail);
  }

  std::filesystem::path Host(const std::string& rel) const { return prefix_.HostC(rel); }

 private:
  TempPrefix& prefix_;
};

// Holds one temporary drive, one grid, one form state and one port for a test. The loader gets all
// but the drive as arguments and leaves its results in them.
class LoaderTest : public testing::Test {
 protected:
  LoaderTest() {
    state.HistorySubfolder = u"projects\\";
    state.WorkLogName = u"work_log.txt";
  }
  LoadResult Load(const std::u16string& folder = u"C:\\Kestrel3\\") {
    return LoadProjectHistory(state, grid, port, folder);
  }
  // Copies the text, since a view would not survive a later load that makes the grid smaller.
  std::u16string Cell(Column col, int row) const { return std::u16string(grid.Cell(col, row)); }

  TempPrefix prefix;
  // Declared after the prefix because it is built from it; members are constructed in the order of
  // their declaration.
  Installation install{prefix};
  FormState state;
  HistoryGrid grid;
  FakePort port;
};

}  // namespace

// RecordCount counts records, here three, while the grid has a heading row and one row for each of
// the two projects, which also makes three. A repeated project stays where it first appeared,
// takes the texts of its latest record and counts its saves.
TEST_F(LoaderTest, RepeatedProjectTakesOneRowWithTheLatestRecord) {
  Record a1 = install.Complete("A"), b = install.Complete("B"), a2 = install.Complete("A");
  a2.created = "2018/01/02";
  a2.lot = "scode=second";
  install.Log({a1, b, a2});

  EXPECT_EQ(Load(), LoadResult::Read);
  EXPECT_EQ(state.RecordCount, 3);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(Cell(ColNumber, 1), u"    1");
  EXPECT_EQ(Cell(ColNumber, 2), u"    2");
  EXPECT_EQ(Cell(ColProjectName, 1), u"A");
  EXPECT_EQ(Cell(ColProjectName, 2), u"B");
  EXPECT_EQ(Cell(ColSaveCount, 1), u"2");
  EXPECT_EQ(Cell(ColSaveCount, 2), u"1");
  EXPECT_EQ(grid.SaveCount(1), 2);  // a number, not only its text
  EXPECT_EQ(grid.SaveCount(2), 1);
  EXPECT_EQ(Cell(ColCreated, 1), u"2018/01/02");
  EXPECT_EQ(Cell(ColLot, 1), u"scode=second");
  EXPECT_EQ(Cell(ColStatus, 1), u"");
  EXPECT_EQ(port.panels[0], u"プロジェクト履歴を読込みました。");
  EXPECT_EQ(port.panels[1], u"");
  EXPECT_FALSE(state.Busy);
}

TEST_F(LoaderTest, JapaneseNamesAndPathsAreDecodedFromTheAnsiCodePage) {
  // The second byte of both 表 and ソ is 0x5C in Shift_JIS, the code of the backslash. The Roman and
  // circled numerals belong to the extensions of code page 932, and the half-width katakana take
  // one byte each.
  Record r = install.Complete("表ソⅢ①ｶﾀｶﾅ");
  install.Log({r});
  EXPECT_EQ(Load(), LoadResult::Read);
  EXPECT_EQ(Cell(ColProjectName, 1), U16("表ソⅢ①ｶﾀｶﾅ"));
  EXPECT_EQ(Cell(ColDestination, 1), U16("C:\\Photos\\表ソⅢ①ｶﾀｶﾅ"));
  EXPECT_EQ(Cell(ColStatus, 1), u"") << "the 0x5C trail bytes must not split the paths";
}

// ---------------------------------------------------------------- status rules

struct StatusCase {
  const char* name;
  // Creates or damages the files and adds the records; the work log is written afterwards from the
  // list it fills.
  std::function<void(Installation&, std::vector<Record>&)> arrange;
  std::u16string expected;
};

// LoaderTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class StatusRule : public LoaderTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusRule, RowShowsTheFailedCheck) {
  std::vector<Record> records;
  GetParam().arrange(install, records);
  install.Log(records);
  ASSERT_EQ(Load(), LoadResult::Read);
  // Row 1 is enough, because the cases use a single project and its records share that row.
  EXPECT_EQ(Cell(ColStatus, 1), GetParam().expected);
}

namespace fs = std::filesystem;

// Most rows of this table start from a complete project and damage one thing, so the status shown
// can be traced to that one change.
INSTANTIATE_TEST_SUITE_P(
    Checks, StatusRule,
    testing::Values(
        StatusCase{"Complete",
                   [](Installation& i, std::vector<Record>& r) { r.push_back(i.Complete("P")); },
                   u""},
        StatusCase{"SerialInfoMissing",
                   [](Installation& i, std::vector<Record>& r) {
                     r.push_back(i.Complete("P"));
                     fs::remove(i.Host("Kestrel3/data/P.txt"));
                   },
                   StatusNoSerialInfo},
        StatusCase{"SerialInfoAndDestinationMissingGivesDestination",
                   [](Installation& i, std::vector<Record>& r) {
                     r.push_back(i.Complete("P"));
                     fs::remove(i.Host("Kestrel3/data/P.txt"));
                     // Two checks fail here, and the missing destination is the one reported. The
                     // serial folder goes with it, which must not change the answer either.
                     fs::remove_all(i.Host("Photos/P"));
                   },
                   StatusNoDestination},
        StatusCase{"SerialFolderMissing",
                   [](Installation& i, std::vector<Record>& r) {
                     r.push_back(i.Complete("P"));
                     // The destination folder itself stays, so the check for it passes and the one
                     // for the serial folder decides.
                     fs::remove_all(i.Host("Photos/P/連番フォルダ"));
                   },
                   StatusNoSerialFolder},
        StatusCase{"SerialFolderEmpty",
                   [](Installation& i, std::vector<Record>& r) {
                     r.push_back(i.Complete("P"));
                     // Leaves the serial folder in place but empty, which is told apart from a
                     // missing folder.
                     fs::remove(i.Host("Photos/P/連番フォルダ/a.jpg"));
                   },
                   StatusNoSerialFiles},
        StatusCase{"SerialFolderWithoutJpeg",
                   [](Installation& i, std::vector<Record>& r) {
                     r.push_back(i.Complete("P"));
                     // The file keeps its ten bytes; its extension alone stops it from counting as
                     // a photo.
                     fs::rename(i.Host("Photos/P/連番フォルダ/a.jpg"),
                                i.Host("Photos/P/連番フォルダ/a.png"));
                   },
                   StatusNoSerialFiles},
        StatusCase{"ZeroByteJpegsOnly",
                   [](Installation& i, std::vector<Record>& r) {
                     r.push_back(i.Complete("P"));
                     WriteBytes(i.Host("Photos/P/連番フォルダ/a.jpg"), "");
                     // Two matching names with no bytes in them still count as no serial files, so
                     // the sizes decide and not the number of names.
                     WriteBytes(i.Host("Photos/P/連番フォルダ/B.JPG"), "");
                   },
                   StatusNoSerialFiles},
        StatusCase{"CapitalisedJpegCounts",
                   [](Installation& i, std::vector<Record>& r) {
                     r.push_back(i.Complete("P"));
                     fs::rename(i.Host("Photos/P/連番フォルダ/a.jpg"),
                                i.Host("Photos/P/連番フォルダ/A.JPG"));
                   },
                   u""},
        StatusCase{"BrokenThenCompleteKeepsTheEarlierStatus",
                   [](Installation& i, std::vector<Record>& r) {
                     Record broken = i.Complete("P");
                     // The earlier record fails and the later one is complete. The row keeps the
                     // failure, unlike its other texts, which come from the latest record.
                     broken.destination = "C:\\Photos\\gone";
                     r.push_back(broken);
                     r.push_back(i.Complete("P"));
                   },
                   StatusNoDestination},
        StatusCase{"CompleteThenBrokenTakesTheNewStatus",
                   [](Installation& i, std::vector<Record>& r) {
                     r.push_back(i.Complete("P"));
                     Record broken = i.Complete("P");
                     // The reverse order: a later failure does replace the empty status of a
                     // complete record. Taken together, success does not wipe out a status but
                     // failure sets one.
                     broken.serialInfo = "C:\\Kestrel3\\data\\gone.txt";
                     r.push_back(broken);
                   },
                   StatusNoSerialInfo},
        StatusCase{"DestinationGivenInOtherCaseIsFound",
                   [](Installation& i, std::vector<Record>& r) {
                     Record rec = i.Complete("P");
                     // The folder was created as Photos/P. The path differs from it in case alone
                     // and must be found as on Windows, even when the host tells the two apart.
                     rec.destination = "c:\\PHOTOS\\p";
                     r.push_back(rec);
                   },
                   u""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- unit price

struct UnitPriceCase {
  const char* name;
  // Becomes the second line of the serial info file, after a line without commas.
  std::string serialLine;
  bool shown;
};

class UnitPrice : public LoaderTest, public testing::WithParamInterface<UnitPriceCase> {};

TEST_P(UnitPrice, ShownOnlyForALineOfExactlySevenCommas) {
  // The leading line "x" has no comma, so the price can show only if the reading goes on past the
  // first line of the file.
  install.Log({install.Complete("P", "x\r\n" + GetParam().serialLine)});
  ASSERT_EQ(Load(), LoadResult::Read);
  EXPECT_EQ(port.unitPriceVisible, GetParam().shown);
}

// Seven commas make eight fields, and the fields may all be empty. Six or eight commas hide the
// price, so the count must match exactly. Double-byte characters between the commas do not disturb
// it, and the full-width comma is a different character that does not count.
INSTANTIATE_TEST_SUITE_P(Commas, UnitPrice,
                         testing::Values(UnitPriceCase{"Six", "1,2,3,4,5,6,7", false},
                                         UnitPriceCase{"Seven", "1,2,3,4,5,6,7,8", true},
                                         UnitPriceCase{"SevenAlone", ",,,,,,,", true},
                                         UnitPriceCase{"SevenJapanese", "表,ソ,能,十,Ⅲ,①,ｶ,髙", true},
                                         UnitPriceCase{"Eight", "1,2,3,4,5,6,7,8,9", false},
                                         UnitPriceCase{"FullWidthCommas", "1，2，3，4，5，6，7，8", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- ESC

TEST_F(LoaderTest, EscDuringReadingStopsBeforeTheNextLineAndKeepsTheRows) {
  install.Log({install.Complete("A"), install.Complete("B"), install.Complete("C")});
  int pumps = 0;
  port.onPump = [&] {
    // The number is tied to how often the loader pumps while it reads project A and scans its
    // folder. A change in the pumping moves the stop, and the rows expected below then need a new
    // count.
    if (++pumps == 9) state.AbortRequested = true;  // before line 2 of B
  };
  // An interrupted reading reports NotRead, although the rows filled so far stay in the grid.
  EXPECT_EQ(Load(), LoadResult::NotRead);
  EXPECT_EQ(port.panels[1], u"中断しました");
  EXPECT_EQ(port.panels[0], u"");
  EXPECT_EQ(Cell(ColProjectName, 1), u"A");
  // The first line of B had been read and its name already stood in the grid when the stop came.
  EXPECT_EQ(Cell(ColProjectName, 2), u"B");
  EXPECT_EQ(Cell(ColProjectName, 3), u"");
  // The busy mark must be taken back on this way out too, not just after a full reading.
  EXPECT_FALSE(state.Busy);
}

TEST_F(LoaderTest, EscDuringAFolderScanStopsTheScanThenTheReading) {
  Record a = install.Complete("A");
  // A second photo, so the serial folder holds more than one entry when the scan is cut off.
  WriteBytes(install.Host("Photos/A/連番フォルダ/b.jpg"), kJpeg);
  install.Log({a, install.Complete("B")});
  // Proves that the hook reached the chosen pump; without it a lower number of pumps would go
  // unnoticed as the cause of a failure.
  bool scanning = false;
  port.onPump = [&] {
    // The first pump inside the scan of A's serial folder: lines 1-3 and one
    // serial info line came before it.
    if (port.pumps == 6) scanning = true, state.AbortRequested = true;
  };
  EXPECT_EQ(Load(), LoadResult::NotRead);
  EXPECT_TRUE(scanning);
  // The folder holds two photos of ten bytes, but a scan that is cut off before adding a size
  // finds nothing, and the row says so.
  EXPECT_EQ(Cell(ColStatus, 1), StatusNoSerialFiles) << "the scan stopped before any size was added";
  // The request stays set after the scan, so the reading stops as well before it takes the first
  // line of B.
  EXPECT_EQ(Cell(ColProjectName, 2), u"");
  EXPECT_EQ(port.panels[1], u"中断しました");
}

TEST_F(LoaderTest, EscPressedBeforeTheReadingDoesNotStopIt) {
  install.Log({install.Complete("A")});
  // A request left over from before must be cleared when the reading starts, otherwise it would
  // end at the first line.
  state.AbortRequested = true;
  EXPECT_EQ(Load(), LoadResult::Read);
  EXPECT_EQ(state.RecordCount, 1);
}

// ---------------------------------------------------------------- locating the work log

TEST_F(LoaderTest, WorkLogOnlyInTheInstallFolderEmptiesHistorySubfolder) {
  Record a = install.Complete("A");
  // Written by hand because Log puts its file into projects\, and this test needs that place to be
  // empty at first.
  WriteBytes(install.Host("Kestrel3/work_log.txt"),
             Sjis(a.name + "\r\n" + a.created + "\r\n" + a.serialInfo + "\r\n" + a.destination +
                  "\r\n" + a.lot + "\r\n"));
  // The folder is given without its closing backslash here, unlike the default of Load, and must
  // work just the same.
  EXPECT_EQ(Load(u"C:\\Kestrel3"), LoadResult::Read);
  // The loader changes the form state: once the log turns up in the install folder, the subfolder
  // is emptied and later searches start from there.
  EXPECT_EQ(state.HistorySubfolder, u"");
  EXPECT_EQ(Cell(ColProjectName, 1), u"A");

  // Later readings look in the install folder first, even once projects\ holds one.
  install.Log({install.Complete("B")});
  EXPECT_EQ(Load(u"C:\\Kestrel3"), LoadResult::Read);
  EXPECT_EQ(Cell(ColProjectName, 1), u"A");
}

// A destination folder whose name is too long for the host's calls was taken for
// one that exists, and the row told of missing photos instead.
TEST_F(LoaderTest, DestinationNameTooLongIsMissing) {
  install.Log({install.Complete("P")});
  // The hook answers attribute queries below C:\Photos with the error for a name that is too long.
  // Zero stands for no fault, so the work log and the serial info file are read normally.
  platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView path) {
    return op == platform::FileOp::Attributes && path.starts_with(u"C:\\Photos") ? testsupport::ErrorNameTooLong() : 0;
  });
  const LoadResult result = Load();
  // Removed before the first assertion: a failed ASSERT leaves the test at once, and the hook
  // would stay in place for the tests that follow.
  platform::SetFaultHookForTesting({});
  ASSERT_EQ(result, LoadResult::Read);
  EXPECT_EQ(Cell(ColStatus, 1), StatusNoDestination);
}

TEST_F(LoaderTest, NoWorkLogReturnsZeroAndLeavesEverythingAlone) {
  // A text set beforehand shows that the panel is left alone, which an empty panel could not.
  port.panels[0] = u"before";
  EXPECT_EQ(Load(), LoadResult::NotRead);
  // The row count of a new grid, which a reading would have cut down to the rows it needs.
  EXPECT_EQ(grid.RowCount(), 200);
  EXPECT_EQ(port.panels[0], u"before");
  EXPECT_FALSE(state.Busy);
}

TEST_F(LoaderTest, ReadingTwiceGivesTheSameGrid) {
  // A occurs twice, so save counts carried over from the first reading would show up as a
  // difference.
  install.Log({install.Complete("A"), install.Complete("B"), install.Complete("A")});
  ASSERT_EQ(Load(), LoadResult::Read);
  // Holds copies of the cells, because the second reading makes the grid smaller and views into it
  // would not last.
  std::vector<std::u16string> first;
  for (int row = 0; row < grid.RowCount(); ++row)
    for (int col = 0; col < kColumnCount; ++col) first.emplace_back(grid.Cell(col, row));
  grid.Clear();
  // Puts the grid back to its starting size; the first reading had left it with three rows.
  grid.SetRowCount(200);
  ASSERT_EQ(Load(), LoadResult::Read);
  std::vector<std::u16string> second;
  for (int row = 0; row < grid.RowCount(); ++row)
    for (int col = 0; col < kColumnCount; ++col) second.emplace_back(grid.Cell(col, row));
  EXPECT_EQ(first, second);
  // Three and not six: the count starts anew with each reading.
  EXPECT_EQ(state.RecordCount, 3);
}

TEST_F(LoaderTest, BadLotLineEndsReadingAfterItsRecordStarted) {
  Record bad = install.Complete("C");
  // The lot line must begin with "scode=" in small letters, so this one does not pass as a lot.
  bad.lot = "SCODE=upper";
  install.Log({install.Complete("A"), install.Complete("B"), bad, install.Complete("D")});
  EXPECT_EQ(Load(), LoadResult::Read);
  // Only A and B are complete. C was started but is not counted, and D after it is not reached.
  EXPECT_EQ(state.RecordCount, 2);
  EXPECT_EQ(Cell(ColProjectName, 3), u"C") << "lines 1 to 4 of the cut record stay";
  EXPECT_EQ(Cell(ColLot, 3), u"");
  // The heading row and one row each for A, B and C; the record that was cut short keeps its row.
  EXPECT_EQ(grid.RowCount(), 4);
}

// Takes the grid far beyond its starting size. None of the paths exist, so no project files have
// to be created for the rows.
TEST_F(LoaderTest, RowNumbersOfManyProjects) {
  std::string log;
  for (int i = 1; i <= 12345; ++i) {
    const std::string n = std::to_string(i);
    // Plain ASCII throughout, so the log can be written without the conversion to Shift_JIS.
    log += n + "\r\nd\r\nC:\\none\\" + n + "\r\nC:\\none\r\nscode=" + n + "\r\n";
  }
  WriteBytes(install.Host("Kestrel3/projects/work_log.txt"), log);
  EXPECT_EQ(Load(), LoadResult::Read);
  EXPECT_EQ(state.RecordCount, 12345);
  EXPECT_EQ(grid.RowCount(), 12346);
  // Numbers are padded with blanks to five places. 1 gets four of them, while 12345 fills the
  // width exactly.
  EXPECT_EQ(Cell(ColNumber, 1), u"    1");
  EXPECT_EQ(Cell(ColNumber, 12345), u"12345");
}

// ---------------------------------------------------------------- folder scan

TEST(ScanFolder, ListsMatchingFilesAndSumsTheirSizes) {
  TempPrefix prefix;
  WriteBytes(prefix.HostC("s/a.jpg"), std::string(10, 'x'));
  WriteBytes(prefix.HostC("s/B.JPG"), "");
  // Expected total: 10 bytes from a.jpg, 0 from B.JPG and 5 from this file make 15. The seven
  // bytes of c.png do not match the pattern, and sub.jpg is a folder.
  WriteBytes(prefix.HostC("s/.dot.jpg"), std::string(5, 'x'));
  WriteBytes(prefix.HostC("s/c.png"), std::string(7, 'x'));
  std::filesystem::create_directories(prefix.HostC("s/sub.jpg"));
  FakePort port;
  FormState state;
  std::vector<std::u16string> found;
  // With or without a closing backslash on the folder, the paths found must have a single one
  // before the file name.
  for (const std::u16string folder : {u"C:\\s", u"C:\\s\\"}) {
    found.clear();
    EXPECT_EQ(ScanFolder(folder, u"*.jpg", found, false, false, port, state), 15);
    // The order in which a folder lists its files is not fixed. Sorted by code unit, the dot comes
    // before capitals and capitals before small letters.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::u16string>{u"C:\\s\\.dot.jpg", u"C:\\s\\B.JPG", u"C:\\s\\a.jpg"}));
  }
}

TEST(ScanFolder, NoEntryAtAllGivesMinusOne) {
  TempPrefix prefix;
  std::filesystem::create_directories(prefix.HostC("empty"));
  FakePort port;
  FormState state;
  std::vector<std::u16string> found;
  // An empty folder and a missing one both give -1. A caller that asks for a total above zero
  // treats them like a folder without photos.
  EXPECT_EQ(ScanFolder(u"C:\\empty", u"*.jpg", found, false, false, port, state), -1);
  EXPECT_EQ(ScanFolder(u"C:\\missing", u"*.jpg", found, false, false, port, state), -1);
  EXPECT_TRUE(found.empty());
}

TEST(ScanFolder, PhotoOfFourGibibytesCountsWithItsFullSize) {
  TempPrefix prefix;
  const auto big = prefix.HostC("s/big.jpg");
  WriteBytes(big, "");
  // 2 to the power of 32 is 0 when cut to 32 bits, so a total held in a narrower type would make
  // this photo look empty.
  std::filesystem::resize_file(big, (int64_t{1} << 32));  // sparse: takes no disk
  FakePort port;
  FormState state;
  std::vector<std::u16string> found;
  EXPECT_EQ(ScanFolder(u"C:\\s", u"*.jpg", found, false, false, port, state), int64_t{1} << 32);
}

// What the reading asks of a serial folder, against what ScanFolder says of it.
struct NonEmptyCase {
  const char* name;
  std::vector<std::pair<std::string, size_t>> files;  // name, size; a name ending in "/" is a folder
  bool expected;
};

class HoldsNonEmpty : public testing::TestWithParam<NonEmptyCase> {};

// Puts the same folder to both functions. The quick question must give the same answer as a full
// scan with a total above zero, so that either can decide a row's status.
TEST_P(HoldsNonEmpty, AgreesWithTheScansTotal) {
  TempPrefix prefix;
  // Created before the files, so that the case without files has an empty folder and not a missing
  // one.
  std::filesystem::create_directories(prefix.HostC("s"));
  for (const auto& [name, size] : GetParam().files) {
    // The closing slash in the case's name chooses between making a folder and writing a file of
    // the given size.
    if (name.ends_with("/"))
      std::filesystem::create_directories(prefix.HostC("s/" + name));
    else
      WriteBytes(prefix.HostC("s/" + name), std::string(size, 'x'));
  }
  FakePort port;
  FormState state;
  std::vector<std::u16string> found;
  EXPECT_EQ(HoldsNonEmptyFile(u"C:\\s", u"*.jpg", port, state), GetParam().expected);
  EXPECT_EQ(ScanFolder(u"C:\\s", u"*.jpg", found, false, false, port, state) > 0, GetParam().expected);
}

// One byte among empty files is enough, wherever it stands in the list. The pattern *.jpg does not
// take in a.jpeg. A folder named x.jpg does not count, nor does the photo inside it, since the
// search does not go down into folders.
INSTANTIATE_TEST_SUITE_P(
    Loader, HoldsNonEmpty,
    testing::Values(NonEmptyCase{"EmptyFolder", {}, false},
                    NonEmptyCase{"ZeroByteFilesOnly", {{"a.jpg", 0}, {"B.JPG", 0}}, false},
                    NonEmptyCase{"OneByteAmongEmpty", {{"a.jpg", 0}, {"b.jpg", 1}, {"c.jpg", 0}}, true},
                    NonEmptyCase{"CapitalExtension", {{"A.JPG", 3}}, true},
                    NonEmptyCase{"OtherExtensionsOnly", {{"a.png", 9}, {"a.jpeg", 9}}, false},
                    NonEmptyCase{"FolderNamedLikeAPhoto", {{"x.jpg/", 0}, {"x.jpg/in.jpg", 9}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Stands apart from the cases above because their test creates the folder before it asks.
TEST(HoldsNonEmptyFile, MissingFolderHoldsNothing) {
  TempPrefix prefix;
  FakePort port;
  FormState state;
  EXPECT_FALSE(HoldsNonEmptyFile(u"C:\\missing", u"*.jpg", port, state));
}

// ---------------------------------------------------------------- the VirtualStore

namespace {

// Begins the text of the second panel when the work log came from the VirtualStore; the full path
// of that copy follows it.
constexpr char16_t kReadFromVirtualStore[] = u"読込元：";
const std::string kPfKestrel = "Program Files/Kestrel/";  // below drive C: and below the VirtualStore

// Returns the bytes and leaves the place to the caller, since the tests below put the log under
// Program Files, into the VirtualStore or into both.
std::string LogBytes(const std::vector<Record>& records) {
  std::string log;
  for (const Record& r : records)
    log += r.name + "\r\n" + r.created + "\r\n" + r.serialInfo + "\r\n" + r.destination + "\r\n" + r.lot + "\r\n";
  return Sjis(log);
}

// Says where a test really puts a file. The paths written in the work log name Program Files in
// either case.
enum Where { InProgramFiles, InVirtualStore };

// A legacy edition in C:\Program Files\Kestrel, which keeps its work log in the
// install folder, its serial info files in data\ and its photos in photos\. Windows
// put what it wrote there without administrator rights into the user's VirtualStore.
class ProgramFilesInstallation : public LoaderTest {
 public:
  // Runs after the constructor of LoaderTest, which has set projects\, and replaces that value
  // because this edition keeps its log beside the program.
  ProgramFilesInstallation() { state.HistorySubfolder = u""; }

  std::filesystem::path Host(Where where, const std::string& rel) const {
    return where == InProgramFiles ? prefix.HostC(kPfKestrel + rel) : prefix.HostVirtualStore(kPfKestrel + rel);
  }
  // A project whose serial info file and photos lie below the install folder.
  Record Project(const std::string& name, Where serialInfo, Where photos) {
    WriteBytes(Host(serialInfo, "data/" + name + ".txt"), Sjis("1,2,3\r\n"));
    WriteBytes(Host(photos, "photos/" + name + "/連番フォルダ/a.jpg"), kJpeg);
    // The record gives the Program Files paths even if the files were put into the VirtualStore,
    // so the loader has to find the redirected ones by itself.
    return Record{name, "2017/08/07", "C:\\Program Files\\Kestrel\\data\\" + name + ".txt",
                  "C:\\Program Files\\Kestrel\\photos\\" + name, "scode=" + name};
  }
  LoadResult LoadProgramFiles() { return Load(u"C:\\Program Files\\Kestrel\\"); }
  std::u16string VirtualStoreWorkLog() const {
    // The VirtualStore repeats the path below drive C:, so the copy's path is the same one without
    // the drive, placed under the user's local application data.
    return platform::LocalAppDataFolder() + u"\\VirtualStore\\Program Files\\Kestrel\\work_log.txt";
  }
};

struct WorkLogCopyCase {
  const char* name;
  // An empty list means that no log is written at this place, not that an empty one is.
  std::vector<std::string> inProgramFiles;  // projects of the work log there; empty: no work log
  std::vector<std::string> inVirtualStore;  // projects of the VirtualStore copy; empty: none
  std::vector<std::string> rows;            // the grid's project names afterwards
};

// gtest finds this by overload and prints the case's name; without it the parameter would be shown
// as raw bytes.
void PrintTo(const WorkLogCopyCase& c, std::ostream* os) { *os << c.name; }

class WorkLogCopy : public ProgramFilesInstallation, public testing::WithParamInterface<WorkLogCopyCase> {};

// The newest saves of an edition in Program Files are in the VirtualStore copy of
// its work log; reading the stale one under Program Files lost them without a word.
TEST_P(WorkLogCopy, IsReadAsTheLegacyProgramReadsItAndNamed) {
  const WorkLogCopyCase& c = GetParam();
  // Creates the project files as well as the records. They go under Program Files whichever log
  // names them, so the cases differ in the work log alone.
  auto records = [this](const std::vector<std::string>& names) {
    std::vector<Record> list;
    for (const std::string& n : names) list.push_back(Project(n, InProgramFiles, InProgramFiles));
    return list;
  };
  if (!c.inProgramFiles.empty()) WriteBytes(Host(InProgramFiles, "work_log.txt"), LogBytes(records(c.inProgramFiles)));
  if (!c.inVirtualStore.empty()) WriteBytes(Host(InVirtualStore, "work_log.txt"), LogBytes(records(c.inVirtualStore)));
  // The copy is the expected source whenever it exists, whether or not there is a log under
  // Program Files.
  const bool fromCopy = !c.inVirtualStore.empty();

  ASSERT_EQ(LoadProgramFiles(), LoadResult::Read);

  EXPECT_EQ(grid.RowCount(), static_cast<int>(c.rows.size()) + 1);
  for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(Cell(ColProjectName, static_cast<int>(i) + 1), U16(c.rows[i]));
  EXPECT_EQ(port.panels[0], u"プロジェクト履歴を読込みました。");
  // The copy is named in the panel; after a reading from Program Files the panel stays empty.
  EXPECT_EQ(port.panels[1], fromCopy ? kReadFromVirtualStore + VirtualStoreWorkLog() : u"");
  EXPECT_EQ(state.LegacyWorkLog, fromCopy ? VirtualStoreWorkLog() : u"C:\\Program Files\\Kestrel\\work_log.txt");
}

// In the second case the log under Program Files knows just A, so row B can come only from the
// copy.
INSTANTIATE_TEST_SUITE_P(
    VirtualStore, WorkLogCopy,
    testing::Values(WorkLogCopyCase{"OnlyInTheVirtualStore", {}, {"A", "B"}, {"A", "B"}},
                    WorkLogCopyCase{"CopyWinsOverTheStaleOne", {"A"}, {"A", "B"}, {"A", "B"}},
                    WorkLogCopyCase{"OnlyInProgramFiles", {"A"}, {}, {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CopiedFilesCase {
  const char* name;
  // Takes the fixture because it creates files in its folders, and returns the record that the
  // test then writes to the log.
  std::function<Record(ProgramFilesInstallation&)> arrange;
  std::u16string expected;
};

void PrintTo(const CopiedFilesCase& c, std::ostream* os) { *os << c.name; }

class CopiedFiles : public ProgramFilesInstallation, public testing::WithParamInterface<CopiedFilesCase> {};

// The serial info files, destination folders, serial folders and photos that the
// legacy program wrote below Program Files are where it sees them: in the
// VirtualStore, merged with what the installer put under Program Files.
TEST_P(CopiedFiles, CountAsTheLegacyProgramSeesThem) {
  // The log itself lies under Program Files in all of these cases; what varies is where the files
  // it names are found.
  WriteBytes(Host(InProgramFiles, "work_log.txt"), LogBytes({GetParam().arrange(*this)}));
  ASSERT_EQ(LoadProgramFiles(), LoadResult::Read);
  EXPECT_EQ(Cell(ColStatus, 1), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    VirtualStore, CopiedFiles,
    testing::Values(
        CopiedFilesCase{"SerialInfoThere",
                        [](ProgramFilesInstallation& t) { return t.Project("P", InVirtualStore, InProgramFiles); },
                        u""},
        CopiedFilesCase{"DestinationThere",
                        [](ProgramFilesInstallation& t) { return t.Project("P", InProgramFiles, InVirtualStore); },
                        u""},
        CopiedFilesCase{"PhotosThereSerialFolderHere",
                        [](ProgramFilesInstallation& t) {
                          Record r = t.Project("P", InProgramFiles, InVirtualStore);
                          // Program Files gets an empty serial folder while the photo is in the
                          // VirtualStore. Looking just into the first folder that exists would
                          // find no photos, so the contents of both have to count.
                          std::filesystem::create_directories(t.Host(InProgramFiles, "photos/P/連番フォルダ"));
                          return r;
                        },
                        u""},
        CopiedFilesCase{"SerialFolderThereDestinationHere",
                        [](ProgramFilesInstallation& t) {
                          Record r = t.Project("P", InProgramFiles, InVirtualStore);
                          // Here the destination exists in both places but the serial folder in
                          // one. A search that settled on the Program Files destination would
                          // report the serial folder as missing.
                          std::filesystem::create_directories(t.Host(InProgramFiles, "photos/P"));
                          return r;
                        },
                        u""},
        CopiedFilesCase{"DestinationNowhere",
                        [](ProgramFilesInstallation& t) {
                          Record r = t.Project("P", InProgramFiles, InProgramFiles);
                          // The changed path exists in neither place, while the serial info file
                          // is still there, so the status can come only from the destination.
                          r.destination += "-gone";
                          return r;
                        },
                        StatusNoDestination}),
    [](const auto& info) { return std::string(info.param.name); });

// The unit price depends on the serial info file the legacy program reads.
TEST_F(ProgramFilesInstallation, UnitPriceFollowsTheVirtualStoreCopyOfASerialInfoFile) {
  const Record r = Project("P", InProgramFiles, InProgramFiles);
  // Project wrote "1,2,3" under Program Files, which has two commas and would hide the price. The
  // copy has seven, so a visible price proves that the copy was read.
  WriteBytes(Host(InVirtualStore, "data/P.txt"), Sjis("1,2,3,4,5,6,7,8\r\n"));
  WriteBytes(Host(InProgramFiles, "work_log.txt"), LogBytes({r}));
  ASSERT_EQ(LoadProgramFiles(), LoadResult::Read);
  EXPECT_TRUE(port.unitPriceVisible);
  EXPECT_EQ(Cell(ColSerialInfo, 1), u"C:\\Program Files\\Kestrel\\data\\P.txt") << "the row shows the work log's path";
}

}  // namespace
