// The Qt window as a view of the form: the controls built from the design, the
// layout applied to real widgets, keys and mouse reaching the form through Qt, the
// open dialog, the grid's fixed row and column, row sizing, the selection shown,
// hints, the busy cursor, painting, and the names screen readers read.
#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QWheelEvent>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QValidator>

#include "QtText.h"
#include "history/history_grid.h"
#include "text/text.h"
#include "window_fixture.h"

using form::ControlId;
using testsupport::WindowFixture;

namespace {

QString Q(const std::u16string& text) { return app::ToQString(text); }

// Shown and exposed, without the automatic first reading.
void Show(TForm1& form) {
  // The QVERIFY macros in this helper return from the helper alone, so after a failure here the
  // calling test still runs on, with the failure recorded.
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // Showing the form starts this single-shot timer, whose interval is 2000 ms. Stopping it keeps
  // the automatic reading from replacing the rows a test has put in the grid.
  form.Timer1->stop();
}

// Used by the tests that send keys. Qt reports a focus widget only for the active window, so this
// waits for activation, not just exposure, before it moves the focus and checks that it arrived.
void ShowAndFocus(TForm1& form, QWidget* focus) {
  form.show();
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.Timer1->stop();
  focus->setFocus(Qt::OtherFocusReason);
  QCOMPARE(QApplication::focusWidget(), focus);
}

// Project rows whose destination folders are C:\Data\P1 .. Pn.
void FillProjects(WindowFixture& f, int count) {
  history::HistoryGrid& grid = f.form->Controller().Grid();
  // The grid counts its fixed header row, so n projects need n + 1 rows: 5000 projects give 5001.
  // The count never goes below kInitialRowCount, so a small fill can leave blank rows after the
  // last project.
  grid.SetRowCount(std::max(count + 1, history::kInitialRowCount));
  for (int row = 1; row <= count; ++row) {
    const std::string name = "P" + std::to_string(row);
    // Folders exist for the first three projects alone. That is enough for the tests that open
    // one, and it spares the fills of thousands of rows from making thousands of directories.
    if (row <= 3) f.HostFolder("Data/" + name);
    grid.SetCell(history::ColNumber, row, text::RowNumberText(row));
    grid.SetCell(history::ColProjectName, row, testsupport::U16(name));
    grid.SetCell(history::ColDestination, row, testsupport::U16("C:\\Data\\" + name));
  }
  // RecordCount is set apart from the row count because blank rows may follow the projects.
  // GridChanged comes last, once cells and count agree, so that the view is brought up to date
  // with both.
  f.form->Controller().State().RecordCount = count;
  f.form->Controller().GridChanged();
}

// Fusion, counting the scroll bars it draws.
class ScrollBarDrawCounter : public QProxyStyle {
 public:
  // QProxyStyle takes ownership of the Fusion style passed to it. The counter is held by
  // reference, so the caller's int must outlive this style.
  explicit ScrollBarDrawCounter(int& count) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), count_(count) {}
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    // The comparison adds 1 for a scroll bar and 0 for anything else. The method is const, yet it
    // may count, because count_ refers to an int outside the object.
    count_ += control == CC_ScrollBar;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }

 private:
  int& count_;
};

// Takes the grid's own numbering, in which row 0 and column 0 are the fixed ones, so the first
// project is row 1. The point is in viewport coordinates, which is why the mouse events are sent
// to the viewport and not to the table itself.
QPoint CellCentre(TForm1& form, int col, int row) {
  return form.StringGrid1->visualRect(form.Model().IndexOfCell(col, row)).center();
}

}  // namespace

// Qt Test runs each private slot as a test, in the order declared. A slot whose name ends in _data
// is not a test: it fills the table for its namesake, which then runs once per row and reads the
// values with QFETCH. The tests build their own WindowFixture, so no form state passes from one to
// the next.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void minimumOuterSize();
  void designedControls_data();
  void designedControls();
  void startUpState();
  void tabOrderLeavesTheGrid();
  void fixedRowAndColumnStayInView();
  void doubleClickActsOnClickedRow();
  void headerDoubleClickActsOnRowSelectedLast_data();
  void headerDoubleClickActsOnRowSelectedLast();
  void rowsCanBeSizedInTheFixedColumn();
  void gridScrollBarDrawnAgainOnlyWhenItsPictureChanges_data();
  void gridScrollBarDrawnAgainOnlyWhenItsPictureChanges();
  void readingShowsTheCurrentCell();
  void hoverShowsTheRowStatus();
  void statusPanelTipHoldsTheWholeText_data();
  void statusPanelTipHoldsTheWholeText();
  void openDialogSetUp();
  void openDialogRefusesMissingFolder();
  void escapeReachesFormFromEdit_data();
  void escapeReachesFormFromEdit();
  void enterKey_data();
  void enterKey();
  void heldEnterClicksOnce();
  void unitPriceHoldsOnlyDigits_data();
  void unitPriceHoldsOnlyDigits();
  void ctrlCCopiesTheSelectedRows_data();
  void ctrlCCopiesTheSelectedRows();
  void wheelStepsSmallerThanANotchAddUp_data();
  void wheelStepsSmallerThanANotchAddUp();
  void busyCursorRestoredAfterFailedWorkLogSave();
  void escapeDuringReadingStopsIt();
  void grabWindow();
  void accessibleNames_data();
  void accessibleNames();
};

// ---------------------------------------------------------------- layout

