#pragma once
// COM on the window's thread, single-threaded as the shell and accessibility ask:
// ShellExecuteW may hand the folder to shell extensions made through COM, and the
// grid gives screen readers its accessible object through COM. Entered when made,
// left when destroyed; a thread already in a single-threaded apartment stays in it.

#include "platform/windows_api.h"

#include <objbase.h>

namespace win32 {

class ComApartment {
 public:
  ComApartment() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (entered_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool entered_;
};

}  // namespace win32
