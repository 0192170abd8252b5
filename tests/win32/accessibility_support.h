#pragma once
// What a screen reader sees of a window, asked in-process through Microsoft Active
// Accessibility as a screen reader asks it (AccessibleObjectFromWindow,
// AccessibleObjectFromEvent), and the accessibility events a window raises. The
// thread must be in a COM apartment (the form's own, or a ComApartment).

#include "platform/windows_api.h"

#include <oleacc.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace win32test {

// A child id as IAccessible takes it.
inline VARIANT Child(long id = CHILDID_SELF) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = id;
  return child;
}

// One IAccessible reference, released with the object.
class Accessible {
 public:
  Accessible() = default;
  explicit Accessible(IAccessible* object) : object_(object) {}
  ~Accessible() {
    if (object_) object_->Release();
  }
  Accessible(Accessible&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;

  // The client area's object, as a screen reader gets it; empty when none is given.
  static Accessible OfWindow(HWND window) {
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object))))
      object = nullptr;
    return Accessible(object);
  }

  explicit operator bool() const { return object_ != nullptr; }
  IAccessible* operator->() const { return object_; }

  std::wstring Name(long child = CHILDID_SELF) const { return Text(&IAccessible::get_accName, child); }
  std::wstring Description(long child = CHILDID_SELF) const { return Text(&IAccessible::get_accDescription, child); }
  long Role(long child = CHILDID_SELF) const { return Number(&IAccessible::get_accRole, child); }
  long State(long child = CHILDID_SELF) const { return Number(&IAccessible::get_accState, child); }
  long ChildCount() const {
    long count = -1;
    object_->get_accChildCount(&count);
    return count;
  }
  // The child a VARIANT answer names; -1 for none.
  static long ChildOf(const VARIANT& answer) { return answer.vt == VT_I4 ? answer.lVal : -1; }
  // The children get_accSelection gives, one or several.
  std::vector<long> Selection() const {
    VARIANT answer;
    VariantInit(&answer);
    std::vector<long> children;
    object_->get_accSelection(&answer);
    if (answer.vt == VT_I4) children.push_back(answer.lVal);
    if (answer.vt == VT_UNKNOWN && answer.punkVal) {
      IEnumVARIANT* items = nullptr;
      if (SUCCEEDED(answer.punkVal->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&items)))) {
        VARIANT item;
        ULONG fetched = 0;
        while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) children.push_back(ChildOf(item));
        items->Release();
      }
    }
    VariantClear(&answer);
    return children;
  }

 private:
  using TextGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
  using NumberGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, VARIANT*);

  std::wstring Text(TextGetter getter, long child) const {
    BSTR text = nullptr;
    (object_->*getter)(Child(child), &text);
    std::wstring result = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return result;
  }
  long Number(NumberGetter getter, long child) const {
    VARIANT answer;
    VariantInit(&answer);
    (object_->*getter)(Child(child), &answer);
    const long value = answer.vt == VT_I4 ? answer.lVal : -1;
    VariantClear(&answer);
    return value;
  }

  IAccessible* object_ = nullptr;
};

// Records the focus and selection events that windows of this thread raise, as a
// screen reader hears them (delivered while the thread pumps messages).
class WinEventRecorder {
 public:
  struct Event {
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
    bool operator==(const Event&) const = default;
  };

  WinEventRecorder() {
    current_ = this;
    hook_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTIONWITHIN, nullptr, &Proc, GetCurrentProcessId(),
                            GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
  }
  ~WinEventRecorder() {
    if (hook_) UnhookWinEvent(hook_);
    current_ = nullptr;
  }
  WinEventRecorder(const WinEventRecorder&) = delete;
  WinEventRecorder& operator=(const WinEventRecorder&) = delete;

  std::vector<Event> events;

 private:
  static void CALLBACK Proc(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (current_) current_->events.push_back({event, window, object, child});
  }
  static inline WinEventRecorder* current_ = nullptr;
  HWINEVENTHOOK hook_ = nullptr;
};

}  // namespace win32test
