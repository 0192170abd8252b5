// The Windows program's window under load: win32::TForm1, shown, driven through
// the clicks of its two buttons exactly as a click runs them, on an installation
// whose C:\Kestrel3 holds a generated history. Prints one line per run:
//   reading N wall_s cpu_s longest_gap_ms
//   converting N wall_s cpu_s longest_gap_ms
// Run under Wine by bench/run-windows; never by the tests.
//
//   win32_window_bench.exe RUNS VER4_ROOT   (VER4_ROOT: a folder the conversions write under)

#include "platform/codepage.h"
#include "platform/windows_api.h"

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "Unit1.h"
#include "WinText.h"
#include "bench/read_ahead_setting.h"

namespace {

using form::ControlId;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto value = [](FILETIME t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

std::wstring Panel(win32::TForm1& form, int panel) {
  wchar_t text[512] = L"";
  SendMessageW(form.Control(ControlId::StatusBar1), SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text));
  return text;
}

// Clicks `button` as the mouse does and reports the time it took.
void Measure(win32::TForm1& form, ControlId button, const char* name) {
  HWND control = form.Control(button);
  LARGE_INTEGER start, end;
  const double cpuStart = CpuSeconds();
  QueryPerformanceCounter(&start);
  SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(win32::ControlWindowId(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
  QueryPerformanceCounter(&end);
  std::printf("%s %d %.3f %.3f %.1f\n", name, form.Controller().State().RecordCount, Seconds(start, end),
              CpuSeconds() - cpuStart, static_cast<double>(form.Controller().LongestPumpGap().count()) / 1e6);
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: win32_window_bench RUNS VER4_ROOT\n");
    return 2;
  }
  const int runs = _wtoi(argv[1]);
  const std::wstring ver4Root = argv[2];
  bench::ApplyReadAheadSetting();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  win32::TForm1 form;
  form.ErrorBoxHook = [](const std::wstring&, const std::wstring& message) {
    std::fprintf(stderr, "error display: %s\n", platform::TextToUtf8(win32::FromWide(message)).c_str());
  };
  form.Show();
  form.StopTimer1();  // the automatic first reading is not measured
  form.ProcessPendingEvents();
  for (int run = 0; run < runs; ++run) {
    form.SetEditText(ControlId::Edit1, u"C:\\Kestrel3\\");
    form.Controller().State().HistorySubfolder = u"projects\\";
    form.SetPanel(0, u"");
    Measure(form, ControlId::BitBtn3, "reading");
    if (Panel(form, 0) != L"プロジェクト履歴を読込みました。") std::fprintf(stderr, "reading did not finish\n");
  }
  for (int run = 0; run < runs; ++run) {
    form.SetEditText(ControlId::Edit2, win32::FromWide(ver4Root + L"\\run" + std::to_wstring(run) + L"\\"));
    form.SetPanel(1, u"");
    Measure(form, ControlId::BitBtn4, "converting");
    if (Panel(form, 1) != L"保存しました。") std::fprintf(stderr, "converting did not finish\n");
  }
  return 0;
}
