#include "UnitPriceEdit.h"

#include <commctrl.h>
#include <imm.h>

#include <optional>
#include <string>

#include "WinText.h"
#include "form/input_rules.h"

namespace win32 {

namespace {

constexpr UINT_PTR kSubclassId = 0x55505243;  // one rule per edit
constexpr wchar_t kRuleProperty[] = L"LumoraUnitPriceRule";
constexpr wchar_t kPasteKey = 0x16;           // Ctrl+V as WM_CHAR

struct Selection {
  DWORD start = 0;
  DWORD end = 0;
};

// What the rule remembers of one edit.
struct Rule {
  std::wstring accepted;          // the text after the last change the rule let in
  bool composing = false;         // an input method composition is open
  std::wstring textBeforeComposition;
  Selection selectionBeforeComposition;
  bool refusedResult = false;     // the composition's result was refused: its text goes at the end
  bool restoring = false;         // the rule itself is setting the text
};

std::wstring TextOf(HWND edit) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  return text;
}

Selection SelectionOf(HWND edit) {
  Selection selection;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selection.start), reinterpret_cast<LPARAM>(&selection.end));
  return selection;
}

// The text the edit would hold with `inserted` at `selection` of `text`, as the
// rule lets it in; nothing when refused.
std::optional<std::wstring> Judge(const std::wstring& text, Selection selection, const std::wstring& inserted) {
  const std::optional<form::Text> accepted =
      form::AcceptedUnitPrice(form::ReplaceSelection(FromWide(text), selection.start, selection.end, FromWide(inserted)));
  if (!accepted) return std::nullopt;
  return ToWide(*accepted);
}

// The part of `judged` that stands where `inserted` went in.
std::wstring InsertedPart(const std::wstring& judged, Selection selection, size_t insertedLength) {
  return judged.substr(std::min(selection.start, selection.end), insertedLength);
}

void Refuse() { MessageBeep(MB_OK); }

void SetText(HWND edit, Rule& rule, const std::wstring& text, Selection selection) {
  rule.restoring = true;
  SetWindowTextW(edit, text.c_str());
  SendMessageW(edit, EM_SETSEL, selection.start, selection.end);
  rule.restoring = false;
}

// The edit's text as it stands is judged whole: let in (in the rule's form) or
// put back to the text last let in.
void Check(HWND edit, Rule& rule) {
  const std::wstring text = TextOf(edit);
  const Selection selection = SelectionOf(edit);
  if (const std::optional<form::Text> accepted = form::AcceptedUnitPrice(FromWide(text))) {
    const std::wstring judged = ToWide(*accepted);
    if (judged != text) SetText(edit, rule, judged, selection);
    rule.accepted = judged;
    return;
  }
  Refuse();
  const DWORD end = static_cast<DWORD>(rule.accepted.size());
  SetText(edit, rule, rule.accepted, {end, end});
}

std::optional<std::wstring> ClipboardText(HWND edit) {
  if (!OpenClipboard(edit)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = std::wstring(chars);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

std::wstring CompositionResult(HWND edit) {
  std::wstring result;
  if (HIMC context = ImmGetContext(edit)) {
    const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
    if (bytes > 0) {
      result.resize(static_cast<size_t>(bytes) / sizeof(wchar_t));
      ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), static_cast<DWORD>(bytes));
    }
    ImmReleaseContext(edit, context);
  }
  return result;
}

// A typed character, or one the input method sends: control characters (Backspace,
// Ctrl+C, ...) go to the edit as they are, Ctrl+V pastes through the rule, anything
// else goes in only as the rule lets it.
LRESULT OnChar(HWND edit, Rule& rule, wchar_t typed, LPARAM keyData) {
  if (typed == kPasteKey) return SendMessageW(edit, WM_PASTE, 0, 0);
  if (typed < L' ' || typed == 0x7F || rule.composing) return DefSubclassProc(edit, WM_CHAR, typed, keyData);
  const Selection selection = SelectionOf(edit);
  const std::optional<std::wstring> judged = Judge(TextOf(edit), selection, std::wstring(1, typed));
  if (!judged) {
    Refuse();
    return 0;
  }
  return DefSubclassProc(edit, WM_CHAR, InsertedPart(*judged, selection, 1)[0], keyData);
}

LRESULT OnPaste(HWND edit) {
  const std::optional<std::wstring> pasted = ClipboardText(edit);
  if (!pasted || pasted->empty()) return 0;
  const Selection selection = SelectionOf(edit);
  const std::optional<std::wstring> judged = Judge(TextOf(edit), selection, *pasted);
  if (!judged) {
    Refuse();
    return 0;
  }
  const std::wstring inserted = InsertedPart(*judged, selection, pasted->size());
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(inserted.c_str()));
  return 0;
}

// The input method's result replaces what was selected when the composition
// began; it goes in whole or not at all. The edit inserts it its own way (at once,
// or character by character); what it then holds is judged once more.
LRESULT OnComposition(HWND edit, Rule& rule, WPARAM wParam, LPARAM lParam) {
  if (!(lParam & GCS_RESULTSTR)) return DefSubclassProc(edit, WM_IME_COMPOSITION, wParam, lParam);
  const std::wstring before = rule.composing ? rule.textBeforeComposition : TextOf(edit);
  const Selection selection = rule.composing ? rule.selectionBeforeComposition : SelectionOf(edit);
  if (!Judge(before, selection, CompositionResult(edit))) {
    Refuse();
    rule.refusedResult = rule.composing;
    return 0;
  }
  const bool composing = rule.composing;
  rule.composing = false;  // the result's characters are judged as typed ones
  const LRESULT result = DefSubclassProc(edit, WM_IME_COMPOSITION, wParam, lParam);
  rule.composing = composing;
  Check(edit, rule);
  return result;
}

LRESULT CALLBACK RuleProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  Rule& rule = *reinterpret_cast<Rule*>(data);
  switch (message) {
    case WM_CHAR:
    case WM_IME_CHAR: return OnChar(edit, rule, static_cast<wchar_t>(wParam), lParam);
    case WM_PASTE: return OnPaste(edit);
    case WM_IME_STARTCOMPOSITION:
      rule.composing = true;
      rule.refusedResult = false;
      rule.textBeforeComposition = TextOf(edit);
      rule.selectionBeforeComposition = SelectionOf(edit);
      break;
    case WM_IME_COMPOSITION: return OnComposition(edit, rule, wParam, lParam);
    case WM_IME_ENDCOMPOSITION: {
      const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
      rule.composing = false;
      if (rule.refusedResult) SetText(edit, rule, rule.textBeforeComposition, rule.selectionBeforeComposition);
      rule.refusedResult = false;
      Check(edit, rule);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, RuleProc, kSubclassId);
      RemovePropW(edit, kRuleProperty);
      delete &rule;
      break;
    default: break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

Rule* RuleOf(HWND edit) { return static_cast<Rule*>(GetPropW(edit, kRuleProperty)); }

}  // namespace

void KeepUnitPriceRule(HWND edit) {
  if (RuleOf(edit)) return;
  auto* rule = new Rule;
  rule->accepted = TextOf(edit);
  if (!SetPropW(edit, kRuleProperty, rule) || !SetWindowSubclass(edit, RuleProc, kSubclassId, reinterpret_cast<DWORD_PTR>(rule))) {
    RemovePropW(edit, kRuleProperty);
    delete rule;
  }
}

void UnitPriceChanged(HWND edit) {
  Rule* rule = RuleOf(edit);
  if (!rule || rule->restoring || rule->composing) return;
  Check(edit, *rule);
}

}  // namespace win32
