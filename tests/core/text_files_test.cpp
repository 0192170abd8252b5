// The whole-file reader, the text writer and the code page conversions, on byte
// fixtures in a private Wine-style prefix (drive C: only), code page 932.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/testing.h"
#include "support/test_support.h"
#include "text/text_files.h"

namespace {

// Table rows print as their name when a test fails.
template <typename Row>
  requires requires(const Row& r) { r.name; }
// The constraint keeps this overload off types without a name member. It sits in the namespace of
// the row types, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

using testsupport::ReadBytes;
using testsupport::Sjis;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;
using text::LineList;

const std::string kBom = "\xEF\xBB\xBF";

LineList U16Lines(const std::vector<std::string>& utf8) {
  LineList lines;
  for (const std::string& line : utf8) lines.push_back(U16(line));
  return lines;
}

// The names become part of the test names, so each must be unique within its table and use letters
// and digits only.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// Gives each test its own drive C:. The prefix member is built before the constructor body runs,
// so the code page is asked for with the prefix in place. EXPECT is used because GoogleTest's
// ASSERT returns from the function and cannot stand in a constructor.
class PrefixTest {
 protected:
  PrefixTest() { EXPECT_EQ(platform::AnsiCodePage(), 932); }
  TempPrefix prefix_;
};

// ---------------------------------------------------------------- whole-file reader

struct ReadRow {
  std::string name;
  std::string fileBytes;
  std::vector<std::string> lines;  // UTF-8
};

class ReadLinesTest : public PrefixTest, public ::testing::TestWithParam<ReadRow> {};

TEST_P(ReadLinesTest, CutsDecodedTextAtLineBreaks) {
  WriteBytes(prefix_.HostC("in/serial.csv"), GetParam().fileBytes);
  // An entry put in beforehand shows that a successful read replaces the list instead of adding to
  // it.
  LineList lines{u"stale"};
  ASSERT_TRUE(text::ReadLines(u"C:\\in\\serial.csv", lines));
  EXPECT_EQ(lines, U16Lines(GetParam().lines));
}

// CR LF is one break, while a lone CR or LF is one each: in CrCrLfIsTwoBreaks the first CR ends A,
// and CR LF then ends an empty line. A break at the end adds no line. A NUL ends the whole text,
// not just its line; those rows pass a length because a plain literal would stop there. The
// literal after \x1A is split because B would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    BreakRules, ReadLinesTest,
    ::testing::Values(ReadRow{"EmptyFile", "", {}}, ReadRow{"CrLfCrLf", "A\r\n\r\nB", {"A", "", "B"}},
                      ReadRow{"LfCrIsTwoBreaks", "A\n\rB", {"A", "", "B"}}, ReadRow{"LoneCr", "A\rB", {"A", "B"}},
                      ReadRow{"FinalCrLfAddsNoLine", "A\r\n", {"A"}},
                      ReadRow{"EmptyLineBeforeFinalBreak", "A\r\n\r\n", {"A", ""}},
                      ReadRow{"CrCrLfIsTwoBreaks", "A\r\r\nB", {"A", "", "B"}},
                      ReadRow{"LfOnly", "A\nB\n", {"A", "B"}}, ReadRow{"SingleBreak", "\n", {""}},
                      ReadRow{"BlanksAndTabsKept", " a\t,b \r\n", {" a\t,b "}},
                      ReadRow{"NulEndsTextForGood", std::string("A\0B\r\nC", 7), {"A"}},
                      ReadRow{"NulAtStart", std::string("\0A\r\n", 4), {}},
                      ReadRow{"NulAfterBreak", std::string("A\r\n\0B\r\n", 7), {"A"}},
                      ReadRow{"SubIsOrdinary", "A\x1A" "B\r\n", {"A\x1A" "B"}},
                      ReadRow{"ShiftJis", Sjis("\xE8\xA1\xA8,\xE3\x82\xBD\r\n\xE8\x83\xBD"),
                              {"\xE8\xA1\xA8,\xE3\x82\xBD", "\xE8\x83\xBD"}}),
    RowName<ReadRow>);

class ReadLinesByteOrderMarkTest : public PrefixTest, public ::testing::Test {};

