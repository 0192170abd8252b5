// The shipped Windows program, end to end, as a user runs it: under Wine in an X
// server with a virtual desktop, on a fresh sample installation. It is started with
// no arguments, found on the screen by its title, left to read the history by
// itself, and driven with real keys (Enter, Tab, ESC); what it wrote is compared
// byte for byte with what the Qt window writes from the same installation
// (tools/sample_expected.h), whatever the screen. The steps build on one another
// and run in order.
//
// Run by scripts/test-windows-e2e, which provides the X server (DISPLAY) and names
// the program, the window probe and a work folder in the environment:
// LUMORA_WIN32_EXE, LUMORA_WIN32_PROBE, LUMORA_E2E_DIR; the screen is
// LUMORA_E2E_SCREEN ("WIDTHxHEIGHT", default 1600x1000) at LUMORA_E2E_DPI (default
// 96). With LUMORA_E2E_SCANNER (a hold time in milliseconds) the stand-in scanner
// LUMORA_WIN32_SCANNER holds every new file of the Ver.4 projects folder meanwhile,
// as a virus scanner would. With LUMORA_E2E_VER4_HOST (a host folder, on another
// file system) the Ver.4 projects folder is a link to it; with LUMORA_E2E_NETWORK_SHARE
// the work log names its photo folders on a network share (sample::PutPhotosOnNetworkShare);
// with LUMORA_E2E_LEGACY_HOST (a host folder) the legacy installation C:\Kestrel3 is
// moved there and linked.
// The program is not given
// a clock: the backup's name carries the real time and is checked for its form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tools/sample_expected.h"
#include "tools/sample_install.h"
#include "win32/wine_session.h"

namespace {

namespace fs = std::filesystem;
using winesession::Env;
using winesession::Session;
using winesession::WaitFor;

const std::string kReadDone = "プロジェクト履歴を読込みました。";
const std::string kSaved = "保存しました。";
const std::string kInterrupted = "中断しました";
constexpr int kLongHistoryProjects = 20000;
// The window's longest pause during the sample's conversion, on every screen and
// beside the stand-in scanner. Faults it catches: a retry that waits without the
// event loop turning (323-1,119 ms), a progress bar drawn whole at every step
// (115-206 ms). Without them the pause stays under about 30 ms on a quiet machine;
// the figure itself is the benchmarks' to measure, this bound leaves room for a
// busy one.
constexpr int kLongestPauseMs = 80;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string OrDefault(const std::string& value, const std::string& fallback) { return value.empty() ? fallback : value; }

class WineEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string exe = Env("LUMORA_WIN32_EXE"), probe = Env("LUMORA_WIN32_PROBE");
    const fs::path work = Env("LUMORA_E2E_DIR");
    ASSERT_FALSE(exe.empty() || probe.empty() || work.empty() || Env("DISPLAY").empty())
        << "run through scripts/test-windows-e2e";
    const auto screen = winesession::ParseScreen(OrDefault(Env("LUMORA_E2E_SCREEN"), "1600x1000"),
                                                 OrDefault(Env("LUMORA_E2E_DPI"), "96"));
    ASSERT_TRUE(screen) << "LUMORA_E2E_SCREEN is WIDTHxHEIGHT, LUMORA_E2E_DPI a number";
    screen_ = *screen;
    session_ = std::make_unique<Session>(work / "sample-prefix", exe, probe);
    ASSERT_TRUE(session_->Make());
    ASSERT_TRUE(session_->SetScreen(screen_));
    if (const std::string storage = Env("LUMORA_E2E_VER4_HOST"); !storage.empty()) {
      fs::create_directories(Ver4Host().parent_path().parent_path());
      fs::create_directory_symlink(storage, Ver4Host().parent_path());
    }
    if (OnNetworkShare()) sample::PutPhotosOnNetworkShare(session_->Prefix());
    if (const std::string legacy = Env("LUMORA_E2E_LEGACY_HOST"); !legacy.empty()) {
      const fs::path installed = session_->Prefix() / "drive_c" / "Kestrel3";
      fs::create_directories(legacy);
      for (const fs::directory_entry& entry : fs::directory_iterator(installed))
        fs::copy(entry.path(), legacy / entry.path().filename(), fs::copy_options::recursive);
      fs::remove_all(installed);
      fs::create_directory_symlink(legacy, installed);
    }
    if (const std::string hold = Env("LUMORA_E2E_SCANNER"); !hold.empty()) {
      fs::create_directories(Ver4Host());
      scanner_ = std::make_unique<winesession::Scanner>();
      ASSERT_TRUE(scanner_->Start(Env("LUMORA_WIN32_SCANNER"), Ver4Folder(), std::stoi(hold), work / "scanner.log"))
          << "the stand-in scanner did not start";
    }
    ASSERT_TRUE(session_->Start());
  }

  static void TearDownTestSuite() {
    scanner_.reset();
    session_.reset();
  }

  static std::map<std::string, std::string> Probe(const std::string& command = "") { return session_->Probe(command); }
  static bool Shows(const std::string& name, const std::string& value) { return session_->Shows(name, value); }
  static void Keys(const std::string& keys) { ASSERT_TRUE(Session::Keys(keys)); }

  static fs::path Ver4Host(const std::string& file = "") {
    return session_->Prefix() / "drive_c" / "users" / sample::LoginName() / "AppData" / "Roaming" / "Kestrel4" /
           "projects" / fs::u8path(file);
  }

  static std::string Ver4Folder() { return sample::Ver4Folder(sample::LoginName()); }
  static bool OnNetworkShare() { return !Env("LUMORA_E2E_NETWORK_SHARE").empty(); }
  static std::string ExpectedWorkLog(int first) {
    const std::string log = sample::ExpectedWorkLog(Ver4Folder(), first);
    return OnNetworkShare() ? sample::PhotosOnNetworkShare(log) : log;
  }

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

  static inline std::unique_ptr<Session> session_;
  static inline std::unique_ptr<winesession::Scanner> scanner_;
  static inline winesession::Screen screen_;
};

