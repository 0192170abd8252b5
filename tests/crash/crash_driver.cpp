// Headless run of the form over an installation prepared by the crash test: start-
// up, a reading and a conversion through the form's own handlers, killed by SIGKILL
// just before the k-th file operation.
//
// Usage: crash_driver PREFIX KILL_AT
//   PREFIX   the Wine-style prefix holding the installation (becomes WINEPREFIX)
//   KILL_AT  1-based index of the file operation to die at; 0 runs to the end
// Prints "operations=N saved=0|1" when it runs to the end; exit status 0 when the
// conversion wrote the Ver.4 work log.

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "crash/installation_fixture.h"
#include "form/form_controller.h"
#include "platform/testing.h"
#include "support/fake_view.h"

namespace {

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

  testsupport::FakeView view;
  form::FormController form(view);
  form.FormCreate();  // finds the installation in C:\Kestrel3
  form.State().DefaultProjectFolder = faultfixture::kVer4Folder;
  view.SetEditText(form::ControlId::Edit2, faultfixture::kVer4Folder);
  form.FormShow();
  form.Dispatch(&form::FormController::BitBtn3Click);
  form.Dispatch(&form::FormController::BitBtn4Click);
  const bool saved = view.panels[1] == u"保存しました。";
  std::printf("operations=%ld saved=%d\n", operations, saved ? 1 : 0);
  return saved ? 0 : 1;
}