void WindowTest::minimumOuterSize() {
  WindowFixture f;
  Show(*f.form);
  // The limit applies to the window with its frame, so the checks use frameGeometry, while resize
  // and width() leave the frame out.
  f.form->resize(900, 600);
  QVERIFY(f.form->frameGeometry().width() >= form::kMinimumOuterSize.width);
  QVERIFY(f.form->frameGeometry().height() >= form::kMinimumOuterSize.height);
  f.form->resize(1300, 900);
  // The expected rectangles are computed from the size the form really has after the resize, so
  // the test holds even if the window system grants something other than 1300 by 900.
  const form::ClientLayout layout = form::LayoutForClient({f.form->width(), f.form->height()});
  const auto q = [](const form::Rect& r) { return QRect(r.left, r.top, r.width, r.height); };
  QCOMPARE(f.form->StringGrid1->geometry(), q(layout[ControlId::StringGrid1]));
  QCOMPARE(f.form->ProgressBar1->geometry(), q(layout[ControlId::ProgressBar1]));
  // QRect::bottom() is top + height - 1, so a bar flush with the lower edge of a form 900 high
  // ends at 899.
  QCOMPARE(f.form->StatusBar1->geometry().bottom(), f.form->height() - 1);
}

// ---------------------------------------------------------------- controls

void WindowTest::designedControls_data() {
  QTest::addColumn<int>("id");
  // The grid, the status bar and the progress bar are left out because their place follows the
  // client size; minimumOuterSize checks them against the computed layout.
  for (const form::ControlDesign& design : form::Controls())
    if (design.kind != form::ControlKind::StringGrid && design.kind != form::ControlKind::StatusBar &&
        design.kind != form::ControlKind::ProgressBar)
      QTest::newRow(design.name) << static_cast<int>(design.id);
}

void WindowTest::designedControls() {
  QFETCH(int, id);
  const form::ControlDesign& design = form::Design(static_cast<ControlId>(id));
  WindowFixture f;
  // The lookup goes by object name, so the form must give each widget the name its design entry
  // has.
  auto* widget = f.form->findChild<QWidget*>(QString::fromLatin1(design.name));
  QVERIFY(widget);
  QCOMPARE(widget->pos(), QPoint(design.bounds.left, design.bounds.top));
  // The position must match exactly, but the size is a lower bound: a control may be larger than
  // designed, never smaller.
  QVERIFY(widget->width() >= design.bounds.width);
  QVERIFY(widget->height() >= design.bounds.height);
  if (design.id != ControlId::Edit2)  // Edit2's text is the default projects folder
    QCOMPARE(widget->property("text").toString(), Q(design.caption));
  QCOMPARE(widget->font().pixelSize(), 11);
  QCOMPARE(widget->font().family(), QStringLiteral("Tahoma"));
}

void WindowTest::startUpState() {
  WindowFixture f;
  TForm1& form = *f.form;
  QCOMPARE(form.windowTitle(), QStringLiteral("LumoraⅢコンバーター"));
  // Only the end of the path is checked, since what comes before it depends on the user's profile
  // folder.
  QVERIFY(form.Edit2->text().endsWith(QStringLiteral("\\Kestrel4\\projects\\")));
  // isHidden is used because the form is not shown yet: isVisible would be false for every child
  // here, hidden on purpose or not.
  QVERIFY(form.Label4->isHidden() && form.Edit3->isHidden());
  // validate takes its text and cursor position by reference, so both need to be variables.
  // Invalid, unlike Intermediate, means a line edit refuses the input as it is typed.
  QString letters = QStringLiteral("5a");
  QString sixDigits = QStringLiteral("123456");  // at most five characters
  int pos = 0;
  QCOMPARE(form.Edit3->validator()->validate(letters, pos), QValidator::Invalid);
  QCOMPARE(form.Edit3->validator()->validate(sixDigits, pos), QValidator::Invalid);
  QVERIFY(form.CheckBox1->isChecked() && form.CheckBox2->isChecked());
  QCOMPARE(form.Label3->palette().color(QPalette::WindowText), QColor(Qt::red));
  QVERIFY(form.StatusBar1->isSizeGripEnabled());
  QCOMPARE(form.StatusPanel[0]->width(), 500);
  QCOMPARE(form.StatusPanel[1]->width(), 500);
  QCOMPARE(form.ProgressBar1->minimum(), 0);
  QCOMPARE(form.ProgressBar1->maximum(), 100);
  // The model holds no row for the header, so it has one row fewer than the grid. Model row 0 is
  // therefore grid row 1, an offset the tests below apply again and again.
  QCOMPARE(form.Model().rowCount(), history::kInitialRowCount - 1);
  QCOMPARE(form.Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("プロジェクト名"));
  QCOMPARE(form.StringGrid1->horizontalHeader()->sectionSize(7), 200);
  QCOMPARE(form.StringGrid1->verticalHeader()->width(), 50);
  QCOMPARE(form.StringGrid1->verticalHeader()->defaultSectionSize(), 24);
  QCOMPARE(form.Timer1->interval(), 2000);
  // The timer must be idle until the form is shown; the lines after show() check that showing
  // clears Starting and starts it.
  QVERIFY(form.Timer1->isSingleShot() && !form.Timer1->isActive());

  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(!form.Controller().Starting);
  QVERIFY(form.Timer1->isActive());
  // focusWidget() is null when the test window is not the active one. The fallback then compares
  // Edit1 with itself, so the check counts only where there is a focus to look at.
  QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget() : form.Edit1, form.Edit1);
  form.Timer1->stop();
}

// ---------------------------------------------------------------- the grid

