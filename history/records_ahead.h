#pragma once
// The work log's lines as WorkLogReader yields them, read a number of records ahead
// of the one the caller takes, so that the paths of the records ahead (their serial
// info file, destination folder and serial folder) go to a read-ahead
// (platform/read_ahead.h) before the caller checks them. The caller sees the same
// lines, More() and Next() results in the same order as from the reader itself;
// only the work log's bytes are read sooner. Ready() tells whether the read-ahead has
// looked at what the next line's checks need, so that the caller may turn its event
// loop meanwhile instead of waiting for the storage. The read-ahead's threads end
// with it.

#include <chrono>
#include <cstdint>
#include <vector>

#include "history/work_log.h"
#include "platform/read_ahead.h"

namespace history {

class RecordsAhead {
 public:
  // `serialFolder` is what follows a destination folder to make its serial folder,
  // `photoMask` the mask of the photos in it.
  RecordsAhead(WorkLogReader& reader, TextView serialFolder, TextView photoMask);

  bool More() const { return count_ == 0 ? reader_.More() : more_; }
  bool Next(WorkLogLine& line);
  // Whether the read-ahead's looks for the next line's checks are done (always, for a
  // line without checks); AwaitReady waits for them a little, at most `most`.
  bool Ready();
  void AwaitReady(std::chrono::milliseconds most);

 private:
  struct Ahead {
    bool read = false;  // what Next returned
    WorkLogLine line;
    bool moreAfter = false;  // what More returned after it
    uint64_t record = 0;     // the read-ahead's step of its record
  };
  void ReadAhead();
  void NameChecks(const WorkLogLine& line);

  WorkLogReader& reader_;
  const Text serialFolder_;
  const Text photoMask_;
  platform::ReadAhead touch_;
  const size_t lines_;  // how many lines the reader is kept ahead
  // The lines read ahead, a ring whose slots keep their text's storage from line to
  // line: `count_` of them from `head_` on.
  std::vector<Ahead> ahead_;
  size_t head_ = 0, count_ = 0;
  bool more_ = true;  // More() where the caller stands, once it has taken a line
  bool readerEnded_ = false;  // the reader said no more, or Next failed
  uint64_t takenRecord_ = 0;  // records begun by the caller
  uint64_t aheadRecord_ = 0;  // records begun by the reading ahead
};

}  // namespace history
