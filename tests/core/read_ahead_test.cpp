// The read-ahead of readings and conversions: the grid gets the same cells with it
// as without it, and its threads end, touching nothing more, when the operation ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion_run.h"
#include "history/history_loader.h"
#include "platform/clock.h"
#include "platform/read_ahead.h"
#include "platform/testing.h"
#include "support/test_support.h"

using namespace history;
using testsupport::FakePort;
using testsupport::Sjis;
using testsupport::TempPrefix;
using testsupport::WriteBytes;

namespace {

namespace fs = std::filesystem;

// Parentheses pick the constructor that takes a count and a character: ten bytes of 0xFF. Braces
// would make a string of two characters, 10 and 0xFF.
const std::string kJpeg(10, '\xFF');

// A legacy installation at C:\Kestrel3 whose work log lists projects P0, P1, …,
// each complete unless a case breaks it.
class Installation {
 public:
  explicit Installation(TempPrefix& prefix) : prefix_(prefix) {}

  // Writes the two things a record points to, the text file and one photo in its subfolder. A
  // second call with the same n rewrites the same bytes, so a case may list a project twice, but
  // it would also bring back files a case had removed.
  std::string Complete(int n) {
    const std::string name = "P" + std::to_string(n);
    // The text varies with n so that neighbouring projects differ: P0, P3 and P6 get eight fields
    // with seven commas, P1 and P2 get two fields with one.
    WriteBytes(Host("Kestrel3/data/" + name + ".txt"), Sjis(n % 3 == 0 ? "1,2,3,4,5,6,7,8\r\n" : "a,b\r\n"));
    WriteBytes(Host("Photos/" + name + "/連番フォルダ/a.jpg"), kJpeg);
    return name;
  }
  // Builds only text and touches no file, so a case can name a text file or folder that does not
  // exist. An empty lot stands for the usual line, "scode=" and the name.
  static std::string Record(const std::string& name, const std::string& serialInfo, const std::string& destination,
                            const std::string& lot = "") {
    return name + "\r\n2017/08/07\r\nC:\\Kestrel3\\data\\" + serialInfo + "\r\nC:\\Photos\\" + destination +
           "\r\n" + (lot.empty() ? "scode=" + name : lot) + "\r\n";
  }
  static std::string Record(const std::string& name) { return Record(name, name + ".txt", name); }
  void Log(const std::string& log) { WriteBytes(Host("Kestrel3/projects/work_log.txt"), Sjis(log)); }
  fs::path Host(const std::string& rel) const { return prefix_.HostC(rel); }

 private:
  TempPrefix& prefix_;
};

// Every cell of the grid, row by row, with what the reading reported.
struct Reading {
  std::vector<std::u16string> cells;
  int recordCount = 0;
  LoadResult result = LoadResult::NotRead;
  bool unitPriceVisible = false;
  std::u16string panels[2];
  bool operator==(const Reading&) const = default;
};

class ReadAheadTest : public testing::Test {
 protected:
  ReadAheadTest() {
    state.HistorySubfolder = u"projects\\";
    state.WorkLogName = u"work_log.txt";
  }
  // The settings belong to the process, not to the fixture, and an observer left behind could hold
  // references to the finished test's locals. A test that left early through a failed ASSERT is
  // covered too.
  ~ReadAheadTest() override {
    platform::SetReadAheadForTesting(0, 1);  // as every other test runs
    platform::SetReadAheadObserverForTesting({});
  }

  // Reads the installation once with the given read-ahead and takes a snapshot; 0 threads is the
  // plain reading the others are measured against. Grid and port start afresh on each call, but
  // state is carried over.
  Reading Load(int threads, int depth) {
    platform::SetReadAheadForTesting(threads, depth);
    grid.Clear();
    grid.SetRowCount(200);
    port = FakePort();
    Reading r;
    r.result = LoadProjectHistory(state, grid, port, u"C:\\Kestrel3\\");
    // The row count is taken after the load, so a reading that leaves more or fewer rows gives a
    // vector of another length and compares unequal.
    for (int row = 0; row < grid.RowCount(); ++row)
      for (int col = ColNumber; col <= ColStatus; ++col) r.cells.emplace_back(grid.Cell(static_cast<Column>(col), row));
    r.recordCount = state.RecordCount;
    r.unitPriceVisible = port.unitPriceVisible;
    r.panels[0] = port.panels[0];
    r.panels[1] = port.panels[1];
    return r;
  }

