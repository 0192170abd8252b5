// The main window: designed controls, layout rule, guards, keys, folder buttons,
// grid double-click and the busy frame.
#include <QCursor>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QValidator>

#include "FormLayout.h"
#include "QtText.h"
#include "history/history_grid.h"
#include "window_fixture.h"

using testsupport::WindowFixture;

namespace {

QString Q(const std::u16string& text) { return app::ToQString(text); }

void ShowAndFocus(TForm1& form, QWidget* focus) {
  form.show();
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.Timer1->stop();
  focus->setFocus(Qt::OtherFocusReason);
  QCOMPARE(QApplication::focusWidget(), focus);
}

// Three project rows whose destination folders are C:\Data\P1 .. P3.
void FillThreeProjects(WindowFixture& f) {
  for (int row = 1; row <= 3; ++row) {
    const std::string name = "P" + std::to_string(row);
    f.HostFolder("Data/" + name);
    f.form->Grid().SetCell(history::ColProjectName, row, testsupport::U16(name));
    f.form->Grid().SetCell(history::ColDestination, row, testsupport::U16("C:\\Data\\" + name));
  }
  f.form->RecordCount() = 3;
  f.form->Starting() = false;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void layoutForClient_data();
  void layoutForClient();
  void minimumOuterSize();
  void designedControls_data();
  void designedControls();
  void startUpState();
  void guards_data();
  void guards();
  void clearGridKeepsHeadersAndNumbers();
  void doubleClick_data();
  void doubleClick();
  void doubleClickActsOnClickedRow();
  void openVer4Folder_data();
  void openVer4Folder();
  void chooseInstallFile_data();
  void chooseInstallFile();
  void escapeReachesFormFromEdit();
  void enterKey_data();
  void enterKey();
  void busyFrameRestoresAfterFailedWorkLogSave();
  void escapeDuringReadingStopsIt();
  void grabWindow();
};

// ---------------------------------------------------------------- layout

void WindowTest::layoutForClient_data() {
  QTest::addColumn<QSize>("client");
  QTest::addColumn<QRect>("grid");
  QTest::addColumn<QRect>("progress");
  QTest::newRow("enlarged") << QSize(1184, 761) << QRect(8, 144, 1168, 555) << QRect(8, 709, 1168, 23);
  QTest::newRow("minimum") << QSize(1200, 800) << QRect(8, 144, 1184, 594) << QRect(8, 748, 1184, 23);
  QTest::newRow("designed") << QSize(1119, 751) << QRect(8, 144, 1103, 545) << QRect(8, 699, 1103, 23);
}

void WindowTest::layoutForClient() {
  QFETCH(QSize, client);
  QFETCH(QRect, grid);
  QFETCH(QRect, progress);
  const app::ClientLayout layout = app::LayoutForClient(client);
  QCOMPARE(layout.grid, grid);
  QCOMPARE(layout.progress, progress);
  QCOMPARE(layout.statusBar, QRect(0, client.height() - 19, client.width(), 19));
}

void WindowTest::minimumOuterSize() {
  WindowFixture f;
  f.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
  f.form->Timer1->stop();
  f.form->resize(900, 600);
  QVERIFY(f.form->frameGeometry().width() >= app::kMinOuterWidth);
  QVERIFY(f.form->frameGeometry().height() >= app::kMinOuterHeight);
  f.form->resize(1300, 900);
  const app::ClientLayout layout = app::LayoutForClient(f.form->size());
  QCOMPARE(f.form->StringGrid1->geometry(), layout.grid);
  QCOMPARE(f.form->ProgressBar1->geometry(), layout.progress);
  QCOMPARE(f.form->StatusBar1->geometry().bottom(), f.form->height() - 1);
}

// ---------------------------------------------------------------- controls

void WindowTest::designedControls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QPoint>("topLeft");
  QTest::addColumn<QSize>("designedSize");
  QTest::addColumn<QString>("caption");
  QTest::newRow("Label1") << "Label1" << QPoint(8, 11) << QSize(124, 13) << "旧版インストールフォルダー";
  QTest::newRow("Edit1") << "Edit1" << QPoint(176, 8) << QSize(681, 21) << "";
  QTest::newRow("BitBtn1") << "BitBtn1" << QPoint(863, 8) << QSize(74, 25) << "選択";
  QTest::newRow("Label2") << "Label2" << QPoint(8, 42) << QSize(122, 13) << "Ver.4プロジェクトフォルダー";
  QTest::newRow("BitBtn2") << "BitBtn2" << QPoint(863, 37) << QSize(74, 25) << "開く";
  QTest::newRow("BitBtn3") << "BitBtn3" << QPoint(960, 8) << QSize(151, 43) << "プロジェクト履歴読込";
  QTest::newRow("BitBtn4") << "BitBtn4" << QPoint(960, 57) << QSize(151, 43) << "Ver.4へ変換保存";
  QTest::newRow("Label4") << "Label4" << QPoint(108, 74) << QSize(24, 13) << "単価";
  QTest::newRow("Edit3") << "Edit3" << QPoint(176, 66) << QSize(63, 21) << "50";
  QTest::newRow("Label3") << "Label3" << QPoint(8, 93) << QSize(231, 13)
                          << "※\u3000処理を中断するにはESCキーを押して下さい。";
  QTest::newRow("CheckBox1") << "CheckBox1" << QPoint(8, 112) << QSize(497, 17)
                             << "保存先連番フォルダ・連番情報が存在しないプロジェクトをスキップする";
  QTest::newRow("CheckBox2") << "CheckBox2" << QPoint(520, 112) << QSize(361, 17)
                             << "連番ファイルが存在しないプロジェクトをスキップする";
}

