// A logoff during a conversion, as a user of the shipped Windows program meets
// it: the program started under Wine on the sample installation whose history
// has grown long, Enter pressed, and the session asked to end while it converts
// (`wineboot --end-session`, the logoff of Wine's desktop).
//
// Wine 8 sends WM_QUERYENDSESSION to every top-level window of each process in
// turn and WM_ENDSESSION with the answer after it; when every window agreed it
// terminates the process, when one refused it gives up with exit code 1 and ends
// nothing. The form refuses while it converts, so the conversion ends as it
// would have.
//
// Run by scripts/test-windows-e2e, which provides the X server (DISPLAY) and
// names the program, the window probe and a work folder: LUMORA_WIN32_EXE,
// LUMORA_WIN32_PROBE, LUMORA_E2E_DIR.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tools/sample_install.h"
#include "win32/wine_session.h"

namespace {

namespace fs = std::filesystem;
using winesession::Env;
using winesession::Quote;
using winesession::Session;
using winesession::WaitFor;

const std::string kReadDone = "プロジェクト履歴を読込みました。";
const std::string kSaved = "保存しました。";
// Enough projects that converting them outlasts wineboot's start (about 2.5 s)
// several times over: 4-10 ms each under Wine on a quiet machine.
constexpr int kProjects = 1000;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t LineCount(const std::string& text) {
  size_t count = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
  return count;
}

// Many projects, each pointing at the files of the sample's first project.
std::string LongWorkLog() {
  const sample::Project& first = sample::Projects().front();
  std::vector<std::string> lines;
  for (int i = 1; i <= kProjects; ++i)
    lines.insert(lines.end(), {"ログオフ" + std::to_string(i), "2025/01/01 00:00:00", sample::SerialInfoPath(first),
                               sample::DestinationPath(first), "scode=OFF"});
  return sample::LegacyText(lines);
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(WineLogoff, ALogoffDuringAConversionWaitsForIt) {
  const std::string exe = Env("LUMORA_WIN32_EXE"), probe = Env("LUMORA_WIN32_PROBE");
  const fs::path work = Env("LUMORA_E2E_DIR");
  ASSERT_FALSE(exe.empty() || probe.empty() || work.empty() || Env("DISPLAY").empty())
      << "run through scripts/test-windows-e2e";
  Session session(work / "logoff-prefix", exe, probe);
  ASSERT_TRUE(session.Make());
  ASSERT_TRUE(session.SetScreen({}));
  const fs::path driveC = session.Prefix() / "drive_c";
  sample::WriteFile(driveC / "Kestrel3" / "projects" / "work_log.txt", LongWorkLog());
  const fs::path ver4 = driveC / "users" / sample::LoginName() / "AppData" / "Roaming" / "Kestrel4" / "projects";
  const std::string oldLog = "\xEF\xBB\xBF" "old\r\n";
  sample::WriteFile(ver4 / "work_log.txt", oldLog);

  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(WaitFor([&] { return session.Shows("panel0", kReadDone); }, std::chrono::seconds(120)));
  ASSERT_EQ(session.Probe().at("rows"), std::to_string(kProjects + 1));
  ASSERT_TRUE(Session::Keys("Return"));
  ASSERT_TRUE(WaitFor([&] { return session.Shows("BitBtn4", "disabled"); }, std::chrono::seconds(30)));

  // What wineboot sent and heard, from its own trace.
  const std::string heard =
      winesession::Output("WINEDEBUG=+wineboot " + Quote(winesession::kLoader) + " wineboot --end-session 2>&1; echo \"exit=$?\"");
  ASSERT_TRUE(session.Shows("BitBtn4", "disabled")) << "the conversion ended before the logoff was asked: lengthen the history";
  EXPECT_TRUE(std::regex_search(heard, std::regex("received response WM_QUERYENDSESSION hwnd \\S+ lresult 0"))) << heard;
  EXPECT_NE(heard.find("exit=1"), std::string::npos) << "the session did not end\n" << heard;

  // Watched on the disk: asking the window would start a Wine process each turn
  // and slow the conversion down.
  ASSERT_TRUE(WaitFor([&] { return LineCount(ReadFile(ver4 / "work_log.txt")) == 5u * kProjects; },
                      std::chrono::seconds(600)));
  EXPECT_TRUE(ReadFile(ver4 / "work_log.txt").ends_with("scode=OFF\r\n"));
  EXPECT_TRUE(WaitFor([&] { return session.Shows("panel1", kSaved); }, std::chrono::seconds(10)));
  const std::vector<std::string> names = NamesIn(ver4);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("project"); }),
            kProjects);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.starts_with(".~lumora-"); }), 0)
      << "a temporary file is left";
  const auto backup = std::find_if(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("work_log_"); });
  ASSERT_NE(backup, names.end());
  EXPECT_EQ(ReadFile(ver4 / *backup), oldLog);

  ASSERT_EQ(session.Probe("close").at("found"), "1");
  EXPECT_EQ(session.WaitForExit(std::chrono::seconds(20)), 0);
}

}  // namespace
