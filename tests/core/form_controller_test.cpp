// The main form's rules through a fake view: start-up, guards, the timer, the
// busy frame, the pump's throttle, ESC and closing, the folder buttons, the grid's
// selection, double-click and hints.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>

#include "form/form_controller.h"
#include "platform/paths.h"
#include "platform/testing.h"
#include "support/fake_view.h"
#include "support/test_support.h"
#include "text/text_files.h"

namespace {

using form::ControlId;
using form::FormController;
using testsupport::FakeView;
using testsupport::TempPrefix;
using testsupport::U16;
using testsupport::WriteBytes;
using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
  // Starts at one second, not at zero. The loop over the slow calls below counts its 500 ms from
  // this value, so both have to be changed together.
  std::chrono::nanoseconds now{1'000'000'000};
  // The returned function reads this object through its pointer, so the clock must outlive the
  // throttle that holds the function and must not be moved meanwhile.
  form::PumpThrottle::Clock Function() {
    return [this] { return now; };
  }
};

// Bundles what a case needs around one controller. The members are built in the order of
// declaration and destroyed in reverse, so the controller, which uses the view and the clock, has
// to stay the last one.
struct Form {
  TempPrefix prefix;  // made first: the form probes drive C: as it is created
  FakeView view;
  ManualClock clock;
  FormController form{view, clock.Function()};

  // The prefix is still empty here, so the probe finds nothing and Edit1 and HistorySubfolder
  // start out empty. Cases that need an install folder set them by hand afterwards. FormShow is
  // left to the case, and until then the form counts as starting.
  Form() { form.FormCreate(); }