void WindowTest::designedControls() {
  QFETCH(QString, name);
  QFETCH(QPoint, topLeft);
  QFETCH(QSize, designedSize);
  QFETCH(QString, caption);
  WindowFixture f;
  auto* widget = f.form->findChild<QWidget*>(name);
  QVERIFY(widget);
  QCOMPARE(widget->pos(), topLeft);
  QVERIFY(widget->width() >= designedSize.width());
  QVERIFY(widget->height() >= designedSize.height());
  QString text = widget->property("text").toString();
  QCOMPARE(text, caption);
  QCOMPARE(widget->font().pixelSize(), 11);
  QCOMPARE(widget->font().family(), QStringLiteral("Tahoma"));
}

void WindowTest::startUpState() {
  WindowFixture f;
  TForm1& form = *f.form;
  QCOMPARE(form.windowTitle(), QStringLiteral("LumoraⅢコンバーター"));
  QCOMPARE(Q(form.TitleText()), form.windowTitle());
  QVERIFY(form.Starting());
  QCOMPARE(form.SelectedRow(), 1);
  QCOMPARE(form.SelectedCol(), 1);
  QCOMPARE(Q(form.WorkLogName()), QStringLiteral("work_log.txt"));
  QVERIFY(form.HistorySubfolder().empty());  // nothing installed in this prefix
  QVERIFY(form.Edit1->text().isEmpty());
  QVERIFY(form.Edit2->text().endsWith(QStringLiteral("\\Kestrel4\\projects\\")));
  QCOMPARE(form.Edit2->text(), Q(form.DefaultProjectFolder()));
  QVERIFY(form.Label4->isHidden() && form.Edit3->isHidden());
  QCOMPARE(form.Edit3->maxLength(), 5);
  QString letters = QStringLiteral("5a");
  int pos = 0;
  QCOMPARE(form.Edit3->validator()->validate(letters, pos), QValidator::Invalid);
  QVERIFY(form.CheckBox1->isChecked() && form.CheckBox2->isChecked());
  QCOMPARE(form.Label3->palette().color(QPalette::WindowText), QColor(Qt::red));
  QVERIFY(form.StatusBar1->isSizeGripEnabled());
  QCOMPARE(form.StatusPanel[0]->width(), 500);
  QCOMPARE(form.StatusPanel[1]->width(), 500);
  QCOMPARE(form.ProgressBar1->minimum(), 0);
  QCOMPARE(form.ProgressBar1->maximum(), 100);
  QCOMPARE(form.Model().rowCount(), history::kInitialRowCount - 1);
  QCOMPARE(form.Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("プロジェクト名"));
  QCOMPARE(form.StringGrid1->horizontalHeader()->sectionSize(7), 200);
  QCOMPARE(form.StringGrid1->verticalHeader()->defaultSectionSize(), 24);
  QCOMPARE(form.StringGrid1->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  QCOMPARE(form.Timer1->interval(), 2000);
  QVERIFY(form.Timer1->isSingleShot() && !form.Timer1->isActive());

  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(!form.Starting());
  QVERIFY(form.Timer1->isActive());
  QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget() : form.Edit1, form.Edit1);
  form.Timer1->stop();
}

