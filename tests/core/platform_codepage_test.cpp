// Code page 932 and UTF-8 conversions of the platform layer.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/codepage.h"
#include "platform/testing.h"
#include "support/test_support.h"

namespace {

using platform::AnsiToText;
using platform::TextToAnsi;
using testsupport::Sjis;
using testsupport::U16;

// Checks the conversions between code page 932 bytes, UTF-16 text and UTF-8. The code page suites
// derive from this fixture, so a build for another code page skips them before a test body runs,
// while the UTF-8 suites stand on gtest's own base and run in every build. Tables of rows pin
// chosen cases in both directions, and loops over bytes and units with seeded noise cover what the
// rows leave out.
class CodePage932 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform::AnsiCodePage() != 932) GTEST_SKIP() << "built for another code page";
  }
};

// ---------------------------------------------------------------- round trips

struct RoundTripRow {
  // Becomes the last part of the test's name through the lambda at the end of the table, so it has
  // to be unique within its suite and a plain identifier; gtest rejects blanks and dashes.
  const char* name;
  std::string utf8;
  std::string bytes;  // the expected code page bytes; empty: take glibc's encoding
};

// WithParamInterface rather than TestWithParam: the latter brings its own ::testing::Test, which
// would be a second one beside the fixture's.
class RoundTrip : public CodePage932, public ::testing::WithParamInterface<RoundTripRow> {};

TEST_P(RoundTrip, DecodesAndEncodesBack) {
  const RoundTripRow& row = GetParam();
  const std::string bytes = row.bytes.empty() ? Sjis(row.utf8) : row.bytes;
  // Each direction is held against fixed data, not against the other's result, so two errors that
  // cancel each other still show.
  EXPECT_EQ(AnsiToText(bytes), U16(row.utf8));
  EXPECT_EQ(TextToAnsi(U16(row.utf8)), bytes);
}

