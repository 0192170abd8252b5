#pragma once
// Owners of the window's system objects: each destroys what it holds when it goes,
// so an object that fails half-way through its making leaves nothing behind.

#include "platform/windows_api.h"

#include <commctrl.h>

#include <memory>
#include <type_traits>

namespace win32 {

struct ImageListDestroyer {
  void operator()(HIMAGELIST list) const { ImageList_Destroy(list); }
};
using OwnedImageList = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, ImageListDestroyer>;

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

// A top-level window whose procedure finds its object in GWLP_USERDATA. The link
// is cut before the window is destroyed, so no message of its destruction, and
// none that a message box or loop delivers later, reaches an object that is gone.
class OwnedWindow {
 public:
  OwnedWindow() = default;
  ~OwnedWindow() { Reset(nullptr); }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;

  void Reset(HWND window) {
    if (window_ && IsWindow(window_)) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    window_ = window;
  }
  operator HWND() const { return window_; }

 private:
  HWND window_ = nullptr;
};

}  // namespace win32
