// Reading and converting at scale, side by side with the plain tools a user could
// use instead, over one generated installation (see generate_installation.cpp).
//
//   lumora_bench --data <installation> [--runs 3] [--convert-runs K] [--prefilled 10000]
//                [--tool auto|mawk|sed] [--only reading|converting] [--header]
//
// Prints rows of one Markdown table: operation, N, our time, the floor's time,
// ours / floor, peak memory of our operation, longest pause of the event loop.
// Times are medians, measured warm (the page cache cannot be dropped here).

#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/window_driver.h"
#include "history/history_grid.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace bench {
namespace {

struct Options {
  fs::path data;
  int runs = 3;
  int convertRuns = -1;  // runs of the conversion rows; -1: as many as --runs, 0: none
  int prefilled = 0;
  std::string tool = "auto";
  bool header = false;
  std::string only;  // "reading" or "converting": that operation alone, no floor (for profiling)
};

struct Installation {
  std::map<std::string, std::string> manifest;
  std::string Get(const std::string& key) const {
    auto it = manifest.find(key);
    return it == manifest.end() ? std::string() : it->second;
  }
  int Records() const { return std::atoi(Get("records").c_str()); }
  fs::path Prefix() const { return Get("prefix"); }
};

Installation LoadInstallation(const fs::path& folder) {
  Installation inst;
  std::ifstream in(folder / "manifest.txt");
  if (!in) throw std::runtime_error("no manifest in " + folder.string() + " (run generate_installation)");
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) inst.manifest[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return inst;
}

// One measured run of one of our operations.
struct Sample {
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMiB = 0;
  double growthMiB = 0;
  double probeGapMs = 0;
  double windowGapMs = -1;
  int result = 0;
};

struct Row {
  std::string operation;
  int n = 0;
  std::vector<Sample> ours;
  std::vector<Timing> floor;
  std::string note;
};

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

template <typename Op>
Sample MeasureOurs(WindowDriver& window, TurnProbe& probe, Op op) {
  Sample s;
  const double rssBefore = StatusMiB("VmRSS");
  ResetPeakMemory();
  probe.Start();
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);
  const auto start = Clock::now();
  s.result = op();
  s.seconds = Seconds(start);
  s.cpuSeconds = CpuSeconds(RUSAGE_SELF) - cpuBefore;
  probe.Stop();
  s.peakMiB = StatusMiB("VmHWM");
  s.growthMiB = s.peakMiB - rssBefore;
  s.probeGapMs = probe.LongestMs();
  if (getenv("LUMORA_BENCH_VERBOSE"))
    std::cerr << "    " << Fixed(s.seconds, 3) << " s (CPU " << Fixed(s.cpuSeconds, 3) << " s), " << probe.Turns() << " turns, longest pause "
              << Fixed(probe.LongestMs(), 1) << " ms from " << Fixed(probe.LongestAtMs(), 1) << " ms\n";
  s.windowGapMs = window.WindowLongestTurnGapMs();
  return s;
}

void PrintHeader() {
  std::cout << "| operation | N (records) | ours (s) | floor (s) | ours / floor | ours CPU (s) | floor CPU (s) "
               "| CPU ours / floor | peak RSS (MiB) | RSS growth (MiB) | longest event-loop pause (ms), probe / window |\n"
               "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
}

