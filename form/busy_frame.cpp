/*
 * Brackets a long operation: the constructor's changes to the view are undone by the destructor,
 * however the scope is left.
 */
#include "form/busy_frame.h"

#include <algorithm>

namespace form {

namespace {
bool IsFrameButton(ControlId id) {
  return std::find(kFrameButtons.begin(), kFrameButtons.end(), id) != kFrameButtons.end();
}
}  // namespace

BusyFrame::BusyFrame(FormView& view, bool& busy, TextView sessionEndReason) : view_(view), busy_(busy) {
  view_.BlockSessionEnd(sessionEndReason);
  view_.BeginBusyCursor();
  if (const auto focused = view_.FocusedControl(); focused && IsFrameButton(*focused)) view_.FocusForm();
  for (ControlId button : kFrameButtons) view_.SetButtonEnabled(button, false);
}

BusyFrame::~BusyFrame() {
  for (ControlId button : kFrameButtons) view_.SetButtonEnabled(button, true);
  view_.EndBusyCursor();
  view_.AllowSessionEnd();
  // Still set here if the operation threw before clearing it. The flag is the caller's variable,
  // so it has to outlive the frame.
  busy_ = false;
}

}  // namespace form