// Tab from the grid goes on to the next control instead of the next cell.
void WindowTest::tabOrderLeavesTheGrid() {
  WindowFixture f;
  TForm1& form = *f.form;
  FillProjects(f, 3);
  ShowAndFocus(form, form.Edit1);
  QStringList visited;
  // Counting from 1 gives one Tab fewer than there are tab stops. As one stop is hidden, that is
  // just enough to visit the other shown ones and come back to Edit1.
  for (size_t i = 1; i < form::TabOrder().size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The focus may sit on an unnamed inner widget, so the loop climbs to the nearest named
    // parent, which is the control the design knows.
    QWidget* focus = QApplication::focusWidget();
    while (focus && focus->objectName().isEmpty()) focus = focus->parentWidget();
    visited << (focus ? focus->objectName() : QString());
  }
  QStringList expected;  // the shown tab stops (the unit price is hidden)
  for (ControlId id : form::TabOrder())
    if (form::Design(id).visible) expected << QString::fromLatin1(form::Design(id).name);
  // The walk starts on Edit1, so it is not the first one visited; it is expected at the end
  // instead.
  expected.removeFirst();
  expected << QStringLiteral("Edit1");  // round again
  QCOMPARE(visited, expected);
  // Had Tab moved from cell to cell, the grid could have scrolled sideways to follow it.
  QCOMPARE(form.StringGrid1->horizontalScrollBar()->value(), 0);
}

// Row 0 and column 0 stay in view wherever the grid scrolls, in the fixed colour.
void WindowTest::fixedRowAndColumnStayInView() {
  WindowFixture f;
  TForm1& form = *f.form;
  FillProjects(f, 1000);
  ShowAndFocus(form, form.StringGrid1);
  // The click gives the grid a current cell for Ctrl+End to start from. The horizontal bar is then
  // set to its maximum separately, so that the grid is scrolled both ways for certain.
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, CellCentre(form, 1, 1));
  QTest::keyClick(form.StringGrid1, Qt::Key_End, Qt::ControlModifier);
  form.StringGrid1->horizontalScrollBar()->setValue(form.StringGrid1->horizontalScrollBar()->maximum());
  QApplication::processEvents();
  QVERIFY(form.StringGrid1->horizontalScrollBar()->value() > 0);
  QVERIFY(form.StringGrid1->verticalScrollBar()->value() > 0);

  QHeaderView* numbers = form.StringGrid1->verticalHeader();
  QVERIFY(numbers->isVisible());
  // The number column must end exactly where the column headers begin, even with the cells
  // scrolled sideways.
  QCOMPARE(numbers->x(), form.StringGrid1->horizontalHeader()->x() - numbers->width());
  // A point 2 pixels above the lower edge lies in the last row in view. Sections count from 0, so
  // section 999 is project 1000, whose number is padded on the left to five characters.
  const int lastVisible = numbers->logicalIndexAt(numbers->viewport()->height() - 2);
  QCOMPARE(lastVisible, 999);
  QCOMPARE(form.Model().headerData(lastVisible, Qt::Vertical).toString(), QStringLiteral(" 1000"));
  QVERIFY(form.StringGrid1->horizontalHeader()->isVisible());

  // Ctrl+Home brings the first rows back.
  QTest::keyClick(form.StringGrid1, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(numbers->logicalIndexAt(1), 0);

  const QImage image = form.StringGrid1->grab().toImage();
  // One point is the middle of the number column, the other lies 5 pixels inside the lower right
  // corner of the cells. Differing colours show that the fixed column is painted in its own.
  const QPoint inNumbers = numbers->geometry().center();
  const QPoint inCells = form.StringGrid1->viewport()->geometry().bottomRight() - QPoint(5, 5);
  QVERIFY2(image.pixelColor(inNumbers) != image.pixelColor(inCells), "the fixed column looks like a data cell");
}

// A long reading adds rows four times a second; the grid's scroll bars look the same
// after each once there are thousands of rows, and the style's drawing of a scroll
// bar waits for Qt's painting threads.
void WindowTest::gridScrollBarDrawnAgainOnlyWhenItsPictureChanges_data() {
  QTest::addColumn<Qt::Orientation>("bar");
  QTest::addColumn<int>("rowsAfter");
  QTest::addColumn<bool>("scrollToEnd");
  QTest::addColumn<bool>("drawnAgain");
  // Each case starts from 5000 rows. Going to 6000 leaves the handle at its minimum length, so the
  // picture is unchanged; going down to 60 lengthens it. The cases with 5000 change no row count
  // and only scroll.
  QTest::newRow("vertical, rows added, handle as short as it gets") << Qt::Vertical << 6000 << false << false;
  QTest::newRow("vertical, rows removed, handle longer") << Qt::Vertical << 60 << false << true;
  QTest::newRow("vertical, scrolled to the end") << Qt::Vertical << 5000 << true << true;
  QTest::newRow("horizontal, rows added") << Qt::Horizontal << 6000 << false << false;
  QTest::newRow("horizontal, scrolled to the end") << Qt::Horizontal << 5000 << true << true;
}

