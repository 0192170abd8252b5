// Placeholder definitions, replaced by the real implementations.
#include "convert/conversion_run.h"
#include "convert/price_list.h"
#include "convert/ver4_work_log.h"

namespace convert {

// Nothing here touches a file, the form state or the port: results are the unchanged line, empty
// text or a failure value.
Text WidenPriceLine(TextView line, TextView) { return Text(line); }
int ConvertPriceList(TextView, TextView, TextView, platform::Durability) { return -1; }
Text TimeStamp(const platform::LocalTime&) { return {}; }
Text BackupName(const platform::LocalTime&, int) { return {}; }
// No value means no copy exists, so the old work log must not be replaced.
std::optional<Text> BackupWorkLog(TextView, TextView, const platform::LocalTime&) { return std::nullopt; }
void AppendRecord(text::LineList&, TextView, TextView, TextView, TextView, TextView) {}
// Equals the value of ConvertResult::Refused, returned with Busy left as it was.
int ConvertToVer4(FormState&, const HistoryGrid&, FormPort&, TextView, TextView) { return -1; }

}  // namespace convert
