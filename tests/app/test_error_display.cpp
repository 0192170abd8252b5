// The application object and the standard error display: an exception escaping
// an event handler is shown and the program goes on; a missing window style is
// named and start-up goes on; Qt's own texts are Japanese.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <stdexcept>

#include "Application.h"

namespace {

class ThrowingWidget : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("broken handler"); }
};

}  // namespace

class ErrorDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    shown.clear();
    app::SetErrorBoxHookForTesting([this](const QString& caption, const QString& message) {
      shown << caption + QStringLiteral("|") + message;
    });
  }
  void cleanup() { app::SetErrorBoxHookForTesting({}); }

  void exceptionInEventHandlerShownAndLoopGoesOn();
  void windowStyle_data();
  void windowStyle();
  void qtOwnTextsAreJapanese();

 private:
  QStringList shown;
};

void ErrorDisplayTest::exceptionInEventHandlerShownAndLoopGoesOn() {
  ThrowingWidget widget;
  widget.resize(50, 50);
  widget.show();
  QVERIFY(QTest::qWaitForWindowExposed(&widget));
  QTest::mouseClick(&widget, Qt::LeftButton);
  QTest::mouseClick(&widget, Qt::LeftButton);
  QCOMPARE(shown, QStringList({QStringLiteral("LumoraⅢコンバーター|broken handler"),
                               QStringLiteral("LumoraⅢコンバーター|broken handler")}));
}

void ErrorDisplayTest::windowStyle_data() {
  QTest::addColumn<QString>("style");
  QTest::addColumn<bool>("applied");
  QTest::newRow("AquaGraphite") << "Aqua Graphite" << true;
  QTest::newRow("MissingStyleNamed") << "Carbon Night" << false;
}

void ErrorDisplayTest::windowStyle() {
  QFETCH(QString, style);
  QFETCH(bool, applied);
  qApp->setStyleSheet({});
  QCOMPARE(app::ApplyWindowStyle(*qApp, style), applied);
  QCOMPARE(qApp->styleSheet().isEmpty(), !applied);
  QCOMPARE(shown.size(), applied ? 0 : 1);
  if (!applied) QVERIFY(shown[0].contains(style));
}

// The buttons of the error box and of the open dialog come from Qt's translations.
void ErrorDisplayTest::qtOwnTextsAreJapanese() {
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const auto* box = dialog.findChild<QDialogButtonBox*>();
  QVERIFY(box);
  QCOMPARE(box->button(QDialogButtonBox::Open)->text(), QStringLiteral("開く(&O)"));
}

int main(int argc, char** argv) {
  app::LumoraApplication application(argc, argv);
  ErrorDisplayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_error_display.moc"
