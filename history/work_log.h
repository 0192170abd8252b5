#pragma once
// The legacy work log: five lines per save (project name, creation date, serial
// info file path, destination folder, LOT line beginning "scode="), in the ANSI
// code page. Read only, never written.

#include <optional>

#include "platform/io_result.h"
#include "text/text_files.h"

namespace history {

using platform::Text;
using platform::TextView;

// Candidate 1: installFolder + historySubfolder + workLogName; candidate 2, only
// when 1 is not a file: installFolder + workLogName, which also empties
// historySubfolder. `installFolder` ends with "\". Links are not followed. A
// candidate is a file when the legacy program sees one there (its VirtualStore
// copy included); the path returned is the candidate, to be read through
// platform::LegacyProgramFile.
std::optional<Text> LocateWorkLog(TextView installFolder, Text& historySubfolder,
                                  TextView workLogName);

struct WorkLogLine {
  int number = 0;            // 1..5 within the record
  Text text;
  bool lotAccepted = false;  // line 5 only: begins with "scode="
};

// Yields the work log's lines with their number in the record; the history loader
// holds no byte-level logic.
class WorkLogReader {
 public:
  // A failure: the work log cannot be opened (it counts as empty), and why.
  text::FileResult Open(TextView path);
  // Reading goes on while the end-of-file indicator is clear and no LOT line failed.
  bool More() const;
  // Reads the next line; false when nothing was read or the line was empty (reading
  // ends). A rejected line 5 is returned with lotAccepted false, and More() is then false.
  bool Next(WorkLogLine& line);
  // A failure: the read error that ended the work log, and why.
  text::FileResult Close();

 private:
  void ClearBuffer();

  text::LegacyLineReader reader_;
  text::LegacyLineBuffer buffer_{};
  int nextNumber_ = 1;
  bool ended_ = false;
};

}  // namespace history
