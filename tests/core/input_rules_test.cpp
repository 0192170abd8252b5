// The form's rules for keys, typed text and copying, as both windows ask them:
// which button Enter clicks, what the unit price edit accepts, and the text Ctrl+C
// copies from the grid.
#include "form/input_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using form::ControlId;

// ---------------------------------------------------------------- Enter

struct EnterCase {
  const char* name;
  // Empty when no control has the focus, as when the form itself takes the key.
  std::optional<ControlId> focused;
  bool focusUsesEnter;
  bool autoRepeat;
  // Buttons that can be clicked at this moment; one left out stands for a disabled button.
  std::set<ControlId> clickable;
  form::EnterAnswer answer;
};

const std::set<ControlId> kAllButtons = {ControlId::BitBtn1, ControlId::BitBtn2, ControlId::BitBtn3,
                                         ControlId::BitBtn4};

class EnterRule : public testing::TestWithParam<EnterCase> {};

TEST_P(EnterRule, ClicksTheFocusedButtonOrTheDefaultOnAFreshPressOnly) {
  const EnterCase& c = GetParam();
  // The rule asks about buttons through a callback, so it needs no window here; the lambda answers
  // from the case's set.
  const form::EnterAnswer answer = form::AnswerEnter(
      {c.focused, c.focusUsesEnter, c.autoRepeat}, [&](ControlId button) { return c.clickable.count(button) > 0; });
  EXPECT_EQ(answer.leaveToFocus, c.answer.leaveToFocus);
  EXPECT_EQ(answer.click, c.answer.click);
}