TEST_F(ReadLinesByteOrderMarkTest, ByteOrderMarkIsDecodedAsCodePageText) {
  WriteBytes(prefix_.HostC("in/bom.csv"), kBom + "A,B\r\n");
  LineList lines;
  ASSERT_TRUE(text::ReadLines(u"C:\\in\\bom.csv", lines));
  ASSERT_EQ(lines.size(), 1u);
  // "A,B" is three units long, so anything above three shows that the mark's bytes became
  // characters of their own instead of being skipped.
  EXPECT_GT(lines[0].size(), 3u);
  EXPECT_EQ(lines[0], platform::AnsiToText(kBom) + u"A,B");
}

struct ReadFailureRow {
  std::string name;
  std::u16string path;
  platform::FileOp failingOp;  // FileOp::Copy: no fault injected
};

class ReadLinesFailureTest : public PrefixTest, public ::testing::TestWithParam<ReadFailureRow> {
 protected:
  // The hook applies to the whole process; left set, it would fail file operations of later tests.
  // TearDown runs after a failed ASSERT too.
  void TearDown() override { platform::SetFaultHookForTesting({}); }
};

TEST_P(ReadLinesFailureTest, FailsAndLeavesListUnchanged) {
  // The file is there in every row, so the two missing-path rows fail through their path and the
  // other two through the injected error.
  WriteBytes(prefix_.HostC("in/serial.csv"), "A\r\n");
  const platform::FileOp failing = GetParam().failingOp;
  platform::SetFaultHookForTesting([failing](platform::FileOp op, platform::TextView) {
    return op == failing ? platform::ErrorSharingViolation() : 0;
  });
  // The trailing empty entry would reveal a failure path that drops or trims entries as well as
  // one that clears the list.
  LineList lines{u"kept", u""};
  EXPECT_FALSE(text::ReadLines(GetParam().path, lines));
  EXPECT_EQ(lines, (LineList{u"kept", u""}));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ReadLinesFailureTest,
    ::testing::Values(ReadFailureRow{"MissingFile", u"C:\\in\\missing.csv", platform::FileOp::Copy},
                      ReadFailureRow{"MissingFolder", u"C:\\nowhere\\serial.csv", platform::FileOp::Copy},
                      ReadFailureRow{"HeldOpenForWriting", u"C:\\in\\serial.csv", platform::FileOp::OpenRead},
                      ReadFailureRow{"ReadError", u"C:\\in\\serial.csv", platform::FileOp::Read}),
    RowName<ReadFailureRow>);

// ---------------------------------------------------------------- text writer

struct WriteRow {
  std::string name;
  LineList lines;
  std::string bytes;
};

class WriteLinesTest : public PrefixTest, public ::testing::TestWithParam<WriteRow> {};

TEST_P(WriteLinesTest, WritesExactBytesAndReadsBack) {
  // Creates the out folder: WriteLines does not, as the FolderMissing row further down shows.
  WriteBytes(prefix_.HostC("out/placeholder"), "");
  ASSERT_TRUE(text::WriteLines(u"C:\\out\\project00001.txt", GetParam().lines));
  const std::string written = ReadBytes(prefix_.HostC("out/project00001.txt"));
  EXPECT_EQ(written, GetParam().bytes);
  EXPECT_EQ(text::EncodeOutputFile(GetParam().lines), GetParam().bytes);
  // An ASSERT, because substr below throws if the file is shorter than the mark.
  ASSERT_TRUE(written.starts_with(kBom));
  const text::Text decoded = platform::Utf8ToText(written.substr(kBom.size()));
  LineList expected;
  for (const text::Text& line : GetParam().lines) {
    // Expected lines go through SplitLines too, since breaks inside an entry are written
    // unchanged: the one entry of BreaksInsideEntryUnchanged comes back as the three lines x, y
    // and z.
    LineList cut = text::SplitLines(line + u"\r\n");
    expected.insert(expected.end(), cut.begin(), cut.end());
  }
  EXPECT_EQ(text::SplitLines(decoded), expected);
}

