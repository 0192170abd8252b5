#pragma once
// Edit3, the unit price, on Windows: an edit control that holds only what the
// form's unit price rule accepts (form::AcceptedUnitPrice), whichever way text
// arrives. Typed characters and the input method's characters are judged before
// the edit takes them, a paste before it is inserted, and the input method's
// result as a whole; full-width digits go in as ASCII digits, anything refused
// leaves the text as it was. Whatever else changes the text (a drop, another
// program's message) is judged afterwards, when the owner passes on the edit's
// EN_CHANGE, and is undone when refused.

#include "platform/windows_api.h"

namespace win32 {

// Puts the rule on `edit` (an edit control), from its present text on. The rule
// goes when the edit is destroyed.
void KeepUnitPriceRule(HWND edit);

// The owner calls this for each EN_CHANGE of the edit.
void UnitPriceChanged(HWND edit);

}  // namespace win32