// ---------------------------------------------------------------- guards

void WindowTest::guards_data() {
  QTest::addColumn<QString>("handler");
  QTest::addColumn<bool>("busy");
  QTest::addColumn<bool>("starting");
  QTest::addColumn<bool>("acts");
  const char* handlers[] = {"BitBtn1Click", "BitBtn2Click", "BitBtn3Click", "BitBtn4Click", "StringGrid1SelectCell",
                            "StringGrid1DblClick"};
  for (const char* handler : handlers) {
    const QString name = QString::fromLatin1(handler);
    const bool startingGuards = name != QLatin1String("BitBtn1Click") && name != QLatin1String("BitBtn2Click");
    QTest::newRow(qPrintable(name + "Idle")) << name << false << false << true;
    QTest::newRow(qPrintable(name + "Busy")) << name << true << false << false;
    QTest::newRow(qPrintable(name + "Starting")) << name << false << true << !startingGuards;
  }
}

void WindowTest::guards() {
  QFETCH(QString, handler);
  QFETCH(bool, busy);
  QFETCH(bool, starting);
  QFETCH(bool, acts);
  WindowFixture f;
  TForm1& form = *f.form;
  FillThreeProjects(f);
  form.Edit2->setText(QStringLiteral("C:\\Data\\P2"));
  form.ProgressBar1->setValue(42);
  bool dialogShown = false;
  form.OpenDialogHook = [&](QFileDialog&) -> std::optional<QString> {
    dialogShown = true;
    return std::nullopt;
  };
  form.SelectedRow() = 1;
  form.Busy() = busy;
  form.Starting() = starting;

  bool acted = false;
  if (handler == QLatin1String("BitBtn1Click")) {
    form.BitBtn1Click();
    acted = dialogShown;
  } else if (handler == QLatin1String("BitBtn2Click")) {
    form.BitBtn2Click();
    acted = !f.opened.isEmpty();
  } else if (handler == QLatin1String("BitBtn3Click")) {
    form.BitBtn3Click();
    acted = form.Grid().Cell(history::ColProjectName, 1).empty();
  } else if (handler == QLatin1String("BitBtn4Click")) {
    form.BitBtn4Click();
    acted = form.ProgressBar1->value() != 42;
  } else if (handler == QLatin1String("StringGrid1SelectCell")) {
    bool canSelect = true;
    form.StringGrid1SelectCell(3, 2, canSelect);
    acted = canSelect && form.SelectedRow() == 2 && form.SelectedCol() == 3;
    QCOMPARE(form.SelectedRow(), acted ? 2 : 1);
  } else {
    form.StringGrid1DblClick();
    acted = !f.opened.isEmpty();
  }
  QCOMPARE(acted, acts);
  QCOMPARE(form.Busy(), busy);
  QVERIFY(f.errors.isEmpty());
}

// ---------------------------------------------------------------- grid

void WindowTest::clearGridKeepsHeadersAndNumbers() {
  WindowFixture f;
  history::HistoryGrid& grid = f.form->Grid();
  grid.SetRowCount(5);
  for (int row = 1; row < 5; ++row)
    for (int col = 0; col < history::kColumnCount; ++col) grid.SetCell(col, row, u"x");
  f.form->GridChanged();
  QCOMPARE(f.form->Model().rowCount(), 4);

  f.form->ClearGrid();

  QCOMPARE(grid.RowCount(), 5);
  QCOMPARE(f.form->Model().rowCount(), 4);
  for (int col = 0; col < history::kColumnCount; ++col)
    QCOMPARE(f.form->Model().headerData(col, Qt::Horizontal).toString(), Q(history::Columns()[col].header));
  for (int row = 0; row < 4; ++row) {
    QCOMPARE(f.form->Model().index(row, 0).data().toString(), QStringLiteral("x"));
    for (int col = 1; col < history::kColumnCount; ++col)
      QVERIFY(f.form->Model().index(row, col).data().toString().isEmpty());
  }
}

