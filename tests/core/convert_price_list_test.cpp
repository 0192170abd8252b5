// The price list conversion: widening of eight-field lines, and serial info files
// turned into project files, byte for byte.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "convert/price_list.h"
#include "platform/codepage.h"
#include "platform/testing.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadBytes;
using testsupport::Sjis;
using testsupport::TempPrefix;
using testsupport::WriteBytes;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kSmall = "\xE5\xB0\x8F";  // 小 in UTF-8

// The same file is spelled twice: the u-string is the drive path given to the converter, and the
// Host string is the path below drive C: that HostC maps into the temporary folder. Change the two
// together, or a test would write one file and convert another.
constexpr char16_t kSerialInfo[] = u"C:\\Kestrel3\\data\\serial.txt";
constexpr char kSerialInfoHost[] = "Kestrel3/data/serial.txt";
constexpr char16_t kProjectFile[] = u"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\project00001.txt";
constexpr char kProjectsHost[] = "users/me/AppData/Roaming/Kestrel4/projects";
constexpr char kProjectFileHost[] = "users/me/AppData/Roaming/Kestrel4/projects/project00001.txt";

// Pins the code page the legacy files are decoded with.
class PriceListFiles : public testing::Test {
 protected:
  // The expected bytes of the byte order mark and Japanese cases hold under code page 932, so a
  // different code page ends SetUp here and googletest then skips the test body. The projects
  // folder is made up front, so that a failure to write comes from the injected fault or from the
  // existing file.
  void SetUp() override {
    ASSERT_EQ(platform::AnsiCodePage(), 932);
    std::filesystem::create_directories(prefix_.HostC(kProjectsHost));
    platform::SetFaultHookForTesting({});
  }
  // The hook is set through a free function and so outlives the fixture object. Without this a
  // test that ends early would leave its fault in force for the next one.
  void TearDown() override { platform::SetFaultHookForTesting({}); }

  TempPrefix prefix_;
};

// ------------------------------------------------------------ widening of one line

struct WidenCase {
  const char* name;
  friend void PrintTo(const WidenCase& c, std::ostream* os) { *os << c.name; }
  std::u16string line;
  std::u16string unitPrice;
  std::u16string expected;
};

// WidenPriceLine takes text and returns text, so these cases need no prefix, no files and no code
// page check.
class WidenLine : public testing::TestWithParam<WidenCase> {};

// For A,B,C,D,E,F,G,H and price 50 the text "2,小,50," goes in right after the seventh comma: eight
// fields become eleven, and H stays last.
TEST_P(WidenLine, AtTheSeventhCommaOnlyWhenThereAreExactlySeven) {
  EXPECT_EQ(convert::WidenPriceLine(GetParam().line, GetParam().unitPrice), GetParam().expected);
}