void PrintRow(const Row& row) {
  std::vector<double> t, cpu, peak, growth, probeGap, windowGap, floorWall, floorCpu;
  for (const Timing& f : row.floor) {
    floorWall.push_back(f.wall);
    floorCpu.push_back(f.cpu);
  }
  for (const Sample& s : row.ours) {
    t.push_back(s.seconds);
    cpu.push_back(s.cpuSeconds);
    peak.push_back(s.peakMiB);
    growth.push_back(s.growthMiB);
    probeGap.push_back(s.probeGapMs);
    windowGap.push_back(s.windowGapMs);
  }
  const double ours = Median(t), floor = Median(floorWall);
  const double oursCpu = Median(cpu), floorCpuMedian = Median(floorCpu);
  const double worstProbe = *std::max_element(probeGap.begin(), probeGap.end());
  const double worstWindow = *std::max_element(windowGap.begin(), windowGap.end());
  std::cout << "| " << row.operation << " | " << row.n << " | " << Fixed(ours, 3) << " | "
            << Fixed(floor, 3) << " | " << Fixed(floor > 0 ? ours / floor : 0, 2) << " | "
            << Fixed(oursCpu, 3) << " | " << Fixed(floorCpuMedian, 3) << " | "
            << Fixed(floorCpuMedian > 0 ? oursCpu / floorCpuMedian : 0, 2) << " | "
            << Fixed(*std::max_element(peak.begin(), peak.end()), 1) << " | "
            << Fixed(*std::max_element(growth.begin(), growth.end()), 1) << " | "
            << Fixed(worstProbe, 1) << " / " << (worstWindow < 0 ? "-" : Fixed(worstWindow, 1)) << " |\n";
  if (!row.note.empty()) std::cerr << "  note (" << row.operation << ", N=" << row.n << "): " << row.note << "\n";
}

// What the grid's text occupies: the UTF-16 payload, and the payload together with
// each cell's own string object and its heap block as glibc's allocator sizes it.
struct GridSize {
  double textMiB = 0;
  double storageMiB = 0;
};
GridSize GridTextSize(const history::HistoryGrid& grid) {
  double text = 0, storage = 0;
  for (int r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < history::kColumnCount; ++c) {
      const size_t units = grid.Cell(c, r).size();
      text += static_cast<double>(units) * 2;
      storage += sizeof(platform::Text);
      if (units > 7) storage += std::max<size_t>(32, ((units + 1) * 2 + 8 + 15) / 16 * 16);
    }
  return {text / (1024.0 * 1024.0), storage / (1024.0 * 1024.0)};
}

// ---------------------------------------------------------------- the floor
struct Floor {
  const Installation& inst;
  std::string transformTool;  // "mawk" or "sed"

  std::string List() const { return Quote(inst.Get("serial_info_list")); }

  Timing Read() const {
    return TimeShell("find " + Quote(inst.Get("destination_root")) + " -printf '%s %p\\n' > /dev/null && "
                     "{ cat " + Quote(inst.Get("work_log")) + " && xargs -0 cat < " + List() +
                     "; } | iconv -f CP932 -t UTF-8 > /dev/null");
  }

  std::string Transform(const std::string& tool) const {
    const std::string widen =
        tool == "sed" ? "sed 's/^\\([^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*\\),\\([^,]*\\)$/\\1,2,小,50,\\2/'"
                      : "mawk 'BEGIN{FS=OFS=\",\"} NF==8{$8=\"2,小,50,\" $8} 1'";
    return "xargs -0 cat < " + List() + " | iconv -f CP932 -t UTF-8 | " + widen + " > /dev/null";
  }

  double TransformOnly(const std::string& tool) const { return TimeShell(Transform(tool)).wall; }

  Timing Convert(const fs::path& out) const {
    return TimeShell(Transform(transformTool) + " && mkdir " + Quote(out.string()) + " && xargs -0 cp -t " +
                     Quote(out.string()) + " < " + List() + " && sync");
  }
};

// The conversion makes the Ver.4 projects folder current; step out before removing it.
void RemoveAndSettle(const fs::path& folder) {
  std::error_code ec;
  fs::current_path(folder.parent_path(), ec);
  fs::remove_all(folder, ec);
  ::sync();
}

long CountProjectFiles(const fs::path& folder) {
  long n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    n += e.path().filename().string().rfind("project", 0) == 0;
  return n;
}

// A Ver.4 projects folder that already holds `count` project files.
void Prefill(const fs::path& folder, int count) {
  fs::create_directories(folder);
  const std::string bytes = "\xEF\xBB\xBFold,project\r\n";
  for (int n = 1; n <= count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "project%05d.txt", n);
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  ::sync();
}