void WindowTest::doubleClick_data() {
  QTest::addColumn<int>("recordCount");
  QTest::addColumn<int>("selectedRow");
  QTest::addColumn<int>("selectedCol");
  QTest::addColumn<QString>("destination");  // replaces the row's destination when not null
  QTest::addColumn<QString>("opens");        // folder below C: that opens; empty: nothing
  QTest::newRow("Row1") << 3 << 1 << 1 << QString() << "Data/P1";
  QTest::newRow("Row2") << 3 << 2 << 4 << QString() << "Data/P2";
  QTest::newRow("Row3") << 3 << 3 << 7 << QString() << "Data/P3";
  QTest::newRow("TrailingBackslashSameFolder") << 3 << 2 << 1 << "C:\\Data\\P2\\" << "Data/P2";
  QTest::newRow("RecordCountZero") << 0 << 1 << 1 << QString() << "";
  QTest::newRow("RowBeyondRecordCount") << 2 << 3 << 1 << QString() << "";
  QTest::newRow("RowZero") << 3 << 0 << 1 << QString() << "";
  QTest::newRow("FixedColumn") << 3 << 1 << 0 << QString() << "";
  QTest::newRow("MissingFolder") << 3 << 1 << 1 << "C:\\Data\\Gone" << "";
  QTest::newRow("EmptyDestination") << 3 << 1 << 1 << "" << "";
}

void WindowTest::doubleClick() {
  QFETCH(int, recordCount);
  QFETCH(int, selectedRow);
  QFETCH(int, selectedCol);
  QFETCH(QString, destination);
  QFETCH(QString, opens);
  WindowFixture f;
  FillThreeProjects(f);
  f.form->RecordCount() = recordCount;
  if (!destination.isNull())
    f.form->Grid().SetCell(history::ColDestination, std::max(selectedRow, 1), app::ToText(destination));
  f.form->SelectedRow() = selectedRow;
  f.form->SelectedCol() = selectedCol;

  f.form->StringGrid1DblClick();

  const QStringList expected = opens.isEmpty() ? QStringList() : QStringList{f.HostFolder(opens.toStdString(), false)};
  QVERIFY2(f.OpenedExactly(expected), qPrintable(f.opened.join(u',')));
}

void WindowTest::doubleClickActsOnClickedRow() {
  WindowFixture f;
  FillThreeProjects(f);
  TForm1& form = *f.form;
  form.GridChanged();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.Timer1->stop();
  const QRect cell = form.StringGrid1->visualRect(form.Model().IndexOfCell(2, 3));
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
  QCOMPARE(form.SelectedRow(), 3);
  QCOMPARE(form.SelectedCol(), 2);
  QTest::mouseDClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
  QVERIFY(f.OpenedExactly({f.HostFolder("Data/P3", false)}));

  form.Busy() = true;
  const QRect other = form.StringGrid1->visualRect(form.Model().IndexOfCell(2, 1));
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, other.center());
  QCOMPARE(form.SelectedRow(), 3);
  QCOMPARE(form.StringGrid1->currentIndex().row() + 1, 3);
  form.Busy() = false;
}

// ---------------------------------------------------------------- folder buttons

void WindowTest::openVer4Folder_data() {
  QTest::addColumn<QString>("edit2");
  QTest::addColumn<QString>("opens");
  QTest::newRow("WithoutBackslash") << "C:\\Data\\V4" << "Data/V4";
  QTest::newRow("WithBackslash") << "C:\\Data\\V4\\" << "Data/V4";
  QTest::newRow("Missing") << "C:\\Data\\None" << "";
}

void WindowTest::openVer4Folder() {
  QFETCH(QString, edit2);
  QFETCH(QString, opens);
  WindowFixture f;
  f.HostFolder("Data/V4");
  f.form->Edit2->setText(edit2);
  f.form->BitBtn2->click();
  const QStringList expected = opens.isEmpty() ? QStringList() : QStringList{f.HostFolder(opens.toStdString(), false)};
  QVERIFY2(f.OpenedExactly(expected), qPrintable(f.opened.join(u',')));
}

