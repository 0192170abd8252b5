// The legacy line reader: CR removal, SUB as the end, 4999-byte pieces, the
// end-of-file indicator, read errors, and block boundaries.
#include <gtest/gtest.h>

#include <random>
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
// gtest picks this overload up by argument-dependent lookup. The constraint limits it to types
// with a name member, so numbers and strings keep gtest's own printing.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

using testsupport::TempPrefix;
using testsupport::WriteBytes;

struct Delivery {
  std::string bytes;  // what one read copies into the buffer
  bool eofAfter;      // the end-of-file indicator after that read
};

// One input file and what reading it must give. The deliveries leave out the final failing read,
// which ExpectDeliveries checks by itself, so an empty list means that the first read already
// fails.
struct ReaderRow {
  std::string name;
  std::string fileBytes;
  std::vector<Delivery> deliveries;  // then a read that delivers nothing and sets the indicator
};

const std::string k4999(4999, 'x');

// Pads the expected bytes with NULs to the full buffer size, so a comparison also catches anything
// written behind the text. The bytes must fit the buffer, because replace would otherwise lengthen
// the string.
std::string BufferHolding(const std::string& bytes) {
  std::string expected(text::kLegacyLineBufferSize, '\0');
  expected.replace(0, bytes.size(), bytes);
  return expected;
}

// Reads until the reader delivers nothing; each delivery checked against the row.
void ExpectDeliveries(text::LegacyLineReader& reader, const std::vector<Delivery>& deliveries) {
  text::LegacyLineBuffer buffer{};
  for (size_t i = 0; i < deliveries.size(); ++i) {
    // Without this refill, the tail of a longer earlier piece would remain behind a shorter one
    // and break the whole-buffer comparison.
    buffer.fill('\0');
    // A fatal failure leaves only this helper; the calling test carries on after the call.
    ASSERT_TRUE(reader.ReadLine(buffer)) << "read " << i;
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), BufferHolding(deliveries[i].bytes)) << "read " << i;
    // The indicator tells how a read stopped. "B" at the end without LF sets it, because the
    // reader ran into the end while looking for LF; a last line "B\n" leaves it clear until the
    // next read finds nothing.
    EXPECT_EQ(reader.Eof(), deliveries[i].eofAfter) << "read " << i;
  }
  // Reading twice past the end shows that the end is lasting: a further call neither delivers
  // anything, touches the zeroed buffer nor clears the indicator.
  for (int again = 0; again < 2; ++again) {
    buffer.fill('\0');
    EXPECT_FALSE(reader.ReadLine(buffer));
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), BufferHolding(""));
    EXPECT_TRUE(reader.Eof());
  }
}

class LegacyLineReaderTest : public ::testing::TestWithParam<std::tuple<ReaderRow, size_t>> {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no row is judged under another
  // ANSI code page.
  void SetUp() override { ASSERT_EQ(platform::AnsiCodePage(), 932); }
  TempPrefix prefix_;
};

// The block size is chosen before Open, so it is in force for the first read. The same
// expectations hold for each size: blocks are an internal matter and must not show in the
// deliveries.
TEST_P(LegacyLineReaderTest, DeliversLinesAndEndOfFileAsLaidDown) {
  const auto& [row, blockSize] = GetParam();
  WriteBytes(prefix_.HostC("log/work_log.txt"), row.fileBytes);
  text::LegacyLineReader reader;
  reader.SetBlockSizeForTesting(blockSize);
  ASSERT_TRUE(reader.Open(u"C:\\log\\work_log.txt"));
  // Holds for the EmptyFile row too: opening does not set the indicator, only a read that meets
  // the end does.
  EXPECT_FALSE(reader.Eof());
  ExpectDeliveries(reader, row.deliveries);
}

