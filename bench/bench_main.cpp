// Reading and converting at scale, side by side with the bare floor (bare_floor.cpp:
// the same reads, checks and writes in a plain loop) and with the plain tools a user
// could use instead, over one generated installation (see generate_installation.cpp).
//
//   lumora_bench --data <installation> [--runs 3] [--reading-runs K] [--convert-runs K] [--prefilled 10000]
//                [--tool auto|mawk|sed] [--only reading|converting] [--header]
//                [--results FILE] [--keep-outputs] [--slow-flush MS] [--fresh-disks] [--cold-runs K]
//   lumora_bench --data <installation> --remove-outputs
//   lumora_bench --goals FILE
//
// Prints rows of one Markdown table: operation, N, our time, the bare floor's time,
// the ratio, the same in processor time, the shell floor's time, peak memory of our
// operation, longest pause of the event loop. Times are medians, measured warm but for
// --cold-runs, ours and the floors taking turns run by run.
// --results appends the row figures to FILE; --goals reads them back and prints the
// goals of the benchmark with the figures that meet or miss them. --slow-flush adds a
// conversion row where every flush takes MS (bench/slow_disk.h), its floor column
// ours at full speed; with --only it slows the operation measured. --cold-runs adds a
// reading row measured cold (root only): the page cache is dropped before each side,
// ours, ours without the read-ahead, the bare floor and the same check split over 16
// threads (parallel_floor.cpp).