// Removes what a conversion added to a prefilled folder.
void RestorePrefilled(const fs::path& folder, int count) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    int n = 0;
    if (std::sscanf(name.c_str(), "project%05d.txt", &n) == 1 && n <= count) continue;
    fs::remove_all(e.path());
  }
  ::sync();
}

class Benchmark {
 public:
  Benchmark(const Options& options, const Installation& inst)
      : options_(options), inst_(inst), floor_{inst, options.tool}, window_(MakeWindowDriver()) {}

  void Run() {
    std::cerr << "window: " << window_->Describe() << "\n";
    if (!options_.only.empty()) return RunOnly();
    ChooseTransformTool();
    PrintRow(Reading());
    if (options_.convertRuns == 0) return;
    if (options_.convertRuns > 0) options_.runs = options_.convertRuns;
    const Timing emptyMedian = PrintAndKeep(Converting());
    if (options_.prefilled > 0) PrintRow(ConvertingIntoPrefilled(emptyMedian));
  }

 private:
  // One operation without the floor, for a profiler: reading, or reading then converting
  // with only the conversion measured.
  void RunOnly() {
    const Sample read = MeasureOurs(*window_, probe_, [&] { return window_->Read(u"C:\\Kestrel3\\"); });
    if (options_.only == "reading") return Report("reading", read);
    const fs::path folder = inst_.Prefix() / "drive_c/users/bench/AppData/Roaming/Kestrel4/only";
    RemoveAndSettle(folder);
    if (options_.prefilled > 0) Prefill(folder, options_.prefilled);
    Report("converting", MeasureOurs(*window_, probe_, [&] {
             return window_->Convert(u"C:\\users\\bench\\AppData\\Roaming\\Kestrel4\\only");
           }));
    RemoveAndSettle(folder);
  }
  void Report(const std::string& operation, const Sample& s) {
    std::cerr << operation << ": " << Fixed(s.seconds, 3) << " s, result " << s.result << ", peak "
              << Fixed(s.peakMiB, 1) << " MiB\n";
  }

  Row Reading() {
    Row row{"reading", inst_.Records(), {}, {}, {}};
    for (int r = 0; r < options_.runs; ++r) {
      auto ours = [&] { return MeasureOurs(*window_, probe_, [&] { return window_->Read(u"C:\\Kestrel3\\"); }); };
      if (r % 2) {
        row.floor.push_back(floor_.Read());
        row.ours.push_back(ours());
      } else {
        row.ours.push_back(ours());
        row.floor.push_back(floor_.Read());
      }
    }
    const GridSize grid = GridTextSize(window_->Grid());
    int flagged = 0;
    for (int r = 1; r < window_->Grid().RowCount(); ++r) flagged += !window_->Grid().Cell(history::ColStatus, r).empty();
    row.note = "result " + std::to_string(row.ours.back().result) + ", RecordCount " +
               std::to_string(window_->RecordCount()) + ", grid rows " + std::to_string(window_->Grid().RowCount()) +
               ", rows with a status text " + std::to_string(flagged) +
               ", grid text " + Fixed(grid.textMiB, 1) + " MiB UTF-16, " + Fixed(grid.storageMiB, 1) +
               " MiB with its string objects and heap blocks; floor = find -printf + cat | iconv";
    return row;
  }