// The mark is written even when there are no entries, and every entry gets its own CR LF, the last
// one included. One empty entry is thus five bytes: three for the mark, two for the break.
INSTANTIATE_TEST_SUITE_P(
    Rows, WriteLinesTest,
    ::testing::Values(WriteRow{"TwoEntries", {u"a", u"b"}, "\xEF\xBB\xBF" "a\r\nb\r\n"},
                      WriteRow{"NoEntries", {}, "\xEF\xBB\xBF"},
                      WriteRow{"OneEmptyEntry", {u""}, "\xEF\xBB\xBF\r\n"},
                      WriteRow{"Kanji", {u"\u8868,\u2460"}, "\xEF\xBB\xBF\xE8\xA1\xA8,\xE2\x91\xA0\r\n"},
                      WriteRow{"BreaksInsideEntryUnchanged", {u"x\ry\nz"}, "\xEF\xBB\xBFx\ry\nz\r\n"},
                      WriteRow{"OutsideBasicPlane", {u"\U0001F4F7"}, "\xEF\xBB\xBF\xF0\x9F\x93\xB7\r\n"}),
    RowName<WriteRow>);

class WriteLinesReplaceTest : public PrefixTest, public ::testing::Test {};

TEST_F(WriteLinesReplaceTest, ReplacesLongerFileEntirely) {
  // The old file has 10000 bytes and the new one six, so any part left of the old one would show
  // in the comparison.
  WriteBytes(prefix_.HostC("out/work_log.txt"), std::string(10000, 'z'));
  ASSERT_TRUE(text::WriteLines(u"C:\\out\\work_log.txt", {u"a"}));
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/work_log.txt")), kBom + "a\r\n");
}