void WindowTest::chooseInstallFile_data() {
  QTest::addColumn<QString>("chosen");  // file below C:; empty: the dialog is cancelled
  QTest::addColumn<QString>("workLogs");  // comma-separated work logs below C:
  QTest::addColumn<QString>("edit1");
  QTest::addColumn<QString>("historySubfolder");
  QTest::newRow("Cancelled") << "" << "" << "" << "";
  QTest::newRow("OnlyFolderItself") << "Kestrel2/Kestrel2.exe" << "Kestrel2/work_log.txt" << "C:\\Kestrel2\\" << "";
  QTest::newRow("BothSubfolderWins") << "Kestrel3/Kestrel3.exe"
                                     << "Kestrel3/work_log.txt,Kestrel3/projects/work_log.txt" << "C:\\Kestrel3\\"
                                     << "projects\\";
  QTest::newRow("NeitherKeepsSubfolder") << "Kestrel3/Kestrel3.exe" << "" << "C:\\Kestrel3\\" << "projects\\";
  QTest::newRow("FolderMissingRefused") << "Nowhere/Kestrel.exe" << "" << "" << "";
}

void WindowTest::chooseInstallFile() {
  QFETCH(QString, chosen);
  QFETCH(QString, workLogs);
  QFETCH(QString, edit1);
  QFETCH(QString, historySubfolder);
  WindowFixture f;
  TForm1& form = *f.form;
  form.Starting() = false;
  f.HostFolder("Kestrel2");
  f.HostFolder("Kestrel3");
  for (const QString& log : workLogs.split(u',', Qt::SkipEmptyParts))
    testsupport::WriteBytes(f.prefix.HostC(log.toStdString()), "");
  QString title, filter, initialName;
  bool sizeGrip = false;
  QFileDialog::FileMode mode = QFileDialog::Directory;
  form.OpenDialogHook = [&](QFileDialog& dialog) -> std::optional<QString> {
    title = dialog.windowTitle();
    filter = dialog.nameFilters().join(u'|');
    initialName = dialog.selectedFiles().value(0).section(u'/', -1);
    sizeGrip = dialog.isSizeGripEnabled();
    mode = dialog.fileMode();
    if (chosen.isEmpty()) return std::nullopt;
    return QString::fromStdString(f.prefix.HostC(chosen.toStdString()).string());
  };

  form.BitBtn1->click();

  QCOMPARE(title, QStringLiteral("インストール先フォルダ選択"));
  QCOMPARE(filter, QStringLiteral("Kestrel files (Kestrel*.exe)"));
  QCOMPARE(initialName, QStringLiteral("Kestrel*.exe"));
  QVERIFY(sizeGrip);
  QCOMPARE(mode, QFileDialog::AnyFile);
  QCOMPARE(form.Edit1->text(), edit1);
  QCOMPARE(Q(form.HistorySubfolder()), historySubfolder);
  QVERIFY(!form.Busy());
  QVERIFY(f.errors.isEmpty());
}

// ---------------------------------------------------------------- keys

void WindowTest::escapeReachesFormFromEdit() {
  WindowFixture f;
  ShowAndFocus(*f.form, f.form->Edit1);
  QVERIFY(!f.form->AbortRequested());
  QTest::keyPress(f.form->Edit1, Qt::Key_Escape);
  QVERIFY(!f.form->AbortRequested());  // the release sets it
  QTest::keyRelease(f.form->Edit1, Qt::Key_Escape, Qt::ShiftModifier);
  QVERIFY(f.form->AbortRequested());
}

void WindowTest::enterKey_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<bool>("bitBtn4Enabled");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("clicked");  // the button Enter clicks, or empty
  QTest::newRow("EditClicksDefault") << "Edit1" << true << int(Qt::Key_Return) << "BitBtn4";
  QTest::newRow("KeypadEnter") << "Edit2" << true << int(Qt::Key_Enter) << "BitBtn4";
  QTest::newRow("CheckBoxClicksDefault") << "CheckBox1" << true << int(Qt::Key_Return) << "BitBtn4";
  QTest::newRow("GridClicksDefault") << "StringGrid1" << true << int(Qt::Key_Return) << "BitBtn4";
  QTest::newRow("FocusedButtonClicksItself") << "BitBtn3" << true << int(Qt::Key_Return) << "BitBtn3";
  QTest::newRow("DisabledDefaultIgnores") << "Edit1" << false << int(Qt::Key_Return) << "";
}