// A piece is full at 4999 kept bytes, before the reader looks for LF. So 6000 bytes give 4999 and
// then 1001 plus LF, and exactly 4999 bytes leave the LF as a piece of its own. Removed CRs don't
// count: 2000 + 2999 also fill one piece. At the end of the file a full piece leaves the indicator
// clear, as nothing was read beyond it. The literals are split after \x1A because a hex escape
// would swallow a following B or C, and strings with NUL need an explicit length.
const ReaderRow kReaderRows[] = {
    {"CrLfLines", "A\r\nB\r\n", {{"A\n", false}, {"B\n", false}}},
    {"LfLines", "A\nB\n", {{"A\n", false}, {"B\n", false}}},
    {"CrCrLfLines", "A\r\r\nB\r\r\n", {{"A\n", false}, {"B\n", false}}},
    {"LastLineWithoutLf", "A\r\nB", {{"A\n", false}, {"B", true}}},
    {"LoneCrVanishes", "A\rB\r\n", {{"AB\n", false}}},
    {"OnlyCrs", "\r\r\r\r\r", {}},
    {"CrsBeforeText", "\r\r\r\rA\n", {{"A\n", false}}},
    {"EmptyFile", "", {}},
    {"EmptyLines", "\n\r\n", {{"\n", false}, {"\n", false}}},
    {"SubAfterLine", "A\r\n\x1A" "B\r\nC\r\n", {{"A\n", false}}},
    {"SubMidLine", "AB\x1A" "C\nD\n", {{"AB", true}}},
    {"SubFirst", "\x1A" "A\n", {}},
    {"NulPassesUnchanged", std::string("A\0B\r\nC\n", 7), {{std::string("A\0B\n", 4), false}, {"C\n", false}}},
    {"LineOf6000Bytes", std::string(6000, 'x') + "\n", {{k4999, false}, {std::string(1001, 'x') + "\n", false}}},
    {"LineOfExactly4999Bytes", k4999 + "\nB\n", {{k4999, false}, {"\n", false}, {"B\n", false}}},
    {"LineOf4999BytesAfterCrRemoval", std::string(2000, 'x') + "\r" + std::string(2999, 'x') + "\r\n",
     {{k4999, false}, {"\n", false}}},
    {"LineOf4999BytesAtTheEnd", k4999, {{k4999, false}}},
    {"ShiftJisTrailBytesPass", "\x95\x5C\x83\x5C|\x83\x7C\r\n", {{"\x95\x5C\x83\x5C|\x83\x7C\n", false}}},
};

// Block sizes that put CR LF pairs, SUB bytes and line ends on block boundaries.
const size_t kBlockSizes[] = {1, 2, 3, 7, 4999, text::LegacyLineReader::kDefaultBlockSize};

// Combine runs each row with each block size, 18 rows by 6 sizes.
INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyLineReaderTest, ::testing::Combine(::testing::ValuesIn(kReaderRows), ::testing::ValuesIn(kBlockSizes)),
    [](const auto& info) {
      // The size belongs in the name because a row occurs once per block size and gtest demands
      // unique test names.
      return std::get<0>(info.param).name + "_Block" + std::to_string(std::get<1>(info.param));
    });

// A read error counts as the end of the file: what was copied before it is delivered.
struct ReadErrorRow {
  std::string name;
  size_t blockSize;
  int failingRead;  // 1-based number of the host read that fails
  std::vector<Delivery> deliveries;
};

class LegacyLineReaderReadErrorTest : public ::testing::TestWithParam<ReadErrorRow> {
 protected:
  // The hook is global and its lambda refers to locals of the test body, so it must be gone before
  // another test does file operations.
  void TearDown() override { platform::SetFaultHookForTesting({}); }
  TempPrefix prefix_;
};

TEST_P(LegacyLineReaderReadErrorTest, ReadErrorEndsTheFile) {
  const ReadErrorRow& row = GetParam();
  WriteBytes(prefix_.HostC("log/work_log.txt"), "A\nBC\nD\n");
  text::LegacyLineReader reader;
  reader.SetBlockSizeForTesting(row.blockSize);
  ASSERT_TRUE(reader.Open(u"C:\\log\\work_log.txt"));
  int reads = 0;
  platform::SetFaultHookForTesting([&](platform::FileOp op, platform::TextView) {
    // The && stops before the increment for other operations, so only reads are counted. Just the
    // one numbered read fails and later ones would succeed; the repeated reads in ExpectDeliveries
    // therefore also show that the reader does not resume after an error.
    return op == platform::FileOp::Read && ++reads == row.failingRead ? platform::ErrorNoSpace() : 0;
  });
  ExpectDeliveries(reader, row.deliveries);
}

