#pragma once
// The state the main window shares with the two long operations, and the window
// services those operations call back into. The window (TForm1) owns both; the
// core operations borrow them for the length of one call.

#include <cstdint>

#include "platform/platform.h"

namespace history {

using platform::Text;
using platform::TextView;

// Fields of the main form. All flags start false, numbers 0 and texts empty when
// the object is made; FormCreate then sets the start-up values.
struct FormState {
  Text TitleText;
  Text DefaultProjectFolder;  // ends with "\"; receives the work log backup
  Text HistorySubfolder;      // "projects\" or empty
  Text WorkLogName;           // "work_log.txt"
  int32_t RecordCount = 0;    // complete work-log records of the last reading
  int32_t SelectedRow = 0;
  int32_t SelectedCol = 0;
  bool Starting = false;
  bool Busy = false;
  bool AbortRequested = false;  // set by ESC; cleared only when a reading starts
};

// What the operations need of the window. Implemented by TForm1, and by fakes in tests.
class FormPort {
 public:
  virtual ~FormPort() = default;
  // The application's message pump, called once per work-log line, serial info
  // line and directory entry (reading) or converted project (conversion). Must be
  // cheap when nothing is due; may run any event handler (ESC among them).
  virtual void Pump() = 0;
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

}  // namespace history
