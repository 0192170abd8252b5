// The whole path through the real window, as a user walks it, on a freshly written
// sample legacy installation: the automatic reading fills the grid, Enter converts,
// a second conversion backs up the Ver.4 work log, and ESC interrupts a reading.
// The steps build on one another and run in the order they are declared.
//
// Pinned: the drive map (a prefix of the test's own, WINEPREFIX set to it), the code
// page (932, a build setting) and the clock. The login name is the process's own,
// as the roaming folder is named after it.

#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Application.h"
#include "QtText.h"
#include "Unit1.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/testing.h"
#include "tools/sample_expected.h"
#include "tools/sample_install.h"

namespace {

constexpr int kProjectCount = 12;
// One more than the projects, because 表彰式 was saved twice: eleven projects with one save and one
// with two make 13 records, shown in 12 rows.
constexpr int kSaveCount = 13;

// The reading reports its end in status panel 0; the conversion's end and an interruption are both
// looked for in panel 1.
const QString kReadDone = QStringLiteral("プロジェクト履歴を読込みました。");
const QString kSaved = QStringLiteral("保存しました。");
const QString kInterrupted = QStringLiteral("中断しました");

// Where the window is expected to put the Ver.4 projects, as the logical path.
QString Ver4Folder() {
  return QStringLiteral("C:\\users\\%1\\AppData\\Roaming\\Kestrel4\\projects\\")
      .arg(QString::fromStdString(sample::LoginName()));
}

// The expected Ver.4 work log; {N} is the number of the first project file.
QByteArray ExpectedWorkLog(int first) {
  return QByteArray::fromStdString(sample::ExpectedWorkLog(Ver4Folder().toStdString(), first));
}

QByteArray ExpectedProjectFile(int index) {
  return QByteArray::fromStdString(sample::ExpectedProjectFiles().at(static_cast<size_t>(index)));
}
// Of the twelve listed projects, the four with a status text (rows 7 to 10) are left out, which
// leaves 12 - 4 = 8.
constexpr int kConvertedCount = 8;

// The two runs lie one second apart, so the time in the backup's name shows which run made it.
const platform::LocalTime kFirstRun{2025, 1, 2, 3, 4, 5};
const platform::LocalTime kSecondRun{2025, 1, 2, 3, 4, 6};

// Pads with zeros to five digits, as the project file names have them: 1 gives 00001.
QByteArray FileNumber(int n) { return QByteArray::number(n).rightJustified(5, '0'); }

}  // namespace

class EndToEnd : public QObject {
  Q_OBJECT

