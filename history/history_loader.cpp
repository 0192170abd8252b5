// Placeholder: replaced by the real implementation.
#include "history/history_loader.h"
#include "history/folder_scan.h"

namespace history {

int LoadProjectHistory(FormState&, HistoryGrid&, FormPort&, TextView) { return 0; }
int64_t ScanFolder(TextView, TextView, std::vector<Text>&, bool, bool, FormPort&, const FormState&) {
  return -1;
}

}  // namespace history