#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/read_ahead_setting.h"
#include "bench/slow_disk.h"
#include "bench/window_driver.h"
#include "history/history_grid.h"
#include "platform/codepage.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace bench {
namespace {

struct Options {
  fs::path data;
  fs::path results;  // figures appended here for --goals
  fs::path goals;
  int runs = 3;
  int readingRuns = -1;  // runs of the reading rows; -1: as many as --runs
  int convertRuns = -1;  // runs of the conversion rows; -1: as many as --runs, 0: none
  int prefilled = 0;
  std::string tool = "auto";
  bool header = false;
  std::string only;  // "reading" or "converting": that operation alone, no floor (for profiling); --runs times
  bool keepOutputs = false;    // bench/run removes them when every size is measured
  bool removeOutputs = false;  // remove them now, nothing else
  int slowFlushMs = 0;         // > 0: a conversion row where every flush takes this long
  bool freshDisks = false;     // every conversion onto a file system of its own (Outputs)
  int coldRuns = 0;            // > 0: a reading row measured cold, this many runs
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
  double probeGapCpuMs = 0;   // the thread's own processor time in the longest pause
  long probeGapWaits = 0, probeGapPreemptions = 0;
  double probeCpuMs = 0;      // the most processor time between two turns
  int result = 0;
};

struct Row {
  std::string key;  // "reading", "converting", "prefilled": the name in the results file
  std::string operation;
  int n = 0;
  std::vector<Sample> ours;
  std::vector<Timing> floor;  // the bare floor, or for "prefilled" our conversion into an empty folder
  std::vector<Timing> shell;  // the plain tools; may be empty
  std::string note;
  double gridTextMiB = 0;     // reading rows: the grid's UTF-16 text
};

// Medians of one row, the figures the table and the goals use.
struct Figures {
  double ours = 0, oursCpu = 0, floor = 0, floorCpu = 0, shell = 0, peak = 0, growth = 0;
  double probeGap = 0, windowGap = -1;
};

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The longest pause with what the thread did in it, and the most processor time
// between two turns.
std::string PauseText(const TurnProbe& probe) {
  return "longest pause " + Fixed(probe.LongestMs(), 1) + " ms from " + Fixed(probe.LongestAtMs(), 1) + " ms (monotonic " +
         Fixed(probe.LongestAtMonotonic(), 6) + " s; its CPU " + Fixed(probe.LongestGapCpuMs(), 1) + " ms, " +
         std::to_string(probe.LongestGapWaits()) + " waits, " + std::to_string(probe.LongestGapPreemptions()) +
         " preemptions), most CPU between turns " + Fixed(probe.LongestCpuMs(), 1) + " ms (from monotonic " +
         Fixed(probe.LongestCpuAtMonotonic(), 6) + " s)";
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
  s.probeGapCpuMs = probe.LongestGapCpuMs();
  s.probeGapWaits = probe.LongestGapWaits();
  s.probeGapPreemptions = probe.LongestGapPreemptions();
  s.probeCpuMs = probe.LongestCpuMs();
  if (getenv("LUMORA_BENCH_VERBOSE"))
    std::cerr << "    " << Fixed(s.seconds, 3) << " s (CPU " << Fixed(s.cpuSeconds, 3) << " s), " << probe.Turns()
              << " turns, " << PauseText(probe) << "\n";
  s.windowGapMs = window.WindowLongestTurnGapMs();
  return s;
}

std::string Ratio(double a, double b) { return b > 0 ? Fixed(a / b, 2) : std::string("-"); }

void PrintHeader() {
  std::cout << "| operation | N (records) | ours (s) | bare floor (s) | ours / bare floor | ours CPU (s) "
               "| bare floor CPU (s) | CPU ours / bare floor | shell floor (s) | ours / shell floor "
               "| peak RSS (MiB) | RSS growth (MiB) | longest event-loop pause (ms), probe / window |\n"
               "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
}

Figures FiguresOf(const Row& row) {
  std::vector<double> t, cpu, peak, growth, floorWall, floorCpu, shellWall;
  for (const Timing& f : row.floor) floorWall.push_back(f.wall), floorCpu.push_back(f.cpu);
  for (const Timing& f : row.shell) shellWall.push_back(f.wall);
  Figures f;
  f.probeGap = 0;
  for (const Sample& s : row.ours) {
    t.push_back(s.seconds);
    cpu.push_back(s.cpuSeconds);
    peak.push_back(s.peakMiB);
    growth.push_back(s.growthMiB);
    f.probeGap = std::max(f.probeGap, s.probeGapMs);
    f.windowGap = std::max(f.windowGap, s.windowGapMs);
  }
  f.ours = Median(t);
  f.oursCpu = Median(cpu);
  f.floor = Median(floorWall);
  f.floorCpu = Median(floorCpu);
  f.shell = Median(shellWall);
  f.peak = peak.empty() ? 0 : *std::max_element(peak.begin(), peak.end());
  f.growth = growth.empty() ? 0 : *std::max_element(growth.begin(), growth.end());
  return f;
}

void PrintFigures(const std::string& operation, int n, const Figures& f, bool withMemory) {
  std::cout << "| " << operation << " | " << n << " | " << Fixed(f.ours, 3) << " | " << Fixed(f.floor, 3) << " | "
            << Ratio(f.ours, f.floor) << " | " << Fixed(f.oursCpu, 3) << " | " << Fixed(f.floorCpu, 3) << " | "
            << Ratio(f.oursCpu, f.floorCpu) << " | " << (f.shell > 0 ? Fixed(f.shell, 3) : "-") << " | "
            << Ratio(f.ours, f.shell) << " | " << (withMemory ? Fixed(f.peak, 1) : "-") << " | "
            << (withMemory ? Fixed(f.growth, 1) : "-") << " | "
            << (withMemory ? Fixed(f.probeGap, 1) + " / " + (f.windowGap < 0 ? "-" : Fixed(f.windowGap, 1)) : "-")
            << " |\n";
}

// Appends "key.N.name=value" lines for --goals.
void Record(const fs::path& file, const std::string& key, int n, const Figures& f, double gridTextMiB) {
  if (file.empty()) return;
  std::ofstream out(file, std::ios::app);
  const std::string at = key + "." + std::to_string(n) + ".";
  out << at << "ours=" << f.ours << "\n" << at << "ours_cpu=" << f.oursCpu << "\n"
      << at << "floor=" << f.floor << "\n" << at << "floor_cpu=" << f.floorCpu << "\n"
      << at << "growth=" << f.growth << "\n" << at << "probe_gap=" << f.probeGap << "\n"
      << at << "window_gap=" << f.windowGap << "\n";
  if (f.shell > 0) out << at << "shell=" << f.shell << "\n";
  if (gridTextMiB > 0) out << at << "grid_text=" << gridTextMiB << "\n";
}

Figures PrintRow(const Row& row, const fs::path& results) {
  const Figures f = FiguresOf(row);
  PrintFigures(row.operation, row.n, f, true);
  Record(results, row.key, row.n, f, row.gridTextMiB);
  if (!row.note.empty()) std::cerr << "  note (" << row.operation << ", N=" << row.n << "): " << row.note << "\n";
  if (!row.ours.empty()) {
    // The run with the longest pause: how much of it was the thread's own work.
    const Sample& worst = *std::max_element(row.ours.begin(), row.ours.end(),
                                            [](const Sample& a, const Sample& b) { return a.probeGapMs < b.probeGapMs; });
    double mostCpu = 0;
    for (const Sample& s : row.ours) mostCpu = std::max(mostCpu, s.probeCpuMs);
    std::cerr << "  pauses (" << row.operation << ", N=" << row.n << "): longest " << Fixed(worst.probeGapMs, 1)
              << " ms, of it the thread's own CPU " << Fixed(worst.probeGapCpuMs, 1) << " ms (" << worst.probeGapWaits
              << " waits, " << worst.probeGapPreemptions << " preemptions); most CPU between two turns in any run "
              << Fixed(mostCpu, 1) << " ms\n";
  }
  return f;
}

// Reading, then converting: the sums of the two rows' medians.
void PrintWholeJob(int n, const Figures& reading, const Figures& converting, const fs::path& results) {
  Figures whole;
  whole.ours = reading.ours + converting.ours;
  whole.oursCpu = reading.oursCpu + converting.oursCpu;
  whole.floor = reading.floor + converting.floor;
  whole.floorCpu = reading.floorCpu + converting.floorCpu;
  whole.shell = reading.shell > 0 && converting.shell > 0 ? reading.shell + converting.shell : 0;
  PrintFigures("whole job (reading, then converting)", n, whole, false);
  Record(results, "whole", n, whole, 0);
}

// The grid's own text: the UTF-16 payload of every cell, in MiB.
double GridTextMiB(const history::HistoryGrid& grid) {
  double bytes = 0;
  for (int r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < history::kColumnCount; ++c) bytes += static_cast<double>(grid.Cell(c, r).size()) * 2;
  return bytes / (1024.0 * 1024.0);
}

// ---------------------------------------------------------------- the floors
// bare_floor, built beside this program: the phases it prints are the floor's wall
// times; its processor time is the whole process's (the work log's parsing, a few
// ms, included in the conversion's).
struct BareFloor {
  const Installation& inst;
  int threads = 1;  // more: parallel_floor, the same check split over that many threads
  fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / (threads > 1 ? "parallel_floor" : "bare_floor");

