#include "HistoryView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "history/history_grid.h"

namespace app {

namespace {
constexpr int kTextIndent = 2;
constexpr int kFixedColumn = 0;
}  // namespace

void StringGrid1DrawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : nullptr;
  const bool fixed = index.column() == kFixedColumn;
  const bool selected = !fixed && (option.state & QStyle::State_Selected);
  if (fixed)
    painter->fillRect(option.rect, option.palette.button());
  else if (style)
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

  QColor colour = fixed ? option.palette.buttonText().color()
                        : selected ? option.palette.highlightedText().color() : option.palette.text().color();
  const QVariant foreground = index.data(Qt::ForegroundRole);
  if (foreground.canConvert<QBrush>()) colour = foreground.value<QBrush>().color();

  painter->save();
  painter->setClipRect(option.rect);
  painter->setFont(option.font);
  painter->setPen(colour);
  painter->drawText(option.rect.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

void HistoryCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  StringGrid1DrawCell(painter, option, index);
}

HistoryView::HistoryView(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new HistoryCellDelegate(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setShowGrid(true);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(history::kRowHeight);
  verticalHeader()->setDefaultSectionSize(history::kRowHeight);
  horizontalHeader()->setDefaultSectionSize(50);
  horizontalHeader()->setFixedHeight(history::kRowHeight);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

bool HistoryView::MaySelect(const QModelIndex& index) const {
  if (!index.isValid() || index.column() == kFixedColumn) return false;
  return !selectCell || selectCell(index.column(), index.row() + 1);
}

void HistoryView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex target = indexAt(event->position().toPoint());
  if (target.isValid() && !MaySelect(target)) {
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void HistoryView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) {
    const QModelIndex target = indexAt(event->position().toPoint());
    if (target.isValid() && target != currentIndex() && !MaySelect(target)) {
      event->accept();
      return;
    }
  }
  QTableView::mouseMoveEvent(event);
}

void HistoryView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (dblClick) dblClick();
}

QModelIndex HistoryView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex target = QTableView::moveCursor(action, modifiers);
  if (target == currentIndex() || MaySelect(target)) return target;
  return currentIndex();
}

}  // namespace app