  Row Converting() {
    Row row{"converting", inst_.Records(), {}, {}, {}};
    const fs::path ver4Root = inst_.Prefix() / "drive_c/users/bench/AppData/Roaming/Kestrel4";
    const fs::path floorOut = options_.data / "floor-out";
    long files = 0;
    for (int r = 0; r < options_.runs; ++r) {
      const fs::path folder = ver4Root / ("run" + std::to_string(r));
      RemoveAndSettle(folder);
      RemoveAndSettle(floorOut);
      const platform::Text logical = u"C:\\users\\bench\\AppData\\Roaming\\Kestrel4\\run" +
                                     platform::Utf8ToText(std::to_string(r));
      auto ours = [&] { return MeasureOurs(*window_, probe_, [&] { return window_->Convert(logical); }); };
      if (r % 2) {
        row.floor.push_back(floor_.Convert(floorOut));
        row.ours.push_back(ours());
      } else {
        row.ours.push_back(ours());
        row.floor.push_back(floor_.Convert(floorOut));
      }
      files = CountProjectFiles(folder);
      RemoveAndSettle(folder);
      RemoveAndSettle(floorOut);
    }
    row.note = "result " + std::to_string(row.ours.back().result) + ", " + std::to_string(files) +
               " project files written, floor = cat | iconv | " + floor_.transformTool + " + cp + sync";
    return row;
  }

  Row ConvertingIntoPrefilled(Timing empty) {
    Row row{"converting into a folder of " + std::to_string(options_.prefilled) + " project files (floor: into an empty one)",
            inst_.Records(), {}, {}, {}};
    const fs::path folder = inst_.Prefix() / "drive_c/users/bench/AppData/Roaming/Kestrel4/prefilled";
    RemoveAndSettle(folder);
    Prefill(folder, options_.prefilled);
    long files = 0;
    for (int r = 0; r < options_.runs; ++r) {
      row.ours.push_back(MeasureOurs(*window_, probe_, [&] {
        return window_->Convert(u"C:\\users\\bench\\AppData\\Roaming\\Kestrel4\\prefilled");
      }));
      row.floor.push_back(empty);
      files = CountProjectFiles(folder) - options_.prefilled;
      RestorePrefilled(folder, options_.prefilled);
    }
    RemoveAndSettle(folder);
    row.note = "result " + std::to_string(row.ours.back().result) + ", " + std::to_string(files) +
               " project files added";
    return row;
  }

  // Prints the row; returns the medians of our runs, as a baseline for another row.
  Timing PrintAndKeep(const Row& row) {
    PrintRow(row);
    std::vector<double> t, cpu;
    for (const Sample& s : row.ours) t.push_back(s.seconds), cpu.push_back(s.cpuSeconds);
    return {Median(t), Median(cpu)};
  }

  void ChooseTransformTool() {
    if (options_.tool != "auto") return;
    const double mawk = floor_.TransformOnly("mawk");
    const double sed = floor_.TransformOnly("sed");
    floor_.transformTool = (mawk >= 0 && (sed < 0 || mawk <= sed)) ? "mawk" : "sed";
    std::cerr << "  widening tool: mawk " << Fixed(mawk, 3) << " s, sed " << Fixed(sed, 3) << " s -> "
              << floor_.transformTool << "\n";
  }

  Options options_;
  const Installation& inst_;
  Floor floor_;
  std::unique_ptr<WindowDriver> window_;
  TurnProbe probe_;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--data") o.data = fs::absolute(next());
    else if (a == "--runs") o.runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--prefilled") o.prefilled = std::atoi(next().c_str());
    else if (a == "--tool") o.tool = next();
    else if (a == "--header") o.header = true;
    else if (a == "--only") o.only = next();
    else if (a == "--convert-runs") o.convertRuns = std::atoi(next().c_str());
  }
  return o;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const Options options = ParseOptions(argc, argv);
  if (options.header) {
    PrintHeader();
    if (options.data.empty()) return 0;
  }
  if (options.data.empty()) {
    std::cerr << "usage: lumora_bench --data <installation> [--runs 3] [--prefilled 10000] [--tool auto|mawk|sed]\n";
    return 2;
  }
  try {
    const Installation inst = LoadInstallation(options.data);
    setenv("WINEPREFIX", inst.Prefix().c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Benchmark(options, inst).Run();
  } catch (const std::exception& e) {
    std::cerr << "lumora_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
