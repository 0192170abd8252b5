// Program entry: the common controls, the main window and the message loop. The
// program takes no options and reads no settings; it ends with exit code 0 in
// every case. An error that escapes start-up or the loop is shown in the standard
// error box before the program ends.
#include "platform/windows_api.h"

#include <commctrl.h>

#include <exception>

#include "Unit1.h"
#include "WinText.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  try {
    win32::TForm1 Form1;
    Form1.Show(showCommand);
    Form1.RunMessageLoop();
  } catch (...) {
    win32::ShowErrorBox(nullptr, win32::ToWide(form::MessageOf(std::current_exception())));
  }
  return 0;
}
