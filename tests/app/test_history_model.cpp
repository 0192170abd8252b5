// The history model: colours through Qt::ForegroundRole and the lazy sync with
// the grid.
#include <QBrush>
#include <QSignalSpy>
#include <QTest>

#include "HistoryModel.h"
#include "QtText.h"
#include "history/history_grid.h"
#include "support/row_status_support.h"

// The tests write to a HistoryGrid and watch what the model reports. Grid row 0 holds the column
// headers, so grid row n is model row n - 1, and a grid of 4 rows shows as 3.
class HistoryModelTest : public QObject {
  Q_OBJECT

 private slots:
  void foreground_data();
  void foreground();
  void headerNeverColoured();
  void syncReportsGrowthOnce();
  void syncReportsShrinking();
  void cellWritesWaitForSync();
  void syncReportsTheWrittenRowsOnly_data();
  void syncReportsTheWrittenRowsOnly();
};

// The status text has to match exactly: a blank inside it or after it leaves the row uncoloured.
// The matching cases use different columns, as the colour covers more than the status cell.
void HistoryModelTest::foreground_data() {
  QTest::addColumn<QString>("status");
  QTest::addColumn<int>("column");
  QTest::addColumn<QColor>("expected");  // invalid: the view's own colour
  const QColor none;
  QTest::newRow("NoDestinationName") << "保存先フォルダ無し" << 1 << QColor(255, 0, 0);
  QTest::newRow("NoSerialFolderStatus") << "連番フォルダ無し" << 7 << QColor(255, 151, 0);
  QTest::newRow("NoSerialInfoPath") << "連番情報無し" << 3 << QColor(160, 160, 0);
  QTest::newRow("NoSerialFilesLot") << "連番ファイル無し" << 5 << QColor(255, 204, 0);
  QTest::newRow("NumberColumnNeverColoured") << "連番情報無し" << 0 << none;
  QTest::newRow("OneCharacterDiffers") << "連番情報無 し" << 1 << none;
  QTest::newRow("TrailingBlank") << "保存先フォルダ無し " << 1 << none;
  QTest::newRow("EmptyStatus") << "" << 1 << none;
}

void HistoryModelTest::foreground() {
  QFETCH(QString, status);
  QFETCH(int, column);
  QFETCH(QColor, expected);
  history::HistoryGrid grid;
  app::HistoryModel model(grid);
  // Grid row 2 is model row 1, the one read below. The status reaches the model's view of the grid
  // through Sync.
  testsupport::ShowStatus(grid, 2, app::ToText(status));
  model.Sync();
  const QVariant foreground = model.index(1, column).data(Qt::ForegroundRole);
  if (!expected.isValid()) {
    QVERIFY(!foreground.isValid());
    return;
  }
  QCOMPARE(foreground.value<QBrush>().color(), expected);
}

void HistoryModelTest::headerNeverColoured() {
  history::HistoryGrid grid;
  // This status colours an ordinary row red; set on the header row it must colour no column
  // header.
  grid.SetStatus(0, history::RowStatus::NoDestination);
  app::HistoryModel model(grid);
  for (int col = 0; col < history::kColumnCount; ++col)
    QVERIFY(!model.headerData(col, Qt::Horizontal, Qt::ForegroundRole).isValid());
}

void HistoryModelTest::syncReportsGrowthOnce() {
  history::HistoryGrid grid;
  app::HistoryModel model(grid);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  grid.SetRowCount(100001);
  for (int row = 1; row < 100001; ++row) grid.SetCell(history::ColProjectName, row, u"p");
  // The grid has already grown, but the model keeps its old row count until Sync, so views never
  // see rows that were not announced to them.
  QCOMPARE(model.rowCount(), history::kInitialRowCount - 1);

  model.Sync();
  model.Sync();  // nothing new: nothing reported

  QCOMPARE(model.rowCount(), 100000);
  QCOMPARE(inserted.count(), 1);
  // The model had rows 0 to kInitialRowCount - 2, so the new ones start at kInitialRowCount - 1.
  // The last is 99999, as 100001 grid rows less the header make 100000.
  QCOMPARE(inserted[0][1].toInt(), history::kInitialRowCount - 1);
  QCOMPARE(inserted[0][2].toInt(), 99999);
  // The 100000 cell writes are gathered into a single dataChanged.
  QCOMPARE(changed.count(), 1);
  QCOMPARE(model.index(99999, history::ColProjectName).data().toString(), QStringLiteral("p"));
}

