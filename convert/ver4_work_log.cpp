// The Ver.4 work log's records and its time-stamped backup.
#include "convert/ver4_work_log.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path_pieces.h"
#include "text/text_files.h"

namespace convert {

namespace {

// The longest run of same-second backups looked through before giving up.
constexpr int kMaxBackupAttempts = 9999;
// Copies that lost their name to another writer before the backup gives up.
constexpr int kMaxLostRaces = 3;

Text Ascii(const char* s) { return Text(s, s + std::char_traits<char>::length(s)); }

// The file a failed copy failed on, with the host's reason: the backup where it
// could not be made, written or its name made durable, else the work log, which
// could not be copied.
Text CopyFailureText(TextView workLog, TextView backup, const platform::IoResult& failed) {
  switch (failed.stage) {
    case platform::IoResult::Stage::Create: return text::CannotCreateText(backup, text::ReasonText(backup, failed));
    case platform::IoResult::Stage::Write:
    case platform::IoResult::Stage::Placed: return text::CannotWriteText(backup, text::ReasonText(backup, failed));
    case platform::IoResult::Stage::None: break;
  }
  return u"ファイル \"" + Text(workLog) + u"\" をコピーできません。" + text::ReasonText(workLog, failed);
}

}  // namespace

Text TimeStamp(const platform::LocalTime& time) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", time.year, time.month,
                time.day, time.hour, time.minute, time.second);
  return Ascii(buffer);
}

Text BackupName(const platform::LocalTime& time, int attempt) {
  Text name = u"work_log_";
  name += TimeStamp(time);
  if (attempt > 1) {
    name += u'_';
    name += Ascii(std::to_string(attempt).c_str());
  }
  name += u".txt";
  return name;
}

std::optional<Text> BackupWorkLog(TextView workLog, TextView backupFolder,
                                  const platform::LocalTime& startTime, std::function<void()> pump,
                                  Text* failure) {
  int lostRaces = 0;
  for (int attempt = 1; attempt <= kMaxBackupAttempts; ++attempt) {
    const Text backup = platform::JoinPath(backupFolder, BackupName(startTime, attempt));
    if (platform::NameTaken(backup)) continue;
    const platform::IoResult copied = platform::CopyFileNoReplace(workLog, backup, pump);
    if (copied) return backup;
    if (failure) *failure = CopyFailureText(workLog, backup, copied);
    // Only a name taken meanwhile by another writer is worth another attempt; a copy
    // whose name could not be made durable stands under it itself.
    if (copied.stage == platform::IoResult::Stage::Placed || !platform::NameTaken(backup) ||
        ++lostRaces >= kMaxLostRaces)
      return std::nullopt;
  }
  return std::nullopt;
}

void AppendRecord(text::LineList& lines, TextView name, TextView created, TextView projectFile,
                  TextView destination, TextView lot) {
  lines.emplace_back(name);
  lines.emplace_back(created);
  lines.emplace_back(projectFile);
  lines.emplace_back(destination);
  lines.emplace_back(lot);
}

void AppendRecord(std::string& workLog, TextView name, TextView created, TextView projectFile,
                  TextView destination, TextView lot) {
  for (TextView line : {name, created, projectFile, destination, lot}) text::AppendOutputLine(line, workLog);
}

}  // namespace convert
