#pragma once
// The frame around the two long operations (reading the history, converting).
//
// Busy belongs to the operations (history::BusyScope sets it for the length of
// each). The frame adds what the window shows meanwhile: the hourglass, and the
// four buttons disabled in order, the focus first moved to the form when a button
// about to be disabled holds it, so ESC keeps reaching the form; and the desktop is
// asked not to end the session meanwhile, for the reason given. On the way out,
// whether the operation returned or threw, the buttons are enabled in order, the
// cursor is restored and the session may end again, so the window stays usable
// after any error.

#include "form/form_view.h"

namespace form {

class BusyFrame {
 public:
  BusyFrame(FormView& view, TextView sessionEndReason);
  ~BusyFrame();
  BusyFrame(const BusyFrame&) = delete;
  BusyFrame& operator=(const BusyFrame&) = delete;

 private:
  FormView& view_;
};

}  // namespace form
