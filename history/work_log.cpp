// The legacy work log: where it is found and how its lines become record lines.
// Only the last byte of a delivered line is looked at for its line end.
#include "history/work_log.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/virtual_store.h"

namespace history {

namespace {

constexpr int kLinesPerRecord = 5;
constexpr TextView kLotPrefix = u"scode=";

bool IsWorkLogFile(TextView path) {
  return platform::FileExists(platform::LegacyProgramFile(path), /*followLinks=*/false);
}

// Removes one trailing CR, LF or SUB, tested in that order on the same last byte.
size_t LengthWithoutLineEnd(text::LegacyLineBuffer& buffer, size_t length) {
  char& last = buffer[length - 1];
  if (last == '\r') last = '\0';
  if (last == '\n') last = '\0';
  if (last == '\x1A') last = '\0';
  return last == '\0' ? length - 1 : length;
}

}  // namespace

std::optional<Text> LocateWorkLog(TextView installFolder, Text& historySubfolder,
                                  TextView workLogName) {
  Text inSubfolder = Text(installFolder) + historySubfolder + Text(workLogName);
  if (IsWorkLogFile(inSubfolder)) return inSubfolder;
  Text inInstallFolder = Text(installFolder) + Text(workLogName);
  if (!IsWorkLogFile(inInstallFolder)) return std::nullopt;
  historySubfolder.clear();
  return inInstallFolder;
}

text::FileResult WorkLogReader::Open(TextView path) {
  nextNumber_ = 1;
  ended_ = false;
  buffer_.fill('\0');
  return reader_.Open(path);
}

bool WorkLogReader::More() const { return !reader_.Eof() && !ended_; }

// The buffer is all zero bytes before every read; only the bytes the previous
// read wrote need clearing.
void WorkLogReader::ClearBuffer() {
  std::memset(buffer_.data(), 0, std::min(reader_.LastLineSize() + 1, buffer_.size()));
}

bool WorkLogReader::Next(WorkLogLine& line) {
  if (ended_) return false;
  ClearBuffer();
  reader_.ReadLine(buffer_);
  size_t length = strnlen(buffer_.data(), buffer_.size());
  if (length > 0) length = LengthWithoutLineEnd(buffer_, length);
  if (length == 0) {
    ended_ = true;
    return false;
  }
  line.text.clear();
  platform::AppendAnsiAsText(std::string_view(buffer_.data(), length), line.text);
  line.number = nextNumber_;
  line.lotAccepted = line.number == kLinesPerRecord && line.text.starts_with(kLotPrefix);
  if (line.number == kLinesPerRecord && !line.lotAccepted) ended_ = true;
  nextNumber_ = nextNumber_ % kLinesPerRecord + 1;
  return true;
}

text::FileResult WorkLogReader::Close() { return reader_.Close(); }

}  // namespace history
