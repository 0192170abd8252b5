#pragma once
// What the Linux-side tests of the shipped Windows program share: a Wine prefix
// holding the sample installation, set up as a user's desktop would be (a virtual
// desktop of a chosen size standing in for the screen and the window manager, and
// a chosen DPI), the program started as a double-click starts it, and the window
// probe (window_probe.exe) that reads the window and acts on it. The X server
// comes from the calling script (DISPLAY).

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
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/sample_install.h"

extern char** environ;

namespace winesession {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

inline std::string EnvOr(const char* name, const std::string& otherwise) {
  const std::string value = Env(name);
  return value.empty() ? otherwise : value;
}

inline const std::string kTitle = "LumoraⅢコンバーター";
// Wine's loader and the prefix's server, as the calling script chose them
// (cmake/wine-arch): by default a 64-bit prefix.
inline const std::string kLoader = EnvOr("LUMORA_WINE_LOADER", "/usr/lib/wine/wine64");
inline const std::string kServer = EnvOr("WINESERVER", "/usr/lib/wine/wineserver64");

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and returns what it printed (standard output).
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// What a file holds ("" when it cannot be read).
inline std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The screen a session's desktop stands for.
struct Screen {
  int dpi = 96;
  int width = 1600;
  int height = 1000;
  std::string Size() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// "WIDTHxHEIGHT" and a DPI, as the scripts pass them; nothing when malformed.
inline std::optional<Screen> ParseScreen(const std::string& size, const std::string& dpi) {
  Screen screen;
  if (std::sscanf(size.c_str(), "%dx%d", &screen.width, &screen.height) != 2) return std::nullopt;
  screen.dpi = std::atoi(dpi.c_str());
  if (screen.dpi <= 0) return std::nullopt;
  return screen;
}

// The stand-in scanner (stand_in_scanner.exe) running in a session's prefix, under
// the same wineserver as the program: it holds every file that is created, written
// or renamed in a folder for a while, sharing read and write but not delete.
// Ended (its standard input closed) when the object goes.
class Scanner {
 public:
  Scanner() = default;
  ~Scanner() { Stop(); }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Watches `folder` (a logical path; it must exist), holding each file `holdMs`;
  // returns once it watches. `log` receives what it prints. False on failure.
  bool Start(const std::string& exe, const std::string& folder, int holdMs, const fs::path& log) {
    log_ = log;
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = {kLoader, exe, folder, std::to_string(holdMs)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const bool started = posix_spawn(&pid_, kLoader.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    input_ = input[1];
    if (!started) {
      Stop();
      return false;
    }
    return WaitFor([&] { return Log().find("ready") != std::string::npos; }, std::chrono::seconds(60));
  }

  // Lets go of every file and ends; true when it ended by itself.
  bool Stop() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ <= 0) return false;
    int status = -1;
    const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(20));
    if (!ended) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // The names of the files it took hold of, relative to its folder.
  std::vector<std::string> Held() const {
    std::vector<std::string> names;
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("held ", 0) == 0) names.push_back(line.substr(5));
    }
    return names;
  }

 private:
  std::string Log() const { return FileText(log_); }

  fs::path log_;
  pid_t pid_ = -1;
  int input_ = -1;
};