// The file is "A\nBC\nD\n". With blocks of 2 the first read gives the whole line "A\n", and the
// failing second leaves nothing to deliver. With blocks of 3 the first read gives "A\nB", so "B"
// is still delivered, with the indicator set.
const ReadErrorRow kReadErrorRows[] = {
    {"FirstReadFails", 64, 1, {}},
    {"FailsAfterWholeLine", 2, 2, {{"A\n", false}}},
    {"FailsMidLine", 3, 2, {{"A\n", false}, {"B", true}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, LegacyLineReaderReadErrorTest, ::testing::ValuesIn(kReadErrorRows),
                         [](const auto& info) { return info.param.name; });

// Both folder fields must spell the same folder, one as the host sees it and one as the reader is
// given it.
struct OpenRow {
  std::string name;
  std::string hostFolder;  // UTF-8, under drive C:
  std::u16string logicalFolder;
};

class LegacyLineReaderOpenTest : public ::testing::TestWithParam<OpenRow> {
 protected:
  TempPrefix prefix_;
};

// The work log is opened by its full Unicode name, not through the ANSI code page.
TEST_P(LegacyLineReaderOpenTest, PathOutsideAnsiCodePageIsStillRead) {
  const OpenRow& row = GetParam();
  WriteBytes(prefix_.HostC(row.hostFolder + "/work_log.txt"), "A\r\n");
  text::LegacyLineReader reader;
  ASSERT_TRUE(reader.Open(row.logicalFolder + u"\\work_log.txt"));
  ExpectDeliveries(reader, {{"A\n", false}});
}

// The first two names have characters that code page 932 lacks. The third can be encoded there,
// but its first and last characters have 0x5C, the backslash, as second byte, which bytewise path
// handling would take for a separator.
const OpenRow kOpenRows[] = {
    {"Accented", "caf\xC3\xA9", u"C:\\caf\u00E9"},
    {"Emoji", "\xF0\x9F\x93\xB7photos", u"C:\\\U0001F4F7photos"},
    {"ShiftJisTrail5C", "\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x82\xBD", u"C:\\\u8868\u793A\u30BD"},
};

INSTANTIATE_TEST_SUITE_P(Rows, LegacyLineReaderOpenTest, ::testing::ValuesIn(kOpenRows),
                         [](const auto& info) { return info.param.name; });

struct OpenFailureRow {
  std::string name;
  std::u16string path;
};

class LegacyLineReaderOpenFailureTest : public ::testing::TestWithParam<OpenFailureRow> {
 protected:
  TempPrefix prefix_;
};

// ReadLine is called although Open failed: it must return false and leave the buffer an empty
// string, so a caller that ignores the result of Open sees an empty file.
TEST_P(LegacyLineReaderOpenFailureTest, FailsQuietlyAndDeliversNothing) {
  text::LegacyLineReader reader;
  EXPECT_FALSE(reader.Open(GetParam().path));
  text::LegacyLineBuffer buffer{};
  EXPECT_FALSE(reader.ReadLine(buffer));
  EXPECT_EQ(buffer[0], '\0');
}

const OpenFailureRow kOpenFailureRows[] = {
    {"MissingFile", u"C:\\nowhere\\work_log.txt"},
    {"UnmappedDrive", u"Q:\\work_log.txt"},
};

INSTANTIATE_TEST_SUITE_P(Rows, LegacyLineReaderOpenFailureTest, ::testing::ValuesIn(kOpenFailureRows),
                         [](const auto& info) { return info.param.name; });

// Random bytes of every value: the reader never fails, never delivers CR or SUB,
// always terminates the buffer, and delivers the same lines whatever its block size.
TEST(LegacyLineReaderRandomBytes, SameLinesForEveryBlockSizeAndNoCrOrSub) {
  TempPrefix prefix;
  // The fixed seed makes a failure repeatable. The generator's sequence is laid down by the
  // standard, but the distribution's is not, so file lengths may differ between standard
  // libraries.
  std::mt19937 random(20240607);
  for (int file = 0; file < 12; ++file) {
    std::string bytes(std::uniform_int_distribution<size_t>(0, 12000)(random), '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    WriteBytes(prefix.HostC("r/work_log.txt"), bytes);
    std::vector<std::vector<std::string>> runs;
    for (size_t blockSize : {size_t{5}, size_t{4096}, text::LegacyLineReader::kDefaultBlockSize}) {
      text::LegacyLineReader reader;
      reader.SetBlockSizeForTesting(blockSize);
      ASSERT_TRUE(reader.Open(u"C:\\r\\work_log.txt"));
      // The reference stays valid because runs grows only at the start of the next pass.
      std::vector<std::string>& run = runs.emplace_back();
      text::LegacyLineBuffer buffer{};
      // Zeroing before each read, the first included, keeps leftovers out of the stored buffers;
      // they would differ from run to run only through real differences in delivery.
      for (buffer.fill('\0'); reader.ReadLine(buffer); buffer.fill('\0')) {
        // The whole buffer is kept, not a C string, because random data contains NUL bytes that
        // would cut the text short.
        std::string delivered(buffer.data(), buffer.size());
        EXPECT_EQ(delivered.find_first_of("\r\x1A"), std::string::npos);
        EXPECT_EQ(buffer.back(), '\0');
        run.push_back(std::move(delivered));
        // Each delivery must use up at least one byte of the file, so this bound turns a reader
        // that never ends into a failure instead of a hang.
        ASSERT_LE(run.size(), bytes.size() + 1);
      }
      EXPECT_TRUE(reader.Eof());
    }
    EXPECT_EQ(runs[0], runs[1]) << "file " << file;
    EXPECT_EQ(runs[0], runs[2]) << "file " << file;
  }
}

}  // namespace
