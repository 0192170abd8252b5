/*
 * Stores texts in one arena and reads them back through views, checking contents, the zero unit
 * after each one, and that earlier views stay valid while it grows. Add hands out a small
 * reference and View turns it into a string view over the arena's memory, so no view may outlive
 * its arena.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/text_arena.h"

using history::TextArena;
using history::TextRef;

struct StoredTextCase {
  const char* name;
  std::u16string text;
};

class StoredText : public testing::TestWithParam<StoredTextCase> {};

TEST_P(StoredText, ReadsBackFollowedByAZeroUnit) {
  TextArena arena;
  arena.Add(u"before");
  const std::u16string_view stored = arena.View(arena.Add(GetParam().text));
  EXPECT_EQ(stored, GetParam().text);
  // Reads one unit past the view on purpose: the terminator is stored but not counted in size().
  EXPECT_EQ(stored.data()[stored.size()], u'\0');
}

INSTANTIATE_TEST_SUITE_P(
    Arena, StoredText,
    testing::Values(StoredTextCase{"Empty", u""},
                    StoredTextCase{"OneUnit", u"1"},
                    StoredTextCase{"Japanese", u"保存先フォルダ無し"},
                    StoredTextCase{"LongestSearchedForItsEnd", std::u16string(255, u'x')},
                    StoredTextCase{"ShortestCounted", std::u16string(256, u'x')},
                    StoredTextCase{"HoldsAZeroUnit", std::u16string(u"a\0b", 3)},
                    StoredTextCase{"OnlyZeroUnits", std::u16string(2, u'\0')},
                    StoredTextCase{"LargerThanAChunk", std::u16string(70000, u'\x8868')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredText, TheDefaultReferenceIsTheEmptyText) {
  TextArena arena;
  EXPECT_EQ(arena.View(TextRef()), u"");
  EXPECT_EQ(arena.Add(u""), TextRef());
}

// Texts never move: views taken early read the same units at the same place after
// many more texts filled chunks, took chunks of their own, or copied earlier ones.
TEST(StoredText, ViewsStayWhereTheyAreWhileTextsAreAdded) {
  TextArena arena;
  std::vector<std::u16string> expected;
  std::vector<std::u16string_view> views;
  for (size_t i = 0; i < 60000; ++i) {
    // Seven texts (i = 0, 9973, up to 59838) have at least 66000 units; the others have 5 to 44.
    std::u16string text = i % 9973 == 0 ? std::u16string(66000 + i % 7, u'L') : u"cell " + std::u16string(i % 40, u'x');
    const bool copy = i % 101 == 100;  // the arena's own text, added again
    // For a copy such as i = 100, Add gets views[50], which points into the memory Add may be
    // extending.
    views.push_back(arena.View(arena.Add(copy ? views[i / 2] : std::u16string_view(text))));
    expected.push_back(copy ? expected[i / 2] : std::move(text));
  }
  for (size_t i = 0; i < views.size(); ++i) ASSERT_EQ(views[i], expected[i]) << i;
}
