// A reading and conversion killed with SIGKILL before every one of its file
// operations leaves the Ver.4 projects folder with the old work log or the complete
// new one, every project file present complete, every backup intact and no
// temporary file behind; a run started afterwards over what the kill left
// converts everything and leaves no litter either.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "crash/installation_fixture.h"

namespace {

namespace ff = faultfixture;
using testsupport::TempPrefix;

// The kills are dealt to this many tests, operation k to test k % kShares, so
// that ctest can run them side by side.
constexpr int kShares = 4;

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

// Kills the run before operation `killAt` and checks what it left, then what the
// next run leaves.
void KillAtAndRunAgain(long killAt, long total) {
  SCOPED_TRACE("killed before operation " + std::to_string(killAt) + " of " + std::to_string(total));
  TempPrefix prefix;
  ff::Installation installation(prefix.drive_c());

  DriverRun killed = RunDriver(prefix, killAt);
  ASSERT_TRUE(killed.Killed()) << killed.output;
  auto report = ff::Ver4FolderChecker(installation.ver4).Check();
  EXPECT_EQ(ff::Join(report.violations), "");
  EXPECT_EQ(report.temporaries, 0) << "litter after the kill";

  DriverRun next = RunDriver(prefix, 0);
  EXPECT_TRUE(next.Succeeded()) << next.output;
  report = ff::Ver4FolderChecker(installation.ver4).Check();
  EXPECT_EQ(ff::Join(report.violations), "") << "after the run that followed the kill";
  EXPECT_EQ(report.temporaries, 0) << "litter after the run that followed the kill";
  EXPECT_TRUE(report.newWorkLog);
}

class KilledRun : public testing::TestWithParam<int> {};

TEST_P(KilledRun, AtEveryOperationLeavesNothingHalfWrittenNorLitter) {
  const long total = OperationsOfACompleteRun();
  ASSERT_GT(total, 0) << "an uninterrupted run fails";
  for (long killAt = 1; killAt <= total; ++killAt)
    if (killAt % kShares == GetParam()) KillAtAndRunAgain(killAt, total);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, KilledRun, testing::Range(0, kShares),
                         [](const auto& info) { return "Share" + std::to_string(info.param); });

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