  std::filesystem::path Host(const std::string& rel, bool create = true) const {
    const auto path = prefix.HostC(rel);
    // Makes a directory of the whole path, the last part included. Files are therefore written
    // through prefix.HostC and not through this helper.
    if (create) std::filesystem::create_directories(path);
    return path;
  }
  // Three project rows whose destination folders are C:\Data\P1 .. P3; shown.
  void FillThreeProjects() {
    // Rows count from 1 because row 0 holds the column headers.
    for (int row = 1; row <= 3; ++row) {
      const std::string name = "P" + std::to_string(row);
      Host("Data/" + name);
      form.Grid().SetCell(history::ColProjectName, row, U16(name));
      form.Grid().SetCell(history::ColDestination, row, U16("C:\\Data\\" + name));
    }
    // Cells written by hand do not count as records; the double-click looks only at rows up to
    // RecordCount, so it is set to match.
    form.State().RecordCount = 3;
    // Ends the starting state; the reading, the conversion and the grid handlers refuse to act
    // before that.
    form.FormShow();
  }
  // The host path the open dialog gives for "C:\<rel>".
  platform::HostPath Chosen(const std::string& rel) const { return prefix.HostC(rel).make_preferred().native(); }
  // The count is compared first, so an empty list asserts that nothing was opened. The paths are
  // then compared by the folder they lead to and not by spelling, which lets a final backslash or
  // another separator pass.
  bool OpenedExactly(const std::vector<std::string>& rels) const {
    if (view.opened.size() != rels.size()) return false;
    for (size_t i = 0; i < rels.size(); ++i)
      if (!std::filesystem::equivalent(std::filesystem::path(view.opened[i]), prefix.HostC(rels[i]))) return false;
    return true;
  }
};

// ---------------------------------------------------------------- start-up

TEST(FormStartUp, SetsTheDesignedStateAndWaitsToBeShown) {
  Form f;
  EXPECT_EQ(f.view.caption, u"LumoraⅢコンバーター");
  EXPECT_EQ(f.form.TitleText, f.view.caption);
  EXPECT_TRUE(f.form.Starting);
  EXPECT_EQ(f.form.SelectedRow, 1);
  EXPECT_EQ(f.form.SelectedCol, 1);
  // The pair holds the column first and then the row, which cannot be seen here as both are 1.
  EXPECT_EQ(f.view.shownCell, (std::pair{1, 1}));
  EXPECT_EQ(f.form.State().WorkLogName, u"work_log.txt");
  EXPECT_EQ(f.form.State().HistorySubfolder, u"");  // nothing installed in this prefix
  EXPECT_EQ(f.view.EditText(ControlId::Edit1), u"");
  EXPECT_EQ(f.view.EditText(ControlId::Edit2), f.form.State().DefaultProjectFolder);
  EXPECT_TRUE(f.form.State().DefaultProjectFolder.ends_with(u"\\Kestrel4\\projects\\"));
  EXPECT_FALSE(f.view.unitPriceVisible);
  EXPECT_EQ(f.form.Grid().Cell(history::ColStatus, 0), u"状態");
  EXPECT_EQ(f.form.Grid().RowCount(), history::kInitialRowCount);
  EXPECT_EQ(f.view.minimumOuter, form::kMinimumOuterSize);
  // FormCreate must leave the timer off. FormShow arms it, so that the history is read only after
  // the window is there.
  EXPECT_FALSE(f.view.timerInterval);

  f.form.FormShow();
  EXPECT_FALSE(f.form.Starting);
  EXPECT_EQ(f.view.timerInterval, 2000);
}

// Has the same name as a struct in the folder settings tests. Both lie in unnamed namespaces, so
// the two definitions do not clash when the files are linked into one program.
struct ProbeCase {
  const char* name;
  std::vector<std::string> folders;  // below C:
  std::u16string edit1;
  std::u16string historySubfolder;
  bool unitPriceVisible;
};

class FormInstallProbe : public testing::TestWithParam<ProbeCase> {};

// Does without Form, whose constructor calls FormCreate at once: here the folders have to exist
// before FormCreate probes drive C:.
TEST_P(FormInstallProbe, FillsTheInstallFolderAndHistorySubfolder) {
  const ProbeCase& c = GetParam();
  TempPrefix prefix;
  for (const std::string& folder : c.folders) std::filesystem::create_directories(prefix.HostC(folder));
  FakeView view;
  FormController form(view);
  form.FormCreate();
  EXPECT_EQ(view.EditText(ControlId::Edit1), c.edit1);
  EXPECT_EQ(form.State().HistorySubfolder, c.historySubfolder);
  EXPECT_EQ(view.unitPriceVisible, c.unitPriceVisible);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, FormInstallProbe,
    testing::Values(ProbeCase{"Kestrel3WinsOverKestrel2", {"Kestrel3", "Kestrel2"}, u"C:\\Kestrel3\\", u"projects\\", false},
                    ProbeCase{"ProgramFilesKestrelShowsUnitPrice", {"Program Files/Kestrel"},
                              u"C:\\Program Files\\Kestrel\\", u"", true},
                    ProbeCase{"NoneFound", {}, u"", u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- guards

enum class Handler { BitBtn1Click, BitBtn2Click, BitBtn3Click, BitBtn4Click, SelectCell, DblClick };

struct GuardCase {
  // A std::string, unlike the literals in the other tables, because GuardCases() puts the name
  // together at run time.
  std::string name;
  Handler handler;
  bool busy;
  bool starting;
  // Whether the handler is expected to have a visible effect under these two flags.
  bool acts;
};

class FormGuards : public testing::TestWithParam<GuardCase> {};

// Runs the handler; whether it did anything, seen from outside.
bool RunHandler(Form& f, Handler handler) {
  FormController& form = f.form;
  // Each handler leaves a different trace, so each branch looks for its own. The state prepared by
  // the caller makes that trace certain when the handler runs: a folder in Edit2 that exists, a
  // destination in the selected row and a project name in row 1.
  switch (handler) {
    case Handler::BitBtn1Click: {
      bool asked = false;
      // Notes that the dialog was reached and then answers as if it had been cancelled, so that
      // the handler changes no folder.
      f.view.onDialog = [&](const auto&, const auto&) -> std::optional<platform::HostPath> {
        asked = true;
        return std::nullopt;
      };
      form.BitBtn1Click();
      return asked;
    }
    case Handler::BitBtn2Click: form.BitBtn2Click(); return !f.view.opened.empty();
    // A reading clears the grid first, and there is no work log to fill it again, so an empty name
    // in row 1 shows that the handler ran.
    case Handler::BitBtn3Click: form.BitBtn3Click(); return form.Grid().Cell(history::ColProjectName, 1).empty();
    // Reported progress is the sign that the conversion got past its guard; a refused click leaves
    // the list empty.
    case Handler::BitBtn4Click: form.BitBtn4Click(); return !f.view.progress.empty();
    case Handler::SelectCell: {
      bool canSelect = true;
      // The arguments are column 3 and row 2. A refused selection has to clear canSelect as well
      // as leave SelectedRow and SelectedCol alone, hence the comparison of the two below.
      form.StringGrid1SelectCell(3, 2, canSelect);
      const bool moved = form.SelectedRow == 2 && form.SelectedCol == 3;
      EXPECT_EQ(canSelect, moved);
      return moved;
    }
    case Handler::DblClick: form.StringGrid1DblClick(); return !f.view.opened.empty();
  }
  // The switch returns for each enumerator; this line gives the function a result for other values
  // as well.
  return false;
}

TEST_P(FormGuards, HandlerActsOnlyWhenItsGuardAllows) {
  const GuardCase& c = GetParam();
  Form f;
  f.FillThreeProjects();
  f.view.SetEditText(ControlId::Edit2, u"C:\\Data\\P2");
  // Both flags are set after FillThreeProjects(), which calls FormShow and so would overwrite
  // Starting.
  f.form.State().Busy = c.busy;
  f.form.Starting = c.starting;
  EXPECT_EQ(RunHandler(f, c.handler), c.acts);
  // A refused handler must not reset the flag of the operation that is still running, and one that
  // acted must have left the busy state again.
  EXPECT_EQ(f.form.State().Busy, c.busy);
  EXPECT_TRUE(f.view.errors.empty());
}

std::vector<GuardCase> GuardCases() {
  const std::pair<Handler, const char*> handlers[] = {
      {Handler::BitBtn1Click, "BitBtn1Click"}, {Handler::BitBtn2Click, "BitBtn2Click"},
      {Handler::BitBtn3Click, "BitBtn3Click"}, {Handler::BitBtn4Click, "BitBtn4Click"},
      {Handler::SelectCell, "StringGrid1SelectCell"}, {Handler::DblClick, "StringGrid1DblClick"}};
  std::vector<GuardCase> cases;
  for (const auto& [handler, name] : handlers) {
    // The two folder buttons are held back only by a running operation. The other four handlers
    // also wait until the form has been shown.
    const bool startingGuards = handler != Handler::BitBtn1Click && handler != Handler::BitBtn2Click;
    cases.push_back({std::string(name) + "Idle", handler, false, false, true});
    cases.push_back({std::string(name) + "Busy", handler, true, false, false});
    // For example, BitBtn1ClickStarting expects the dialog to open, while BitBtn3ClickStarting
    // expects the grid to stay as it is.
    cases.push_back({std::string(name) + "Starting", handler, false, true, !startingGuards});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Guards, FormGuards, testing::ValuesIn(GuardCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the timer

struct TimerCase {
  const char* name;
  std::u16string edit1;
  bool reads;
};

class FormTimer : public testing::TestWithParam<TimerCase> {};

TEST_P(FormTimer, FiresOnceAndReadsWhenTheInstallFolderIsSet) {
  const TimerCase& c = GetParam();
  Form f;
  f.form.FormShow();
  f.view.SetEditText(ControlId::Edit1, c.edit1);
  // A marker: a reading clears the grid, so the cell is empty afterwards exactly when a reading
  // took place.
  f.form.Grid().SetCell(history::ColProjectName, 1, u"old");
  f.form.Timer1Timer();
  // The timer has to be off after its first tick even when there was nothing to read, or it would
  // go on firing every two seconds.
  EXPECT_FALSE(f.view.timerInterval);
  EXPECT_EQ(f.form.Timer1Interval, 0);
  EXPECT_EQ(f.form.Grid().Cell(history::ColProjectName, 1).empty(), c.reads);
}

INSTANTIATE_TEST_SUITE_P(Timer, FormTimer,
                         testing::Values(TimerCase{"EmptyInstallFolderReadsNothing", u"", false},
                                         TimerCase{"InstallFolderIsRead", u"C:\\Kestrel3\\", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Timer1 that the system cannot arm would never fire: the history is read when
// the window is shown.
struct TimerArmingCase {
  const char* name;
  bool armed;
  bool readsAtOnce;
};

class FormTimerArming : public testing::TestWithParam<TimerArmingCase> {};

TEST_P(FormTimerArming, ReadsAtOnceWhenTimer1CannotBeArmed) {
  const TimerArmingCase& c = GetParam();
  Form f;
  f.view.SetEditText(ControlId::Edit1, u"C:\\Kestrel3\\");
  f.form.Grid().SetCell(history::ColProjectName, 1, u"old");
  // Has to be set before FormShow, which is where the arming is tried.
  f.view.timerCannotBeArmed = !c.armed;
  f.form.FormShow();
  EXPECT_EQ(f.view.timerInterval.has_value(), c.armed);
  // The interval falls back to 0 when arming fails, the same state as after a tick, because the
  // reading has then already been done.
  EXPECT_EQ(f.form.Timer1Interval, c.readsAtOnce ? 0 : form::kTimer1IntervalMs);
  EXPECT_EQ(f.form.Grid().Cell(history::ColProjectName, 1).empty(), c.readsAtOnce);
}

INSTANTIATE_TEST_SUITE_P(Timer, FormTimerArming,
                         testing::Values(TimerArmingCase{"Armed", true, false},
                                         TimerArmingCase{"CannotBeArmed", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- layout

struct ResizeCase {
  const char* name;
  // The part of the screen open to windows; it can push the minimum size below the designed 1200
  // by 800.
  form::Size workArea;
  form::Size outer;
  form::Size outerAfter;
  form::Size minimum;
};

class FormResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(FormResize, KeepsTheMinimumSizeAndLaysOutTheClientArea) {
  const ResizeCase& c = GetParam();
  Form f;
  f.view.workArea = c.workArea;
  f.view.outer = c.outer;
  f.form.FormResize();
  EXPECT_EQ(f.view.outer, c.outerAfter);
  EXPECT_EQ(f.view.minimumOuter, c.minimum);
  // The fake's client area is asked for after the resize, so the layout has to fit the corrected
  // window and not the size it had before.
  EXPECT_EQ(f.view.layout, form::LayoutForClient(f.view.ClientSize()));
}

// Each dimension is raised on its own: 900 by 900 becomes 1200 by 900. A work area 728 high lowers
// the minimum height from 800 to 728 while the width stays 1200. With 400 by 200 the minimum stops
// at 654 by 337, larger than the work area, because the room the controls need has the last word.
INSTANTIATE_TEST_SUITE_P(
    Resize, FormResize,
    testing::Values(ResizeCase{"LargeEnough", {1920, 1040}, {1300, 900}, {1300, 900}, {1200, 800}},
                    ResizeCase{"TooNarrow", {1920, 1040}, {900, 900}, {1200, 900}, {1200, 800}},
                    ResizeCase{"TooLow", {1920, 1040}, {1300, 600}, {1300, 800}, {1200, 800}},
                    ResizeCase{"TooSmall", {1920, 1040}, {300, 200}, {1200, 800}, {1200, 800}},
                    ResizeCase{"WindowTallerThanA1366x768Screen", {1366, 728}, {300, 200}, {1200, 728}, {1200, 728}},
                    ResizeCase{"WorkAreaSmallerThanTheControlsNeed", {400, 200}, {300, 200}, {654, 337}, {654, 337}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the busy frame

TEST(FormBusyFrame, DisablesInOrderAndRestoresAfterAFailedWorkLogSave) {
  Form f;
  f.form.FormShow();
  f.view.SetEditText(ControlId::Edit1, u"C:\\Kestrel3\\");
  f.view.SetEditText(ControlId::Edit2, u"C:\\V4");
  f.form.Grid().SetCell(history::ColProjectName, 1, u"P1");
  f.form.Grid().SetStatus(1, history::RowStatus::NoSerialInfo);  // skipped: only the log is written
  f.form.State().RecordCount = 1;
  f.view.focus = ControlId::BitBtn4;  // clicked with the keyboard
  platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView) {
    return op == platform::FileOp::Create ? platform::ErrorNoSpace() : 0;
  });

  f.form.Dispatch(&FormController::BitBtn4Click);
  platform::SetFaultHookForTesting({});

  const std::vector<std::string> expected = {
      "cursor busy",    "focus form",     "disable BitBtn1", "disable BitBtn2",   "disable BitBtn3",
      "disable BitBtn4", "enable BitBtn1", "enable BitBtn2",  "enable BitBtn3",    "enable BitBtn4",
      "cursor restored"};
  EXPECT_EQ(f.view.log, expected);
  ASSERT_EQ(f.view.errors.size(), 1u);
  EXPECT_TRUE(f.view.errors[0].starts_with(u"ファイル \"C:\\V4\\work_log.txt\" を作成できません。"));
  EXPECT_FALSE(f.form.State().Busy);
  EXPECT_EQ(f.view.busyCursors, 0);
  EXPECT_NE(f.view.panels[1], u"保存しました。");
}

TEST(FormBusyFrame, FocusOnAnotherControlStaysWhereItIs) {
  Form f;
  f.form.FormShow();
  f.view.focus = ControlId::Edit1;
  f.form.BitBtn4Click();  // nothing read: refused at once, inside the frame
  EXPECT_EQ(f.view.focus, ControlId::Edit1);
  // The focus moves away only when it is on a control about to be disabled. Edit1 stays enabled
  // during an operation, so someone typing there keeps their place.
  EXPECT_EQ(std::count(f.view.log.begin(), f.view.log.end(), "focus form"), 0);
}

TEST(FormErrors, MessageOfEachKindOfError) {
  EXPECT_EQ(form::MessageOf(std::make_exception_ptr(text::FileError(u"ファイル"))), u"ファイル");
  EXPECT_EQ(form::MessageOf(std::make_exception_ptr(std::runtime_error("disk"))), u"disk");
  // An int is no std::exception and carries no text, so the message is empty; the same holds for a
  // null exception_ptr in the next check.
  EXPECT_EQ(form::MessageOf(std::make_exception_ptr(42)), u"");
  EXPECT_EQ(form::MessageOf(nullptr), u"");
}

// ---------------------------------------------------------------- pump and ESC

TEST(FormPump, TurnsTheEventLoopOnlyOnceTheIntervalHasPassed) {
  Form f;
  int calls = 0;
  f.form.PumpHook = [&] { ++calls; };
  // The hook runs on each of the 100 calls, but a turn of the event loop depends on elapsed time,
  // and none has passed.
  for (int i = 0; i < 100; ++i) f.form.Pump();
  EXPECT_EQ(calls, 100);
  EXPECT_EQ(f.view.turns, 0);  // the clock stood still

  f.clock.now += form::PumpThrottle::kInterval;
  // The throttle does not read the clock at each call. This many calls are enough for it to notice
  // that the interval is over, wherever its count stood; one turn then starts the interval afresh.
  for (int i = 0; i < form::PumpThrottle::kCallsPerClockCheck; ++i) f.form.Pump();
  EXPECT_EQ(f.view.turns, 1);
  EXPECT_GE(f.view.gridSyncs, 1);  // rows read so far appear at each turn

  // Dividing two durations gives a plain number, here 500 calls for each millisecond. The loop
  // takes the clock to just short of the next interval, so that no second turn may happen.
  const auto quickCalls = (form::PumpThrottle::kInterval - 1ms) / 2us;
  for (int i = 0; i < quickCalls; ++i) {  // all but the last millisecond of the interval
    f.clock.now += 2us;
    f.form.Pump();
  }
  EXPECT_EQ(f.view.turns, 1);
}

TEST(FormPump, RecordsTheLongestStretchWithoutATurn) {
  ManualClock manual;
  form::PumpThrottle throttle(manual.Function());
  throttle.BeginWatch();
  manual.now += 40ms;
  // Due() may answer from its count of calls without looking at the clock, so it is asked until it
  // says yes. The clock stands still meanwhile, and the stretch remains 40 ms.
  while (!throttle.Due()) {
  }
  throttle.TurnDone();
  manual.now += 20ms;
  // Closes the last stretch of 20 ms, which no turn has ended. It is shorter than the 40 ms before
  // it, so the longest gap does not change.
  throttle.EndWatch();
  EXPECT_EQ(throttle.LongestGap(), 40ms);
}

// Under Wine a converted project takes 4-10 ms; the event loop waited for eight of them
// (up to 94 ms) before the clock was read again, and then for one call past the
// interval (up to 40 ms where one call took 25 ms).
TEST(FormPump, SlowCallsTurnTheEventLoopBeforeTheCallThatWouldEndPastTheInterval) {
  using form::PumpThrottle;
  struct Case {
    const char* name;
    std::chrono::nanoseconds perCall;
    std::chrono::nanoseconds everyTenthCall;  // one call in ten, as slow as this
    // The longest time without a turn that the case may reach.
    std::chrono::nanoseconds longestGapAtMost;
    int callsPerTurnAtLeast;  // a turn costs tens of microseconds under Wine
  };
  // The bounds follow from turning ahead of a call that would probably end too late. With calls of
  // usually 4 ms, a call can start as late as the interval less 4 ms; if that one takes 25 ms, the
  // gap is the interval - 4 ms + 25 ms. A 40 ms call is a gap by itself, so a turn must follow
  // each one. Quick lines may overrun by the calls between two looks at the clock, each 3 us.
  const Case cases[] = {
      {"projects under Wine", 4ms, 4ms, PumpThrottle::kInterval, 2},
      {"one project in ten held up", 4ms, 25ms, PumpThrottle::kInterval - 4ms + 25ms, 1},
      {"slow disk", 40ms, 40ms, 40ms, 1},
      {"quick lines", 3us, 3us, PumpThrottle::kInterval + PumpThrottle::kCallsPerClockCheck * 3us, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock manual;
    PumpThrottle throttle(manual.Function());
    throttle.BeginWatch();
    int turns = 0, calls = 0;
    // Ends after 20,000 calls or 500 ms on the manual clock, whichever comes first. Calls of 40 ms
    // reach the time limit after 13 calls, while quick lines of 3 us stop at the call limit after
    // 60 ms.
    for (; calls < 20'000 && manual.now < 1s + 500ms; ++calls) {
      // Picks calls 10, 20, 30 and so on as the slow ones; in the second case ten calls thus take
      // 9 * 4 + 25 = 61 ms.
      manual.now += calls % 10 == 9 ? c.everyTenthCall : c.perCall;
      if (throttle.Due()) {
        ++turns;
        throttle.TurnDone();
      }
    }
    throttle.EndWatch();
    EXPECT_GT(turns, 0);
    EXPECT_LE(throttle.LongestGap(), c.longestGapAtMost);
    // The counterpart of the bound above: turning at each call would keep the gaps short but cost
    // too much, so the average number of calls per turn has a lower limit.
    EXPECT_GE(calls / turns, c.callsPerTurnAtLeast);
  }
}

// The project files' flush waits in steps of a few milliseconds after the
// conversion's quick calls: eight steps (40 ms) passed before the clock was read.
TEST(FormPump, APumpWhileWaitingReadsTheClockAfterQuickCalls) {
  constexpr auto kStep = std::chrono::milliseconds(5);
  for (int quickCalls = 1000; quickCalls < 1000 + form::PumpThrottle::kCallsPerClockCheck; ++quickCalls) {
    SCOPED_TRACE(quickCalls);
    Form f;
    for (int call = 0; call < quickCalls; ++call) {
      f.clock.now += 3us;
      f.form.Pump();
    }
    const int turnsBefore = f.view.turns;
    const auto waitBegan = f.clock.now;
    while (f.view.turns == turnsBefore && f.clock.now - waitBegan < 1s) {
      f.clock.now += kStep;
      f.form.PumpWhileWaiting();
    }
    EXPECT_LE(f.clock.now - waitBegan, form::PumpThrottle::kInterval + kStep);
  }
}

// A conversion began after a reading's quick lines: its first eight projects (each
// 5-25 ms under Wine) passed before the clock was read.
TEST(FormPump, AnOperationAfterQuickCallsTurnsWithinOneCallOfTheInterval) {
  // Tries as many successive starting counts as there are calls between two looks at the clock, so
  // that the slow part begins once at every possible position within that cycle.
  for (int quickCalls = 1000; quickCalls < 1000 + form::PumpThrottle::kCallsPerClockCheck; ++quickCalls) {
    SCOPED_TRACE(quickCalls);
    ManualClock manual;
    form::PumpThrottle throttle(manual.Function());
    for (int call = 0; call < quickCalls; ++call) {
      manual.now += 3us;
      if (throttle.Due()) throttle.TurnDone();
    }
    // Measures from here on, as at the start of an operation. What the throttle learned from the 3
    // us calls must not make it wait through several calls of 7 ms.
    throttle.BeginWatch();
    for (int call = 0; call < form::PumpThrottle::kCallsPerClockCheck; ++call) {
      manual.now += 7ms;
      if (throttle.Due()) throttle.TurnDone();
    }
    throttle.EndWatch();
    EXPECT_LE(throttle.LongestGap(), form::PumpThrottle::kInterval);
  }
}

struct EscapeCase {
  const char* name;
  int key;
  bool busy;  // an operation runs
  bool aborts;
};

class FormEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(FormEscape, OnlyEscapeDuringAnOperationRequestsTheAbort) {
  Form f;
  // Sets the flag by hand instead of running an operation; the key handler decides by Busy and the
  // key alone.
  f.form.State().Busy = GetParam().busy;
  f.form.FormKeyUp(GetParam().key, 0);
  EXPECT_EQ(f.form.State().AbortRequested, GetParam().aborts);
}

INSTANTIATE_TEST_SUITE_P(Keys, FormEscape,
                         testing::Values(EscapeCase{"EscapeDuringAnOperation", 27, true, true},
                                         EscapeCase{"EscapeWhileIdle", 27, false, false},
                                         EscapeCase{"EnterDuringAnOperation", 13, true, false},
                                         EscapeCase{"LetterADuringAnOperation", 'A', true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormEscape, DuringAReadingStopsItThroughThePump) {
  Form f;
  std::string log;
  // Each record takes five lines: the name, the date, the CSV file, the destination folder and a
  // line with scode. The name is Japanese, so it is written in Shift_JIS.
  for (int i = 1; i <= 5; ++i)
    log += testsupport::Sjis("案件" + std::to_string(i)) + "\r\n2024/04/01\r\nC:\\none.csv\r\nC:\\none\r\nscode=1\r\n";
  WriteBytes(f.prefix.HostC("Kestrel3/projects/work_log.txt"), log);
  f.view.SetEditText(ControlId::Edit1, u"C:\\Kestrel3\\");
  // Set by hand because the probe ran in FormCreate, before the work log existed in the prefix.
  f.form.State().HistorySubfolder = u"projects\\";
  f.form.FormShow();
  int pumps = 0;
  f.form.PumpHook = [&] {
    // The key arrives from inside the running operation, as it does when the pump turns the event
    // loop. The seventh call falls after the first record and before the fifth has been read.
    if (++pumps == 7) f.form.FormKeyUp(form::kEscapeKey, 0);
  };

  f.form.BitBtn3Click();

  EXPECT_EQ(f.view.panels[1], u"中断しました");
  // The records read before the key was pressed stay in the grid and are counted; the reading just
  // goes no further.
  EXPECT_GE(f.form.State().RecordCount, 1);
  EXPECT_LT(f.form.State().RecordCount, 5);
  EXPECT_FALSE(f.form.State().Busy);
  EXPECT_TRUE(f.view.enabled[ControlId::BitBtn3]);
}

// ---------------------------------------------------------------- after an interruption

enum class Interrupted { Reading, Conversion };

struct InterruptedCase {
  const char* name;
  Interrupted operation;
};

class FormAfterInterruption : public testing::TestWithParam<InterruptedCase> {
 protected:
  // Three complete projects in C:\Kestrel3, read; an old Ver.4 work log in C:\V4,
  // which also receives the backups.
  void ReadThreeProjects() {
    std::string log;
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "P" + std::to_string(i);
      // The CSV file and the picture in 連番フォルダ make each project complete, so the conversion has
      // something to write for it and is not skipping rows.
      WriteBytes(f.prefix.HostC("Data/" + name + "/info.csv"), "1,2,3,4,5,6,7,8\r\n");
      WriteBytes(f.prefix.HostC("Data/" + name + "/連番フォルダ/a.jpg"), "jpeg");
      log += name + "\r\n2024/04/01\r\nC:\\Data\\" + name + "\\info.csv\r\nC:\\Data\\" + name + "\r\nscode=1\r\n";
    }
    WriteBytes(f.prefix.HostC("Kestrel3/projects/work_log.txt"), log);
    // The known content lets the test see later whether a conversion has replaced this log.
    WriteBytes(f.prefix.HostC("V4/work_log.txt"), "old");
    f.view.SetEditText(ControlId::Edit1, u"C:\\Kestrel3\\");
    f.view.SetEditText(ControlId::Edit2, u"C:\\V4");
    f.form.State().HistorySubfolder = u"projects\\";
    f.form.State().DefaultProjectFolder = u"C:\\V4\\";
    f.form.FormShow();
    f.form.BitBtn3Click();
    ASSERT_EQ(f.form.State().RecordCount, 3);
  }
  // ESC pressed at the operation's second pump.
  void Interrupt(void (FormController::*click)()) {
    int pumps = 0;
    f.form.PumpHook = [&] {
      if (++pumps == 2) f.form.FormKeyUp(form::kEscapeKey, 0);
    };
    (f.form.*click)();
    // The hook refers to the local counter, so it has to go before the function returns. It also
    // keeps the later clicks of the test from being interrupted again.
    f.form.PumpHook = nullptr;
  }
  std::set<std::string> Ver4Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(f.prefix.HostC("V4")))
      names.insert(entry.path().filename().string());
    return names;
  }

  // googletest builds a new fixture for each test, so each case gets its own prefix and a form
  // that has just been created.
  Form f;
};

TEST_P(FormAfterInterruption, AConversionIsRefusedBeforeItWritesAnythingUntilTheHistoryIsReadAgain) {
  ReadThreeProjects();
  Interrupt(GetParam().operation == Interrupted::Reading ? &FormController::BitBtn3Click
                                                         : &FormController::BitBtn4Click);
  // Compares only the beginning, because the message of a stopped conversion ends in a full stop
  // and that of a stopped reading does not.
  ASSERT_TRUE(f.view.panels[1].starts_with(u"中断しました"));
  // Taken after the interruption, since a conversion stopped halfway may have left files of its
  // own; only what the next click adds matters.
  const std::set<std::string> before = Ver4Files();

  f.form.BitBtn4Click();

  EXPECT_EQ(f.view.panels[1], u"前回の処理を中断した為、変換しませんでした。履歴を読込み直すと変換できます。");
  EXPECT_EQ(Ver4Files(), before) << "no backup, no project file";
  // Holds for both operations: an interrupted conversion must not have replaced the work log
  // either.
  EXPECT_EQ(testsupport::ReadBytes(f.prefix.HostC("V4/work_log.txt")), "old");
  EXPECT_EQ(f.view.progress.back(), 0);
  EXPECT_FALSE(f.form.State().Busy);

  // A complete reading lifts the refusal. With the same files and settings, the conversion then
  // runs to its end.
  f.form.BitBtn3Click();
  f.form.BitBtn4Click();
  EXPECT_EQ(f.view.panels[1], u"保存しました。");
}

INSTANTIATE_TEST_SUITE_P(Operations, FormAfterInterruption,
                         testing::Values(InterruptedCase{"Reading", Interrupted::Reading},
                                         InterruptedCase{"Conversion", Interrupted::Conversion}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormClose, DuringAnOperationStopsItAndClosesAfterwards) {
  Form f;
  std::string log;
  for (int i = 1; i <= 5; ++i) log += "P" + std::to_string(i) + "\r\nd\r\nC:\\none.csv\r\nC:\\none\r\nscode=1\r\n";
  WriteBytes(f.prefix.HostC("Kestrel3/projects/work_log.txt"), log);
  f.view.SetEditText(ControlId::Edit1, u"C:\\Kestrel3\\");
  f.form.State().HistorySubfolder = u"projects\\";
  f.form.FormShow();
  bool allowed = true;
  f.form.PumpHook = [&] {
    // Asks to close once the first record has been counted. The refusal sets allowed to false, and
    // that keeps the later pumps from asking again.
    if (f.form.State().RecordCount == 1 && allowed) allowed = f.form.FormCloseQuery();
  };

  f.form.BitBtn3Click();

  EXPECT_FALSE(allowed);
  EXPECT_EQ(f.view.panels[1], u"中断しました");
  // The refused request is remembered: the form closes the window itself after the operation has
  // stopped, without being asked a second time.
  EXPECT_TRUE(f.view.closed);
  EXPECT_TRUE(f.form.FormCloseQuery());  // idle: closes at once
}

// ---------------------------------------------------------------- the desktop session

struct SessionEndCase {
  const char* name;
  // The button handler that starts the operation, as a pointer to member, so that one test body
  // serves both.
  void (FormController::*operation)();
  const char16_t* reason;       // what the desktop is told while the operation runs
  const char16_t* interrupted;  // panel 1 once it has stopped
};

class FormSessionEnd : public testing::TestWithParam<SessionEndCase> {};

// The session asks first and is refused with the operation's reason; when it ends
// all the same, the operation stops as ESC stops it and the window closes after.
TEST_P(FormSessionEnd, DuringAnOperationIsRefusedThenStopsItAndCloses) {
  const SessionEndCase& c = GetParam();
  Form f;
  std::string log;
  for (int i = 1; i <= 5; ++i) log += "P" + std::to_string(i) + "\r\nd\r\nC:\\none.csv\r\nC:\\none\r\nscode=1\r\n";
  WriteBytes(f.prefix.HostC("Kestrel3/projects/work_log.txt"), log);
  f.view.SetEditText(ControlId::Edit1, u"C:\\Kestrel3\\");
  f.view.SetEditText(ControlId::Edit2, u"C:\\V4");
  f.form.State().HistorySubfolder = u"projects\\";
  // Gives the conversion three projects to work on without a reading before it. The reading case
  // replaces them with the records of the log written above.
  for (int row = 1; row <= 3; ++row) f.form.Grid().SetCell(history::ColProjectName, row, U16("P" + std::to_string(row)));
  f.form.State().RecordCount = 3;
  f.view.checked[ControlId::CheckBox1] = false;  // no project is skipped
  f.form.FormShow();
  std::optional<platform::Text> reason;
  bool mayEnd = true;
  f.form.PumpHook = [&] {
    // Only the first pump acts. The optional then has a value even if the view showed no reason,
    // since value_or supplies an empty text, and the comparison below fails in that case.
    if (reason) return;
    reason = f.view.sessionEndBlockedFor.value_or(u"");
    // The order follows the desktop session: it first asks whether it may end, and the end that
    // comes in spite of the refusal is reported afterwards.
    mayEnd = f.form.FormQueryEndSession();
    f.form.FormEndSession();
  };

  f.form.Dispatch(c.operation);

  EXPECT_EQ(reason, platform::Text(c.reason));
  EXPECT_FALSE(mayEnd);
  EXPECT_EQ(f.view.panels[1], c.interrupted);
  EXPECT_TRUE(f.view.closed);
  EXPECT_FALSE(f.view.sessionEndBlockedFor) << "the desktop may end the session again";
  // Neither operation may have written the new work log: a reading has no business there, and a
  // stopped conversion gives up before that step.
  EXPECT_FALSE(std::filesystem::exists(f.prefix.HostC("V4/work_log.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Session, FormSessionEnd,
    testing::Values(SessionEndCase{"Reading", &FormController::BitBtn3Click, form::kReadingBlocksSessionEnd, u"中断しました"},
                    SessionEndCase{"Converting", &FormController::BitBtn4Click, form::kConvertingBlocksSessionEnd,
                                   u"中断しました。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormSessionEnd, WhenIdleEndsAtOnce) {
  Form f;
  f.form.FormShow();
  EXPECT_TRUE(f.form.FormQueryEndSession());
  f.form.FormEndSession();
  EXPECT_TRUE(f.view.closed);
  // With nothing running there is no operation to stop. A request left standing here could not be
  // told from a real one later.
  EXPECT_FALSE(f.form.State().AbortRequested);
  EXPECT_FALSE(f.view.sessionEndBlockedFor);
}

// ---------------------------------------------------------------- folder buttons

struct ChooseCase {
  const char* name;
  const char* chosen;  // file below C:; nullptr: the dialog is cancelled
  std::vector<std::string> workLogs;  // below C:
  std::u16string edit1;
  std::u16string historySubfolder;
};

class FormChooseInstall : public testing::TestWithParam<ChooseCase> {};

TEST_P(FormChooseInstall, SetsTheFolderAndWhereItsWorkLogLies) {
  const ChooseCase& c = GetParam();
  Form f;
  f.form.FormShow();
  // Only the folders are made. The Kestrel*.exe named by a case does not exist, because the
  // handler needs just the folder of the chosen name.
  f.Host("Kestrel2");
  f.Host("Kestrel3");
  // The logs are empty: their presence decides the subfolder, not what they contain.
  for (const std::string& log : c.workLogs) WriteBytes(f.prefix.HostC(log), "");
  form::OpenDialogDesign shown{};
  f.view.onDialog = [&](const form::OpenDialogDesign& design, const auto&) -> std::optional<platform::HostPath> {
    shown = design;
    if (!c.chosen) return std::nullopt;
    return f.Chosen(c.chosen);
  };

  f.form.BitBtn1Click();

  EXPECT_EQ(std::u16string(shown.title), u"インストール先フォルダ選択");
  EXPECT_EQ(std::u16string(shown.filterName), u"Kestrel files (Kestrel*.exe)");
  EXPECT_EQ(std::u16string(shown.filterMask), u"Kestrel*.exe");
  EXPECT_EQ(std::u16string(shown.initialName), u"Kestrel*.exe");
  EXPECT_EQ(f.view.EditText(ControlId::Edit1), c.edit1);
  EXPECT_EQ(f.form.State().HistorySubfolder, c.historySubfolder);
  EXPECT_FALSE(f.form.State().Busy);
}

INSTANTIATE_TEST_SUITE_P(
    Choose, FormChooseInstall,
    testing::Values(
        ChooseCase{"Cancelled", nullptr, {}, u"", u""},
        ChooseCase{"OnlyFolderItself", "Kestrel2/Kestrel2.exe", {"Kestrel2/work_log.txt"}, u"C:\\Kestrel2\\", u""},
        ChooseCase{"BothSubfolderWins", "Kestrel3/Kestrel3.exe",
                   {"Kestrel3/work_log.txt", "Kestrel3/projects/work_log.txt"}, u"C:\\Kestrel3\\", u"projects\\"},
        ChooseCase{"NeitherKeepsSubfolder", "Kestrel3/Kestrel3.exe", {}, u"C:\\Kestrel3\\", u"projects\\"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormChooseInstall, DialogRefusesANameWhoseFolderDoesNotExist) {
  Form f;
  f.Host("Kestrel3");
  // Left without a value if the dialog is not opened, in which case both comparisons below fail
  // instead of passing by chance.
  std::optional<bool> existing, missing;
  f.view.onDialog = [&](const auto&, const auto& folderExists) -> std::optional<platform::HostPath> {
    // The name still holds the wildcard the dialog starts with. It is accepted because the check
    // looks at the folder part only.
    existing = folderExists(f.Chosen("Kestrel3/Kestrel*.exe"));
    missing = folderExists(f.Chosen("Nowhere/Kestrel.exe"));
    return std::nullopt;
  };
  f.form.BitBtn1Click();
  EXPECT_EQ(existing, true);
  EXPECT_EQ(missing, false);
}

struct OpenFolderCase {
  const char* name;
  std::u16string edit2;
  const char* opens;  // below C:; nullptr: nothing
};

class FormOpenVer4Folder : public testing::TestWithParam<OpenFolderCase> {};

TEST_P(FormOpenVer4Folder, OpensAnExistingFolderWithOrWithoutBackslash) {
  Form f;
  f.Host("Data/V4");
  f.view.SetEditText(ControlId::Edit2, GetParam().edit2);
  f.form.BitBtn2Click();
  // A case without a folder turns into an empty list, which asserts that nothing at all was
  // opened.
  EXPECT_TRUE(f.OpenedExactly(GetParam().opens ? std::vector<std::string>{GetParam().opens}
                                               : std::vector<std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(Open, FormOpenVer4Folder,
                         testing::Values(OpenFolderCase{"WithoutBackslash", u"C:\\Data\\V4", "Data/V4"},
                                         OpenFolderCase{"WithBackslash", u"C:\\Data\\V4\\", "Data/V4"},
                                         OpenFolderCase{"Missing", u"C:\\Data\\None", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the grid

struct DblClickCase {
  const char* name;
  int recordCount;
  int selectedRow;
  int selectedCol;
  std::optional<std::u16string> destination;  // replaces the row's destination
  const char* opens;                          // below C:; nullptr: nothing
};

class FormDblClick : public testing::TestWithParam<DblClickCase> {};

TEST_P(FormDblClick, OpensTheDestinationOfTheSelectedRowWithinTheRecords) {
  const DblClickCase& c = GetParam();
  Form f;
  f.FillThreeProjects();
  f.form.State().RecordCount = c.recordCount;
  // Row 0 belongs to the headers, so a replacement never goes there, even if a case selects that
  // row.
  if (c.destination) f.form.Grid().SetCell(history::ColDestination, std::max(c.selectedRow, 1), *c.destination);
  // Written directly and not through StringGrid1SelectCell, so that a case can also start from row
  // 0 or the fixed column 0.
  f.form.SelectedRow = c.selectedRow;
  f.form.SelectedCol = c.selectedCol;
  f.form.StringGrid1DblClick();
  EXPECT_TRUE(f.OpenedExactly(c.opens ? std::vector<std::string>{c.opens} : std::vector<std::string>{}));
}

// Columns 1, 4 and 7 open the same kind of folder: the row decides, and only the fixed column 0 is
// left out. In RowBeyondRecordCount row 3 has a destination that exists, yet with two records it
// must not open.
INSTANTIATE_TEST_SUITE_P(
    DblClick, FormDblClick,
    testing::Values(DblClickCase{"Row1", 3, 1, 1, std::nullopt, "Data/P1"},
                    DblClickCase{"Row2", 3, 2, 4, std::nullopt, "Data/P2"},
                    DblClickCase{"Row3", 3, 3, 7, std::nullopt, "Data/P3"},
                    DblClickCase{"TrailingBackslashSameFolder", 3, 2, 1, u"C:\\Data\\P2\\", "Data/P2"},
                    DblClickCase{"RecordCountZero", 0, 1, 1, std::nullopt, nullptr},
                    DblClickCase{"RowBeyondRecordCount", 2, 3, 1, std::nullopt, nullptr},
                    DblClickCase{"RowZero", 3, 0, 1, std::nullopt, nullptr},
                    DblClickCase{"FixedColumn", 3, 1, 0, std::nullopt, nullptr},
                    DblClickCase{"MissingFolder", 3, 1, 1, u"C:\\Data\\Gone", nullptr},
                    DblClickCase{"EmptyDestination", 3, 1, 1, u"", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A destination folder that the legacy program made below Program Files exists
// only in the user's VirtualStore; the double-click did nothing.
TEST(FormGrid, DoubleClickOpensADestinationOnlyInTheVirtualStore) {
  Form f;
  f.FillThreeProjects();
  const std::filesystem::path twin = f.prefix.HostVirtualStore("Program Files/Kestrel/photos/P1");
  std::filesystem::create_directories(twin);
  // The cell holds the logical path, and no such folder is made below C: itself. What the view is
  // told to open has to be the folder in the store.
  f.form.Grid().SetCell(history::ColDestination, 1, u"C:\\Program Files\\Kestrel\\photos\\P1");
  f.form.SelectedRow = 1;
  f.form.SelectedCol = 1;
  f.form.StringGrid1DblClick();
  ASSERT_EQ(f.view.opened.size(), 1u);
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(f.view.opened[0]), twin));
}

TEST(FormGrid, ClearKeepsHeadersAndRowNumbers) {
  Form f;
  history::HistoryGrid& grid = f.form.Grid();
  // One header row and four rows below it; clearing must keep this count.
  grid.SetRowCount(5);
  for (int row = 1; row < 5; ++row)
    for (int col = 0; col < history::kColumnCount; ++col) grid.SetCell(col, row, u"x");
  f.form.ClearGrid();
  EXPECT_EQ(grid.RowCount(), 5);
  for (int col = 0; col < history::kColumnCount; ++col)
    EXPECT_EQ(grid.Cell(col, 0), form::kGridColumns[static_cast<size_t>(col)].header);
  for (int row = 1; row < 5; ++row) {
    // Column 0 carries the row numbers and keeps its text; the columns from 1 on are emptied.
    EXPECT_EQ(grid.Cell(0, row), u"x");
    for (int col = 1; col < history::kColumnCount; ++col) EXPECT_EQ(grid.Cell(col, row), u"");
  }
}

TEST(FormGrid, ReadingShowsTheSelectedCellAgain) {
  Form f;
  f.form.FormShow();
  f.form.SelectedRow = 2;
  f.form.SelectedCol = 3;
  // Forgets the cell shown at start-up, so that the check below can only be met by the reading
  // itself.
  f.view.shownCell.reset();
  f.form.BitBtn3Click();
  // Column 3 and row 2, in this order; the reading must leave the selection where it was.
  EXPECT_EQ(f.view.shownCell, (std::pair{3, 2}));
}

TEST(FormGrid, HintIsTheRowStatusInEveryColumn) {
  Form f;
  f.form.Grid().SetStatus(2, history::RowStatus::NoSerialFolder);
  for (int col = 0; col < history::kColumnCount; ++col) {
    EXPECT_EQ(f.form.CellHint(col, 2), history::StatusNoSerialFolder) << col;
    EXPECT_EQ(f.form.CellHint(col, 1), u"") << col;
    EXPECT_EQ(f.form.CellHint(col, 0), u"") << col;  // the header row has no status
  }
  EXPECT_EQ(f.form.CellHint(1, f.form.Grid().RowCount()), u"");
}

}  // namespace
