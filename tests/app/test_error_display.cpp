// The application object and the standard error display: an exception escaping
// an event handler is shown and the program goes on; a missing window style is
// named and start-up goes on.
#include <QTest>
#include <QWidget>
#include <stdexcept>

#include "Application.h"
#include "text/text_files.h"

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

  void messageOf_data();
  void messageOf();
  void exceptionInEventHandlerShownAndLoopGoesOn();
  void windowStyle_data();
  void windowStyle();

 private:
  QStringList shown;
};

void ErrorDisplayTest::messageOf_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("message");
  QTest::newRow("FileErrorText") << 0 << "ストリームへの書き込みエラー";
  QTest::newRow("StandardException") << 1 << "out of range";
  QTest::newRow("NotAnException") << 2 << "";
}

void ErrorDisplayTest::messageOf() {
  QFETCH(int, kind);
  QFETCH(QString, message);
  std::exception_ptr error;
  try {
    if (kind == 0) throw text::FileError(u"ストリームへの書き込みエラー");
    if (kind == 1) throw std::out_of_range("out of range");
    throw 42;
  } catch (...) {
    error = std::current_exception();
  }
  QCOMPARE(app::MessageOf(error), message);
}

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

int main(int argc, char** argv) {
  app::LumoraApplication application(argc, argv);
  ErrorDisplayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_error_display.moc"
