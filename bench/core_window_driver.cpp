// Stand-in window for builds without the Qt window: the core operations with a
// message pump that hands control to Qt every 15 ms, as the window's pump does.

#include <QCoreApplication>
#include <QElapsedTimer>

#include "bench/window_driver.h"
#include "convert/conversion_run.h"
#include "history/form_state.h"
#include "history/history_loader.h"

#ifndef LUMORA_BENCH_WITH_FORM

namespace bench {
namespace {

class CoreWindow final : public WindowDriver, public history::FormPort {
 public:
  CoreWindow() { clock_.start(); }

  int Read(const platform::Text& installFolder) override {
    state_.HistorySubfolder = u"projects\\";
    state_.WorkLogName = u"work_log.txt";
    grid_.Clear();
    grid_.SetRowCount(history::kInitialRowCount);
    return static_cast<int>(history::LoadProjectHistory(state_, grid_, *this, installFolder));
  }
  int Convert(const platform::Text& ver4Folder) override {
    state_.DefaultProjectFolder = ver4Folder + u"\\";
    return static_cast<int>(convert::ConvertToVer4(state_, grid_, *this, u"C:\\Kestrel3\\", ver4Folder));
  }
  const history::HistoryGrid& Grid() const override { return grid_; }
  int RecordCount() const override { return state_.RecordCount; }
  double WindowLongestTurnGapMs() const override { return -1; }
  std::string Describe() const override { return "core operations with a 15 ms pump (no window)"; }

  void Pump() override {
    if (clock_.elapsed() < 15) return;
    QCoreApplication::processEvents();
    clock_.restart();
  }
  void SetPanel(int, const platform::Text&) override {}
  void SetUnitPriceVisible(bool) override {}
  void SetProgress(int) override {}
  platform::Text UnitPrice() const override { return u"50"; }
  bool SkipMissingFolders() const override { return true; }
  bool SkipMissingFiles() const override { return true; }
  void GridChanged() override {}

 private:
  history::FormState state_;
  history::HistoryGrid grid_;
  QElapsedTimer clock_;
};

}  // namespace

WindowDriver* MakeWindowDriver() { return new CoreWindow; }

}  // namespace bench

#endif