// Trail bytes 5C and 7C are also ASCII backslash and vertical bar, so a pair has to be taken
// whole: 95 5C is one kanji, not a stray byte and a path separator. The Windows-only bytes 80, A0,
// FD, FE and FF pair with U+0080 and U+F8F0 to U+F8F3.
INSTANTIATE_TEST_SUITE_P(
    Platform, RoundTrip,
    ::testing::Values(
        RoundTripRow{"Ascii", "C:\\Kestrel3\\projects\\work_log.txt", ""},
        RoundTripRow{"TrailByte5C", "表ソ能十", "\x95\x5C\x83\x5C\x94\x5C\x8F\x5C"},
        RoundTripRow{"TrailByte7C", "榎", "\x89\x7C"},
        RoundTripRow{"NecExtensions", "①Ⅲ㈱", "\x87\x40\x87\x56\x87\x8A"},
        RoundTripRow{"IbmExtension", "髙", "\xFB\xFC"},
        RoundTripRow{"HalfWidthKatakana", "ｶﾀｶﾅ", "\xB6\xC0\xB6\xC5"},
        RoundTripRow{"WaveDash", "～", "\x81\x60"},
        RoundTripRow{"Mixed", "連番フォルダ\\2024年 ①組,ｶﾒﾗ", ""},
        RoundTripRow{"UserDefinedArea", "\xEE\x80\x80", "\xF0\x40"},
        RoundTripRow{"WindowsOnlyBytes", "\xC2\x80\xEF\xA3\xB0\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3",
                     "\x80\xA0\xFD\xFE\xFF"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- decoding

struct DecodeRow {
  const char* name;
  // A row with a zero byte must give the length, or the string ends at the zero and the bytes
  // behind it never reach the test.
  std::string bytes;
  std::u16string text;
};

class Decode : public CodePage932, public ::testing::WithParamInterface<DecodeRow> {};

TEST_P(Decode, GivesText) {
  EXPECT_EQ(AnsiToText(GetParam().bytes), GetParam().text);
  // Starting from "x" shows that the appending forms keep what the string already holds.
  std::u16string appended = u"x";
  platform::AppendAnsiAsText(GetParam().bytes, appended);
  EXPECT_EQ(appended, u"x" + GetParam().text);
  std::string utf8 = "x";
  platform::AppendAnsiAsUtf8(GetParam().bytes, utf8);
  EXPECT_EQ(utf8, "x" + platform::TextToUtf8(GetParam().text));
}

// A lead byte without a valid partner gives U+30FB and uses up only itself; the next byte is
// decoded afresh. So 81 7F 95 5C gives U+30FB, 7F and U+8868, and in EF BB BF the last two bytes
// come out as half-width katakana. Literals are split before "A" and "B" because a hex escape
// would swallow those letters as digits.
INSTANTIATE_TEST_SUITE_P(
    Platform, Decode,
    ::testing::Values(
        DecodeRow{"Empty", "", u""},
        DecodeRow{"StopsAtZeroByte", std::string("AB\0\x95\x5C", 5), u"AB"},
        DecodeRow{"LoneLeadByteAtEnd", "A\x81", u"A\u30FB"},
        DecodeRow{"LeadByteBeforeBlankKeepsBlank", "\x81\x20" "B", u"\u30FB B"},
        DecodeRow{"LeadByteBeforeKanji", "\x81\x7F\x95\x5C", u"\u30FB\x7F\u8868"},
        DecodeRow{"LeadByteBeforeWindowsOnlyByte", "\x81\xFD", u"\u30FB\uF8F1"},
        DecodeRow{"Byte80", "a\x80z", u"a\u0080z"},
        DecodeRow{"ByteA0", "\xA0", u"\uF8F0"},
        DecodeRow{"BytesFDtoFF", "\xFD\xFE\xFF", u"\uF8F1\uF8F2\uF8F3"},
        DecodeRow{"Utf8ByteOrderMark", "\xEF\xBB\xBF" "A", u"\u30FB\uFF7B\uFF7F" "A"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every single byte, every lead/trail pair and random noise decode without fail,
// never to more characters than bytes, and encode back without fail (a substitute
// takes two bytes).
TEST_F(CodePage932, AnyBytesDecode) {
  // Starts at 1 because a zero byte ends the decoding.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(AnsiToText(one).size(), 1u) << b;
    for (int t = 1; t < 256; ++t) {
      const std::string two{static_cast<char>(b), static_cast<char>(t)};
      const std::u16string text = AnsiToText(two);
      ASSERT_TRUE(text.size() == 1 || text.size() == 2) << b << " " << t;
      // Two characters at most, each of two bytes at most. The result can outgrow the input: a
      // lone 81 becomes U+30FB, which encodes to two bytes.
      EXPECT_LE(TextToAnsi(text).size(), 4u);
    }
  }
  // The fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 255 + 1);
    const std::u16string text = AnsiToText(bytes);
    EXPECT_LE(text.size(), bytes.size());
    EXPECT_LE(TextToAnsi(text).size(), 2 * bytes.size());
  }
}

#ifndef _WIN32
// The tables the conversions run on give what glibc gives call by call: every
// single byte, every pair, every UTF-16 unit, and random text of both kinds.
TEST_F(CodePage932, TablesGiveWhatGlibcGives) {
  // Without the tables in use, the comparisons below would say nothing about them.
  ASSERT_TRUE(platform::detail::AnsiTablesInUseForTesting());
  using platform::detail::AnsiToTextByIconvForTesting;
  using platform::detail::TextToAnsiByIconvForTesting;
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    ASSERT_EQ(AnsiToText(one), AnsiToTextByIconvForTesting(one)) << b;
    for (int t = 1; t < 256; ++t) {
      // The 'z' shows how many bytes were used up. It is also a valid trail byte (7A), so when the
      // second byte is a lead byte not taken by the first, it can pair with the 'z'.
      const std::string two{static_cast<char>(b), static_cast<char>(t), 'z'};
      ASSERT_EQ(AnsiToText(two), AnsiToTextByIconvForTesting(two)) << b << " " << t;
    }
  }
  // The counter is wider than char16_t, which would wrap to 0 and never reach the end. Lone
  // surrogates are among the units.
  for (uint32_t c = 1; c < 0x10000; ++c) {
    const std::u16string unit(1, static_cast<char16_t>(c));
    ASSERT_EQ(TextToAnsi(u"a" + unit), TextToAnsiByIconvForTesting(u"a" + unit)) << c;
  }
  std::mt19937 random(20261214);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 200, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 255 + 1);
    ASSERT_EQ(AnsiToText(bytes), AnsiToTextByIconvForTesting(bytes));
    std::u16string text(random() % 50, u'\0');
    // About two of three units fall in 3000 to 9FFF, where kana and most common kanji lie; the
    // rest can be any unit, zero and surrogates included.
    for (char16_t& c : text) c = static_cast<char16_t>(random() % 3 ? 0x3000 + random() % 0x7000 : random() % 0x10000);
    ASSERT_EQ(TextToAnsi(text), TextToAnsiByIconvForTesting(text));
  }
}
#endif

// ---------------------------------------------------------------- encoding

struct EncodeRow {
  const char* name;
  std::u16string text;
  std::string bytes;
};

class EncodeUnencodable : public CodePage932, public ::testing::WithParamInterface<EncodeRow> {};

TEST_P(EncodeUnencodable, BecomesQuestionMark) {
  EXPECT_EQ(TextToAnsi(GetParam().text), GetParam().bytes);
}

// One "?" stands for one character, not one unit: the emoji's surrogate pair gives a single mark,
// and so does a lone surrogate. U+301C is refused here, while the look-alike in the round trip
// table owns the bytes 81 60.
INSTANTIATE_TEST_SUITE_P(
    Platform, EncodeUnencodable,
    ::testing::Values(
        EncodeRow{"EmojiIsOneCharacter", u"a\U0001F600b", "a?b"},
        EncodeRow{"AccentedLatin", u"caf\u00E9", "caf?"},
        EncodeRow{"BetweenKanji", u"\u8868\u00E9\u8868", "\x95\x5C?\x95\x5C"},
        EncodeRow{"LoneHighSurrogateAtEnd", u"A\xD800", "A?"},
        EncodeRow{"LoneLowSurrogate", std::u16string(u"\xDC00" u"B"), "?B"},
        EncodeRow{"Hangul", u"\uD55C", "?"},
        // Look-alikes glibc would map one way; Windows holds none of them.
        EncodeRow{"YenSignDoesNotBecomeBackslash", u"C:\\a\u00A5b", "C:\\a?b"},
        EncodeRow{"WaveDashU301C", u"\u8868\u301C", "\x95\x5C?"},
        EncodeRow{"MinusSignAndEmDash", u"\u2212\u2014x", "??x"},
        EncodeRow{"CentPoundNotDoubleBarOverline", u"\u00A2\u00A3\u00AC\u2016\u203E", "?????"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- UTF-8

struct Utf8Row {
  const char* name;
  std::string utf8;
  std::u16string text;
};

class Utf8RoundTrip : public ::testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8RoundTrip, IsLossless) {
  EXPECT_EQ(platform::Utf8ToText(GetParam().utf8), GetParam().text);
  EXPECT_EQ(platform::TextToUtf8(GetParam().text), GetParam().utf8);
}

// Unlike the code page decoding, a zero does not end the text. With 254 letters in front, the
// first kanji takes bytes 254 to 256 and so crosses the border at 256; with 255, the pair's two
// units lie on either side of it. The 200 kanji make 600 bytes in threes, so no multiple of 256
// within them falls between two characters.
INSTANTIATE_TEST_SUITE_P(
    Platform, Utf8RoundTrip,
    ::testing::Values(Utf8Row{"Empty", "", u""},
                      Utf8Row{"Ascii", "work_log.txt", u"work_log.txt"},
                      Utf8Row{"TwoBytes", "caf\xC3\xA9", u"caf\u00E9"},
                      Utf8Row{"Japanese", "\xE9\x80\xA3\xE7\x95\xAA", u"\u9023\u756A"},
                      Utf8Row{"SurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      Utf8Row{"EmbeddedZero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      // around the encoder's pieces of 256 bytes
                      Utf8Row{"AsciiPastAPiece", std::string(700, 'a'), std::u16string(700, u'a')},
                      Utf8Row{"JapaneseAcrossAPiece", std::string(254, 'a') + "\xE9\x80\xA3\xE7\x95\xAA" + "b",
                              std::u16string(254, u'a') + u"\u9023\u756A" + u"b"},
                      Utf8Row{"PairAtAPieceEnd", std::string(255, 'a') + "\xF0\x9F\x98\x80" + std::string(300, 'c'),
                              std::u16string(255, u'a') + u"\U0001F600" + std::u16string(300, u'c')},
                      Utf8Row{"OnlyJapanese", [] { std::string s; for (int i = 0; i < 200; ++i) s += "\xE9\x80\xA3"; return s; }(),
                              std::u16string(200, u'\u9023')}),
    [](const auto& info) { return std::string(info.param.name); });

class Utf8Malformed : public ::testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8Malformed, BecomesReplacement) {
  // An empty utf8 turns the row round: its text is then the input to the encoder. The expected
  // bytes are fixed here, so a further row of this kind would have to give the same result.
  if (GetParam().utf8.empty())
    EXPECT_EQ(platform::TextToUtf8(GetParam().text), "\xEF\xBF\xBD" "A");
  else
    EXPECT_EQ(platform::Utf8ToText(GetParam().utf8), GetParam().text);
}

// Each byte that cannot be used gives its own U+FFFD: the cut-off E9 80 gives two, the encoded
// surrogate ED A0 80 three. A valid byte after a bad one survives, as the 5C after 95 does.
INSTANTIATE_TEST_SUITE_P(
    Platform, Utf8Malformed,
    ::testing::Values(Utf8Row{"StrayContinuation", "\x80" "A", u"\uFFFD" "A"},
                      Utf8Row{"TruncatedAtEnd", "A\xE9\x80", u"A\uFFFD\uFFFD"},
                      Utf8Row{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      Utf8Row{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Row{"ShiftJisBytes", "\x95\x5C", u"\uFFFD\\"},
                      Utf8Row{"UnpairedSurrogateToUtf8", "", std::u16string(u"\xDC00" u"A")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
