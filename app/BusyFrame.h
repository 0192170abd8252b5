#pragma once
// The frame around the two long operations (reading the history, converting):
// hourglass cursor, the four buttons disabled in order, and on the way out,
// whether the operation returned or threw, the buttons enabled in order, the
// cursor restored and Busy cleared. The window stays usable after any error.

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>
#include <array>

namespace app {

class BusyFrame {
 public:
  using Buttons = std::array<QAbstractButton*, 4>;

  // `focusHome` takes the keyboard focus when a button that is about to be
  // disabled holds it, so ESC keeps reaching the window.
  BusyFrame(const Buttons& buttons, bool& busy, QWidget* focusHome) : buttons_(buttons), busy_(busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QAbstractButton* button : buttons_)
      if (button->hasFocus()) focusHome->setFocus(Qt::OtherFocusReason);
    for (QAbstractButton* button : buttons_) button->setEnabled(false);
  }
  ~BusyFrame() {
    for (QAbstractButton* button : buttons_) button->setEnabled(true);
    QApplication::restoreOverrideCursor();
    busy_ = false;
  }
  BusyFrame(const BusyFrame&) = delete;
  BusyFrame& operator=(const BusyFrame&) = delete;

 private:
  Buttons buttons_;
  bool& busy_;
};

}  // namespace app