// A prefix holding a fresh sample installation; the program and the probe run in
// it with the Japanese locale (code page 932). One session per process at a time:
// it owns WINEPREFIX and the prefix's wineserver.
class Session {
 public:
  Session(fs::path prefix, std::string exe, std::string probe)
      : prefix_(std::move(prefix)), exe_(std::move(exe)), probe_(std::move(probe)) {}
  ~Session() { Stop(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const fs::path& Prefix() const { return prefix_; }

  // Makes the prefix: the sample installation, then Wine's own set-up by
  // cmake/wine-prefix (from $LUMORA_WINE_TEMPLATE when set; the user's folders plain
  // folders, never links to the real home). False on failure.
  bool Make() {
    fs::remove_all(prefix_);
    sample::MakeSampleInstall(prefix_);
    setenv("WINEPREFIX", prefix_.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree=;mshtml=;winemenubuilder.exe=", 1);
    setenv("LANG", "ja_JP.UTF-8", 1);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    if (Shell(Quote(LUMORA_WINE_PREFIX_TOOL) + " " + Quote(prefix_.string())) != 0) return false;
    return Reg("HKCU\\Software\\Wine\\Explorer", "Desktop", "REG_SZ", "Default");
  }

  // The virtual desktop's size and the DPI the programs see. They take effect when
  // the wineserver starts (the desktop is made with it), so the running one is
  // ended first; the next program started begins a new one.
  bool SetScreen(const Screen& screen) {
    Stop();
    const fs::path file = prefix_ / "drive_c" / "lumora-screen.reg";
    std::ofstream(file) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n\"Default\"=\""
                        << screen.Size() << "\"\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=dword:"
                        << std::hex << screen.dpi << "\n";
    const bool set = Shell(Quote(kLoader) + " regedit /S 'C:\\lumora-screen.reg' >/dev/null 2>&1") == 0;
    fs::remove(file);
    return set;
  }

  // Starts the program as a double-click does: no arguments, its own folder current.
  bool Start() {
    const std::string dir = fs::path(exe_).parent_path();
    std::vector<std::string> args = {kLoader, exe_};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const bool started = posix_spawn(&pid_, kLoader.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
  }

  // Waits for the program to end by itself; its exit status, or -1.
  int WaitForExit(std::chrono::seconds timeout) {
    int status = -1;
    const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Ends the program, if it still runs, and the prefix's wineserver.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (!prefix_.empty() && fs::exists(prefix_)) Shell(Quote(kServer) + " -k 2>/dev/null");
  }

  // What the probe prints for `command` (see window_probe.cpp), by name.
  std::map<std::string, std::string> Probe(const std::string& command = "") const {
    return Shown(Output(Quote(kLoader) + " " + Quote(probe_) + " " + command + " 2>/dev/null"));
  }

  // Starts the probe with `command` beside the test, its output going to `log`, and
  // returns once it printed the name `ready`; -1 on failure. FinishProbe waits for it.
  pid_t StartProbe(const std::string& command, const fs::path& log, const std::string& ready) const {
    std::vector<std::string> args = {kLoader, probe_, command};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, kLoader.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return -1;
    if (WaitFor([&] { return Shown(FileText(log)).count(ready) > 0; }, std::chrono::seconds(60))) return pid;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  // What a probe started by StartProbe printed, once it ended (empty when it did
  // not end within `timeout`).
  static std::map<std::string, std::string> FinishProbe(pid_t pid, const fs::path& log, std::chrono::seconds timeout) {
    if (pid <= 0) return {};
    if (!WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, timeout)) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      return {};
    }
    return Shown(FileText(log));
  }

  bool Shows(const std::string& name, const std::string& value) const { return Probe()[name] == value; }

  // The whole screen as a BMP file at a host path (drawn on drive C:, which is
  // the prefix's own, then moved there).
  bool Shot(const fs::path& bmp) const {
    const fs::path drawn = prefix_ / "drive_c" / "lumora-screen.bmp";
    if (Shell(Quote(kLoader) + " " + Quote(probe_) + " shot 'C:\\lumora-screen.bmp' >/dev/null 2>&1") != 0) return false;
    std::error_code error;
    fs::rename(drawn, bmp, error);
    return !error;
  }

  static std::string WindowId() {
    std::string id = Output("xdotool search --onlyvisible --name " + Quote(kTitle) + " 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    return id;
  }

  // Keys go to the window through the X server, as a user's do.
  static bool Keys(const std::string& keys) {
    return Shell("xdotool windowfocus --sync " + WindowId() + " >/dev/null 2>&1 ; xdotool key --delay 60 " + keys) == 0;
  }

 private:
  static std::map<std::string, std::string> Shown(const std::string& printed) {
    std::map<std::string, std::string> shown;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (const size_t eq = line.find('='); eq != std::string::npos) shown[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return shown;
  }

  bool Reg(const std::string& key, const std::string& name, const std::string& type, const std::string& value) {
    return Shell(Quote(kLoader) + " reg add " + Quote(key) + " /v " + Quote(name) + " /t " + type + " /d " +
                 Quote(value) + " /f >/dev/null 2>&1") == 0;
  }

  fs::path prefix_;
  std::string exe_, probe_;
  pid_t pid_ = -1;
};

}  // namespace winesession
