// Headless run of a reading and a conversion over an installation prepared by the
// crash test, killed by SIGKILL just before the k-th file operation.
//
// Usage: crash_driver PREFIX KILL_AT
//   PREFIX   the Wine-style prefix holding the installation (becomes WINEPREFIX)
//   KILL_AT  1-based index of the file operation to die at; 0 runs to the end
// Prints "operations=N result=R" when it runs to the end; exit status 0 when the
// conversion wrote the Ver.4 work log.

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "convert/conversion_run.h"
#include "crash/installation_fixture.h"
#include "history/history_loader.h"
#include "text/text_files.h"

namespace {

class HeadlessPort : public history::FormPort {
 public:
  void Pump() override {}
  void SetPanel(int, const platform::Text&) override {}
  void SetUnitPriceVisible(bool) override {}
  void SetProgress(int) override {}
  platform::Text UnitPrice() const override { return u"50"; }
  bool SkipMissingFolders() const override { return true; }
  bool SkipMissingFiles() const override { return true; }
  void GridChanged() override {}
};

long operations = 0;

void DieAt(long killAt) {
  platform::SetFaultHookForTesting([killAt](platform::FileOp, platform::TextView) {
    if (++operations == killAt) raise(SIGKILL);
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crash_driver PREFIX KILL_AT\n");
    return 2;
  }
  setenv("WINEPREFIX", argv[1], 1);
  platform::SetClockForTesting(faultfixture::PinnedTime);
  DieAt(std::stol(argv[2]));

  history::FormState state;
  state.HistorySubfolder = u"projects\\";
  state.WorkLogName = u"work_log.txt";
  state.DefaultProjectFolder = faultfixture::kVer4Folder;
  history::HistoryGrid grid;
  HeadlessPort port;
  history::LoadProjectHistory(state, grid, port, faultfixture::kInstallFolder);
  int result = 99;
  try {
    result = static_cast<int>(convert::ConvertToVer4(state, grid, port, faultfixture::kInstallFolder,
                                                     faultfixture::kVer4Folder));
  } catch (const text::FileError&) {
    result = 98;
  }
  std::printf("operations=%ld result=%d\n", operations, result);
  return result == 0 ? 0 : 1;
}
