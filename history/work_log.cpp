// Placeholder: replaced by the real implementation.
#include "history/work_log.h"

namespace history {

std::optional<Text> LocateWorkLog(TextView, Text&, TextView) { return std::nullopt; }
bool WorkLogReader::Open(TextView) { return false; }
bool WorkLogReader::More() const { return false; }
bool WorkLogReader::Next(WorkLogLine&) { return false; }
void WorkLogReader::Close() {}

}  // namespace history