  // Parsing the work log and checking every project.
  Timing Read() const { return Run("check", "/nonexistent", {"parse", "check"}); }
  // Converting every project and sync(); the work log is not parsed again by ours.
  Timing Convert(const fs::path& out) const { return Run("convert", out.string(), {"convert"}); }

 private:
  // The phases' line is "parse=P ms check=C ms convert=V ms total=T ms".
  Timing Run(const std::string& mode, const std::string& out, const std::vector<std::string>& phases) const {
    const std::string command = (threads > 1 ? "THREADS=" + std::to_string(threads) + " " : std::string()) +
                                Quote(program.string()) + " " + Quote(inst.Prefix().string()) + " " + Quote(out) + " " + mode;
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + program.string());
    Timing sum;
    bool phasesSeen = false;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      if (std::strncmp(line, "parse=", 6) != 0) continue;
      phasesSeen = true;
      for (const std::string& phase : phases) sum.wall += PhaseMs(line, phase) / 1e3;
    }
    if (pclose(pipe) != 0 || !phasesSeen) throw std::runtime_error(command + " failed");
    sum.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return sum;
  }
  // The figure after "NAME=" in the phases' line.
  static double PhaseMs(const std::string& line, const std::string& name) {
    const size_t at = (" " + line).find(" " + name + "=");
    if (at == std::string::npos) throw std::runtime_error("bare_floor printed no " + name + " phase");
    return std::strtod(line.c_str() + at + name.size() + 1, nullptr);
  }
};