void WindowTest::gridScrollBarDrawnAgainOnlyWhenItsPictureChanges() {
  QFETCH(Qt::Orientation, bar);
  QFETCH(int, rowsAfter);
  QFETCH(bool, scrollToEnd);
  QFETCH(bool, drawnAgain);
  WindowFixture f;
  TForm1& form = *f.form;
  int draws = 0;
  ScrollBarDrawCounter style(draws);
  QScrollBar* scrollBar = bar == Qt::Vertical ? form.StringGrid1->verticalScrollBar()
                                              : form.StringGrid1->horizontalScrollBar();
  // The counting style is set on the one bar under test, so drawing of the other bar does not
  // count. setStyle does not take ownership.
  scrollBar->setStyle(&style);
  FillProjects(f, 5000);
  Show(form);
  // The wait lets the paints caused by showing the form finish, so that none of them is counted
  // later. That draws is above 0 proves the counter works; without it, the cases expecting no
  // drawing would pass for nothing.
  QTest::qWait(100);
  QVERIFY(draws > 0);
  draws = 0;
  FillProjects(f, rowsAfter);
  // FillProjects does not go below kInitialRowCount, so the exact number is set here: 60 projects
  // make 61 rows with the header. GridChanged is then needed again to pass the new count to the
  // view.
  form.Controller().Grid().SetRowCount(rowsAfter + 1);
  form.Controller().GridChanged();
  if (scrollToEnd) scrollBar->setValue(scrollBar->maximum());
  QTest::qWait(100);
  // Only whether the bar was drawn matters, not how often, since Qt may join several updates into
  // one paint.
  QCOMPARE(draws > 0, drawnAgain);
  // The style is a local declared after the fixture, so it is destroyed before the form. The bar
  // must let go of it first, or it would keep a pointer to a dead style.
  scrollBar->setStyle(nullptr);
}

void WindowTest::doubleClickActsOnClickedRow() {
  WindowFixture f;
  FillProjects(f, 3);
  TForm1& form = *f.form;
  Show(form);
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, CellCentre(form, 2, 3));
  // The click alone must bring the controller's selected cell up to date; the double click that
  // follows opens the folder of that row.
  QCOMPARE(form.Controller().SelectedRow, 3);
  QCOMPARE(form.Controller().SelectedCol, 2);
  QTest::mouseDClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, CellCentre(form, 2, 3));
  QVERIFY(f.OpenedExactly({f.HostFolder("Data/P3", false)}));

  // While an operation runs, a click must move neither the controller's selection nor the grid's
  // current cell. Both are checked, because they are kept separately and could drift apart.
  form.Controller().State().Busy = true;
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, CellCentre(form, 2, 1));
  QCOMPARE(form.Controller().SelectedRow, 3);
  QCOMPARE(form.StringGrid1->currentIndex().row() + 1, 3);
  form.Controller().State().Busy = false;
}

void WindowTest::headerDoubleClickActsOnRowSelectedLast_data() {
  QTest::addColumn<bool>("fixedRow");  // else the fixed column
  QTest::newRow("HeaderRow") << true;
  QTest::newRow("RowNumberColumn") << false;
}

void WindowTest::headerDoubleClickActsOnRowSelectedLast() {
  QFETCH(bool, fixedRow);
  WindowFixture f;
  FillProjects(f, 3);
  TForm1& form = *f.form;
  Show(form);
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, CellCentre(form, 1, 2));
  QHeaderView* header = fixedRow ? form.StringGrid1->horizontalHeader() : form.StringGrid1->verticalHeader();
  // In the fixed column, y = 60 with rows 24 high falls in section 2, which is project 3. The row
  // clicked beforehand is project 2, so opening P2 shows that the selection decides and not the
  // place of the double click. In the header row the point is 20 pixels into a column, clear of
  // the border where columns are resized.
  const QPoint inside = fixedRow ? QPoint(header->sectionViewportPosition(1) + 20, 10) : QPoint(10, 60);
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, inside);
  QVERIFY2(f.OpenedExactly({f.HostFolder("Data/P2", false)}), qPrintable(f.opened.join(u',')));
}

void WindowTest::rowsCanBeSizedInTheFixedColumn() {
  WindowFixture f;
  FillProjects(f, 3);
  TForm1& form = *f.form;
  Show(form);
  QHeaderView* numbers = form.StringGrid1->verticalHeader();
  QWidget* area = numbers->viewport();
  // The last pixel of the first row, where the header takes a press as the start of resizing. With
  // a height of 24 that is y = 23, and the drag ends at 39, so the row grows by 16 to 40.
  const QPoint border(10, numbers->sectionViewportPosition(0) + numbers->sectionSize(0) - 1);
  const QPoint lower = border + QPoint(0, 16);
  // The events are built by hand to control both button values: a move during a drag has no button
  // of its own but reports the left one as held, and the release reports none held any more.
  auto send = [area](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, area->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
  };
  // A move without a button comes first, as with a real mouse, which passes over the border before
  // it is pressed there.
  send(QEvent::MouseMove, border, Qt::NoButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, border, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, lower, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, lower, Qt::LeftButton, Qt::NoButton);
  QCOMPARE(numbers->sectionSize(0), 24 + 16);
  QCOMPARE(numbers->sectionSize(1), 24);
}

// The cell the handlers act on is the grid's current cell after a reading.
void WindowTest::readingShowsTheCurrentCell() {
  WindowFixture f;
  TForm1& form = *f.form;
  // One project takes five lines in the work log: name, date, source file, destination folder and
  // scode line.
  testsupport::WriteBytes(f.prefix.HostC("Kestrel3/projects/work_log.txt"),
                          "A\r\n2024/04/01\r\nC:\\none.csv\r\nC:\\none\r\nscode=1\r\n");
  form.Edit1->setText(QStringLiteral("C:\\Kestrel3\\"));
  form.Controller().State().HistorySubfolder = u"projects\\";
  ShowAndFocus(form, form.Edit1);
  // The reading runs inside click(), so the results can be checked on the next line without
  // waiting. The model then has exactly one row, with no blank rows left after it.
  form.BitBtn3->click();
  QCOMPARE(form.Model().rowCount(), 1);
  QCOMPARE(form.StringGrid1->currentIndex(), form.Model().IndexOfCell(1, 1));
  QVERIFY(form.StringGrid1->selectionModel()->isRowSelected(0, {}));
}