  TempPrefix prefix;
  Installation install{prefix};
  FormState state;
  HistoryGrid grid;
  FakePort port;
};

// ---------------------------------------------------------------- the same cells

struct HistoryCase {
  const char* name;
  friend void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }
  std::function<std::string(Installation&)> arrange;  // gives the work log
};

class SameCells : public ReadAheadTest, public testing::WithParamInterface<HistoryCase> {};

// Twelve projects, more than a depth of 2 or 5 records ahead.
std::string Projects(Installation& i, int count = 12) {
  std::string log;
  for (int n = 0; n < count; ++n) log += Installation::Record(i.Complete(n));
  return log;
}

TEST_P(SameCells, AsWithoutReadAhead) {
  install.Log(GetParam().arrange(install));
  // The baseline has to be a completed reading; otherwise the comparisons below could pass on two
  // equal failures.
  const Reading without = Load(0, 1);
  ASSERT_EQ(without.result, LoadResult::Read);
  // The depth runs from one record ahead to 100, beyond the record count of every case; 16 threads
  // with a depth of 5 has more threads than records ahead.
  for (const auto& [threads, depth] : {std::pair{1, 1}, {4, 2}, {16, 5}, {3, 100}})
    EXPECT_EQ(Load(threads, depth), without) << threads << " threads, " << depth << " records ahead";
}

