// The application object and the standard error display: an exception escaping
// an event handler is shown and the program goes on; a missing window style is
// named and start-up goes on; Qt's own texts are Japanese; the host's reasons for a
// failure are in the user's language.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <stdexcept>

#include "Application.h"
#include "QtText.h"
#include "platform/files.h"
#include "platform/reason_language.h"
#include "platform/testing.h"

namespace {

// The user's environment for this test program, set before the application is made.
constexpr char kUsersLocale[] = "ja_JP.UTF-8";

// The host's reason for a disk found full as the file to read is opened.
QString ReasonForAFullDisk() {
  platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView) {
    return op == platform::FileOp::OpenRead ? ENOSPC : 0;
  });
  std::string bytes;
  const platform::Text reason = platform::ReadWholeFile(u"C:\\any", platform::Share::ReadWrite, bytes).message;
  platform::SetFaultHookForTesting({});
  return app::ToQString(reason);
}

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
  void hostReasonsInTheUsersLanguage();
  void hostReasonsInTheChosenLocale_data();
  void hostReasonsInTheChosenLocale();
  void choosingTheLanguageLeavesTheProcessLocale();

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

// The application takes the language of the host's reasons from the environment.
void ErrorDisplayTest::hostReasonsInTheUsersLanguage() {
  QCOMPARE(ReasonForAFullDisk(), QStringLiteral("デバイスに空き領域がありません"));
}

void ErrorDisplayTest::hostReasonsInTheChosenLocale_data() {
  QTest::addColumn<QByteArray>("locale");
  QTest::addColumn<bool>("known");
  QTest::addColumn<QString>("reason");
  QTest::newRow("Japanese") << QByteArray("ja_JP.UTF-8") << true << QStringLiteral("デバイスに空き領域がありません");
  QTest::newRow("Untranslated") << QByteArray("C") << true << QStringLiteral("No space left on device");
  // An unknown name leaves the language chosen before it, the untranslated one.
  QTest::newRow("UnknownKeepsTheLast") << QByteArray("xx_YY.UTF-8") << false
                                       << QStringLiteral("No space left on device");
}

void ErrorDisplayTest::hostReasonsInTheChosenLocale() {
  QFETCH(QByteArray, locale);
  QFETCH(bool, known);
  QFETCH(QString, reason);
  QCOMPARE(platform::UseReasonLanguage(locale.constData()), known);
  QCOMPARE(ReasonForAFullDisk(), reason);
}

// The language is the reasons' own: the process's locale, which the C library's
// formatting and conversions follow, is the one it was before, and the C library's
// own texts stay in it.
void ErrorDisplayTest::choosingTheLanguageLeavesTheProcessLocale() {
  const std::string users = std::setlocale(LC_ALL, nullptr);
  QVERIFY(std::setlocale(LC_ALL, "C"));
  const bool chosen = platform::UseReasonLanguage(kUsersLocale);
  const std::string after = std::setlocale(LC_ALL, nullptr);
  const std::string processText = std::strerror(ENOSPC);
  const QString reason = ReasonForAFullDisk();
  std::setlocale(LC_ALL, users.c_str());
  QVERIFY(chosen);
  QCOMPARE(after, std::string("C"));
  QCOMPARE(processText, std::string("No space left on device"));
  QCOMPARE(reason, QStringLiteral("デバイスに空き領域がありません"));
}

int main(int argc, char** argv) {
  // Pinned: the machine's own locale and language list play no part.
  setenv("LC_ALL", kUsersLocale, 1);
  unsetenv("LANGUAGE");
  app::LumoraApplication application(argc, argv);
  ErrorDisplayTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_error_display.moc"
