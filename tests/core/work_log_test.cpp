// The legacy work log: where it is found, and how its bytes become numbered
// record lines, read the way the history loader drives the reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "history/work_log.h"
#include "platform/codepage.h"
#include "support/test_support.h"

namespace {

// Table rows print as their name when a test fails.
template <typename Row>
  requires requires(const Row& r) { r.name; }
// Without this, gtest would print a row as a dump of its raw bytes. Types that have no name member
// keep the default printing.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

using testsupport::Sjis;
using testsupport::TempPrefix;
using testsupport::WriteBytes;

// Supplies the test name suffix for the suites below. Row names must therefore be unique within a
// table and consist of letters, digits and underscores.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// One record of five lines in code page 932, each ended by CR LF.
std::string Record(const std::string& name, const std::string& lot = "scode=100") {
  // Record("a") gives the lines a, 2024/04/01, C:\a\serial.csv, D:\out\a and scode=100. The name
  // goes into the file bytewise, so it should be ASCII to match the UTF-8 text of
  // RecordTranscript.
  return name + "\r\n2024/04/01\r\nC:\\" + name + "\\serial.csv\r\nD:\\out\\" + name + "\r\n" + lot + "\r\n";
}

// "<number>:<text as UTF-8>", with "!" after a rejected LOT line and "+" after an accepted one.
std::vector<std::string> RecordTranscript(const std::string& name, const std::string& lot = "scode=100") {
  // The counterpart of Record for the same arguments. It ends in "+" regardless of the lot text,
  // so rows with a rejected fifth line spell out their lines instead.
  return {"1:" + name, "2:2024/04/01", "3:C:\\" + name + "\\serial.csv", "4:D:\\out\\" + name, "5:" + lot + "+"};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Transcript {
  std::vector<std::string> lines;
  // Counts accepted fifth lines; a record that is cut short or rejected adds its lines but not to
  // this number.
  int completeRecords = 0;
};

// The loop of the history loader, without the pump.
Transcript ReadAll(history::WorkLogReader& reader) {
  Transcript t;
  history::WorkLogLine line;
  while (reader.More()) {
    // More can be true and Next still yield nothing, for instance when the next line is blank, so
    // both results have to be checked.
    if (!reader.Next(line)) break;
    std::string entry = std::to_string(line.number) + ":" + platform::TextToUtf8(line.text);
    // Only the fifth line of a record gets a mark. A "+" on another line would go unseen here, but
    // the count below would still rise.
    if (line.number == 5) entry += line.lotAccepted ? "+" : "!";
    t.lines.push_back(entry);
    if (line.lotAccepted) ++t.completeRecords;
  }
  // Asks once more after the loop, whichever way it ended: the end must last, even with further
  // records behind a blank or rejected line.
  EXPECT_FALSE(reader.Next(line)) << "a line after the end";
  return t;
}

struct ReadRow {
  std::string name;
  std::string fileBytes;
  std::vector<std::string> lines;
  int completeRecords;
};

class WorkLogReadTest : public ::testing::TestWithParam<ReadRow> {
 protected:
  void SetUp() override { ASSERT_EQ(platform::AnsiCodePage(), 932); }
  TempPrefix prefix_;
};

// More must be false afterwards even where bytes remain in the file, as after a blank line or a
// bad fifth line.
TEST_P(WorkLogReadTest, YieldsNumberedLinesUntilAnEndCondition) {
  WriteBytes(prefix_.HostC("Kestrel3/projects/work_log.txt"), GetParam().fileBytes);
  history::WorkLogReader reader;
  ASSERT_TRUE(reader.Open(u"C:\\Kestrel3\\projects\\work_log.txt"));
  Transcript t = ReadAll(reader);
  EXPECT_EQ(t.lines, GetParam().lines);
  EXPECT_EQ(t.completeRecords, GetParam().completeRecords);
  EXPECT_FALSE(reader.More());
}

const std::string k4999(4999, 'x');

const ReadRow kReadRows[] = {
    {"EmptyFile", "", {}, 0},
    {"FirstLineEmpty", "\r\n" + Record("a"), {}, 0},
    {"OneRecord", Record("a"), RecordTranscript("a"), 1},
    {"SameProjectTwice", Record("a") + Record("a"), Concat({RecordTranscript("a"), RecordTranscript("a")}), 2},
    {"BlankLineBetweenRecordsEnds", Record("a") + "\r\n" + Record("b"), RecordTranscript("a"), 1},
    {"CapitalScodeEnds", Record("a", "SCODE=1") + Record("b"),
     {"1:a", "2:2024/04/01", "3:C:\\a\\serial.csv", "4:D:\\out\\a", "5:SCODE=1!"}, 0},
    {"ShortFifthLineEnds", Record("a", "scode") + Record("b"),
     {"1:a", "2:2024/04/01", "3:C:\\a\\serial.csv", "4:D:\\out\\a", "5:scode!"}, 0},
    {"ScodeAloneAccepted", Record("a", "scode=") + Record("b"),
     Concat({RecordTranscript("a", "scode="), RecordTranscript("b")}), 2},
    {"LotLineKeptWhole", Record("a", "scode=1,lot 2 "), RecordTranscript("a", "scode=1,lot 2 "), 1},
    {"LastLineWithoutBreak", Record("a") + "b\r\n2\r\n3\r\n4\r\nscode=9",
     Concat({RecordTranscript("a"), {"1:b", "2:2", "3:3", "4:4", "5:scode=9+"}}), 2},
    {"LfOnly", "a\n2024/04/01\nC:\\a\\serial.csv\nD:\\out\\a\nscode=100\n", RecordTranscript("a"), 1},
    {"CrCrLf", "a\r\r\n2024/04/01\r\r\nC:\\a\\serial.csv\r\r\nD:\\out\\a\r\r\nscode=100\r\r\n", RecordTranscript("a"), 1},
    {"CrInsideLineJoins", "p\rq\r\n", {"1:pq"}, 0},
    {"SubMidLine", Record("a") + "b\r\n2\x1A" "x\r\n3\r\n", Concat({RecordTranscript("a"), {"1:b", "2:2"}}), 1},
    {"SubAfterRecord", Record("a") + "\x1A" + Record("b"), RecordTranscript("a"), 1},
    {"BadFifthLineInThirdRecord", Record("a") + Record("b") + Record("c", "lot=3") + Record("d") + Record("e"),
     Concat({RecordTranscript("a"), RecordTranscript("b"),
             {"1:c", "2:2024/04/01", "3:C:\\c\\serial.csv", "4:D:\\out\\c", "5:lot=3!"}}),
     2},
    {"RecordCutShortKeepsItsLines", Record("a") + "b\r\n2\r\n", Concat({RecordTranscript("a"), {"1:b", "2:2"}}), 1},
    {"NulHidesRestOfLine", std::string("pro\0ject\r\nd\r\n", 13), {"1:pro", "2:d"}, 0},
    {"LineBeginningWithNulEnds", std::string("\0abc\r\nd\r\n", 9), {}, 0},
    {"LineOf6000BytesShiftsRecord", std::string(6000, 'x') + "\r\nd\r\n",
     {"1:" + k4999, "2:" + std::string(1001, 'x'), "3:d"}, 0},
    {"LineOfExactly4999BytesEndsAtItsLf", k4999 + "\r\nd\r\n", {"1:" + k4999}, 0},
    {"ShiftJisWithTrailBytes", Sjis("\xE8\xA1\xA8\xE3\x82\xBD\r\n\xE8\x83\xBD\xE5\x8D\x81\r\n"),
     {"1:\xE8\xA1\xA8\xE3\x82\xBD", "2:\xE8\x83\xBD\xE5\x8D\x81"}, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, WorkLogReadTest, ::testing::ValuesIn(kReadRows), RowName<ReadRow>);

// The prefix holds no Kestrel3 folder at all, so this covers a missing folder as well as a missing
// file.
TEST(WorkLogReaderOpen, MissingFileCannotBeOpened) {
  TempPrefix prefix;
  history::WorkLogReader reader;
  EXPECT_FALSE(reader.Open(u"C:\\Kestrel3\\work_log.txt"));
}

// ---------------------------------------------------------------- location

enum class Kind { File, Folder, DanglingLink };

struct Entry {
  std::string hostPath;  // UTF-8, under drive C:
  Kind kind;
};

// The subfolder is both input and output of LocateWorkLog, hence a value before and after. An
// empty optional in found means that neither place has the log.
struct LocateRow {
  std::string name;
  std::vector<Entry> entries;
  std::u16string installFolder;
  std::u16string subfolderBefore;
  std::optional<std::u16string> found;
  std::u16string subfolderAfter;
};

class LocateWorkLogTest : public ::testing::TestWithParam<LocateRow> {
 protected:
  void Make(const Entry& e) {
    const auto host = prefix_.HostC(e.hostPath);
    // Parents come first, since neither writing a file nor making a link creates them.
    testsupport::fs::create_directories(host.parent_path());
    switch (e.kind) {
      case Kind::File: WriteBytes(host, Record("a")); break;
      case Kind::Folder: testsupport::fs::create_directories(host); break;
#ifdef _WIN32  // the Windows C++ library makes no symlinks
      // GTEST_SKIP returns from Make only, so the test body has to ask IsSkipped before it goes
      // on.
      case Kind::DanglingLink: GTEST_SKIP(); break;
#else
      // The target is never created. A check that follows links would report nothing here, whereas
      // the row expects the link itself to count as found.
      case Kind::DanglingLink: testsupport::fs::create_symlink(prefix_.HostC("gone.txt"), host); break;
#endif
    }
  }
  TempPrefix prefix_;
};

TEST_P(LocateWorkLogTest, TriesSubfolderThenInstallFolder) {
  const LocateRow& row = GetParam();
  for (const Entry& e : row.entries) Make(e);
  if (IsSkipped()) return;
  // LocateWorkLog changes its argument and the row is const, so it works on a copy.
  std::u16string subfolder = row.subfolderBefore;
  EXPECT_EQ(history::LocateWorkLog(row.installFolder, subfolder, u"work_log.txt"), row.found);
  EXPECT_EQ(subfolder, row.subfolderAfter);
}

// With the log only in C:\K3\, the search misses projects\, finds C:\K3\work_log.txt and empties
// the subfolder, so that install folder plus subfolder still names the place of the log. When both
// places miss, the subfolder stays as it was. A folder bearing the log's name counts as a miss and
// the search moves on.
const LocateRow kLocateRows[] = {
    {"InSubfolder", {{"K3/projects/work_log.txt", Kind::File}}, u"C:\\K3\\", u"projects\\",
     u"C:\\K3\\projects\\work_log.txt", u"projects\\"},
    {"OnlyInInstallFolderEmptiesSubfolder", {{"K3/work_log.txt", Kind::File}}, u"C:\\K3\\", u"projects\\",
     u"C:\\K3\\work_log.txt", u""},
    {"BothSubfolderWins", {{"K3/work_log.txt", Kind::File}, {"K3/projects/work_log.txt", Kind::File}}, u"C:\\K3\\",
     u"projects\\", u"C:\\K3\\projects\\work_log.txt", u"projects\\"},
    {"NeitherKeepsSubfolder", {{"K3/projects/other.txt", Kind::File}}, u"C:\\K3\\", u"projects\\", std::nullopt,
     u"projects\\"},
    {"SubfolderAlreadyEmpty", {{"K2/work_log.txt", Kind::File}}, u"C:\\K2\\", u"", u"C:\\K2\\work_log.txt", u""},
    {"FolderNamedLikeTheLogIsNoFile",
     {{"K3/projects/work_log.txt", Kind::Folder}, {"K3/work_log.txt", Kind::File}}, u"C:\\K3\\", u"projects\\",
     u"C:\\K3\\work_log.txt", u""},
    {"LinkIsNotFollowed", {{"K3/projects/work_log.txt", Kind::DanglingLink}}, u"C:\\K3\\", u"projects\\",
     u"C:\\K3\\projects\\work_log.txt", u"projects\\"},
    {"FolderWithTrailByte5C", {{"\xE8\xA1\xA8\xE7\xA4\xBA/work_log.txt", Kind::File}}, u"C:\\\u8868\u793A\\",
     u"projects\\", u"C:\\\u8868\u793A\\work_log.txt", u""},
};

INSTANTIATE_TEST_SUITE_P(Rows, LocateWorkLogTest, ::testing::ValuesIn(kLocateRows), RowName<LocateRow>);

// The work log is opened by its full Unicode name: a folder name outside code page
// 932 no longer makes the history look empty.
struct UnicodePathRow {
  std::string name;
  // UTF-8 spelling for the host; installFolder names the same folder in UTF-16 and carries the
  // trailing backslash that LocateWorkLog is given in the other rows too.
  std::string hostFolder;
  std::u16string installFolder;
};

class WorkLogUnicodePathTest : public ::testing::TestWithParam<UnicodePathRow> {
 protected:
  TempPrefix prefix_;
};

// Runs location and reading in sequence, because either step could lose the name by converting it
// to the ANSI code page.
TEST_P(WorkLogUnicodePathTest, PathOutsideAnsiCodePageIsStillRead) {
  WriteBytes(prefix_.HostC(GetParam().hostFolder + "/projects/work_log.txt"), Record("a"));
  std::u16string subfolder = u"projects\\";
  auto path = history::LocateWorkLog(GetParam().installFolder, subfolder, u"work_log.txt");
  // Must be fatal: the path is dereferenced below.
  ASSERT_TRUE(path.has_value());
  history::WorkLogReader reader;
  ASSERT_TRUE(reader.Open(*path));
  EXPECT_EQ(ReadAll(reader).lines, RecordTranscript("a"));
}

INSTANTIATE_TEST_SUITE_P(Rows, WorkLogUnicodePathTest,
                         ::testing::Values(UnicodePathRow{"Accented", "Caf\xC3\xA9", u"C:\\Caf\u00E9\\"},
                                           UnicodePathRow{"Emoji", "\xF0\x9F\x93\xB7", u"C:\\\U0001F4F7\\"}),
                         RowName<UnicodePathRow>);

}  // namespace