// The plain tools: a second, noisier reference.
struct ShellFloor {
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

// The folders the conversions write, all under one folder of the prefix's drive C:.
//
// ext4 without a journal (the disks of these machines) does not give out a freed inode
// again for a minute, or six while its inode-table block has unwritten changes, which
// the new files themselves make: each file made meanwhile first steps over the free
// inodes of the removed ones, one inode-table look-up each (recently_deleted() in the
// kernel's ialloc.c), up to a whole group of them. A conversion of 100,000 records made
// right after another's 90,000 files were removed took 26-30 s instead of 14 s, and the
// 10,000-record row pays far less for it, so removing outputs between runs distorted
// both the scaling and the ratios. Each run therefore writes a folder of its own, and
// the outputs stay until bench/run has measured every size (--remove-outputs). A timed
// run that writes first waits until six minutes have passed since the last removal
// (a stamp file beside the folder), which only an interrupted or repeated run meets.
//
// Even so the disk's state drifts as runs add files: converting 10,000 records, the
// bare floor took 0.74 s in the first of eight rounds and 2.44 s in the last, ours
// 1.2 s and 2.3 s. With fresh disks (--fresh-disks, root only) every folder handed out
// lies on an ext4 file system of its own, without a journal like these machines'
// disks, made for it on a loop device that writes straight to an image file beside the
// outputs: every run starts from the same empty disk, and nothing needs waiting for.
// Those disks are released when the process ends. The root is held with its links
// resolved, as the mount table names the disks' mount points.
class Outputs {
 public:
  // Leftovers of an interrupted run are removed first.
  Outputs(fs::path root, bool removeAtEnd, bool freshDisks = false)
      : root_(fs::weakly_canonical(root)), removeAtEnd_(removeAtEnd || freshDisks), freshDisks_(freshDisks) {
    RemoveAll();
  }
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;
  ~Outputs() {
    if (removeAtEnd_) RemoveAll();
  }

  // A folder not used before in this process, not created: `<root>/<name>-<n>`, or
  // with fresh disks `<root>/<name>-<n>/out` on a disk made for it.
  fs::path Fresh(const std::string& name) {
    const fs::path folder = root_ / (name + "-" + std::to_string(next_++));
    if (!freshDisks_) return folder;
    MakeDisk(folder);
    return folder / "out";
  }
  const fs::path& Root() const { return root_; }

  // Before a timed run that makes files: everything written so far on disk, and the
  // inodes of the last removal given out again.
  void Settle() const {
    ::sync();
    if (freshDisks_) return;
    struct stat st {};
    if (::stat(Stamp().c_str(), &st) != 0) return;
    const double since = std::difftime(std::time(nullptr), st.st_mtime);
    if (since >= kRecency) return;
    std::cerr << "  waiting " << static_cast<int>(kRecency - since)
              << " s: ext4 does not give out the inodes of the files removed last before then\n";
    ::sleep(static_cast<unsigned>(kRecency - since));
  }

  void RemoveAll() {
    ReleaseDisks();
    std::error_code ec;
    if (!fs::exists(root_, ec)) return;
    RemoveAndSettle(root_);
    if (!freshDisks_) std::ofstream(Stamp(), std::ios::trunc) << "removed\n";
  }

 private:
  static constexpr double kRecency = 6 * 60 + 5;
  static constexpr const char* kDiskSize = "16G";  // sparse: only what is written takes room
  fs::path Stamp() const { return root_.parent_path() / (root_.filename().string() + ".removed"); }
  fs::path Images() const { return root_.parent_path() / (root_.filename().string() + ".disks"); }

  // An empty file system mounted at `folder`.
  void MakeDisk(const fs::path& folder) {
    fs::create_directories(folder);
    fs::create_directories(Images());
    const fs::path image = Images() / (folder.filename().string() + ".img");
    Shell("truncate -s " + std::string(kDiskSize) + " " + Quote(image.string()));
    const std::string device = Shell("losetup --direct-io=on -f --show " + Quote(image.string()));
    Shell("mkfs.ext4 -q -F -O ^has_journal " + Quote(device));
    Shell("mount " + Quote(device) + " " + Quote(folder.string()));
  }

  // Every disk made for a folder under the root, this process's or an interrupted one's.
  // Called from the destructor too: a step that fails is told, not thrown.
  void ReleaseDisks() const noexcept {
    std::error_code ec;
    if (!fs::exists(Images(), ec)) return;
    fs::current_path(root_.parent_path(), ec);
    std::ifstream mounts("/proc/self/mounts");
    for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);)
      if (point.rfind(root_.string() + "/", 0) == 0) Run("umount " + Quote(point));
    for (const auto& image : fs::directory_iterator(Images(), ec)) {
      std::string devices;
      Run("losetup -n -O NAME -j " + Quote(image.path().string()), &devices);
      std::istringstream lines(devices);
      for (std::string device; std::getline(lines, device);)
        if (!device.empty()) Run("losetup -d " + Quote(device));
    }
    fs::remove_all(Images(), ec);
  }

  // What `command` printed, without its line end; throws when it failed.
  static std::string Shell(const std::string& command) {
    std::string out;
    if (!Run(command, &out)) throw std::runtime_error(command + " failed");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  // Whether `command` succeeded; a failure is told on stderr.
  static bool Run(const std::string& command, std::string* out = nullptr) noexcept {
    FILE* pipe = popen((command + (out ? "" : " >/dev/null")).c_str(), "r");
    bool ok = pipe != nullptr;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
      if (out) *out += buffer;
    if (pipe) ok = pclose(pipe) == 0;
    if (!ok) std::cerr << "lumora_bench: " << command << " failed\n";
    return ok;
  }

  fs::path root_;
  bool removeAtEnd_;
  bool freshDisks_;
  int next_ = 0;
};

