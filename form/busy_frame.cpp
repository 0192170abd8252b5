/*
 * Keeps the window in its busy state for the object's lifetime; the destructor undoes the
 * constructor's steps in reverse, except that the focus stays where it is.
 */
#include "form/busy_frame.h"

#include <algorithm>

namespace form {

namespace {
bool IsFrameButton(ControlId id) {
  return std::find(kFrameButtons.begin(), kFrameButtons.end(), id) != kFrameButtons.end();
}
}  // namespace

BusyFrame::BusyFrame(FormView& view, TextView sessionEndReason) : view_(view) {
  view_.BlockSessionEnd(sessionEndReason);
  view_.BeginBusyCursor();
  if (const auto focused = view_.FocusedControl(); focused && IsFrameButton(*focused)) view_.FocusForm();
  for (ControlId button : kFrameButtons) view_.SetButtonEnabled(button, false);
}

BusyFrame::~BusyFrame() {
  // Enabled whatever their earlier state, so an inner frame would free the buttons while an outer
  // one still ran.
  for (ControlId button : kFrameButtons) view_.SetButtonEnabled(button, true);
  view_.EndBusyCursor();
  view_.AllowSessionEnd();
}

}  // namespace form