void WindowTest::hoverShowsTheRowStatus() {
  WindowFixture f;
  TForm1& form = *f.form;
  FillProjects(f, 3);
  form.Controller().Grid().SetStatus(2, history::RowStatus::NoSerialFiles);
  form.Controller().GridChanged();
  Show(form);

  QWidget* cells = form.StringGrid1->viewport();
  const QPoint at = CellCentre(form, 3, 2);
  // The help event is sent directly, which saves waiting for the hover delay. QHelpEvent needs the
  // position twice, in the widget and on the screen.
  QHelpEvent help(QEvent::ToolTip, at, cells->mapToGlobal(at));
  QApplication::sendEvent(cells, &help);
  QTRY_VERIFY(QToolTip::isVisible());
  QCOMPARE(QToolTip::text(), QStringLiteral("連番ファイル無し"));
  // Hides the tip so that it does not stay up into a later test that waits for one to become
  // visible.
  QToolTip::hideText();

  // Header section 1 is grid row 2, the row given a status above, so the number column offers the
  // same tip as the cells.
  QCOMPARE(form.Model().headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(), QStringLiteral("連番ファイル無し"));
  QVERIFY(!form.Model().index(0, 3).data(Qt::ToolTipRole).isValid());  // row 1 has no status
}

// ---------------------------------------------------------------- the status bar

void WindowTest::statusPanelTipHoldsTheWholeText_data() {
  QTest::addColumn<int>("panel");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("cut");
  QTest::newRow("ShortMessage") << 1 << QStringLiteral("保存しました。") << false;
  QTest::newRow("FolderWithReason")
      << 0
      << QStringLiteral("プロジェクトフォルダを作成出来ませんでした。 /home/someone/.wine/drive_c/users/someone/"
                        "AppData/Roaming/Kestrel4/projects デバイスに空き領域がありません")
      << true;
  QTest::newRow("BackupWithPathAndReason")
      << 1
      << QStringLiteral("work_logファイルのバックアップが行えませんでした。 C:\\users\\someone\\AppData\\Roaming\\"
                        "Kestrel4\\projects\\work_log_20240401093015.txt 許可がありません")
      << true;
}

// The panels keep their designed widths; a text they cut short is whole in the
// panel's tooltip, and a text they show whole has none.
void WindowTest::statusPanelTipHoldsTheWholeText() {
  QFETCH(int, panel);
  QFETCH(QString, text);
  QFETCH(bool, cut);
  WindowFixture f;
  TForm1& form = *f.form;
  Show(form);
  form.Controller().SetPanel(panel, app::ToText(text));
  QLabel* label = form.StatusPanel[panel];
  QCOMPARE(label->width(), form::kStatusPanelWidth);
  QCOMPARE(label->text(), text);
  // Measures the text in the label's real font, to confirm that the case is what its row claims.
  // If the font or the panel width changes so that a text no longer fits, or now does, the test
  // fails here and not at the tooltip.
  QCOMPARE(label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width(), cut);

  const QPoint at = label->rect().center();
  QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
  QApplication::sendEvent(label, &help);
  if (cut) {
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), text);
    QToolTip::hideText();
  } else {
    QVERIFY(label->toolTip().isEmpty());
  }
}

// ---------------------------------------------------------------- the open dialog

void WindowTest::openDialogSetUp() {
  WindowFixture f;
  TForm1& form = *f.form;
  QString title, filter, initialName;
  // The starting values of sizeGrip and mode are the opposite of what is expected, so the test
  // cannot pass if the hook is never called.
  bool sizeGrip = false;
  QFileDialog::FileMode mode = QFileDialog::Directory;
  // The hook receives the dialog after it has been set up and answers in the user's place.
  // Returning nullopt stands for a cancelled dialog, after which Edit1 must still be empty.
  form.OpenDialogHook = [&](QFileDialog& dialog) -> std::optional<QString> {
    title = dialog.windowTitle();
    filter = dialog.nameFilters().join(u'|');
    // selectedFiles gives full paths, so the part after the last slash is the name. value(0)
    // yields an empty string for an empty list, where indexing would fail.
    initialName = dialog.selectedFiles().value(0).section(u'/', -1);
    sizeGrip = dialog.isSizeGripEnabled();
    mode = dialog.fileMode();
    return std::nullopt;
  };
  form.BitBtn1->click();
  QCOMPARE(title, QStringLiteral("インストール先フォルダ選択"));
  QCOMPARE(filter, QStringLiteral("Kestrel files (Kestrel*.exe)"));
  QCOMPARE(initialName, QStringLiteral("Kestrel*.exe"));
  QVERIFY(sizeGrip);
  QCOMPARE(mode, QFileDialog::AnyFile);
  QVERIFY(form.Edit1->text().isEmpty());
}