fs::path OutputRoot(const Installation& inst) {
  return inst.Prefix() / "drive_c/users/bench/AppData/Roaming/Kestrel4/out";
}

class Benchmark {
 public:
  Benchmark(const Options& options, const Installation& inst)
      : options_(options),
        inst_(inst),
        bare_{inst},
        parallel_{inst, 16},
        floor_{inst, options.tool},
        window_(MakeWindowDriver()),
        outputs_(OutputRoot(inst), !options.keepOutputs, options.freshDisks) {}

  void Run() {
    std::cerr << "window: " << window_->Describe() << "\n";
    if (!options_.only.empty()) return RunOnly();
    ChooseTransformTool();
    const Figures reading = PrintRow(Reading(), options_.results);
    if (options_.coldRuns > 0) PrintRow(ReadingCold(), options_.results);
    if (options_.convertRuns == 0) return;
    if (options_.convertRuns > 0) options_.runs = options_.convertRuns;
    const Figures converting = PrintRow(Converting(), options_.results);
    PrintWholeJob(inst_.Records(), reading, converting, options_.results);
    if (options_.prefilled > 0) PrintRow(ConvertingIntoPrefilled({converting.ours, converting.oursCpu}), options_.results);
    if (options_.slowFlushMs > 0) {
      PrintRow(ConvertingOnSlowDisk({converting.ours, converting.oursCpu}), options_.results);
      if (!options_.results.empty())
        std::ofstream(options_.results, std::ios::app)
            << "slowflush." << inst_.Records() << ".flush_ms=" << options_.slowFlushMs << "\n";
    }
  }

 private:
  // One operation without the floor, for a profiler: reading, or reading then converting
  // with only the conversion measured.
  // --runs readings, or one reading and --runs conversions, each reported.
  void RunOnly() {
    if (options_.slowFlushMs > 0) MakeEveryFlushTake(std::chrono::milliseconds(options_.slowFlushMs));
    const int readings = options_.only == "reading" ? options_.runs : 1;
    for (int r = 0; r < readings; ++r)
      Report("reading", MeasureOurs(*window_, probe_, [&] { return window_->Read(u"C:\\Kestrel3\\"); }));
    if (options_.only == "reading") return;
    for (int r = 0; r < options_.runs; ++r) {
      const fs::path folder = outputs_.Fresh("only");
      outputs_.Settle();
      if (options_.prefilled > 0) Prefill(folder, options_.prefilled);
      Report("converting", MeasureOurs(*window_, probe_, [&] { return window_->Convert(Logical(folder)); }));
    }
  }
  void Report(const std::string& operation, const Sample& s) {
    std::cerr << operation << ": " << Fixed(s.seconds, 3) << " s, CPU " << Fixed(s.cpuSeconds, 3) << " s, result "
              << s.result << ", peak " << Fixed(s.peakMiB, 1) << " MiB, growth " << Fixed(s.growthMiB, 1)
              << " MiB, " << PauseText(probe_) << "\n";
  }

  // Runs ours, the bare floor and the shell floor once each, in an order that turns
  // with `run`, so no side always runs first on a warmer cache.
  static void InTurn(int run, const std::vector<std::function<void()>>& sides) {
    for (size_t i = 0; i < sides.size(); ++i) sides[(i + static_cast<size_t>(run)) % sides.size()]();
  }

