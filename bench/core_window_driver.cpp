// Stand-in window for builds without the Qt window: the form controller behind a
// view of no toolkit whose event loop turns are Qt's, so the pump and its throttle
// are the form's own.

#include <QCoreApplication>

#include <chrono>
#include <string>

#include "bench/window_driver.h"
#include "form/form_controller.h"
#include "support/fake_view.h"

#ifndef LUMORA_BENCH_WITH_FORM

namespace bench {
namespace {

class CoreView final : public testsupport::FakeView {
 public:
  void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
};

class CoreWindow final : public WindowDriver {
 public:
  CoreWindow() {
    form_.FormCreate();
    form_.FormShow();
    view_.StopTimer1();  // the automatic first reading is not measured
  }

  int Read(const platform::Text& installFolder) override {
    view_.SetEditText(form::ControlId::Edit1, installFolder);
    form_.State().HistorySubfolder = u"projects\\";
    view_.panels[0].clear();
    form_.BitBtn3Click();
    return view_.panels[0] == u"プロジェクト履歴を読込みました。" ? 1 : 0;
  }
  int Convert(const platform::Text& ver4Folder) override {
    view_.SetEditText(form::ControlId::Edit2, ver4Folder);
    form_.State().DefaultProjectFolder = ver4Folder + u"\\";
    view_.panels[1].clear();
    form_.Dispatch(&form::FormController::BitBtn4Click);
    return view_.panels[1] == u"保存しました。" ? 0 : -2;
  }
  const history::HistoryGrid& Grid() const override { return form_.Grid(); }
  int RecordCount() const override { return form_.State().RecordCount; }
  double WindowLongestTurnGapMs() const override { return form_.LongestPumpGap().count() / 1e6; }
  std::string Describe() const override {
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(form::PumpThrottle::kInterval);
    return "the form controller with a " + std::to_string(interval.count()) + " ms pump (no window)";
  }

 private:
  CoreView view_;
  form::FormController form_{view_};
};

}  // namespace

WindowDriver* MakeWindowDriver() { return new CoreWindow; }

}  // namespace bench

#endif