std::set<std::string> FolderListing(const testsupport::fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : testsupport::fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct WriteFailureRow {
  std::string name;
  std::u16string path;
  platform::FileOp failingOp;  // FileOp::Copy: no fault injected
  int (*error)();
  std::u16string messageStart;
  bool causeFollows;  // the host's text for the cause ends the message
};

class WriteLinesFailureTest : public PrefixTest, public ::testing::TestWithParam<WriteFailureRow> {
 protected:
  void TearDown() override { platform::SetFaultHookForTesting({}); }
};

// A failed write reports the exact text and leaves the previous file byte for byte.
TEST_P(WriteLinesFailureTest, FailedWriteKeepsPreviousFile) {
  const WriteFailureRow& row = GetParam();
  const std::string previous = kBom + "old\r\nlonger content\r\n";
  WriteBytes(prefix_.HostC("out/work_log.txt"), previous);
  const platform::FileOp failing = row.failingOp;
  const int error = row.error();
  platform::SetFaultHookForTesting(
      [failing, error](platform::FileOp op, platform::TextView) { return op == failing ? error : 0; });
  const text::FileResult written = text::WriteLines(row.path, {u"new", u"lines"});
  ASSERT_FALSE(written) << "no error";
  const text::FileError& e = written.error();
  ASSERT_TRUE(e.message().starts_with(row.messageStart)) << e.what();
  // Anything after the expected start counts as the cause's text; its wording is the host's, so
  // only its presence is compared.
  EXPECT_EQ(e.message().size() > row.messageStart.size(), row.causeFollows) << e.what();
  platform::SetFaultHookForTesting({});
  EXPECT_EQ(ReadBytes(prefix_.HostC("out/work_log.txt")), previous);
  // Only the old file may remain: a temporary file left over from the failed write would appear in
  // the listing.
  EXPECT_EQ(FolderListing(prefix_.HostC("out")), (std::set<std::string>{"work_log.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WriteLinesFailureTest,
    ::testing::Values(
        WriteFailureRow{"FolderMissing", u"C:\\nowhere\\work_log.txt", platform::FileOp::Copy, platform::ErrorNotFound,
                        u"ファイル \"C:\\nowhere\\work_log.txt\" を作成できません。", true},
        WriteFailureRow{"AccessDenied", u"C:\\out\\work_log.txt", platform::FileOp::Create,
                        platform::ErrorAccessDenied, u"ファイル \"C:\\out\\work_log.txt\" を作成できません。", true},
        WriteFailureRow{"DiskFull", u"C:\\out\\work_log.txt", platform::FileOp::Write, platform::ErrorNoSpace,
                        u"ストリームへの書き込みエラー ファイル \"C:\\out\\work_log.txt\" に書き込めません。", true}),
    RowName<WriteFailureRow>);

// ---------------------------------------------------------------- round trips

struct RoundTripRow {
  std::string name;
  std::vector<std::string> lines;  // UTF-8, every character held by code page 932
};

class LegacyRoundTripTest : public PrefixTest, public ::testing::TestWithParam<RoundTripRow> {};

// Legacy bytes read whole and written again as UTF-8: nothing lost, trail bytes
// 0x5C and 0x7C kept inside their characters.
TEST_P(LegacyRoundTripTest, ShiftJisReadWrittenAsUtf8) {
  std::string legacy, utf8 = kBom;
  // The same lines are encoded twice side by side, as code page 932 for the input and as UTF-8
  // with a mark for the expected output, so neither comes from the code under test.
  for (const std::string& line : GetParam().lines) legacy += Sjis(line) + "\r\n", utf8 += line + "\r\n";
  WriteBytes(prefix_.HostC("rt/in.csv"), legacy);
  LineList lines;
  ASSERT_TRUE(text::ReadLines(u"C:\\rt\\in.csv", lines));
  EXPECT_EQ(lines, U16Lines(GetParam().lines));
  ASSERT_TRUE(text::WriteLines(u"C:\\rt\\out.txt", lines));
  EXPECT_EQ(ReadBytes(prefix_.HostC("rt/out.txt")), utf8);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(platform::TextToAnsi(lines[i]), Sjis(GetParam().lines[i]));
}

// A path ending in 表 puts the byte 0x5C right before the line break, where a byte-wise search
// would take it for a backslash. The empty line after it must survive the trip as well.
INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyRoundTripTest,
    ::testing::Values(
        // 表 ソ 能 十: second byte 0x5C; ポ －: second byte 0x7C
        RoundTripRow{"TrailBytes5CAnd7C",
                     {"\xE8\xA1\xA8\xE3\x82\xBD\xE8\x83\xBD\xE5\x8D\x81", "\xE3\x83\x9D\xEF\xBC\x8D|\\"}},
        // ① Ⅲ ㈱ 髙 ～ and half-width katakana ｶﾒﾗ
        RoundTripRow{"ExtensionCharacters",
                     {"\xE2\x91\xA0\xE2\x85\xA2\xE3\x88\xB1", "\xE9\xAB\x99\xEF\xBD\x9E",
                      "\xEF\xBD\xB6\xEF\xBE\x92\xEF\xBE\x97"}},
        RoundTripRow{"SerialInfoLine", {"1,\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E,C:\\\xE8\xA1\xA8\\a.jpg,,,,,"}},
        RoundTripRow{"PathEndingInTrailByte", {"C:\\Kestrel3\\\xE8\xA1\xA8", ""}}),
    RowName<RoundTripRow>);

// ---------------------------------------------------------------- random bytes

TEST(TextRandomBytes, ConversionsAndWholeFileReaderNeverFail) {
  TempPrefix prefix;
  std::mt19937 random(7301);
  for (int sample = 0; sample < 40; ++sample) {
    std::string bytes(std::uniform_int_distribution<size_t>(0, 4000)(random), '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    const text::Text decoded = platform::AnsiToText(bytes);
    // Random bytes often hold a NUL, but the decoded text must not. Each decoded unit uses up at
    // least one byte, which gives the upper limit on the length.
    EXPECT_EQ(decoded.find(u'\0'), text::Text::npos);
    EXPECT_LE(decoded.size(), bytes.size());
    EXPECT_NO_THROW(platform::TextToAnsi(decoded));

    WriteBytes(prefix.HostC("r/in.csv"), bytes);
    LineList lines;
    ASSERT_TRUE(text::ReadLines(u"C:\\r\\in.csv", lines));
    for (const text::Text& line : lines) EXPECT_EQ(line.find_first_of(u"\r\n"), text::Text::npos);

    // Random units can include surrogates without a partner, which have no code page or UTF-8
    // form; encoding must still return instead of throwing. No result is compared here.
    text::Text units(bytes.size() / 2, u'\0');
    for (char16_t& u : units) u = static_cast<char16_t>(random() & 0xFFFF);
    EXPECT_NO_THROW(platform::TextToAnsi(units));
    EXPECT_NO_THROW(text::EncodeOutputFile({units}));
  }
}

}  // namespace

// ---------------------------------------------------------------- commas without decoding

struct CommaRow {
  const char* name;
  std::string bytes;
};

using namespace std::string_literals;

class CommaCounts : public ::testing::TestWithParam<CommaRow> {};

// The loader counts commas on the raw bytes; it must see the same lines, with the
// same commas, as a reader that decodes every line.
TEST_P(CommaCounts, AgreeWithTheDecodedLines) {
  // Rows hold no counts: the expected ones are taken from ReadLines, line by line, so the two
  // readers are held to each other.
  TempPrefix prefix;
  WriteBytes(prefix.HostC("s.txt"), GetParam().bytes);
  LineList decoded;
  ASSERT_TRUE(text::ReadLines(u"C:\\s.txt", decoded));
  std::vector<int> expected;
  for (const auto& line : decoded)
    expected.push_back(static_cast<int>(std::count(line.begin(), line.end(), u',')));
  std::vector<int> counted;
  ASSERT_TRUE(text::ForEachLineCommaCount(u"C:\\s.txt", [&](int commas) {
    counted.push_back(commas);
    return true;
  }));
  EXPECT_EQ(counted, expected);
}

// 0x81 and 0x95 start two-byte characters in code page 932; put before a comma or a break, they
// catch a counter that skips the next byte blindly. In NulEndsTheText the s suffix keeps the bytes
// after the NUL, and the counts are one for "a,b" and one for "c,", then nothing more. The long
// rows have runs of 255 to 1000 bytes without a break.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CommaCounts,
    ::testing::Values(
        CommaRow{"EightFieldsCrLf", "a,b,c,d,e,f,g,h\r\nx,y\r\n"},
        CommaRow{"EmptyLinesAndLfCr", "\r\n,\n\r,,\r"},
        CommaRow{"NulEndsTheText", "a,b\r\nc,\0,d,e\r\nf,g"s},
        CommaRow{"LeadByteBeforeComma", "\x81,\x95,\x95\x5C,\r\n"},
        CommaRow{"LeadByteBeforeLineBreak", "\x81\r\n\x95\n,"},
        CommaRow{"TrailBytes5CAnd7C", "\x95\x5C,\x83\x5C,\x94\x5C,\x8F\x5C,,,,\r\n"},
        CommaRow{"ByteOrderMarkThenCommas", "\xEF\xBB\xBF,,,,,,,\r\n"},
        CommaRow{"NoFinalBreak", "1,2,3,4,5,6,7,8"},
        CommaRow{"LongLinesAcrossSearchWindows",
                 std::string(300, 'a') + ",\r" + std::string(600, ',') + "\n" + std::string(255, 'b') + "\r\n,"},
        CommaRow{"CarriageReturnsOnlyInALongText", std::string(1000, ',') + "\r\r" + std::string(257, 'c') + "\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines cut on bytes (the fast search) are the lines cut on text, whatever the
// breaks and wherever they fall.
TEST(LineCuts, BytesAgreeWithText) {
  std::mt19937 random(20261214);
  const char alphabet[] = {'a', ',', '\r', '\n', '\0', 'x'};
  for (int round = 0; round < 500; ++round) {
    std::string bytes(random() % 2000, 'a');
    // About one byte in fifty is drawn from all six characters, the rest from the first two. CR or
    // LF then turns up about once in 150 bytes and NUL once in 300, which leaves long stretches
    // without a break and still puts breaks at varied places.
    for (char& c : bytes) c = random() % 50 == 0 ? alphabet[random() % 6] : alphabet[random() % 2];
    std::vector<std::u16string> fromBytes, fromText;
    text::ForEachLine(std::string_view(bytes), [&](std::string_view line) {
      fromBytes.emplace_back(line.begin(), line.end());
      return true;
    });
    const std::u16string widened(bytes.begin(), bytes.end());
    text::ForEachLine(std::u16string_view(widened), [&](std::u16string_view line) {
      fromText.emplace_back(line);
      return true;
    });
    ASSERT_EQ(fromBytes, fromText) << round;
  }
}

TEST(CommaCountsStop, WhenTheVisitorSaysSo) {
  TempPrefix prefix;
  WriteBytes(prefix.HostC("s.txt"), "a\r\n,,,,,,,\r\nb\r\nc\r\n");
  int lines = 0;
  ASSERT_TRUE(text::ForEachLineCommaCount(u"C:\\s.txt", [&](int commas) {
    ++lines;
    // The second line has seven commas, so the visitor returns false there and b and c are never
    // visited: two calls. Stopping early is not a failure, and the function still reports success.
    return commas != 7;
  }));
  EXPECT_EQ(lines, 2);
}

TEST(CommaCountsFailure, MissingFileFailsLikeTheReader) {
  TempPrefix prefix;
  // The visitor would accept every line, so the false result can only come from the missing file.
  EXPECT_FALSE(text::ForEachLineCommaCount(u"C:\\missing.txt", [](int) { return true; }));
}
