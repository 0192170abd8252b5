#pragma once
// StringGrid1: the table view of the history grid. Row 0 is the horizontal
// header and column 0 (the row numbers) the vertical header, so both stay in view
// and are drawn in the fixed colour; the corner shows column 0's header. Rows are
// 24 px and can be resized in the fixed column, columns in the fixed row; whole-row
// selection, no editing, Tab moves on to the next control. The form decides
// through `selectCell` whether a cell may be selected (and remembers it), and
// handles double-clicks through `dblClick`, wherever they land, the fixed row and
// column included. Ctrl+C puts the text `rowsText` gives for the highlighted rows
// (or the current one) on the clipboard.

#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

namespace app {

// Paints one cell: the view's background and selection, then the text from 2 px
// right of the cell's left edge, one line, vertically centred, in the colour the
// model gives (or the view's own).
void StringGrid1DrawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);

class HistoryCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class HistoryView : public QTableView {
 public:
  explicit HistoryView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;

  // Column and grid row (from 1); false refuses the selection.
  std::function<bool(int col, int gridRow)> selectCell;
  std::function<void()> dblClick;
  // The text copied for grid rows `first` to `last`.
  std::function<QString(int first, int last)> rowsText;

 protected:
  // Column 0 is the vertical header: its part of the changed rows is repainted too.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool MaySelect(const QModelIndex& index) const;
  void CopyRows();
  void PaintCorner(QWidget* corner);

  QWidget* corner_ = nullptr;
};

}  // namespace app
