// The shipped Windows program, end to end, as a user runs it: under Wine in an X
// server with a virtual desktop, on a fresh sample installation. It is started with
// no arguments, found on the screen by its title, left to read the history by
// itself, and driven with real keys (Enter, Tab, ESC); what it wrote is compared
// byte for byte with what the Qt window writes from the same installation
// (tools/sample_expected.h). The steps build on one another and run in order.
//
// Run by scripts/test-windows-e2e, which provides the X server (DISPLAY) and names
// the program, the window probe and a work folder in the environment:
// LUMORA_WIN32_EXE, LUMORA_WIN32_PROBE, LUMORA_E2E_DIR. The program is not given
// a clock: the backup's name carries the real time and is checked for its form.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/sample_expected.h"
#include "tools/sample_install.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kTitle = "LumoraⅢコンバーター";
const std::string kReadDone = "プロジェクト履歴を読込みました。";
const std::string kSaved = "保存しました。";
const std::string kInterrupted = "中断しました";
const std::string kLoader = "/usr/lib/wine/wine64";
const std::string kServer = "/usr/lib/wine/wineserver64";
constexpr int kLongHistoryProjects = 20000;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and returns what it printed (standard output).
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class WineEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    exe_ = Env("LUMORA_WIN32_EXE");
    probe_ = Env("LUMORA_WIN32_PROBE");
    const fs::path work = Env("LUMORA_E2E_DIR");
    ASSERT_FALSE(exe_.empty() || probe_.empty() || work.empty() || Env("DISPLAY").empty())
        << "run through scripts/test-windows-e2e";
    prefix_ = work / "sample-prefix";
    fs::remove_all(prefix_);
    sample::MakeSampleInstall(prefix_);
    setenv("WINEPREFIX", prefix_.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree=;mshtml=;winemenubuilder.exe=", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    MakeWinePrefix();
    Start();
  }

  static void TearDownTestSuite() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    Shell(Quote(kServer) + " -k 2>/dev/null");
  }

  // Wine sets the sample up as its prefix; the user's folders become plain folders
  // (never links to the real home), and a virtual desktop stands in for a window
  // manager (without one every window hide stalls).
  static void MakeWinePrefix() {
    ASSERT_EQ(Shell(Quote(kLoader) + " wineboot --init >/dev/null 2>&1"), 0);
    for (const fs::directory_entry& entry : fs::directory_iterator(prefix_ / "drive_c" / "users" / sample::LoginName()))
      if (entry.is_symlink()) {
        fs::remove(entry.path());
        fs::create_directory(entry.path());
      }
    ASSERT_EQ(Shell(Quote(kLoader) + " reg add 'HKCU\\Software\\Wine\\Explorer' /v Desktop /d Default /f >/dev/null 2>&1"), 0);
    ASSERT_EQ(Shell(Quote(kLoader) +
                  " reg add 'HKCU\\Software\\Wine\\Explorer\\Desktops' /v Default /d 1600x1000 /f >/dev/null 2>&1"),
              0);
    Shell(Quote(kServer) + " -w");
  }

  // Starts the program as a double-click does: no arguments, its own folder current.
  static void Start() {
    const std::string dir = fs::path(exe_).parent_path();
    std::vector<std::string> args = {kLoader, exe_};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string cwd = fs::current_path();
    fs::current_path(dir);
    ASSERT_EQ(posix_spawn(&pid_, kLoader.c_str(), &actions, nullptr, argv.data(), environ), 0);
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
  }

  // What the window shows now (see window_probe.cpp).
  static std::map<std::string, std::string> Probe() {
    std::map<std::string, std::string> shown;
    std::istringstream lines(Output(Quote(kLoader) + " " + Quote(probe_) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (const size_t eq = line.find('='); eq != std::string::npos) shown[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return shown;
  }

  static bool Shows(const std::string& name, const std::string& value) { return Probe()[name] == value; }

  static std::string WindowId() {
    std::string id = Output("xdotool search --onlyvisible --name " + Quote(kTitle) + " 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    return id;
  }

  // Keys go to the window through the X server, as a user's do.
  static void Keys(const std::string& keys) {
    ASSERT_EQ(Shell("xdotool windowfocus --sync " + WindowId() + " >/dev/null 2>&1 ; xdotool key --delay 60 " + keys), 0);
  }

  static fs::path Ver4Host(const std::string& file = "") {
    return prefix_ / "drive_c" / "users" / sample::LoginName() / "AppData" / "Roaming" / "Kestrel4" / "projects" /
           fs::u8path(file);
  }

  static std::string Ver4Folder() { return sample::Ver4Folder(sample::LoginName()); }

  static std::string FileName(int n) {
    std::string number = std::to_string(n);
    return "project" + std::string(5 - number.size(), '0') + number + ".txt";
  }

  static std::vector<std::string> Backups() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Ver4Host()))
      if (entry.path().filename().string().rfind("work_log_", 0) == 0) names.push_back(entry.path().filename());
    return names;
  }

  static inline std::string exe_, probe_;
  static inline fs::path prefix_;
  static inline pid_t pid_ = -1;
};

