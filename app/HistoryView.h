#pragma once
// StringGrid1: the table view of the history grid. Rows 24 px, whole-row
// selection, no editing, grid lines, column 0 drawn as a fixed cell. The form
// decides through `selectCell` whether a cell may be selected (and remembers it),
// and handles double-clicks through `dblClick`, wherever they land.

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

  // Column and grid row (from 1); false refuses the selection.
  std::function<bool(int col, int gridRow)> selectCell;
  std::function<void()> dblClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  bool MaySelect(const QModelIndex& index) const;
};

}  // namespace app
