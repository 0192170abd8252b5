#pragma once
// The Ver.4 work log: five lines per converted project, UTF-8 with byte-order mark,
// written whole at the end of a run; and its backup, work_log_yyyyMMddHHmmss.txt.

#include <functional>
#include <optional>

#include "history/history_grid.h"
#include "platform/clock.h"
#include "text/text.h"

namespace convert {

using platform::Text;
using platform::TextView;

inline constexpr char16_t kVer4WorkLogName[] = u"work_log.txt";

// "yyyyMMddHHmmss".
Text TimeStamp(const platform::LocalTime& time);
// "work_log_" + stamp + ".txt"; attempt 1 is the plain name, attempt n > 1 adds "_n".
Text BackupName(const platform::LocalTime& time, int attempt = 1);

// Copies the work log to a free backup name in `backupFolder` (which ends with "\";
// empty: the current folder).
// Returns the backup path, or nothing when no copy could be made. Never overwrites.
// `pump` turns while the copy is written and flushed (platform::AtomicFile). When
// no copy was made, `failure` (if given) receives the file that failed and the
// host's reason (text::CannotReadText and its kin), or stays empty when every
// name was taken.
std::optional<Text> BackupWorkLog(TextView workLog, TextView backupFolder,
                                  const platform::LocalTime& startTime, std::function<void()> pump = {},
                                  Text* failure = nullptr);

// Appends the five lines of one record.
void AppendRecord(text::LineList& lines, TextView name, TextView created, TextView projectFile,
                  TextView destination, TextView lot);
// Appends them as the work log file holds them (text::AppendOutputLine), to bytes
// that begin with text::kOutputFileStart.
void AppendRecord(std::string& workLog, TextView name, TextView created, TextView projectFile,
                  TextView destination, TextView lot);

}  // namespace convert
