#include "history/records_ahead.h"

#include <utility>

namespace history {

namespace {
constexpr size_t kLinesPerRecord = 5;
}  // namespace

RecordsAhead::RecordsAhead(WorkLogReader& reader, TextView serialFolder, TextView photoMask)
    : reader_(reader),
      serialFolder_(serialFolder),
      photoMask_(photoMask),
      lines_(touch_.Enabled() ? static_cast<size_t>(touch_.Depth()) * kLinesPerRecord : 0),
      ahead_(lines_) {}

// Refilled when half the lines ahead are taken, so the threads are woken once per
// half a depth of records.
bool RecordsAhead::Next(WorkLogLine& line) {
  if (lines_ == 0) return reader_.Next(line);
  if (count_ <= lines_ / 2 && !readerEnded_) ReadAhead();
  if (count_ == 0) return reader_.Next(line);  // after the reader's own end
  Ahead& front = ahead_[head_];
  const bool read = front.read;
  more_ = front.moreAfter;
  if (read) {
    if (front.line.number == 1) touch_.Reached(++takenRecord_);
    std::swap(line, front.line);
  }
  head_ = (head_ + 1) % lines_;
  --count_;
  return read;
}

// Lines 3 and 4 of a record (its serial info file, its destination folder) are checked.
bool RecordsAhead::Ready() {
  if (count_ == 0) return true;
  const Ahead& front = ahead_[head_];
  if (!front.read || (front.line.number != 3 && front.line.number != 4)) return true;
  return touch_.Looked(front.record);
}

void RecordsAhead::AwaitReady(std::chrono::milliseconds most) {
  if (count_ > 0) touch_.AwaitLooked(ahead_[head_].record, most);
}

void RecordsAhead::ReadAhead() {
  while (count_ < lines_ && !readerEnded_) {
    Ahead& next = ahead_[(head_ + count_++) % lines_];
    next.read = reader_.Next(next.line);
    next.moreAfter = reader_.More();
    readerEnded_ = !next.read || !next.moreAfter;
    if (next.read) NameChecks(next.line);
    next.record = aheadRecord_;
  }
  touch_.Go();
}

void RecordsAhead::NameChecks(const WorkLogLine& line) {
  if (line.number == 1) ++aheadRecord_;
  if (!touch_.Wanted(aheadRecord_)) return;
  if (line.number == 3) touch_.File(aheadRecord_, line.text);
  if (line.number != 4) return;
  touch_.Folder(aheadRecord_, line.text);
  touch_.FirstNonEmptyFile(aheadRecord_, line.text + serialFolder_, photoMask_);
}

}  // namespace history