TEST_F(WineEndToEnd, TheWindowAppearsByItsTitleOnTheScreenAsked) {
  ASSERT_TRUE(WaitFor([] { return !Session::WindowId().empty(); }, std::chrono::seconds(60)));
  const auto layout = Probe("layout");
  EXPECT_EQ(layout.at("dpi"), std::to_string(screen_.dpi));
  EXPECT_EQ(layout.at("monitor"), "0,0," + std::to_string(screen_.width) + "," + std::to_string(screen_.height));
}

TEST_F(WineEndToEnd, TheTimerReadsTheHistoryByItself) {
  ASSERT_TRUE(WaitFor([] { return Shows("panel0", kReadDone); }, std::chrono::seconds(30)));
  const auto shown = Probe();
  EXPECT_EQ(shown.at("panel1"), "");
  EXPECT_EQ(shown.at("rows"), std::to_string(sample::Projects().size() + 1));
  EXPECT_EQ(shown.at("BitBtn4"), "enabled");
}

// The probe times the conversion beside it and the window's longest pause, which
// stays short on every screen and beside a scanner too (retries wait with the
// event loop turning).
TEST_F(WineEndToEnd, EnterConvertsTheListedProjects) {
  const fs::path watchLog = Env("LUMORA_E2E_DIR") / fs::path("watch.log");
  const pid_t watch = session_->StartProbe("watch", watchLog, "watching");
  ASSERT_GT(watch, 0);
  Keys("Return");
  ASSERT_TRUE(WaitFor([] { return Shows("panel1", kSaved); }, std::chrono::seconds(30)));
  EXPECT_TRUE(WaitFor([] { return Shows("BitBtn4", "enabled"); }, std::chrono::seconds(10)));
  EXPECT_EQ(Probe().at("progress"), "100");
  const auto watched = Session::FinishProbe(watch, watchLog, std::chrono::seconds(30));
  ASSERT_TRUE(watched.count("longest_pause_ms")) << "the probe saw no conversion";
  std::printf("conversion of the sample: %s ms, longest pause of the window %s ms%s\n", watched.at("busy_ms").c_str(),
              watched.at("longest_pause_ms").c_str(), scanner_ ? ", beside the stand-in scanner" : "");
  EXPECT_LE(std::stoi(watched.at("longest_pause_ms")), kLongestPauseMs);
}

TEST_F(WineEndToEnd, ProjectFilesHoldTheWidenedSerialInfo) {
  const auto& expected = sample::ExpectedProjectFiles();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ReadFile(Ver4Host(FileName(static_cast<int>(i) + 1))), expected[i]) << i;
  EXPECT_FALSE(fs::exists(Ver4Host(FileName(static_cast<int>(expected.size()) + 1))));
}