// The order of the checks shows in the mixed cases. With focusUsesEnter set, the key is left to
// the control even on a repeat, so leaveToFocus is true with autoRepeat on. Otherwise a repeat
// clicks nothing. Only then does a button get picked: the focused one, or else BitBtn4. With Edit1
// focused and BitBtn4 missing from the set, the answer is no click rather than another button.
INSTANTIATE_TEST_SUITE_P(
    Presses, EnterRule,
    testing::Values(
        EnterCase{"InAnEditClicksTheDefault", ControlId::Edit1, false, false, kAllButtons, {false, ControlId::BitBtn4}},
        EnterCase{"OnTheFormClicksTheDefault", std::nullopt, false, false, kAllButtons, {false, ControlId::BitBtn4}},
        EnterCase{"InTheGridClicksTheDefault", ControlId::StringGrid1, false, false, kAllButtons,
                  {false, ControlId::BitBtn4}},
        EnterCase{"OnAButtonClicksIt", ControlId::BitBtn2, false, false, kAllButtons, {false, ControlId::BitBtn2}},
        EnterCase{"DefaultDisabledDoesNothing", ControlId::Edit1, false, false,
                  {ControlId::BitBtn1, ControlId::BitBtn2, ControlId::BitBtn3}, {false, std::nullopt}},
        EnterCase{"HeldKeyRepeatDoesNothing", ControlId::Edit1, false, true, kAllButtons, {false, std::nullopt}},
        EnterCase{"HeldKeyRepeatOnAButtonDoesNothing", ControlId::BitBtn3, false, true, kAllButtons,
                  {false, std::nullopt}},
        EnterCase{"AControlUsingEnterKeepsIt", ControlId::Edit1, true, false, kAllButtons, {true, std::nullopt}},
        EnterCase{"AControlUsingEnterKeepsItsRepeats", ControlId::Edit1, true, true, kAllButtons,
                  {true, std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the unit price

struct PriceCase {
  const char* name;
  std::u16string proposed;
  std::u16string held;
};

class UnitPriceAccepted : public testing::TestWithParam<PriceCase> {};

TEST_P(UnitPriceAccepted, HoldsAsciiDigits) {
  // The expected text is wrapped in an optional so that an accepted empty text stays distinct from
  // a refusal: the Empty case must give a present, zero-length string, not nullopt.
  EXPECT_EQ(form::AcceptedUnitPrice(GetParam().proposed), std::optional<std::u16string>(GetParam().held));
}

// Full-width digits are turned into ASCII one by one, so 1２3 is held as 123. The text is not
// treated as a number: 050 keeps its leading zero. Five digits is the longest accepted length.
INSTANTIATE_TEST_SUITE_P(Texts, UnitPriceAccepted,
                         testing::Values(PriceCase{"AsciiDigits", u"50", u"50"},
                                         PriceCase{"FullWidthDigits", u"５０", u"50"},
                                         PriceCase{"MixedWidths", u"1２3", u"123"},
                                         PriceCase{"FiveDigits", u"99999", u"99999"},
                                         PriceCase{"LeadingZero", u"050", u"050"},
                                         PriceCase{"Empty", u"", u""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedPriceCase {
  const char* name;
  std::u16string proposed;
};

class UnitPriceRefused : public testing::TestWithParam<RefusedPriceCase> {};

// A refusal is nullopt, with no partly corrected text in it; a caller has nothing to put into the
// edit.
TEST_P(UnitPriceRefused, KeepsTheOldText) { EXPECT_EQ(form::AcceptedUnitPrice(GetParam().proposed), std::nullopt); }

// One bad character refuses the whole text: "5 " is not trimmed to 5 and "1,000" does not lose its
// comma. The limit of five counts characters of either width, so six full-width digits are refused
// too. Superscript and Arabic-Indic digits are digits to Unicode but not to this rule.
INSTANTIATE_TEST_SUITE_P(Texts, UnitPriceRefused,
                         testing::Values(RefusedPriceCase{"ThousandsComma", u"1,000"},
                                         RefusedPriceCase{"FullWidthComma", u"１，０００"},
                                         RefusedPriceCase{"SixDigits", u"123456"},
                                         RefusedPriceCase{"SixFullWidthDigits", u"１２３４５６"},
                                         RefusedPriceCase{"Minus", u"-5"},
                                         RefusedPriceCase{"DecimalPoint", u"1.5"},
                                         RefusedPriceCase{"Space", u"5 "},
                                         RefusedPriceCase{"IdeographicSpace", u"5\u3000"},
                                         RefusedPriceCase{"Yen", u"¥50"},
                                         RefusedPriceCase{"KanjiNumeral", u"五十"},
                                         RefusedPriceCase{"ArabicIndicDigit", u"\u0665"},
                                         RefusedPriceCase{"Superscript", u"5\u00B2"},
                                         RefusedPriceCase{"LineEnd", u"50\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SelectionCase {
  const char* name;
  std::u16string text;
  // Offsets in UTF-16 units. They are equal for a bare caret, and may come in reverse order or lie
  // beyond the text.
  size_t start, end;
  std::u16string inserted;
  std::u16string result;
};

class ReplacedSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(ReplacedSelection, IsWhatTheEditWouldHold) {
  const SelectionCase& c = GetParam();
  EXPECT_EQ(form::ReplaceSelection(c.text, c.start, c.end, c.inserted), c.result);
}

// For 12345 with 1 and 4, the units before 1 and from 4 on are kept around the inserted text: 1 +
// 9 + 5. Offsets 4 and 1 select the same middle part, so inserting nothing leaves 15. Offsets 7
// and 9 on the two-unit text 50 are both pulled back to its end, which makes the insertion an
// append: 501.
INSTANTIATE_TEST_SUITE_P(Edits, ReplacedSelection,
                         testing::Values(SelectionCase{"CaretAtEnd", u"50", 2, 2, u"0", u"500"},
                                         SelectionCase{"CaretAtStart", u"50", 0, 0, u"1", u"150"},
                                         SelectionCase{"SelectionReplaced", u"12345", 1, 4, u"9", u"195"},
                                         SelectionCase{"SelectionBackwards", u"12345", 4, 1, u"", u"15"},
                                         SelectionCase{"BeyondTheText", u"50", 7, 9, u"1", u"501"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- copying rows

struct CopyCase {
  const char* name;
  // Grid rows, both ends included. Row 0 holds the headers, so data starts at 1.
  int first, last;
  std::u16string copied;
};

class CopiedRows : public testing::TestWithParam<CopyCase> {};

TEST_P(CopiedRows, AreTheHighlightedCellsSeparatedByTabs) {
  history::HistoryGrid grid;
  for (int col = 0; col < history::kColumnCount; ++col) grid.SetCell(col, 0, form::kGridColumns[static_cast<size_t>(col)].header);
  // Both arrays are indexed up to kColumnCount, so a new column needs a new entry in each; without
  // it the loop below would read past their ends.
  const std::u16string row1[] = {u"    1", u"卒業2024", u"2024/03/01", u"C:\\a.csv", u"D:\\写真", u"scode=1", u"2", u""};
  const std::u16string row2[] = {u"    2", u"遠足\t春", u"2024/04/01", u"C:\\b.csv", u"D:\\b", u"scode=2", u"1",
                                 history::StatusNoSerialFolder};
  for (int col = 0; col < history::kColumnCount; ++col) {
    grid.SetCell(col, 1, row1[col]);
    grid.SetCell(col, 2, row2[col]);
  }
  // Rows 1 and 2 are filled by now; row 3 is left unset for the case that copies an empty row.
  EXPECT_EQ(form::RowsAsTabSeparated(grid, GetParam().first, GetParam().last, u"\r\n"), GetParam().copied);
}

// The first column, with the padded number, is not copied, so eight cells give seven fields and
// six tabs. Empty cells keep their place: row 1 ends in a tab because its last cell is empty, and
// the unset row is six tabs. A tab inside a cell turns into a space, as it would otherwise shift
// the later fields by one. The line end stands between rows, not after the last.
INSTANTIATE_TEST_SUITE_P(
    Rows, CopiedRows,
    testing::Values(
        CopyCase{"OneRow", 1, 1, u"卒業2024\t2024/03/01\tC:\\a.csv\tD:\\写真\tscode=1\t2\t"},
        CopyCase{"ATabInACellBecomesASpace", 2, 2, u"遠足 春\t2024/04/01\tC:\\b.csv\tD:\\b\tscode=2\t1\t連番フォルダ無し"},
        CopyCase{"TwoRowsOneLineEach", 1, 2,
                 u"卒業2024\t2024/03/01\tC:\\a.csv\tD:\\写真\tscode=1\t2\t\r\n"
                 u"遠足 春\t2024/04/01\tC:\\b.csv\tD:\\b\tscode=2\t1\t連番フォルダ無し"},
        CopyCase{"AnEmptyRowIsItsTabs", 3, 3, u"\t\t\t\t\t\t"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