// A typed name whose folder does not exist is refused by the dialog, which stays
// open; a name in an existing folder is taken.
void WindowTest::openDialogRefusesMissingFolder() {
  WindowFixture f;
  TForm1& form = *f.form;
  // This form is never shown, and showing it is what clears Starting, so the test does it by hand.
  form.Controller().Starting = false;
  const QString missing = QString::fromStdString(f.prefix.HostC("Nowhere/Kestrel3.exe").string());
  const QString existing = QString::fromStdString(f.prefix.HostC("Kestrel3/Kestrel3.exe").string());
  // Only the folder is made, not the program file in it: the name is to be accepted for its folder
  // alone.
  f.HostFolder("Kestrel3");
  bool stayedOpen = false;
  // click() does not return until the dialog closes, so the typing is queued beforehand and runs
  // in the dialog's own event loop. The locals captured by reference are still alive then, since
  // the click is waiting in this same function.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    // This is the object name Qt gives the name field in its own dialog. A native system dialog
    // would have no such child widget.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(missing);
    QTest::keyClick(name, Qt::Key_Return);
    // Must be read between the two Return keys, as the second one closes the dialog.
    stayedOpen = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
    name->setText(existing);
    QTest::keyClick(name, Qt::Key_Return);
  });

  form.BitBtn1->click();

  QVERIFY(stayedOpen);
  QCOMPARE(form.Edit1->text(), QStringLiteral("C:\\Kestrel3\\"));
}

// ---------------------------------------------------------------- keys

void WindowTest::escapeReachesFormFromEdit_data() {
  QTest::addColumn<bool>("busy");  // an operation runs
  QTest::newRow("DuringAnOperation") << true;
  QTest::newRow("WhileIdle") << false;
}

// ESC released in an edit reaches the form, and asks to interrupt only an
// operation that runs.
void WindowTest::escapeReachesFormFromEdit() {
  QFETCH(bool, busy);
  WindowFixture f;
  ShowAndFocus(*f.form, f.form->Edit1);
  f.form->Controller().State().Busy = busy;
  // A reference, so each check below reads the controller's present value and not a copy taken
  // here.
  const bool& aborted = f.form->Controller().State().AbortRequested;
  QVERIFY(!aborted);
  QTest::keyPress(f.form->Edit1, Qt::Key_Escape);
  QVERIFY(!aborted);  // the release sets it
  // Shift is held on the release to show that modifier keys do not stop ESC from being recognised.
  QTest::keyRelease(f.form->Edit1, Qt::Key_Escape, Qt::ShiftModifier);
  QCOMPARE(aborted, busy);
  f.form->Controller().State().Busy = false;
}

void WindowTest::enterKey_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<bool>("bitBtn4Enabled");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("clicked");  // the button Enter clicks, or empty
  QTest::newRow("EditClicksDefault") << "Edit1" << true << int(Qt::Key_Return) << "BitBtn4";
  // The keypad's Enter has its own key code in Qt, Key_Enter, apart from Key_Return, so both need
  // a case.
  QTest::newRow("KeypadEnter") << "Edit2" << true << int(Qt::Key_Enter) << "BitBtn4";
  QTest::newRow("CheckBoxClicksDefault") << "CheckBox1" << true << int(Qt::Key_Return) << "BitBtn4";
  QTest::newRow("GridClicksDefault") << "StringGrid1" << true << int(Qt::Key_Return) << "BitBtn4";
  // A button that has the focus takes Enter for itself, ahead of the default button BitBtn4.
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
  form.Controller().State().Busy = true;  // the handlers stay out of it: only the clicks count
  form.BitBtn4->setEnabled(bitBtn4Enabled);
  QSignalSpy clicks3(form.BitBtn3, &QPushButton::clicked);
  QSignalSpy clicks4(form.BitBtn4, &QPushButton::clicked);

  // The key goes to whatever has the focus, as from a keyboard, and reaches the default button
  // only if the focused control does not use it up.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

  QCOMPARE(clicks3.count(), clicked == QLatin1String("BitBtn3") ? 1 : 0);
  QCOMPARE(clicks4.count(), clicked == QLatin1String("BitBtn4") ? 1 : 0);
  form.Controller().State().Busy = false;
}