void HistoryModelTest::syncReportsShrinking() {
  history::HistoryGrid grid;
  app::HistoryModel model(grid);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  grid.SetRowCount(4);
  model.Sync();
  QCOMPARE(model.rowCount(), 3);
  QCOMPARE(removed.count(), 1);
  // Model rows 0 to 2 stay, so the removal runs from row 3 to the last of the initial rows,
  // kInitialRowCount - 2.
  QCOMPARE(removed[0][1].toInt(), 3);
  QCOMPARE(removed[0][2].toInt(), history::kInitialRowCount - 2);
}

void HistoryModelTest::cellWritesWaitForSync() {
  history::HistoryGrid grid;
  app::HistoryModel model(grid);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // Forty-nine writes give no signal by themselves; the Sync after them reports them in one.
  for (int row = 1; row < 50; ++row) grid.SetStatus(row, history::RowStatus::NoSerialFiles);
  QCOMPARE(changed.count(), 0);
  model.Sync();
  QCOMPARE(changed.count(), 1);
}

void HistoryModelTest::syncReportsTheWrittenRowsOnly_data() {
  QTest::addColumn<QList<int>>("written");  // grid rows written after the first sync
  QTest::addColumn<int>("first");           // grid rows dataChanged must cover; 0: none
  QTest::addColumn<int>("last");
  QTest::addColumn<bool>("headers");        // the column headers changed
  // In the two-row case one signal has to span both writes, from grid row 3 to 40, with the rows
  // between them included.
  QTest::newRow("OneRowFarDown") << QList<int>{5000} << 5000 << 5000 << false;
  QTest::newRow("TwoRows") << QList<int>{3, 40} << 3 << 40 << false;
  QTest::newRow("HeaderRowOnly") << QList<int>{0} << 0 << 0 << true;
}

// A write far below the rows on show repaints nothing of them: only the written rows
// (and at most fifteen neighbours either side) are reported.
void HistoryModelTest::syncReportsTheWrittenRowsOnly() {
  QFETCH(QList<int>, written);
  QFETCH(int, first);
  QFETCH(int, last);
  QFETCH(bool, headers);
  history::HistoryGrid grid;
  grid.SetRowCount(10000);
  app::HistoryModel model(grid);
  // Takes in the 10000 rows before the spies are attached, so that they count just the signals
  // caused by the writes below.
  model.Sync();
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy headerChanged(&model, &QAbstractItemModel::headerDataChanged);
  for (int row : written) grid.SetCell(history::ColLot, row, u"scode=");
  model.Sync();
  if (first == 0) {
    QCOMPARE(changed.count(), 0);
  } else {
    QCOMPARE(changed.count(), 1);
    // The signal carries model indexes; GridRow turns them back into grid rows to compare with the
    // written ones.
    const int top = model.GridRow(changed[0][0].toModelIndex()), bottom = model.GridRow(changed[0][1].toModelIndex());
    // For a write to row 5000 the reported range may start at 4985 to 5000 and end at 5000 to
    // 5015.
    QVERIFY(top <= first && top > first - 16);
    QVERIFY(bottom >= last && bottom < last + 16);
  }
  bool columnHeaders = false;
  // The signal's first argument is the orientation. Vertical ones concern the row headers and are
  // passed over; a horizontal one is expected just when grid row 0 was written.
  for (const QList<QVariant>& signal : headerChanged)
    columnHeaders |= signal[0].value<Qt::Orientation>() == Qt::Horizontal;
  QCOMPARE(columnHeaders, headers);
}

QTEST_MAIN(HistoryModelTest)
#include "test_history_model.moc"
