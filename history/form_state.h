#pragma once
// The state the main form shares with the two long operations, and the window
// services those operations call back into. The form controller owns the state
// and serves as the port; the operations borrow both for the length of one call.

#include <cstdint>
#include <functional>

#include "platform/io_result.h"

namespace history {

using platform::Text;
using platform::TextView;

// The fields of the main form that the long operations share with it. The
// window's own fields (title, selection, Starting) stay with the form controller.
// All flags start false, numbers 0 and texts empty when the object is made;
// FormCreate then sets the start-up values.
struct FormState {
  Text DefaultProjectFolder;  // ends with "\"; receives the work log backup
  Text HistorySubfolder;      // "projects\" or empty
  Text WorkLogName;           // "work_log.txt"
  Text LegacyWorkLog;         // the legacy work log the last reading found; never written
  int32_t RecordCount = 0;    // complete work-log records of the last reading
  // The row whose record the last reading cut short (the work log ended, a LOT line
  // failed, ESC): its cells are not one complete save, so it is never converted.
  // 0 when every record was complete.
  int32_t CutShortRow = 0;
  // Set by the reading and by the conversion for their whole work, cleared on
  // every return (BusyScope); every button handler, the grid's selection and its
  // double-click do nothing while it is set.
  bool Busy = false;
  bool AbortRequested = false;  // set by ESC while an operation runs; cleared only when a reading starts
};

// Busy for the length of one operation: set when it begins, cleared on every way
// out (a thrown error included). The one place that sets and clears it.
class BusyScope {
 public:
  explicit BusyScope(FormState& state) : state_(state) { state_.Busy = true; }
  ~BusyScope() { state_.Busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  FormState& state_;
};

// What the operations need of the window. Implemented by the form controller, and
// by fakes in tests.
class FormPort {
 public:
  virtual ~FormPort() = default;
  // The application's message pump, called once per work-log line, serial info
  // line and directory entry (reading) or converted project (conversion). Must be
  // cheap when nothing is due; may run any event handler (ESC among them).
  virtual void Pump() = 0;
  // The same pump while an operation waits for the disk (the project files' flush
  // before the Ver.4 work log, the work log's backup and its own write): called
  // every few milliseconds until the wait ends.
  virtual void PumpWhileWaiting() { Pump(); }
  virtual void SetPanel(int panel, const Text& text) = 0;  // StatusBar1, panel 0 or 1
  virtual void SetUnitPriceVisible(bool visible) = 0;      // Label4 and Edit3
  virtual void SetProgress(int position) = 0;              // ProgressBar1, 0..100
  virtual Text UnitPrice() const = 0;                      // text of Edit3
  virtual bool SkipMissingFolders() const = 0;             // CheckBox1 checked
  virtual bool SkipMissingFiles() const = 0;               // CheckBox2 checked
  virtual void GridChanged() = 0;                          // repaint the grid now
};

// A pump followed by the ESC test, as the loops run it.
inline bool PumpAndCheckAbort(FormPort& port, const FormState& state) {
  port.Pump();
  return state.AbortRequested;
}

// What turns while an operation waits for a file another program holds
// (platform::PauseWhileHeld): the pump of a wait; an ESC pressed during the wait
// ends it (one pressed before leaves it to the operation's own check).
inline std::function<bool()> PumpUntilEscape(FormPort& port, const FormState& state) {
  return [&port, &state] {
    const bool pressedBefore = state.AbortRequested;
    port.PumpWhileWaiting();
    return pressedBefore || !state.AbortRequested;
  };
}

}  // namespace history