// The keyboard repeats a held key; only its first press clicks.
void WindowTest::heldEnterClicksOnce() {
  WindowFixture f;
  TForm1& form = *f.form;
  ShowAndFocus(form, form.Edit1);
  form.Controller().State().Busy = true;  // the handlers stay out of it: only the clicks count
  QSignalSpy clicks(form.BitBtn4, &QPushButton::clicked);
  // Four presses with no release between them: the first is real, the other three are marked as
  // repeats. QTest's key functions cannot set that mark, so the events are built by hand.
  for (bool autoRepeat : {false, true, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
  }
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(clicks.count(), 1);
  form.Controller().State().Busy = false;
}

// ---------------------------------------------------------------- the unit price

void WindowTest::unitPriceHoldsOnlyDigits_data() {
  QTest::addColumn<QString>("way");  // typed, input method, paste, drop
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("arriving");
  QTest::addColumn<QString>("after");
  QTest::newRow("TypedDigit") << "typed" << "50" << "0" << "500";
  QTest::newRow("TypedLetter") << "typed" << "50" << "a" << "50";
  QTest::newRow("TypedSixthDigit") << "typed" << "12345" << "6" << "12345";
  // Full-width digits are stored as plain ones, so "５０" after "5" gives "550". Text with any other
  // character is refused whole: "1,000" adds nothing, not even its digits. The same goes for
  // length, as six pasted digits are not cut to five.
  QTest::newRow("InputMethodFullWidthDigits") << "ime" << "5" << "５０" << "550";
  QTest::newRow("InputMethodFullWidthThousands") << "ime" << "" << "１，０００" << "";
  QTest::newRow("InputMethodKanji") << "ime" << "50" << "五十" << "50";
  QTest::newRow("PastedDigits") << "paste" << "" << "120" << "120";
  QTest::newRow("PastedThousands") << "paste" << "50" << "1,000" << "50";
  QTest::newRow("PastedFullWidthDigits") << "paste" << "" << "２０００" << "2000";
  QTest::newRow("PastedSixDigits") << "paste" << "" << "123456" << "";
  QTest::newRow("PastedWithLineEnd") << "paste" << "" << "80\n" << "";
  QTest::newRow("DroppedDigits") << "drop" << "" << "80" << "80";
  QTest::newRow("DroppedFullWidthDigits") << "drop" << "" << "８０" << "80";
  QTest::newRow("DroppedWords") << "drop" << "5" << "単価" << "5";
}

void WindowTest::unitPriceHoldsOnlyDigits() {
  QFETCH(QString, way);
  QFETCH(QString, before);
  QFETCH(QString, arriving);
  QFETCH(QString, after);
  WindowFixture f;
  TForm1& form = *f.form;
  // Edit3 starts hidden, and a hidden widget cannot take the focus.
  form.Edit3->setVisible(true);
  ShowAndFocus(form, form.Edit3);
  form.Edit3->setText(before);
  // Puts the cursor at the end without selecting, so arriving text is added after the old text and
  // does not replace it.
  form.Edit3->end(false);

  if (way == QLatin1String("typed")) {
    QTest::keyClicks(form.Edit3, arriving);
  } else if (way == QLatin1String("ime")) {
    // Follows an input method's two steps: first the text under composition, which is not yet part
    // of text(), then an event that commits it and ends the composition.
    QInputMethodEvent composing(arriving, {});
    QApplication::sendEvent(form.Edit3, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(arriving);
    QApplication::sendEvent(form.Edit3, &committed);
  } else if (way == QLatin1String("paste")) {
    QGuiApplication::clipboard()->setText(arriving);
    QTest::keyClick(form.Edit3, Qt::Key_V, Qt::ControlModifier);
  } else {
    QMimeData dropped;
    dropped.setText(arriving);
    // The drop point is 4 pixels inside the right edge, past the short text, so the dropped text
    // lands at its end. Enter and move are sent first because Qt offers a drop only after them.
    const QPoint end(form.Edit3->width() - 4, form.Edit3->height() / 2);
    QDragEnterEvent enter(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Edit3, &enter);
    QDragMoveEvent move(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Edit3, &move);
    QDropEvent drop(end, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Edit3, &drop);
    // A drop may be refused only where the text was to stay as it was.
    QVERIFY(drop.isAccepted() || after == before);
  }
  QCOMPARE(form.Edit3->text(), after);
  // The controller must give the same digits as the edit, already in plain form.
  QCOMPARE(form.Controller().UnitPrice(), app::ToText(after));
}

// ---------------------------------------------------------------- copying rows

void WindowTest::ctrlCCopiesTheSelectedRows_data() {
  QTest::addColumn<int>("first");  // clicked
  QTest::addColumn<int>("last");   // shift-clicked
  QTest::addColumn<QString>("copied");
  // Seven columns separated by tabs: the project name, two empty ones, the destination and three
  // more empty ones. The row number is left out, and two rows are joined by a single line feed
  // with none at the end.
  QTest::newRow("OneRow") << 2 << 2 << "P2\t\t\tC:\\Data\\P2\t\t\t";
  QTest::newRow("TwoRows") << 2 << 3 << "P2\t\t\tC:\\Data\\P2\t\t\t\nP3\t\t\tC:\\Data\\P3\t\t\t";
}

void WindowTest::ctrlCCopiesTheSelectedRows() {
  QFETCH(int, first);
  QFETCH(int, last);
  QFETCH(QString, copied);
  WindowFixture f;
  TForm1& form = *f.form;
  FillProjects(f, 3);
  ShowAndFocus(form, form.StringGrid1);
  // Empties the clipboard so that text left by an earlier case cannot make this one pass.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, CellCentre(form, 2, first));
  if (last != first)
    QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(form, 2, last));
  QTest::keyClick(form.StringGrid1, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

// ---------------------------------------------------------------- the wheel

void WindowTest::wheelStepsSmallerThanANotchAddUp_data() {
  QTest::addColumn<QPoint>("notch");  // one notch, in eighths of a degree
  QTest::newRow("Vertical") << QPoint(0, -120);
  QTest::newRow("Horizontal") << QPoint(-120, 0);
}

// A touchpad sends a notch in small steps: three thirds scroll as one notch does.
void WindowTest::wheelStepsSmallerThanANotchAddUp() {
  QFETCH(QPoint, notch);
  // Fixes the lines per notch, so the result does not depend on the desktop's setting.
  QApplication::setWheelScrollLines(3);
  // Each call builds a new form, so both measurements start from an unscrolled grid and their end
  // positions can be compared directly.
  auto scrolled = [](const QList<QPoint>& steps) {
    WindowFixture f;
    FillProjects(f, 300);
    Show(*f.form);
    QAbstractScrollArea* grid = f.form->StringGrid1;
    const QPoint at = grid->viewport()->rect().center();
    for (const QPoint& step : steps) {
      // The pixel distance is a quarter of the angle: a third of a notch is -40 in angle and -10
      // in pixels.
      QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), step / 4, step, Qt::NoButton, Qt::NoModifier,
                        Qt::ScrollUpdate, false);
      QApplication::sendEvent(grid->viewport(), &wheel);
    }
    return QPoint(grid->horizontalScrollBar()->value(), grid->verticalScrollBar()->value());
  };
  const QPoint byNotch = scrolled({notch});
  // Without this check the comparison would also hold if neither way scrolled at all.
  QVERIFY(!byNotch.isNull());
  QCOMPARE(scrolled({notch / 3, notch / 3, notch / 3}), byNotch);
}

// ---------------------------------------------------------------- operations

void WindowTest::busyCursorRestoredAfterFailedWorkLogSave() {
  WindowFixture f;
  TForm1& form = *f.form;
  form.Controller().Starting = false;
  form.Edit1->setText(QStringLiteral("C:\\Kestrel3\\"));
  form.Edit2->setText(QStringLiteral("C:\\V4"));
  form.Controller().Grid().SetCell(history::ColProjectName, 1, u"P1");
  // With its one project skipped, the save has no project to convert and goes on to the work log,
  // where the creation is made to fail.
  form.Controller().Grid().SetStatus(1, history::RowStatus::NoSerialInfo);  // skipped
  form.Controller().State().RecordCount = 1;
  bool wasBusyCursor = false;
  // The hook runs at file operations during the save, which makes it the place to see the cursor
  // while work is going on. Creating a file fails as on a full disk; for the other operations 0
  // lets them proceed.
  platform::SetFaultHookForTesting([&](platform::FileOp op, platform::TextView) {
    wasBusyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    return op == platform::FileOp::Create ? platform::ErrorNoSpace() : 0;
  });

  form.BitBtn4->click();

  QCOMPARE(f.errors.size(), 1);
  QVERIFY2(f.errors[0].startsWith(QStringLiteral("ファイル \"C:\\V4\\work_log.txt\" を作成できません。")),
           qPrintable(f.errors[0]));
  QCOMPARE(f.errorCaptions[0], QStringLiteral("LumoraⅢコンバーター"));
  QVERIFY(!form.Controller().State().Busy);
  for (QPushButton* button : {form.BitBtn1, form.BitBtn2, form.BitBtn3, form.BitBtn4}) QVERIFY(button->isEnabled());
  QVERIFY(wasBusyCursor);
  // Override cursors form a stack, so null here means each one set during the save was taken off
  // again, on the failure path too.
  QVERIFY(!QApplication::overrideCursor());
}

void WindowTest::escapeDuringReadingStopsIt() {
  WindowFixture f;
  TForm1& form = *f.form;
  std::string log;
  for (int i = 1; i <= 5; ++i)
    log += testsupport::Sjis("案件" + std::to_string(i)) + "\r\n2024/04/01\r\nC:\\none.csv\r\nC:\\none\r\nscode=1\r\n";
  testsupport::WriteBytes(f.prefix.HostC("Kestrel3/projects/work_log.txt"), log);
  form.Edit1->setText(QStringLiteral("C:\\Kestrel3\\"));
  form.Controller().State().HistorySubfolder = u"projects\\";
  ShowAndFocus(form, form.BitBtn3);  // the busy frame moves the focus off the button
  int pumps = 0;
  // The hook is called as the reading pumps events. Releasing ESC at the seventh call lands
  // partway through the five projects: at least one must have been read and at least one not. The
  // form itself gets the key if nothing has the focus.
  form.Controller().PumpHook = [&] {
    if (++pumps == 7) QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Escape);
  };

  // Space clicks a focused button on its release. The whole reading runs inside this call, so the
  // stopped state can be checked right after it.
  QTest::keyClick(form.BitBtn3, Qt::Key_Space);

  QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("中断しました"));
  QVERIFY(form.Controller().State().RecordCount >= 1 && form.Controller().State().RecordCount < 5);
  QVERIFY(!form.Controller().State().Busy);
  QVERIFY(form.BitBtn3->isEnabled());
}

