// The real window: TForm1 on the offscreen platform, shown with its style, driven
// through the click handlers of its two buttons exactly as a click runs them.

#include "bench/window_driver.h"

#ifdef LUMORA_BENCH_WITH_FORM

#include <QApplication>

#include <cstdio>
#include <exception>

#include "Application.h"
#include "Unit1.h"

namespace bench {
namespace {

const QString kReadDone = QStringLiteral("プロジェクト履歴を読込みました。");
const QString kSaved = QStringLiteral("保存しました。");

QString ToQ(const platform::Text& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

class FormWindow final : public WindowDriver {
 public:
  FormWindow() {
    app::SetErrorBoxHookForTesting([](const QString&, const QString& message) {
      std::fprintf(stderr, "error display: %s\n", message.toUtf8().constData());
    });
    app::ApplyWindowStyle(*static_cast<QApplication*>(QCoreApplication::instance()), QStringLiteral("Aqua Graphite"));
    form_.show();
    form_.Timer1->stop();  // the automatic first reading is not measured
    QCoreApplication::processEvents();
  }

  // Hidden first: closing a visible TForm1 in its destructor lets the grid view ask
  // the model for headers after the form's grid is gone.
  ~FormWindow() override { form_.hide(); }

  int Read(const platform::Text& installFolder) override {
    form_.Edit1->setText(ToQ(installFolder));
    form_.Controller().State().HistorySubfolder = u"projects\\";
    form_.StatusPanel[0]->clear();
    form_.BitBtn3Click();
    return form_.StatusPanel[0]->text() == kReadDone ? 1 : 0;
  }
  int Convert(const platform::Text& ver4Folder) override {
    form_.Edit2->setText(ToQ(ver4Folder));
    form_.StatusPanel[1]->clear();
    form_.BitBtn4Click();  // a failed save goes to the error display, printed above
    return form_.StatusPanel[1]->text() == kSaved ? 0 : -2;
  }
  const history::HistoryGrid& Grid() const override { return Form().Grid(); }
  int RecordCount() const override { return Form().State().RecordCount; }
  double WindowLongestTurnGapMs() const override { return Form().LongestPumpGap().count() / 1e6; }
  std::string Describe() const override { return "TForm1, shown on the offscreen platform, click handlers"; }

 private:
  const form::FormController& Form() const { return const_cast<TForm1&>(form_).Controller(); }
  TForm1 form_;
};

}  // namespace

WindowDriver* MakeWindowDriver() { return new FormWindow; }

}  // namespace bench

#endif
