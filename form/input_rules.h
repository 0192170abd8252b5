#pragma once
// The form's rules for what the keyboard, the input method and the clipboard
// bring in and take out, the same for both windows: which button Enter clicks,
// what the unit price edit may hold, and the text Ctrl+C copies from the grid.
// A window asks these rules and does what they answer; it keeps none of its own.

#include <functional>
#include <optional>

#include "form/form_design.h"
#include "history/history_grid.h"

namespace form {

// ---------------------------------------------------------------- Enter

// A press of Enter as the window saw it.
struct EnterPress {
  std::optional<ControlId> focused;  // the designed control holding the focus; nothing: the form itself
  bool focusUsesEnter = false;       // the focused widget takes Enter itself (a multi-line edit)
  bool autoRepeat = false;           // sent again by the keyboard while the key is held down
};

// What the window does with that press: it leaves the key to the focused widget,
// or it takes the key and clicks `click` (nothing: the key does nothing).
struct EnterAnswer {
  bool leaveToFocus = false;
  std::optional<ControlId> click;
  friend bool operator==(const EnterAnswer&, const EnterAnswer&) = default;
};

// Enter on a button clicks that button; anywhere else in the form it clicks the
// default button. A button that `clickable` says no to (disabled, hidden) does not
// react. Only a fresh press acts: the auto-repeat of a held key never clicks, so
// holding Enter starts one conversion, not two.
EnterAnswer AnswerEnter(const EnterPress& press, const std::function<bool(ControlId)>& clickable);

// ---------------------------------------------------------------- the unit price

// Edit3 holds nothing but up to kUnitPriceMaxLength ASCII digits, whichever way
// text arrives (typing, the input method, paste, drag and drop). Given the text
// the edit would hold after a change, this is the text it holds instead: the same
// with full-width digits made ASCII digits; nothing when it would hold anything
// else, and the edit then keeps the text it had.
std::optional<Text> AcceptedUnitPrice(TextView proposed);

// `text` with the part from `selStart` to `selEnd` (UTF-16 units, in any order,
// clamped to the text) replaced by `inserted`: what an edit holds after it
// takes `inserted` at its selection.
Text ReplaceSelection(TextView text, size_t selStart, size_t selEnd, TextView inserted);

// ---------------------------------------------------------------- copying rows

// The grid's rows `first` to `last` as Ctrl+C copies them: one line per row, the
// cells of the columns a selection highlights (ColProjectName to ColStatus, not
// the row number) as the grid shows them, separated by tabs; a tab inside a cell
// becomes a space. Lines are joined by `lineEnd`, and the last has none.
Text RowsAsTabSeparated(const history::HistoryGrid& grid, int first, int last, TextView lineEnd);

}  // namespace form