void WindowTest::grabWindow() {
  WindowFixture f;
  TForm1& form = *f.form;
  history::HistoryGrid& grid = form.Controller().Grid();
  grid.SetCell(history::ColNumber, 1, u"    1");
  grid.SetCell(history::ColProjectName, 1, u"卒業アルバム2024");
  grid.SetStatus(1, history::RowStatus::NoSerialFolder);
  form.Controller().GridChanged();
  Show(form);
  const QImage image = form.grab().toImage();
  // The grabbed image is measured in device pixels: at a ratio of 2 it is twice as wide and high
  // as the form.
  QCOMPARE(image.size(), form.size() * form.devicePixelRatio());
  // The picture is kept beside the test program, where it can be looked at after a run; the test
  // itself checks only its size and that it could be saved.
  QVERIFY(image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/window-grab.png")));
}

void WindowTest::accessibleNames_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("name");
  QTest::newRow("Edit1") << static_cast<int>(ControlId::Edit1) << QStringLiteral("旧版インストールフォルダー");
  QTest::newRow("Edit2") << static_cast<int>(ControlId::Edit2) << QStringLiteral("Ver.4プロジェクトフォルダー");
  QTest::newRow("Edit3") << static_cast<int>(ControlId::Edit3) << QStringLiteral("単価");
  QTest::newRow("StringGrid1") << static_cast<int>(ControlId::StringGrid1) << QStringLiteral("プロジェクト履歴");
}

// Each edit is named by its label, the grid by its own name.
void WindowTest::accessibleNames() {
  QFETCH(int, id);
  QFETCH(QString, name);
  WindowFixture f;
  auto* widget = f.form->findChild<QWidget*>(QString::fromLatin1(form::Design(static_cast<ControlId>(id)).name));
  QVERIFY(widget);
  // Asks Qt for the interface a screen reader would get. Qt keeps and owns it, so it is not
  // deleted here.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  QVERIFY(accessible);
  QCOMPARE(accessible->text(QAccessible::Name), name);
}

QTEST_MAIN(WindowTest)
#include "test_window.moc"