 private:
  // A path that does not resolve gives an empty name, which QFile cannot open, so ReadHost then
  // reports it as missing.
  QString HostOf(const QString& logical) const {
    const auto host = platform::ResolvePath(app::ToText(logical));
    return host ? QString::fromStdString(*host) : QString();
  }
  // The marker keeps a file that cannot be opened apart from an empty one and shows up in the
  // failed comparison's output.
  QByteArray ReadHost(const QString& logical) const {
    QFile file(HostOf(logical));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Takes grid coordinates, as Foreground does: column and row of the grid, where row 1 is the
  // first project.
  QString Cell(int col, int row) const {
    return form_->Model().data(form_->Model().IndexOfCell(col, row)).toString();
  }
  QVariant Foreground(int col, int row) const {
    return form_->Model().data(form_->Model().IndexOfCell(col, row), Qt::ForegroundRole);
  }
  QString Panel(int panel) const { return form_->StatusPanel[panel]->text(); }
  // The window has to be active before Edit1 can become the application's focus widget, and the
  // key is sent once that has happened.
  void PressEnterInEdit1() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->Edit1->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_->Edit1));
    QTest::keyClick(form_->Edit1, Qt::Key_Return);
  }

  // Declared before form_ and so destroyed after it: the folder on disk outlives the window that
  // works in it.
  QTemporaryDir dir_;
  QString prefix_;
  std::unique_ptr<TForm1> form_;
  QStringList errors_;  // what the error box would have shown

 private slots:
  // The sample, the prefix, the clock and the error hook must be in place before TForm1 is made,
  // since the window looks up its folders by itself and the next step checks what it found.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    prefix_ = dir_.filePath(QStringLiteral("prefix"));
    sample::MakeSampleInstall(prefix_.toStdString());
    qputenv("WINEPREFIX", QFile::encodeName(prefix_));
    platform::SetClockForTesting([] { return kFirstRun; });
    app::SetErrorBoxHookForTesting([this](const QString&, const QString& message) { errors_ << message; });
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Runs after every step and every data row. errors_ is never emptied, so an error box raised in
  // one step fails the later ones too.
  void cleanup() { QCOMPARE(errors_, QStringList()); }

  // The window goes while both hooks are still set. The error hook captures this object, so it
  // must be taken out before the object is destroyed.
  void cleanupTestCase() {
    form_->close();
    form_.reset();
    app::SetErrorBoxHookForTesting({});
    platform::SetClockForTesting({});
  }

  void startUpFindsTheSampleInstallation() {
    QCOMPARE(form_->Edit1->text(), QStringLiteral("C:\\Kestrel3\\"));
    QCOMPARE(form_->Edit2->text(), Ver4Folder());
  }

  // Nothing is clicked here: the wait of up to 15 seconds lets the window's own timer start the
  // reading. The model's row count leaves out the grid's header row, so it equals the number of
  // projects.
  void timerReadsTheHistoryByItself() {
    QTRY_COMPARE_WITH_TIMEOUT(Panel(0), kReadDone, 15000);
    QCOMPARE(form_->Controller().State().RecordCount, kSaveCount);
    QCOMPARE(form_->Model().rowCount(), kProjectCount);
    QCOMPARE(Panel(1), QString());
    QVERIFY(form_->Edit3->isVisible());
    QCOMPARE(form_->Edit3->text(), QStringLiteral("50"));
    // The picture is for people to look at; the test checks just that it could be saved.
    const QString shot = QCoreApplication::applicationDirPath() + QStringLiteral("/../sample-window.png");
    QVERIFY(form_->grab().save(shot));
  }

  void rowsListEveryProjectOnce_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QString>("saves");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");  // invalid: the normal colour
    const QColor normal;
    QTest::newRow("sakuragaoka") << 1 << "桜ヶ丘小学校 卒業アルバム" << "2024/03/01 09:12:40"
                                 << "scode=SK24-0301" << "1" << "" << normal;
    QTest::newRow("saved twice keeps the later save") << 2 << "表彰式" << "2024/05/12 16:20:31"
                                                      << "scode=HS24-0512" << "2" << "" << normal;
    // In code page 932 the second byte of ソ is 0x5C, the backslash. Code that split the path byte
    // by byte would cut this name in two.
    QTest::newRow("so with 5C trail byte") << 3 << "ソフトボール大会" << "2024/04/20 11:02:19"
                                           << "scode=SB24-0420" << "1" << "" << normal;
    QTest::newRow("roman numeral") << 4 << "3年Ⅲ組 遠足" << "2024/05/10 08:45:00" << "scode=EN24-0510"
                                   << "1" << "" << normal;
    QTest::newRow("circled digit") << 5 << "入学式①" << "2024/04/08 10:00:00" << "scode=NY24-0408" << "1"
                                   << "" << normal;
    // Half-width katakana are single bytes in code page 932, and the voiced mark is a character of
    // its own, so ｶﾞ must come through as two characters.
    QTest::newRow("half-width katakana") << 6 << "ｶﾞｸｴﾝｻｲ 学園祭" << "2024/06/15 13:14:15"
                                         << "scode=GS24-0615" << "1" << "" << normal;
    QTest::newRow("no destination") << 7 << "修学旅行（京都）" << "2024/06/20 07:30:00" << "scode=SR24-0620"
                                    << "1" << "保存先フォルダ無し" << QColor(255, 0, 0);
    QTest::newRow("no serial folder") << 8 << "林間学校" << "2024/07/22 09:00:00" << "scode=RK24-0722"
                                      << "1" << "連番フォルダ無し" << QColor(255, 151, 0);
    QTest::newRow("no serial info") << 9 << "音楽会" << "2024/09/28 14:00:00" << "scode=OG24-0928" << "1"
                                    << "連番情報無し" << QColor(160, 160, 0);
    QTest::newRow("no jpeg") << 10 << "七五三撮影会" << "2024/11/15 10:30:00" << "scode=SG24-1115" << "1"
                             << "連番ファイル無し" << QColor(255, 204, 0);
    QTest::newRow("ibm extension kanji") << 11 << "髙橋先生 送別会" << "2025/03/24 17:45:10"
                                         << "scode=SB25-0324" << "1" << "" << normal;
    // Windows maps this code page 932 character to U+FF5E, where other Shift_JIS tables give
    // U+301C; the expected name holds the Windows one.
    QTest::newRow("wave dash") << 12 << "夏祭り～花火大会～" << "2025/08/02 19:00:00" << "scode=NM25-0802"
                               << "1" << "" << normal;
  }
  void rowsListEveryProjectOnce() {
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, created);
    QFETCH(QString, lot);
    QFETCH(QString, saves);
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    // The number is padded with blanks to a width of five: row 3 reads as four blanks and a 3.
    QCOMPARE(Cell(history::ColNumber, row), QStringLiteral("%1").arg(row, 5));
    QCOMPARE(Cell(history::ColProjectName, row), name);
    QCOMPARE(Cell(history::ColCreated, row), created);
    QCOMPARE(Cell(history::ColSerialInfo, row),
             QStringLiteral("C:\\Kestrel3\\projects\\%1\\連番情報.txt").arg(name));
    QCOMPARE(Cell(history::ColDestination, row), QStringLiteral("C:\\Photos\\%1").arg(name));
    QCOMPARE(Cell(history::ColLot, row), lot);
    QCOMPARE(Cell(history::ColSaveCount, row), saves);
    QCOMPARE(Cell(history::ColStatus, row), status);
    // The status colours the whole row except the number column. A cell without a foreground is
    // turned into an invalid QColor, which equals the invalid colour that the data rows use for
    // normal.
    for (int col = history::ColProjectName; col <= history::ColStatus; ++col) {
      const QVariant foreground = Foreground(col, row);
      QCOMPARE(foreground.isValid() ? foreground.value<QBrush>().color() : QColor(), colour);
    }
    QVERIFY(!Foreground(history::ColNumber, row).isValid());
  }

  // A file that QImage cannot decode gives a null image of size 0 x 0, so the size check also
  // proves that the photo decodes.
  void samplePhotosAreRealJpegs() {
    const QImage photo(HostOf(QStringLiteral("C:\\Photos\\表彰式\\連番フォルダ\\IMG_0101.jpg")));
    QCOMPARE(photo.size(), QSize(16, 16));
  }

  void enterConvertsTheListedProjects() {
    PressEnterInEdit1();
    QTRY_COMPARE(Panel(1), kSaved);
    QCOMPARE(form_->ProgressBar1->value(), 100);
    QVERIFY(!form_->Controller().State().Busy);
    QVERIFY(form_->BitBtn4->isEnabled());
  }

  // Index i counts from 0 and file numbers from 1, so the first expected content belongs to
  // project00001.txt and the last to project00008.txt.
  void projectFilesHoldTheWidenedSerialInfo_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    for (int i = 0; i < kConvertedCount; ++i) {
      const QByteArray name = "project" + FileNumber(i + 1) + ".txt";
      QTest::newRow(name.constData()) << QString::fromLatin1(name) << ExpectedProjectFile(i);
    }
  }
  void projectFilesHoldTheWidenedSerialInfo() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ReadHost(Ver4Folder() + file), bytes);
  }

  // The eight converted projects fill numbers 1 to 8; a number used up by a skipped one would push
  // a later project to 9 or beyond. This must run before the second conversion, which does create
  // project00009.txt.
  void skippedProjectsTakeNoNumber() {
    QVERIFY(!QFile::exists(HostOf(Ver4Folder() + QStringLiteral("project00009.txt"))));
  }

  // With no earlier log in the folder, the first conversion must leave no work_log_ backup behind.
  void ver4WorkLogListsTheConvertedProjects() {
    QCOMPARE(ReadHost(Ver4Folder() + QStringLiteral("work_log.txt")), ExpectedWorkLog(1));
    QVERIFY(QDir(HostOf(Ver4Folder())).entryList({QStringLiteral("work_log_*")}, QDir::Files).isEmpty());
  }

  void secondConversionBacksUpTheWorkLogAndTakesNewNumbers() {
    platform::SetClockForTesting([] { return kSecondRun; });
    // Panel 1 still shows the saved text of the first conversion; without clearing it the wait
    // below would succeed before the second one had finished.
    form_->StatusPanel[1]->clear();
    PressEnterInEdit1();
    QTRY_COMPARE(Panel(1), kSaved);
    // The backup's name is the second run's time, 2025-01-02 03:04:06, while its content is the
    // first run's log, numbered from 1. The new log starts at 9, after the eight files already
    // there.
    QCOMPARE(ReadHost(Ver4Folder() + QStringLiteral("work_log_20250102030406.txt")), ExpectedWorkLog(1));
    QCOMPARE(ReadHost(Ver4Folder() + QStringLiteral("work_log.txt")), ExpectedWorkLog(9));
    for (int i = 0; i < kConvertedCount; ++i) {
      // The same eight projects are written again under new numbers: i = 0 is project00009.txt and
      // i = 7 is project00016.txt.
      const QString again = QStringLiteral("project%1.txt").arg(i + 9, 5, 10, QLatin1Char('0'));
      QCOMPARE(ReadHost(Ver4Folder() + again), ExpectedProjectFile(i));
    }
  }

  // The hook runs inside the reading and releases Escape on its twentieth call, once, when some
  // records are in but not all 13. The checks follow click() without waiting, so the reading must
  // be over when it returns.
  void escapeDuringAReadingInterruptsIt() {
    int pumps = 0;
    form_->Controller().PumpHook = [&] {
      if (++pumps != 20) return;
      QWidget* focus = QApplication::focusWidget();
      QTest::keyRelease(focus ? focus : form_.get(), Qt::Key_Escape);
    };
    form_->BitBtn3->click();
    // The hook refers to the local pumps, so it has to be removed before this function ends.
    form_->Controller().PumpHook = nullptr;
    QCOMPARE(Panel(1), kInterrupted);
    // Panel 0 shows the same text as after a full reading; panel 1 and the smaller record count
    // tell the two apart.
    QCOMPARE(Panel(0), kReadDone);
    QVERIFY(form_->Controller().State().RecordCount < kSaveCount);
    QVERIFY(!form_->Controller().State().Busy);
    QVERIFY(form_->BitBtn3->isEnabled());
  }
};

QTEST_MAIN(EndToEnd)
#include "test_end_to_end.moc"