TEST_F(WineEndToEnd, TheWindowAppearsByItsTitle) {
  EXPECT_TRUE(WaitFor([] { return !WindowId().empty(); }, std::chrono::seconds(60)));
}

TEST_F(WineEndToEnd, TheTimerReadsTheHistoryByItself) {
  ASSERT_TRUE(WaitFor([] { return Shows("panel0", kReadDone); }, std::chrono::seconds(30)));
  const auto shown = Probe();
  EXPECT_EQ(shown.at("panel1"), "");
  EXPECT_EQ(shown.at("rows"), std::to_string(sample::Projects().size() + 1));
  EXPECT_EQ(shown.at("BitBtn4"), "enabled");
}

TEST_F(WineEndToEnd, EnterConvertsTheListedProjects) {
  Keys("Return");
  ASSERT_TRUE(WaitFor([] { return Shows("panel1", kSaved); }, std::chrono::seconds(30)));
  EXPECT_TRUE(WaitFor([] { return Shows("BitBtn4", "enabled"); }, std::chrono::seconds(10)));
  EXPECT_EQ(Probe().at("progress"), "100");
}

TEST_F(WineEndToEnd, ProjectFilesHoldTheWidenedSerialInfo) {
  const auto& expected = sample::ExpectedProjectFiles();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ReadFile(Ver4Host(FileName(static_cast<int>(i) + 1))), expected[i]) << i;
  EXPECT_FALSE(fs::exists(Ver4Host(FileName(static_cast<int>(expected.size()) + 1))));
}

TEST_F(WineEndToEnd, TheVer4WorkLogListsTheConvertedProjects) {
  EXPECT_EQ(ReadFile(Ver4Host("work_log.txt")), sample::ExpectedWorkLog(Ver4Folder(), 1));
  EXPECT_TRUE(Backups().empty());
}

TEST_F(WineEndToEnd, ASecondConversionBacksUpTheWorkLogAndTakesNewNumbers) {
  const int converted = static_cast<int>(sample::ExpectedProjectFiles().size());
  Keys("Return");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(Ver4Host("work_log.txt")) == sample::ExpectedWorkLog(Ver4Folder(), converted + 1); },
                      std::chrono::seconds(30)));
  const std::vector<std::string> backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(std::regex_match(backups[0], std::regex("work_log_20[0-9]{12}\\.txt"))) << backups[0];
  EXPECT_EQ(ReadFile(Ver4Host(backups[0])), sample::ExpectedWorkLog(Ver4Folder(), 1));
  for (int i = 0; i < converted; ++i)
    EXPECT_EQ(ReadFile(Ver4Host(FileName(converted + 1 + i))), sample::ExpectedProjectFiles()[static_cast<size_t>(i)]) << i;
}

// A history long enough to take seconds: many projects, each pointing at the files
// of the sample's first project.
std::string LongWorkLog() {
  const sample::Project& first = sample::Projects().front();
  std::vector<std::string> lines;
  for (int i = 1; i <= kLongHistoryProjects; ++i) {
    lines.insert(lines.end(), {"中断テスト" + std::to_string(i), "2025/01/01 00:00:00", sample::SerialInfoPath(first),
                               sample::DestinationPath(first), "scode=ESC"});
  }
  return sample::LegacyText(lines);
}

TEST_F(WineEndToEnd, EscapeDuringAReadingInterruptsIt) {
  sample::WriteFile(prefix_ / "drive_c" / "Kestrel3" / "projects" / "work_log.txt", LongWorkLog());
  // From Edit1, which kept the focus, six tabs reach "プロジェクト履歴読込"; Enter
  // clicks the focused button, and ESC must reach the form while it reads.
  Keys("Tab Tab Tab Tab Tab Tab Return");
  ASSERT_TRUE(WaitFor([] { return Shows("BitBtn3", "disabled"); }, std::chrono::seconds(30)));
  Keys("Escape");
  ASSERT_TRUE(WaitFor([] { return Shows("BitBtn3", "enabled"); }, std::chrono::seconds(60)));
  const auto shown = Probe();
  EXPECT_EQ(shown.at("panel1"), kInterrupted);
  EXPECT_EQ(shown.at("panel0"), kReadDone);
  EXPECT_LT(std::stoi(shown.at("rows")), kLongHistoryProjects + 1);
}

TEST_F(WineEndToEnd, ClosingTheWindowEndsTheProgram) {
  ASSERT_EQ(Shell(Quote(kLoader) + " " + Quote(probe_) + " close >/dev/null 2>&1"), 0);
  int status = -1;
  const bool ended = WaitFor(
      [&] {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        return done == pid_;
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(ended);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