INSTANTIATE_TEST_SUITE_P(
    Histories, SameCells,
    testing::Values(
        HistoryCase{"AllComplete", [](Installation& i) { return Projects(i); }},
        HistoryCase{"FilesAndFoldersMissing",
                    [](Installation& i) {
                      // The log is built first and the files are taken away afterwards, so the
                      // records still name them. Each project lacks something else: P1 its text,
                      // P4 the whole folder, P5 the subfolder, P7 the photo, P8 the photo's
                      // contents, P11 both text and folder.
                      const std::string log = Projects(i);
                      fs::remove(i.Host("Kestrel3/data/P1.txt"));
                      fs::remove_all(i.Host("Photos/P4"));
                      fs::remove_all(i.Host("Photos/P5/連番フォルダ"));
                      fs::remove(i.Host("Photos/P7/連番フォルダ/a.jpg"));
                      WriteBytes(i.Host("Photos/P8/連番フォルダ/a.jpg"), "");
                      fs::remove(i.Host("Kestrel3/data/P11.txt"));
                      fs::remove_all(i.Host("Photos/P11"));
                      return log;
                    }},
        HistoryCase{"RepeatedProjectsAndOtherCase",
                    [](Installation& i) {
                      // Thirteen records over six projects: P0 to P5, then P2 with a missing text,
                      // P3 with its paths in another case, P0 with a missing folder, then P0 to P3
                      // unchanged.
                      std::string log = Projects(i, 6);
                      log += Installation::Record("P2", "gone.txt", "P2");
                      log += Installation::Record("P3", "p3.TXT", "p3");
                      log += Installation::Record("P0", "P0.txt", "gone");
                      return log + Projects(i, 4);
                    }},
        HistoryCase{"RejectedLotLineEndsTheReading",
                    [](Installation& i) {
                      std::string log = Projects(i, 4);
                      // The odd lot line sits in the fifth record, and eight well-formed records
                      // follow it, so a read-ahead that changed where the reading ends would
                      // change the cells.
                      log += Installation::Record(i.Complete(20), "P20.txt", "P20", "lot=none");
                      return log + Projects(i, 8);
                    }},
        HistoryCase{"LastRecordCutShort",
                    [](Installation& i) {
                      return Projects(i, 7) + "P30\r\n2017/08/07\r\nC:\\Kestrel3\\data\\P1.txt\r\n";
                    }},
        HistoryCase{"EmptyLineEndsTheReading",
                    [](Installation& i) { return Projects(i, 3) + "\r\n" + Projects(i, 9); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- waiting for a look

// While the read-ahead's look at a record is under way, the reading turns its event
// loop and makes none of that record's checks; once the look is done it makes them
// itself, and the grid gets the same cells.
TEST_F(ReadAheadTest, TheEventLoopTurnsWhileALookIsUnderWay) {
  install.Log(Projects(install, 12));
  const Reading without = Load(0, 1);
  ASSERT_EQ(without.result, LoadResult::Read);

  // Shared between the loading thread, which pumps, and the observer, which waits for those pumps
  // on a read-ahead thread; hence atomics.
  std::atomic<int> pumps{0};
  std::atomic<bool> held{false}, over{false}, checkedWhileHeld{false};
  int pumpsWhileHeld = 0;
  platform::SetReadAheadObserverForTesting([&](platform::ReadAhead::Kind kind, platform::TextView path) {
    if (kind != platform::ReadAhead::Kind::File || path.find(u"P5.txt") == platform::TextView::npos) return;
    held = true;
    const int before = pumps;
    // Holds the look open until twenty more pumps have come: entered at pump 7, it leaves at 27.
    // The bound of 10000 sleeps and the over flag turn a reading that waits without pumping into a
    // failed expectation instead of a hang.
    for (int i = 0; i < 10000 && pumps < before + 20 && !over; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pumpsWhileHeld = pumps - before;
    held = false;
  });
  platform::SetFaultHookForTesting(
      [&](platform::FileOp, platform::TextView path) {
        // Matches the text file as well as the photo folder of P5. The hook answers 0 throughout,
        // so it only watches and makes no operation fail.
        if (held && path.find(u"P5") != platform::TextView::npos) checkedWhileHeld = true;
        return 0;
      },
      platform::HookCalls::Concurrent);
  platform::SetReadAheadForTesting(2, 4);
  // The steps of Load written out, since Load would replace the port and lose onPump.
  grid.Clear();
  grid.SetRowCount(200);
  port = FakePort();
  port.onPump = [&] { ++pumps; };
  const LoadResult result = LoadProjectHistory(state, grid, port, u"C:\\Kestrel3\\");
  // Releases an observer still waiting. The hooks capture locals by reference, so they are removed
  // before the function ends.
  over = true;
  platform::SetFaultHookForTesting({});
  platform::SetReadAheadObserverForTesting({});

  EXPECT_EQ(result, LoadResult::Read);
  EXPECT_FALSE(checkedWhileHeld);
  EXPECT_GE(pumpsWhileHeld, 20);
  std::vector<std::u16string> cells;
  for (int row = 0; row < grid.RowCount(); ++row)
    for (int col = ColNumber; col <= ColStatus; ++col) cells.emplace_back(grid.Cell(static_cast<Column>(col), row));
  EXPECT_EQ(cells, without.cells);
}

// ---------------------------------------------------------------- the end of the threads

// Counts what the read-ahead touches, and what it touches once the operation is over.
class Touches {
 public:
  // The observer holds this object's address until the destructor removes it, so a Touches must
  // stay where it was built and outlive the operation it watches.
  Touches() {
    platform::SetReadAheadObserverForTesting([this](platform::ReadAhead::Kind, platform::TextView) {
      ++all_;
      if (over_) ++after_;
    });
  }
  ~Touches() { platform::SetReadAheadObserverForTesting({}); }
  // Waits (bounded) until the read-ahead has touched something, so that it ran
  // before the operation was stopped.
  bool Seen() const {
    for (int i = 0; i < 10000 && all_ == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return all_ > 0;
  }
  void Over() { over_ = true; }
  int After() const { return after_; }

 private:
  std::atomic<int> all_{0}, after_{0};
  std::atomic<bool> over_{false};
};

struct EndCase {
  const char* name;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
  bool escape;  // ESC at the tenth pump; else the reading runs to its end
  LoadResult result;
};

class ReadingEnd : public ReadAheadTest, public testing::WithParamInterface<EndCase> {};

TEST_P(ReadingEnd, StopsTheThreadsAndTouchesNothingAfter) {
  install.Log(Projects(install, 40));
  platform::SetReadAheadForTesting(4, 8);
  Touches touches;
  bool seen = false;
  port.onPump = [&] {
    // FakePort raises pumps before calling onPump, so 10 means the tenth call, and the rest runs
    // once. Waiting here holds the loading thread until the read-ahead has run, so the ending is
    // tested with threads that did something.
    if (port.pumps != 10) return;
    seen = touches.Seen();
    if (GetParam().escape) state.AbortRequested = true;
  };
  EXPECT_EQ(LoadProjectHistory(state, grid, port, u"C:\\Kestrel3\\"), GetParam().result);
  touches.Over();
  EXPECT_TRUE(seen);
  EXPECT_EQ(platform::ReadAheadThreadsForTesting(), 0);
  EXPECT_EQ(touches.After(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, ReadingEnd,
                         testing::Values(EndCase{"Escape", true, LoadResult::NotRead},
                                         EndCase{"EndOfTheWorkLog", false, LoadResult::Read}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RunEndCase {
  const char* name;
  friend void PrintTo(const RunEndCase& c, std::ostream* os) { *os << c.name; }
  bool escape;         // ESC at the fifth pump
  bool failConversion;  // the third project file cannot be created
  convert::ConvertResult result;
};

class ConversionEnd : public ReadAheadTest, public testing::WithParamInterface<RunEndCase> {
 protected:
  // Runs even when an ASSERT ended the test, and before the fixture's prefix is destroyed, so the
  // process has left the converted folder by the time it is deleted.
  void TearDown() override {
    platform::SetFaultHookForTesting({});
    platform::SetClockForTesting({});
    fs::current_path(saved_);
  }
  fs::path saved_ = fs::current_path();
};

TEST_P(ConversionEnd, StopsTheThreadsAndTouchesNothingAfter) {
  install.Log(Projects(install, 40));
  // The conversion works from the filled grid. Loading without read-ahead, and before Touches
  // exists, keeps the touches counted below to those of the conversion.
  ASSERT_EQ(Load(0, 1).result, LoadResult::Read);
  platform::SetClockForTesting([] { return platform::LocalTime{2017, 8, 7, 15, 30, 45}; });
  platform::SetReadAheadForTesting(4, 8);
  state.DefaultProjectFolder = u"C:\\Ver4\\";
  // A new port starts its pump count at zero, so pumps 1 and 5 below are the conversion's own.
  port = FakePort();
  int creates = 0;
  platform::SetFaultHookForTesting([&](platform::FileOp op, platform::TextView path) {
    const bool projectFile = path.find(u"project") != platform::TextView::npos;
    // The increment comes last in the chain, so only creations of matching files count, and only
    // in the failing case. The first two get 0, the third access denied, and a fourth would get 0
    // again.
    return GetParam().failConversion && op == platform::FileOp::Create && projectFile && ++creates == 3
               ? platform::ErrorAccessDenied()
               : 0;
  });
  Touches touches;
  bool seen = false;
  port.onPump = [&] {
    if (port.pumps == 1) seen = touches.Seen();
    if (port.pumps == 5 && GetParam().escape) state.AbortRequested = true;
  };
  EXPECT_EQ(convert::ConvertToVer4(state, grid, port, u"C:\\Kestrel3", u"C:\\Ver4"), GetParam().result);
  touches.Over();
  EXPECT_TRUE(seen);
  EXPECT_EQ(platform::ReadAheadThreadsForTesting(), 0);
  EXPECT_EQ(touches.After(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ConversionEnd,
    testing::Values(RunEndCase{"Escape", true, false, convert::ConvertResult::Stopped},
                    RunEndCase{"FailedConversion", false, true, convert::ConvertResult::Stopped},
                    RunEndCase{"AllConverted", false, false, convert::ConvertResult::Saved}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
