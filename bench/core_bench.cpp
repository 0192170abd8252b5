// The core alone, with no window: the history reading and the conversion of a
// generated installation through the form controller, its pump throttled as in
// the windows, its event-loop turns doing nothing. Built for Linux and for Windows,
// so the same code is timed natively and, cross-built, under Wine (bench/run-core).
//
//   core_bench RUNS INSTALL_FOLDER VER4_ROOT [SLOW_FLUSH_MS]
//
// INSTALL_FOLDER is the text of Edit1 (C:\Kestrel3\); each conversion writes to
// VER4_ROOT\runN\, which must not exist yet ("-": no conversion). With SLOW_FLUSH_MS every flush takes
// that long (bench/slow_disk.h). Prints one line per run:
//   reading|converting RECORDS WALL_S CPU_S LONGEST_GAP_MS
// Never run by the tests.

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/read_ahead_setting.h"
#include "bench/slow_disk.h"
#include "form/form_controller.h"
#include "platform/codepage.h"
#include "platform/testing.h"
#include "support/fake_view.h"

namespace {

double CpuSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto value = [](FILETIME t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) / 1e7;
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

// A view of no toolkit: it records what the form shows and has no events to handle.
class NoView final : public testsupport::FakeView {
 public:
  void ProcessPendingEvents() override {}
};

class Bench {
 public:
  Bench() {
    form_.FormCreate();
    form_.FormShow();
    view_.StopTimer1();  // the automatic first reading is not measured
  }

  bool Read(const platform::Text& installFolder) {
    view_.SetEditText(form::ControlId::Edit1, installFolder);
    form_.State().HistorySubfolder = u"projects\\";
    view_.panels[0].clear();
    Measure("reading", [&] { form_.Dispatch(&form::FormController::BitBtn3Click); });
    return view_.panels[0] == u"プロジェクト履歴を読込みました。";
  }

  bool Convert(const platform::Text& ver4Folder) {
    view_.SetEditText(form::ControlId::Edit2, ver4Folder);
    form_.State().DefaultProjectFolder = ver4Folder + u"\\";
    view_.panels[1].clear();
    Measure("converting", [&] { form_.Dispatch(&form::FormController::BitBtn4Click); });
    return view_.panels[1] == u"保存しました。";
  }

 private:
  template <class Click>
  void Measure(const char* operation, Click click) {
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    click();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %d %.3f %.3f %.1f\n", operation, form_.State().RecordCount, wall, CpuSeconds() - cpu,
                static_cast<double>(form_.LongestPumpGap().count()) / 1e6);
    std::fflush(stdout);
  }

  NoView view_;
  form::FormController form_{view_};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: core_bench RUNS INSTALL_FOLDER VER4_ROOT [SLOW_FLUSH_MS]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const platform::Text install = platform::Utf8ToText(argv[2]);
  const platform::Text ver4Root = platform::Utf8ToText(argv[3]);
  if (argc == 5 && std::atoi(argv[4]) > 0) bench::MakeEveryFlushTake(std::chrono::milliseconds(std::atoi(argv[4])));
  // LUMORA_FLUSH_THREADS: the flushing threads' count, for measuring the pool's size.
  if (const char* threads = std::getenv("LUMORA_FLUSH_THREADS"); threads && std::atoi(threads) > 0)
    platform::SetFlushingThreadsForTesting(std::atoi(threads));
  bench::ApplyReadAheadSetting();
  Bench bench;
  int failures = 0;
  for (int run = 0; run < runs; ++run) failures += !bench.Read(install);
  for (int run = 0; run < runs && ver4Root != u"-"; ++run)
    failures += !bench.Convert(ver4Root + u"\\run" + platform::Utf8ToText(std::to_string(run)));
  if (failures) std::fprintf(stderr, "core_bench: %d operations did not finish\n", failures);
  return failures ? 1 : 0;
}
