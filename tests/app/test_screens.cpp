// The Qt window on the screens its users have, as the offscreen platform makes them
// from tests/app/screens.json: a large desktop first (the primary screen, where the
// other Qt tests run), then a 1366 x 768 laptop at 100, 150 and 200 % scaling (Qt
// works in pixels at 100 %, so the last two are 911 x 512 and 683 x 384). On each
// the window opens inside the screen, no smaller than the designed minimum or the
// screen, whichever is smaller, and every control lies inside the client area,
// apart from the others. A picture of each is kept beside the test.
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include "window_fixture.h"

using form::ControlId;
using testsupport::WindowFixture;

namespace {

QScreen* ScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == name) return screen;
  return nullptr;
}

}  // namespace

class ScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void windowFitsTheScreen_data();
  void windowFitsTheScreen();
};

void ScreensTest::windowFitsTheScreen_data() {
  QTest::addColumn<QString>("screen");
  QTest::addColumn<QSize>("outer");
  QTest::newRow("Desktop1920x1080") << QStringLiteral("Desktop1920x1080") << QSize(1200, 800);
  QTest::newRow("Laptop1366x768At100") << QStringLiteral("Laptop1366x768At100") << QSize(1200, 768);
  QTest::newRow("Laptop1366x768At150") << QStringLiteral("Laptop1366x768At150") << QSize(911, 512);
  QTest::newRow("Laptop1366x768At200") << QStringLiteral("Laptop1366x768At200") << QSize(683, 384);
}

void ScreensTest::windowFitsTheScreen() {
  QFETCH(QString, screen);
  QFETCH(QSize, outer);
  QScreen* on = ScreenNamed(screen);
  QVERIFY2(on, "screens.json sets the screens up");
  WindowFixture f;
  TForm1& form = *f.form;
  form.setScreen(on);
  form.move(on->availableGeometry().topLeft());
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.Timer1->stop();

  QCOMPARE(form.screen(), on);
  QVERIFY(on->availableGeometry().contains(form.frameGeometry()));
  QCOMPARE(form.frameGeometry().size(), outer);
  QCOMPARE(form.StatusBar1->geometry().bottom(), form.height() - 1);

  QList<QWidget*> shown;
  for (const form::ControlDesign& design : form::Controls()) {
    QWidget* control = form.findChild<QWidget*>(QString::fromLatin1(design.name));
    QVERIFY(control);
    if (!control->isVisible()) continue;
    const QRect box = control->geometry();
    QVERIFY2(form.rect().contains(box), design.name);
    for (QWidget* other : shown)
      QVERIFY2(!box.intersects(other->geometry()), qPrintable(QString::fromLatin1(design.name) + " overlaps " +
                                                               other->objectName()));
    shown << control;
  }
  QVERIFY(form.grab().save(QCoreApplication::applicationDirPath() + "/screen-" + screen + ".png"));
}

QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