  Row Reading() {
    Row row{"reading", "reading", inst_.Records(), {}, {}, {}, {}, 0};
    const int runs = options_.readingRuns > 0 ? options_.readingRuns : options_.runs;
    std::vector<double> without;  // ours without the read-ahead: what it costs warm
    for (int r = 0; r < runs; ++r) {
      InTurn(r, {[&] { row.ours.push_back(MeasureOurs(*window_, probe_, [&] { return window_->Read(u"C:\\Kestrel3\\"); })); },
                 [&] {
                   platform::SetReadAheadForTesting(0, -1);
                   without.push_back(MeasureOurs(*window_, probe_, [&] { return window_->Read(u"C:\\Kestrel3\\"); }).seconds);
                   platform::SetReadAheadForTesting(-1, -1);
                   ApplyReadAheadSetting();
                 },
                 [&] { row.floor.push_back(bare_.Read()); },
                 [&] { row.shell.push_back(floor_.Read()); }});
    }
    row.gridTextMiB = GridTextMiB(window_->Grid());
    int flagged = 0;
    for (int r = 1; r < window_->Grid().RowCount(); ++r) flagged += window_->Grid().Status(r) != history::RowStatus::None;
    row.note = "result " + std::to_string(row.ours.back().result) + ", RecordCount " +
               std::to_string(window_->RecordCount()) + ", grid rows " + std::to_string(window_->Grid().RowCount()) +
               ", rows with a status " + std::to_string(flagged) +
               ", grid text " + Fixed(row.gridTextMiB, 1) + " MiB UTF-16; shell floor = find -printf + cat | iconv" +
               "; without the read-ahead " + Fixed(Median(without), 3) + " s";
    if (!options_.results.empty())
      std::ofstream(options_.results, std::ios::app) << "reading." << inst_.Records() << ".ours_none=" << Median(without) << "\n";
    return row;
  }

  // Reading with nothing in the page cache, as a user's first reading of folders
  // untouched for months: the caches are dropped before each side.
  Row ReadingCold() {
    Row row{"cold",
            "reading cold (shell floor column: the bare floor's check split over " +
                std::to_string(parallel_.threads) + " threads, cold)",
            inst_.Records(), {}, {}, {}, {}, 0};
    std::vector<double> without, withoutGap;
    for (int r = 0; r < options_.coldRuns; ++r) {
      InTurn(r, {[&] {
                   DropCaches();
                   row.ours.push_back(MeasureOurs(*window_, probe_, [&] { return window_->Read(u"C:\\Kestrel3\\"); }));
                 },
                 [&] {
                   platform::SetReadAheadForTesting(0, -1);
                   DropCaches();
                   const Sample s = MeasureOurs(*window_, probe_, [&] { return window_->Read(u"C:\\Kestrel3\\"); });
                   without.push_back(s.seconds);
                   withoutGap.push_back(std::max(s.probeGapMs, s.windowGapMs));
                   platform::SetReadAheadForTesting(-1, -1);
                   ApplyReadAheadSetting();
                 },
                 [&] { DropCaches(), row.floor.push_back(bare_.Read()); },
                 [&] { DropCaches(), row.shell.push_back(parallel_.Read()); }});
    }
    row.note = "result " + std::to_string(row.ours.back().result) + ", RecordCount " +
               std::to_string(window_->RecordCount()) + "; without the read-ahead " + Fixed(Median(without), 3) +
               " s, longest pause " + Fixed(*std::max_element(withoutGap.begin(), withoutGap.end()), 1) + " ms";
    if (!options_.results.empty())
      std::ofstream(options_.results, std::ios::app) << "cold." << inst_.Records() << ".ours_none=" << Median(without) << "\n";
    return row;
  }