TEST_F(WineEndToEnd, TheVer4WorkLogListsTheConvertedProjects) {
  EXPECT_EQ(ReadFile(Ver4Host("work_log.txt")), ExpectedWorkLog(1));
  EXPECT_TRUE(Backups().empty());
}

TEST_F(WineEndToEnd, ASecondConversionBacksUpTheWorkLogAndTakesNewNumbers) {
  const int converted = static_cast<int>(sample::ExpectedProjectFiles().size());
  Keys("Return");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(Ver4Host("work_log.txt")) == ExpectedWorkLog(converted + 1); },
                      std::chrono::seconds(30)));
  const std::vector<std::string> backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(std::regex_match(backups[0], std::regex("work_log_20[0-9]{12}\\.txt"))) << backups[0];
  EXPECT_EQ(ReadFile(Ver4Host(backups[0])), ExpectedWorkLog(1));
  for (int i = 0; i < converted; ++i)
    EXPECT_EQ(ReadFile(Ver4Host(FileName(converted + 1 + i))), sample::ExpectedProjectFiles()[static_cast<size_t>(i)]) << i;
  EXPECT_TRUE(WaitFor([] { return Shows("panel1", kSaved); }, std::chrono::seconds(10)));
}

// After the two conversions the Ver.4 projects folder holds their files, the work
// log and its one backup, and nothing else (no temporary file, no reserved name).
TEST_F(WineEndToEnd, AfterTwoConversionsTheVer4FolderHoldsNothingElse) {
  const int converted = static_cast<int>(sample::ExpectedProjectFiles().size());
  std::set<std::string> expected{"work_log.txt"};
  for (const std::string& backup : Backups()) expected.insert(backup);
  for (int i = 1; i <= 2 * converted; ++i) expected.insert(FileName(i));
  std::set<std::string> listed;
  for (const fs::directory_entry& entry : fs::directory_iterator(Ver4Host())) listed.insert(entry.path().filename());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(expected.size(), static_cast<size_t>(2 * converted + 2));
}

// Beside a program that holds every new file for a moment (a virus scanner), the
// conversions above wrote the same bytes; here the stand-in did hold each of them,
// and no temporary file is left.
TEST_F(WineEndToEnd, BesideAScannerEveryNewFileWasHeldAndNoTemporaryIsLeft) {
  if (!scanner_) GTEST_SKIP() << "no scanner in this run (LUMORA_E2E_SCANNER)";
  ASSERT_TRUE(scanner_->Stop());
  const std::vector<std::string> held = scanner_->Held();
  std::vector<std::string> expected = Backups();
  expected.push_back("work_log.txt");
  for (int i = 1; i <= 2 * static_cast<int>(sample::ExpectedProjectFiles().size()); ++i) expected.push_back(FileName(i));
  for (const std::string& name : expected) EXPECT_NE(std::find(held.begin(), held.end(), name), held.end()) << name;
  for (const fs::directory_entry& entry : fs::directory_iterator(Ver4Host()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".~")) << entry.path();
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
  sample::WriteFile(session_->Prefix() / "drive_c" / "Kestrel3" / "projects" / "work_log.txt", LongWorkLog());
  // From Edit1, which kept the focus, six tabs reach "プロジェクト履歴読込"; Enter
  // clicks the focused button, and ESC must reach the form while it reads.
  Keys("Tab Tab Tab Tab Tab Tab Return");
  ASSERT_TRUE(WaitFor([] { return Shows("BitBtn3", "disabled"); }, std::chrono::seconds(30)));
  Keys("Escape");
  ASSERT_TRUE(WaitFor([] { return Shows("BitBtn3", "enabled"); }, std::chrono::seconds(60)));
  // A probe that could not reach the window prints nothing: ask again.
  std::map<std::string, std::string> shown;
  ASSERT_TRUE(WaitFor([&] { return (shown = Probe()).count("rows") > 0; }, std::chrono::seconds(30)))
      << "the probe found no window";
  EXPECT_EQ(shown.at("panel1"), kInterrupted);
  EXPECT_EQ(shown.at("panel0"), kReadDone);
  EXPECT_LT(std::stoi(shown.at("rows")), kLongHistoryProjects + 1);
}

TEST_F(WineEndToEnd, ClosingTheWindowEndsTheProgram) {
  ASSERT_EQ(Probe("close").at("found"), "1");
  EXPECT_EQ(session_->WaitForExit(std::chrono::seconds(20)), 0);
}

}  // namespace