void WindowTest::enterKey() {
  QFETCH(QString, focus);
  QFETCH(bool, bitBtn4Enabled);
  QFETCH(int, key);
  QFETCH(QString, clicked);
  WindowFixture f;
  TForm1& form = *f.form;
  ShowAndFocus(form, form.findChild<QWidget*>(focus));
  form.Busy() = true;  // the handlers stay out of it: only the clicks count
  form.BitBtn4->setEnabled(bitBtn4Enabled);
  QSignalSpy clicks3(form.BitBtn3, &QPushButton::clicked);
  QSignalSpy clicks4(form.BitBtn4, &QPushButton::clicked);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

  QCOMPARE(clicks3.count(), clicked == QLatin1String("BitBtn3") ? 1 : 0);
  QCOMPARE(clicks4.count(), clicked == QLatin1String("BitBtn4") ? 1 : 0);
  form.Busy() = false;
}

// ---------------------------------------------------------------- operations

void WindowTest::busyFrameRestoresAfterFailedWorkLogSave() {
  WindowFixture f;
  TForm1& form = *f.form;
  form.Starting() = false;
  form.Edit1->setText(QStringLiteral("C:\\Kestrel3\\"));
  form.Edit2->setText(QStringLiteral("C:\\V4"));
  form.Grid().SetCell(history::ColProjectName, 1, u"P1");
  form.Grid().SetCell(history::ColStatus, 1, history::StatusNoSerialInfo);  // skipped: nothing but the log is written
  form.RecordCount() = 1;
  platform::SetFaultHookForTesting([](platform::FileOp op, platform::TextView) {
    return op == platform::FileOp::Create ? platform::ErrorNoSpace() : 0;
  });

  form.BitBtn4->click();

  QCOMPARE(f.errors.size(), 1);
  QVERIFY2(f.errors[0].startsWith(QStringLiteral("ファイル \"C:\\V4\\work_log.txt\" を作成できません。")),
           qPrintable(f.errors[0]));
  QCOMPARE(f.errorCaptions[0], QStringLiteral("LumoraⅢコンバーター"));
  QVERIFY(!form.Busy());
  for (QPushButton* button : {form.BitBtn1, form.BitBtn2, form.BitBtn3, form.BitBtn4}) QVERIFY(button->isEnabled());
  QVERIFY(!QApplication::overrideCursor());
  QVERIFY(form.StatusPanel[1]->text() != QStringLiteral("保存しました。"));
}

void WindowTest::escapeDuringReadingStopsIt() {
  WindowFixture f;
  TForm1& form = *f.form;
  std::string log;
  for (int i = 1; i <= 5; ++i)
    log += testsupport::Sjis("案件" + std::to_string(i)) + "\r\n2024/04/01\r\nC:\\none.csv\r\nC:\\none\r\nscode=1\r\n";
  testsupport::WriteBytes(f.prefix.HostC("Kestrel3/projects/work_log.txt"), log);
  form.Edit1->setText(QStringLiteral("C:\\Kestrel3\\"));
  form.HistorySubfolder() = u"projects\\";
  ShowAndFocus(form, form.Edit1);
  int pumps = 0;
  form.PumpHook = [&] {
    if (++pumps == 7) QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);
  };

  form.BitBtn3->click();

  QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("中断しました"));
  QVERIFY(form.RecordCount() >= 1 && form.RecordCount() < 5);
  QVERIFY(!form.Busy());
  QVERIFY(form.BitBtn3->isEnabled());
}

void WindowTest::grabWindow() {
  WindowFixture f;
  TForm1& form = *f.form;
  form.Grid().SetCell(history::ColNumber, 1, u"    1");
  form.Grid().SetCell(history::ColProjectName, 1, u"卒業アルバム2024");
  form.Grid().SetCell(history::ColStatus, 1, history::StatusNoSerialFolder);
  form.GridChanged();
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.Timer1->stop();
  const QImage image = form.grab().toImage();
  QCOMPARE(image.size(), form.size() * form.devicePixelRatio());
  QVERIFY(image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/window-grab.png")));
}

QTEST_MAIN(WindowTest)
#include "test_window.moc"