  static void DropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    if (!(drop << "3\n" << std::flush)) throw std::runtime_error("cannot drop the page cache (root only)");
  }

  // The logical path of an output folder, on the prefix's drive C:.
  platform::Text Logical(const fs::path& folder) const {
    std::string below = outputs_.Root().filename().string();
    for (const fs::path& name : folder.lexically_relative(outputs_.Root())) below += "\\" + name.string();
    return u"C:\\users\\bench\\AppData\\Roaming\\Kestrel4\\" + platform::Utf8ToText(below);
  }

  Row Converting() {
    Row row{"converting", "converting", inst_.Records(), {}, {}, {}, {}, 0};
    long files = 0, bareFiles = 0;
    for (int r = 0; r < options_.runs; ++r) {
      InTurn(r, {[&] {
                   const fs::path folder = outputs_.Fresh("ours");
                   outputs_.Settle();
                   row.ours.push_back(MeasureOurs(*window_, probe_, [&] { return window_->Convert(Logical(folder)); }));
                   files = CountProjectFiles(folder);
                 },
                 [&] {
                   const fs::path folder = outputs_.Fresh("bare-floor");
                   outputs_.Settle();
                   row.floor.push_back(bare_.Convert(folder));
                   bareFiles = CountProjectFiles(folder);
                 },
                 [&] {
                   const fs::path folder = outputs_.Fresh("shell-floor");
                   outputs_.Settle();
                   row.shell.push_back(floor_.Convert(folder));
                 }});
    }
    row.note = "result " + std::to_string(row.ours.back().result) + ", " + std::to_string(files) +
               " project files written (bare floor: " + std::to_string(bareFiles) +
               "); shell floor = cat | iconv | " + floor_.transformTool + " + cp + sync";
    return row;
  }

  Row ConvertingIntoPrefilled(Timing empty) {
    Row row{"prefilled",
            "converting into a folder of " + std::to_string(options_.prefilled) +
                " project files (bare floor column: ours into an empty one)",
            inst_.Records(), {}, {}, {}, {}, 0};
    std::vector<fs::path> folders;
    for (int r = 0; r < options_.runs; ++r) {
      folders.push_back(outputs_.Fresh("prefilled"));
      Prefill(folders.back(), options_.prefilled);
    }
    long files = 0;
    for (const fs::path& folder : folders) {
      outputs_.Settle();
      row.ours.push_back(MeasureOurs(*window_, probe_, [&] { return window_->Convert(Logical(folder)); }));
      row.floor.push_back(empty);
      files = CountProjectFiles(folder) - options_.prefilled;
    }
    row.note = "result " + std::to_string(row.ours.back().result) + ", " + std::to_string(files) +
               " project files added";
    return row;
  }

  // Every flush taking --slow-flush ms, as on a slow disk: what the window's pauses
  // are when the disk is the slow part.
  Row ConvertingOnSlowDisk(Timing fast) {
    Row row{"slowflush",
            "converting, every flush taking " + std::to_string(options_.slowFlushMs) +
                " ms (bare floor column: ours at full speed)",
            inst_.Records(), {}, {}, {}, {}, 0};
    MakeEveryFlushTake(std::chrono::milliseconds(options_.slowFlushMs));
    long files = 0;
    for (int r = 0; r < options_.runs; ++r) {
      const fs::path folder = outputs_.Fresh("slow-flush");
      outputs_.Settle();
      row.ours.push_back(MeasureOurs(*window_, probe_, [&] { return window_->Convert(Logical(folder)); }));
      row.floor.push_back(fast);
      files = CountProjectFiles(folder);
    }
    MakeFlushesFast();
    row.note = "result " + std::to_string(row.ours.back().result) + ", " + std::to_string(files) +
               " project files written";
    return row;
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
  BareFloor bare_;
  BareFloor parallel_;
  ShellFloor floor_;
  std::unique_ptr<WindowDriver> window_;
  TurnProbe probe_;
  Outputs outputs_;
};