// Half-width commas are counted as they stand, so the one inside "B,C" brings that line to seven
// and it is widened. The line with a full-width comma has six half-width ones and comes back
// unchanged. An empty unit price still gets its field, which gives "2,小,,H".
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, WidenLine,
    testing::Values(
        WidenCase{"EightFields", u"A,B,C,D,E,F,G,H", u"50", u"A,B,C,D,E,F,G,2,小,50,H"},
        WidenCase{"EighthFieldEmpty", u"A,B,C,D,E,F,G,", u"50", u"A,B,C,D,E,F,G,2,小,50,"},
        WidenCase{"SevenCommasAlone", u",,,,,,,", u"50", u",,,,,,,2,小,50,"},
        WidenCase{"UnitPriceEmpty", u"A,B,C,D,E,F,G,H", u"", u"A,B,C,D,E,F,G,2,小,,H"},
        WidenCase{"SixCommasUnchanged", u"A,B,C,D,E,F,G", u"50", u"A,B,C,D,E,F,G"},
        WidenCase{"EightCommasUnchanged", u"A,B,C,D,E,F,G,H,I", u"50", u"A,B,C,D,E,F,G,H,I"},
        WidenCase{"EmptyLineUnchanged", u"", u"50", u""},
        WidenCase{"QuotedCommaCountsAsSeparator", u"A,\"B,C\",D,E,F,G,H", u"120",
                  u"A,\"B,C\",D,E,F,G,2,小,120,H"},
        WidenCase{"FullWidthCommaIsNoSeparator", u"A，B,C,D,E,F,G,H", u"50",
                  u"A，B,C,D,E,F,G,H"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ whole files

struct FileCase {
  const char* name;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
  std::string legacy;  // bytes of the serial info file, or UTF-8 text when `viaSjis`
  bool viaSjis;
  std::string expected;  // bytes of the project file
};

// PriceListFiles already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class ConvertFile : public PriceListFiles, public testing::WithParamInterface<FileCase> {};

TEST_P(ConvertFile, WritesUtf8ProjectFileWithWidenedLines) {
  const FileCase& c = GetParam();
  // With viaSjis a case can be written as readable text and stored in code page 932. The other
  // cases go to disk unchanged, which the byte order mark and NUL cases need because their exact
  // bytes are what is tested.
  WriteBytes(prefix_.HostC(kSerialInfoHost), c.viaSjis ? Sjis(c.legacy) : c.legacy);
  ASSERT_EQ(convert::ConvertPriceList(kSerialInfo, kProjectFile, u"50").result, convert::PriceListResult::Written);
  EXPECT_EQ(ReadBytes(prefix_.HostC(kProjectFileHost)), c.expected);
}

// A bare LF ends a line just as CR LF does, so "a\nb" comes out as two lines that both end in CR
// LF. The NUL case gives its length, 6, because a string built from the plain literal would stop
// at the zero byte and be the same as the empty file.
INSTANTIATE_TEST_SUITE_P(
    SerialInfoFiles, ConvertFile,
    testing::Values(
        FileCase{"SevenSixSevenCommas", "A,B,C,D,E,F,G,H\r\nA,B,C,D,E,F,G\r\n,,,,,,,\r\n", false,
                 kBom + "A,B,C,D,E,F,G,2," + kSmall + ",50,H\r\nA,B,C,D,E,F,G\r\n,,,,,,,2," +
                     kSmall + ",50,\r\n"},
        FileCase{"EmptyLinesKept", "a\r\n\r\n\r\nb\r\n", false, kBom + "a\r\n\r\n\r\nb\r\n"},
        FileCase{"LastLineWithoutBreakGetsCrLf", "a\nb", false, kBom + "a\r\nb\r\n"},
        // EF BB is no character of code page 932: one substitute, then ｻ and ｿ.
        FileCase{"LeadingUtf8BomKeptAsAnsiCharacters", "\xEF\xBB\xBFx\r\n", false,
                 kBom + "\xE3\x83\xBB\xEF\xBD\xBB\xEF\xBD\xBFx\r\n"},
        FileCase{"JapaneseComesOutInUtf8", "写真,1,2,3,4,5,6,運動会\r\n遠足\r\n", true,
                 kBom + "\xE5\x86\x99\xE7\x9C\x9F,1,2,3,4,5,6,2," + kSmall +
                     ",50,\xE9\x81\x8B\xE5\x8B\x95\xE4\xBC\x9A\r\n\xE9\x81\xA0\xE8\xB6\xB3\r\n"},
        FileCase{"EmptyFileGivesByteOrderMarkAlone", "", false, kBom},
        FileCase{"NulFirstGivesByteOrderMarkAlone", std::string("\0a,b\r\n", 6), false, kBom}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ failures

enum class Setup { NoSerialInfo, ReadFails, WriteFails, ProjectFileExists };

struct FailureCase {
  const char* name;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
  Setup setup;
  convert::PriceListResult expected;
  const char* projectFileAfter;  // nullptr: no project file
};

class ConvertFileFailure : public PriceListFiles,
                           public testing::WithParamInterface<FailureCase> {};

TEST_P(ConvertFileFailure, ReturnsItsCodeAndLeavesNoProjectFileOfItsOwn) {
  const FailureCase& c = GetParam();
  // All setups but NoSerialInfo start from a line that would convert, so the failure can come from
  // nothing but the condition under test.
  if (c.setup != Setup::NoSerialInfo) WriteBytes(prefix_.HostC(kSerialInfoHost), "A,B,C,D,E,F,G,H\r\n");
  if (c.setup == Setup::ProjectFileExists) WriteBytes(prefix_.HostC(kProjectFileHost), "older");
  // The two setups that inject no fault get Create here as well, but the hook below is not
  // installed for them and the value goes unused.
  const platform::FileOp failing =
      c.setup == Setup::ReadFails ? platform::FileOp::OpenRead : platform::FileOp::Create;
  if (c.setup == Setup::ReadFails || c.setup == Setup::WriteFails)
    platform::SetFaultHookForTesting([failing](platform::FileOp op, platform::TextView) {
      // Zero lets the operation go on, and any other value is the error it fails with.
      return op == failing ? platform::ErrorAccessDenied() : 0;
    });

  EXPECT_EQ(convert::ConvertPriceList(kSerialInfo, kProjectFile, u"50").result, c.expected);

  // Cleared first, so that the checks below do not run into the injected fault themselves.
  platform::SetFaultHookForTesting({});
  const auto host = prefix_.HostC(kProjectFileHost);
  if (c.projectFileAfter)
    EXPECT_EQ(ReadBytes(host), c.projectFileAfter);
  else
    EXPECT_FALSE(std::filesystem::exists(host));
  // A failed conversion must leave the source file as it was, byte for byte.
  if (c.setup != Setup::NoSerialInfo)
    EXPECT_EQ(ReadBytes(prefix_.HostC(kSerialInfoHost)), "A,B,C,D,E,F,G,H\r\n");
}

// A project file that already exists gives WriteFailed, the same result as a create that is
// denied. What sets the case apart is that "older" must still be the content afterwards.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConvertFileFailure,
    testing::Values(FailureCase{"MissingSerialInfo", Setup::NoSerialInfo, convert::PriceListResult::NoSerialInfo, nullptr},
                    FailureCase{"ReadingFails", Setup::ReadFails, convert::PriceListResult::ReadFailed, nullptr},
                    FailureCase{"WritingFails", Setup::WriteFails, convert::PriceListResult::WriteFailed, nullptr},
                    FailureCase{"ExistingProjectFileNeverReplaced", Setup::ProjectFileExists, convert::PriceListResult::WriteFailed,
                                "older"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
