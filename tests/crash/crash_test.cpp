// A reading and conversion killed with SIGKILL before each of a spread of file
// operations leaves the Ver.4 projects folder with the old work log or the complete
// new one, every project file present complete and every backup intact; a run
// started afterwards over what the kill left converts everything.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "crash/installation_fixture.h"

namespace {

namespace ff = faultfixture;
using testsupport::TempPrefix;

constexpr int kKills = 40;

struct DriverRun {
  int status = 0;
  std::string output;
  bool Killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
  bool Succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

DriverRun RunDriver(const TempPrefix& prefix, long killAt) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::string root = prefix.root().string(), at = std::to_string(killAt);
    execl(CRASH_DRIVER, CRASH_DRIVER, root.c_str(), at.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  DriverRun run;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
  close(pipeFds[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

// The number of file operations of an uninterrupted run over a fresh installation.
long OperationsOfACompleteRun() {
  static const long operations = [] {
    TempPrefix prefix;
    ff::Installation installation(prefix.drive_c());
    DriverRun run = RunDriver(prefix, 0);
    if (!run.Succeeded()) return 0L;
    return std::stol(run.output.substr(run.output.find('=') + 1));
  }();
  return operations;
}

class KilledRun : public testing::TestWithParam<int> {};

TEST_P(KilledRun, LeavesNothingHalfWrittenAndTheNextRunCompletes) {
  const long total = OperationsOfACompleteRun();
  ASSERT_GT(total, 0) << "an uninterrupted run fails";
  const long killAt = (GetParam() * total + kKills - 1) / kKills;
  TempPrefix prefix;
  ff::Installation installation(prefix.drive_c());

  DriverRun killed = RunDriver(prefix, killAt);
  ASSERT_TRUE(killed.Killed()) << "not killed at operation " << killAt << " of " << total;
  auto report = ff::Ver4FolderChecker(installation.ver4).Check();
  EXPECT_EQ(ff::Join(report.violations), "") << "after a kill at operation " << killAt;

  DriverRun next = RunDriver(prefix, 0);
  EXPECT_TRUE(next.Succeeded()) << next.output;
  report = ff::Ver4FolderChecker(installation.ver4).Check();
  EXPECT_EQ(ff::Join(report.violations), "") << "after the run that followed the kill";
  EXPECT_TRUE(report.newWorkLog);
}

INSTANTIATE_TEST_SUITE_P(SpreadOverTheRun, KilledRun, testing::Range(1, kKills + 1),
                         [](const auto& info) { return "Kill" + std::to_string(info.param) + "of40"; });

TEST(UninterruptedDriverRun, ConvertsEveryProject) {
  TempPrefix prefix;
  ff::Installation installation(prefix.drive_c());
  DriverRun run = RunDriver(prefix, 0);
  ASSERT_TRUE(run.Succeeded()) << run.output;
  auto report = ff::Ver4FolderChecker(installation.ver4).Check();
  EXPECT_EQ(ff::Join(report.violations), "");
  EXPECT_TRUE(report.newWorkLog);
  EXPECT_EQ(report.projectFiles, 3);
  EXPECT_EQ(report.temporaries, 0);
}

}  // namespace