// ---------------------------------------------------------------- the goals
// Each goal with the figure that meets or misses it, from the rows of one run of
// bench/run (all sizes). A goal whose figures were not measured is left out.
int PrintGoals(const fs::path& file) {
  std::map<std::string, double> figures;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) figures[line.substr(0, eq)] = std::strtod(line.c_str() + eq + 1, nullptr);
  }
  auto has = [&](const std::string& key) { return figures.count(key) > 0; };
  std::vector<int> sizes;
  for (const auto& [key, value] : figures)
    if (key.rfind("reading.", 0) == 0 && key.size() > 13 && key.substr(key.size() - 5) == ".ours")
      sizes.push_back(std::atoi(key.c_str() + 8));
  std::sort(sizes.begin(), sizes.end());

  std::cout << "\n| goal | measured | limit | met |\n|---|---:|---:|---|\n";
  int missed = 0;
  // A reference line is printed like a goal but is not one.
  auto goal = [&](const std::string& what, double measured, double limit, int decimals, bool reference = false) {
    const bool met = measured <= limit;
    if (!reference) missed += !met;
    std::cout << "| " << what << (reference ? " (reference)" : "") << " | " << Fixed(measured, decimals) << " | "
              << Fixed(limit, decimals) << " | " << (met ? "yes" : reference ? "no" : "**no**") << " |\n";
  };
  auto ratioGoal = [&](const std::string& what, const std::string& a, const std::string& b, double limit,
                       bool reference = false) {
    if (has(a) && has(b) && figures[b] > 0) goal(what, figures[a] / figures[b], limit, 2, reference);
  };
  for (const char* op : {"whole", "reading", "converting"}) {
    const std::string at = std::string(op) + ".10000.";
    const std::string name = std::string(op) == "whole" ? "whole job" : op;
    ratioGoal(name + " at 10000, ours / bare floor", at + "ours", at + "floor", std::string(op) == "whole" ? 1.2 : 1.1);
    ratioGoal(name + " at 10000, CPU ours / bare floor", at + "ours_cpu", at + "floor_cpu", 1.2, true);
  }
  for (int n : sizes)
    ratioGoal("reading at " + std::to_string(n) + ", ours / ours without the read-ahead",
              "reading." + std::to_string(n) + ".ours", "reading." + std::to_string(n) + ".ours_none", 1.0, true);
  for (int n : sizes) {
    const std::string at = "cold." + std::to_string(n) + ".";
    ratioGoal("reading cold at " + std::to_string(n) + ", ours / the bare floor over 16 threads cold", at + "ours",
              at + "shell", 1.5);
    ratioGoal("reading cold at " + std::to_string(n) + ", ours / the bare floor on one thread cold", at + "ours",
              at + "floor", 1.0, true);
  }
  for (const char* op : {"reading", "converting"})
    ratioGoal(std::string(op) + ", time at 100000 / time at 10000", std::string(op) + ".100000.ours",
              std::string(op) + ".10000.ours", 10.5);
  for (int n : sizes)
    for (const auto& [op, what] : {std::pair{"reading", "reading"}, {"cold", "reading cold"}, {"converting", "converting"},
                                   {"prefilled", "converting into a full folder"},
                                   {"slowflush", "converting, every flush taking "}}) {
      const std::string at = std::string(op) + "." + std::to_string(n) + ".";
      if (!has(at + "probe_gap")) continue;
      const double gap = std::max(figures[at + "probe_gap"], figures[at + "window_gap"]);
      const std::string slow = has(at + "flush_ms") ? Fixed(figures[at + "flush_ms"], 0) + " ms" : "";
      goal(std::string("longest event-loop pause (ms), ") + what + slow + " at " + std::to_string(n), gap, 30, 1);
    }
  for (int n : sizes) {
    const std::string at = "reading." + std::to_string(n) + ".";
    if (has(at + "growth") && has(at + "grid_text") && figures[at + "grid_text"] > 0)
      goal("memory growth reading " + std::to_string(n) + " / the grid's UTF-16 text",
           figures[at + "growth"] / figures[at + "grid_text"], 1.5, 2, n != 100000);
  }
  for (int n : sizes)
    ratioGoal("converting " + std::to_string(n) + " into a folder of 10000 project files / into an empty one",
              "prefilled." + std::to_string(n) + ".ours", "converting." + std::to_string(n) + ".ours", 1.2);
  std::cout << "\n" << (missed ? std::to_string(missed) + " goal(s) missed" : std::string("every goal met")) << "\n";
  return 0;
}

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
    else if (a == "--reading-runs") o.readingRuns = std::atoi(next().c_str());
    else if (a == "--results") o.results = fs::absolute(next());
    else if (a == "--goals") o.goals = next();
    else if (a == "--keep-outputs") o.keepOutputs = true;
    else if (a == "--remove-outputs") o.removeOutputs = true;
    else if (a == "--slow-flush") o.slowFlushMs = std::atoi(next().c_str());
    else if (a == "--fresh-disks") o.freshDisks = true;
    else if (a == "--cold-runs") o.coldRuns = std::atoi(next().c_str());
  }
  return o;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const Options options = ParseOptions(argc, argv);
  if (!options.goals.empty()) return PrintGoals(options.goals);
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
    if (options.removeOutputs) {
      const Outputs removed(OutputRoot(inst), false);  // removes what is there
      return 0;
    }
    setenv("WINEPREFIX", inst.Prefix().c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ApplyReadAheadSetting();
    QApplication app(argc, argv);
    Benchmark(options, inst).Run();
  } catch (const std::exception& e) {
    std::cerr << "lumora_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
