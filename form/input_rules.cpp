/*
 * Turns what a window reports into answers, keeping no state, so calls need no order. A caller can
 * build an edit's coming text with ReplaceSelection and let AcceptedUnitPrice judge it. Grid cells
 * are copied out, never changed.
 */
#include "form/input_rules.h"

#include <algorithm>

namespace form {

namespace {

constexpr char16_t kFullWidthZero = u'\uFF10';
constexpr char16_t kFullWidthNine = u'\uFF19';

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A digit, full-width or not, as an ASCII digit; nothing for anything else.
std::optional<char16_t> AsciiDigit(char16_t c) {
  if (IsAsciiDigit(c)) return c;
  // U+FF13 lies 3 past U+FF10, which gives u'3'.
  if (c >= kFullWidthZero && c <= kFullWidthNine) return static_cast<char16_t>(u'0' + (c - kFullWidthZero));
  return std::nullopt;
}

}  // namespace

EnterAnswer AnswerEnter(const EnterPress& press, const std::function<bool(ControlId)>& clickable) {
  // Tested before the repeat, so a held Enter still reaches a widget that uses it.
  if (press.focusUsesEnter) return {.leaveToFocus = true, .click = std::nullopt};
  if (press.autoRepeat) return {};
  const bool onButton = press.focused && Design(*press.focused).kind == ControlKind::BitBtn;
  const ControlId target = onButton ? *press.focused : kDefaultButton;
  if (!clickable(target)) return {};
  return {.click = target};
}

std::optional<Text> AcceptedUnitPrice(TextView proposed) {
  // Overlong text is refused whole, not cut; empty text passes and comes back empty, not as
  // nullopt.
  if (proposed.size() > static_cast<size_t>(kUnitPriceMaxLength)) return std::nullopt;
  Text accepted;
  accepted.reserve(proposed.size());
  for (char16_t c : proposed) {
    const std::optional<char16_t> digit = AsciiDigit(c);
    if (!digit) return std::nullopt;
    accepted += *digit;
  }
  return accepted;
}

Text ReplaceSelection(TextView text, size_t selStart, size_t selEnd, TextView inserted) {
  // For "12345" with selStart 4 and selEnd 1, from is 1 and to is 4, keeping "1" and "5".
  const size_t from = std::min({selStart, selEnd, text.size()});
  const size_t to = std::min(std::max(selStart, selEnd), text.size());
  Text result(text.substr(0, from));
  result += inserted;
  result += text.substr(to);
  return result;
}

Text RowsAsTabSeparated(const history::HistoryGrid& grid, int first, int last, TextView lineEnd) {
  Text copied;
  for (int row = first; row <= last; ++row) {
    if (row > first) copied += lineEnd;
    for (int col = kGridFixedCols; col < history::kColumnCount; ++col) {
      if (col > kGridFixedCols) copied += u'\t';
      Text cell(grid.Cell(col, row));
      // A tab left in the cell would read as an extra column.
      std::replace(cell.begin(), cell.end(), u'\t', u' ');
      copied += cell;
    }
  }
  return copied;
}

}  // namespace form
