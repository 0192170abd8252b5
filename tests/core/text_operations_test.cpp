// Operations on text values: equality, position, part of a text, whole numbers
// from and to text, and NormalizeFolder.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "text/text.h"

namespace {

// Table rows print as their name when a test fails.
template <typename Row>
  requires requires(const Row& r) { r.name; }
// GoogleTest finds this function by argument-dependent lookup, which works because the row types
// live in the same unnamed namespace.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

using text::Text;

// Turns a row into the last part of its test's name, so names must be unique within an
// instantiation and use only letters, digits and underscores. The row type has to be spelled out
// where this is passed, as in RowName<EqualRow>, to pick the instance.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

struct EqualRow {
  std::string name;
  Text a, b;
  bool equal;
};
class EqualTest : public ::testing::TestWithParam<EqualRow> {};
// Compares in both orders, so a result that depends on which text comes first would fail, for
// example one that checks only the length of the first argument.
TEST_P(EqualTest, ComparesExactly) {
  EXPECT_EQ(text::Equal(GetParam().a, GetParam().b), GetParam().equal);
  EXPECT_EQ(text::Equal(GetParam().b, GetParam().a), GetParam().equal);
}
// The unequal rows rule out any folding before the comparison: upper and lower case, a trailing
// blank, and the full-width form U+FF21 of the letter A all count as differences.
INSTANTIATE_TEST_SUITE_P(Rows, EqualTest,
                         ::testing::Values(EqualRow{"BothEmpty", u"", u"", true},
                                           EqualRow{"Same", u"\u8868\u793A", u"\u8868\u793A", true},
                                           EqualRow{"CaseMatters", u"scode=", u"SCODE=", false},
                                           EqualRow{"TrailingBlankMatters", u"a", u"a ", false},
                                           EqualRow{"FullWidthIsOther", u"A", u"\uFF21", false}),
                         RowName<EqualRow>);

struct PosRow {
  std::string name;
  Text part, text;
  // Counted from 1, so that 0 is free to mean that the part does not occur.
  int position;
};
class PosTest : public ::testing::TestWithParam<PosRow> {};
TEST_P(PosTest, FindsFirstOccurrence) {
  EXPECT_EQ(text::Pos(GetParam().part, GetParam().text), GetParam().position);
}
// An empty part gives 0, whereas std::u16string::find would report a match at the very start, so
// the case needs its own handling. Positions count UTF-16 units, not code page bytes: U+30BD after
// U+8868 is at 2, although in code page 932 it would begin at byte 3.
INSTANTIATE_TEST_SUITE_P(Rows, PosTest,
                         ::testing::Values(PosRow{"AtStart", u"sc", u"scode=1", 1},
                                           PosRow{"FirstOfTwo", u",", u"a,b,c", 2},
                                           PosRow{"Absent", u"x", u"abc", 0},
                                           PosRow{"EmptyPart", u"", u"abc", 0},
                                           PosRow{"EmptyText", u"a", u"", 0},
                                           PosRow{"CaseMatters", u"A", u"abc", 0},
                                           PosRow{"LongerPart", u"abcd", u"abc", 0},
                                           PosRow{"Kanji", u"\u30BD", u"\u8868\u30BD", 2}),
                         RowName<PosRow>);

struct CopyRow {
  std::string name;
  Text text;
  // The start counts from 1, like the positions of Pos, so a found position can be used as a start
  // directly.
  int start, count;
  Text result;
};
class CopyTest : public ::testing::TestWithParam<CopyRow> {};
TEST_P(CopyTest, TakesPartOfText) {
  EXPECT_EQ(text::Copy(GetParam().text, GetParam().start, GetParam().count), GetParam().result);
}
// A start below 1 is raised to 1 without shortening the count: -5 with count 2 still gives "ab".
// In HugeCount, 2 + INT_MAX does not fit an int, so the count has to be limited by what is left of
// the text, here 3 - 2 + 1 = 2 characters, rather than by computing an end position first. In
// Middle, position 7 is the first character after the six of "scode=".
INSTANTIATE_TEST_SUITE_P(Rows, CopyTest,
                         ::testing::Values(CopyRow{"StartZeroCountsAsOne", u"abc", 0, 2, u"ab"},
                                           CopyRow{"NegativeStart", u"abc", -5, 2, u"ab"},
                                           CopyRow{"CutAtEnd", u"abc", 3, 5, u"c"},
                                           CopyRow{"StartPastEnd", u"abc", 4, 1, u""},
                                           CopyRow{"CountZero", u"abc", 1, 0, u""},
                                           CopyRow{"CountNegative", u"abc", 1, -1, u""},
                                           CopyRow{"Middle", u"scode=12", 7, 2, u"12"},
                                           CopyRow{"HugeCount", u"abc", 2, INT_MAX, u"bc"},
                                           CopyRow{"HugeStart", u"abc", INT_MAX, 1, u""}),
                         RowName<CopyRow>);

struct StrToIntRow {
  std::string name;
  Text text;
  int32_t expected;  // with the default 1
};
class StrToIntDefTest : public ::testing::TestWithParam<StrToIntRow> {};
// Runs for both instantiations below. They share one suite, so each needs its own prefix, Valid or
// GivesDefault.
TEST_P(StrToIntDefTest, ParsesWholeTextOrGivesDefault) {
  EXPECT_EQ(text::StrToIntDef(GetParam().text, 1), GetParam().expected);
}
// Hex digits after $, x, X, 0x or 0X form a 32-bit pattern that is read as a signed number, so
// $FFFFFFFF is -1 and 0x80000000 is INT32_MIN. A sign is applied afterwards: -$10 gives -16, and
// -$FFFFFFFF gives -(-1) = 1. Leading zeros do not count towards overflow, so the limit is on the
// value and not on the number of decimal digits.
INSTANTIATE_TEST_SUITE_P(
    Valid, StrToIntDefTest,
    ::testing::Values(StrToIntRow{"Twelve", u"12", 12}, StrToIntRow{"LeadingBlanks", u"  7", 7},
                      StrToIntRow{"LeadingZeros", u"007", 7}, StrToIntRow{"Zero", u"0", 0},
                      StrToIntRow{"Plus", u"+5", 5}, StrToIntRow{"Minus", u"-5", -5},
                      StrToIntRow{"BlanksThenSign", u"   -42", -42},
                      StrToIntRow{"Max", u"2147483647", INT32_MAX},
                      StrToIntRow{"Min", u"-2147483648", INT32_MIN},
                      StrToIntRow{"ManyLeadingZeros", u"000000000000000000012", 12},
                      StrToIntRow{"DollarHex", u"$1F", 31}, StrToIntRow{"LowerX", u"x1f", 31},
                      StrToIntRow{"UpperX", u"X1F", 31}, StrToIntRow{"ZeroX", u"0x10", 16},
                      StrToIntRow{"ZeroUpperX", u"0XfF", 255},
                      StrToIntRow{"EightFsIsMinusOne", u"$FFFFFFFF", -1},
                      StrToIntRow{"HighBitPattern", u"0x80000000", INT32_MIN},
                      StrToIntRow{"EightDigitsWithLeadingZeros", u"$0000000A", 10},
                      StrToIntRow{"MinusNegatesHexPattern", u"-$10", -16},
                      StrToIntRow{"MinusOfEightFs", u"-$FFFFFFFF", 1},
                      StrToIntRow{"PlusHex", u"+0x7fffffff", INT32_MAX}),
    RowName<StrToIntRow>);
INSTANTIATE_TEST_SUITE_P(
    GivesDefault, StrToIntDefTest,
    ::testing::Values(StrToIntRow{"Empty", u"", 1}, StrToIntRow{"BlanksOnly", u"   ", 1},
                      StrToIntRow{"TrailingBlank", u"7 ", 1}, StrToIntRow{"TooLarge", u"2147483648", 1},
                      StrToIntRow{"TooSmall", u"-2147483649", 1}, StrToIntRow{"Huge", u"99999999999999999999", 1},
                      StrToIntRow{"SignAlone", u"-", 1}, StrToIntRow{"DoubleSign", u"--1", 1},
                      StrToIntRow{"DollarAlone", u"$", 1}, StrToIntRow{"ZeroXAlone", u"0x", 1},
                      StrToIntRow{"NineHexDigits", u"$100000000", 1}, StrToIntRow{"BadHexDigit", u"$1G", 1},
                      StrToIntRow{"Tab", u"\t7", 1}, StrToIntRow{"FullWidthDigit", u"\uFF17", 1},
                      StrToIntRow{"IdeographicSpace", u"\u30007", 1}, StrToIntRow{"Decimal", u"1.5", 1},
                      StrToIntRow{"BlankAfterSign", u"- 1", 1}, StrToIntRow{"Letters", u"abc", 1},
                      StrToIntRow{"HexPrefixTwice", u"0x$1", 1}, StrToIntRow{"DoubleZeroX", u"00x1", 1}),
    RowName<StrToIntRow>);

struct NumberTextRow {
  std::string name;
  int32_t value;
  Text plain, row, file;  // "%i", "%5d", "%05d"
};
class NumberTextTest : public ::testing::TestWithParam<NumberTextRow> {};
// One value goes through all three formats, so a row shows side by side how padding differs and
// where it stops mattering.
TEST_P(NumberTextTest, FormatsAsPrintfWould) {
  EXPECT_EQ(text::IntToText(GetParam().value), GetParam().plain);
  EXPECT_EQ(text::RowNumberText(GetParam().value), GetParam().row);
  EXPECT_EQ(text::FileNumberText(GetParam().value), GetParam().file);
}
// Five is a minimum width: 123456 stays whole. The sign takes one of the five places and zeros go
// behind it, so -42 becomes "  -42" and "-0042". INT32_MIN has no positive counterpart in int32_t,
// so code that negates the value before converting it would overflow on the last row.
INSTANTIATE_TEST_SUITE_P(
    Rows, NumberTextTest,
    ::testing::Values(NumberTextRow{"Zero", 0, u"0", u"    0", u"00000"},
                      NumberTextRow{"Seven", 7, u"7", u"    7", u"00007"},
                      NumberTextRow{"FiveDigits", 12345, u"12345", u"12345", u"12345"},
                      NumberTextRow{"Wider", 123456, u"123456", u"123456", u"123456"},
                      NumberTextRow{"Negative", -42, u"-42", u"  -42", u"-0042"},
                      NumberTextRow{"Min", INT32_MIN, u"-2147483648", u"-2147483648", u"-2147483648"}),
    RowName<NumberTextRow>);

// U+8868 contains the backslash byte 5C in code page 932, yet it must come out as one character,
// distinct from the real backslash above it.
TEST(CharTextTest, HoldsOneCharacter) {
  EXPECT_EQ(text::CharText(u'\\'), u"\\");
  EXPECT_EQ(text::CharText(u'\u8868'), u"\u8868");
}

struct NormalizeRow {
  std::string name;
  // The adding text is the result when the second argument is true, the stripping text the result
  // when it is false.
  Text folder, adding, stripping;
};
class NormalizeFolderTest : public ::testing::TestWithParam<NormalizeRow> {};
TEST_P(NormalizeFolderTest, AddsOrStripsOneBackslash) {
  EXPECT_EQ(text::NormalizeFolder(GetParam().folder, true), GetParam().adding);
  EXPECT_EQ(text::NormalizeFolder(GetParam().folder, false), GetParam().stripping);
}
// A text of fewer than two characters becomes a lone backslash in both modes, even "C". Otherwise
// adding appends a backslash only where none stands at the end, and stripping removes just one, so
// two trailing separators become one and "C:\" becomes "C:". Only U+005C counts as a separator: a
// slash, the yen sign and U+8868 are ordinary characters.
INSTANTIATE_TEST_SUITE_P(
    Rows, NormalizeFolderTest,
    ::testing::Values(NormalizeRow{"Empty", u"", u"\\", u"\\"}, NormalizeRow{"OneChar", u"C", u"\\", u"\\"},
                      NormalizeRow{"Backslash", u"\\", u"\\", u"\\"},
                      NormalizeRow{"Drive", u"C:", u"C:\\", u"C:"},
                      NormalizeRow{"DriveRoot", u"C:\\", u"C:\\", u"C:"},
                      NormalizeRow{"Folder", u"C:\\Data", u"C:\\Data\\", u"C:\\Data"},
                      NormalizeRow{"FolderWithSeparator", u"C:\\Data\\", u"C:\\Data\\", u"C:\\Data"},
                      NormalizeRow{"TwoSeparators", u"C:\\Data\\\\", u"C:\\Data\\\\", u"C:\\Data\\"},
                      NormalizeRow{"SlashIsNoSeparator", u"C:/Data/", u"C:/Data/\\", u"C:/Data/"},
                      NormalizeRow{"KanjiWith5CTrailByte", u"C:\\\u8868", u"C:\\\u8868\\", u"C:\\\u8868"},
                      NormalizeRow{"YenSignIsNoSeparator", u"C:\\Data\u00A5", u"C:\\Data\u00A5\\",
                                   u"C:\\Data\u00A5"}),
    RowName<NormalizeRow>);

}  // namespace
