#include "HistoryView.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>

#include "form/form_design.h"
#include "history/history_grid.h"

namespace app {

namespace {
constexpr int kFixedColumn = history::ColNumber;

// A scroll bar that asks the style to draw it again only when its picture changes,
// and otherwise shows the picture drawn last. A long reading adds rows four times a
// second and the grid's scroll bars are repainted each time, though with thousands of
// rows they look the same; Qt's raster engine hands every long line and fill of a
// scroll bar to its thread pool and waits for it, so on a busy machine each repaint
// waited for other threads to be scheduled (it doubled a reading's longest pauses).
// Copying a picture needs no thread. While the mouse is on it, it is drawn as Qt
// draws it.
class SteadyScrollBar final : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (underMouse() || isSliderDown()) {
      picture_ = {};
      return QScrollBar::paintEvent(event);
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    const Look look = LookOf(option);
    if (picture_.isNull() || !(look == drawn_)) {
      picture_ = Draw(option);
      drawn_ = look;
    }
    QPainter(this).drawPixmap(0, 0, picture_);
  }

 private:
  // What the picture depends on besides the range: the range shows only through the
  // handle and through which ends are reached.
  struct Look {
    QRect rect, handle;
    QStyle::State state;
    qint64 palette = 0;
    qreal pixelRatio = 0;
    bool atStart = false, atEnd = false;
    bool operator==(const Look&) const = default;
  };
  Look LookOf(const QStyleOptionSlider& option) const {
    return {option.rect,
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            option.state,
            option.palette.cacheKey(),
            devicePixelRatio(),
            value() == minimum(),
            value() == maximum()};
  }
  QPixmap Draw(const QStyleOptionSlider& option) const {
    QPixmap picture(size() * devicePixelRatio());
    picture.setDevicePixelRatio(devicePixelRatio());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    return picture;
  }

  QPixmap picture_;
  Look drawn_;
};
}  // namespace

void StringGrid1DrawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
  const QWidget* widget = option.widget;
  if (QStyle* style = widget ? widget->style() : nullptr)
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

  const bool selected = option.state & QStyle::State_Selected;
  QColor colour = selected ? option.palette.highlightedText().color() : option.palette.text().color();
  const QVariant foreground = index.data(Qt::ForegroundRole);
  if (foreground.canConvert<QBrush>()) colour = foreground.value<QBrush>().color();

  painter->save();
  painter->setClipRect(option.rect);
  painter->setFont(option.font);
  painter->setPen(colour);
  painter->drawText(option.rect.adjusted(form::kGridTextIndent, 0, 0, 0),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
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
  setTabKeyNavigation(false);
  setShowGrid(true);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));

  QHeaderView* rows = verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Interactive);
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(form::kGridRowHeight);
  rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  rows->setHighlightSections(false);
  rows->setSectionsClickable(false);
  rows->setFixedWidth(form::kGridColumns[kFixedColumn].width);

  QHeaderView* columns = horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setDefaultSectionSize(form::kGridDefaultColWidth);
  columns->setFixedHeight(form::kGridRowHeight);
  columns->setHighlightSections(false);
  columns->setSectionsClickable(false);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  for (QHeaderView* header : {rows, columns}) header->viewport()->installEventFilter(this);
  corner_ = findChild<QAbstractButton*>();
  if (corner_) corner_->installEventFilter(this);
}

void HistoryView::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  for (int col = 0; col < history::kColumnCount; ++col)
    horizontalHeader()->resizeSection(col, form::kGridColumns[static_cast<size_t>(col)].width);
  setColumnHidden(kFixedColumn, true);  // shown by the vertical header
}


// Only rows on show are repainted: a change to the header data would lay the whole
// view out again.
void HistoryView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  QTableView::dataChanged(topLeft, bottomRight, roles);
  QWidget* numbers = verticalHeader()->viewport();
  if (!topLeft.isValid() || !bottomRight.isValid()) return numbers->update();
  const int top = rowViewportPosition(topLeft.row());
  const int bottom = rowViewportPosition(bottomRight.row()) + rowHeight(bottomRight.row());
  const QRect changed = QRect(0, top, numbers->width(), bottom - top).intersected(numbers->rect());
  if (!changed.isEmpty()) numbers->update(changed);
}

// The fixed row and column take double-clicks for the row selected last, and the
// corner shows column 0's header as the fixed row shows the others.
bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    event->accept();
    if (dblClick) dblClick();
    return true;
  }
  if (watched == corner_ && event->type() == QEvent::Paint) {
    PaintCorner(corner_);
    return true;
  }
  return QTableView::eventFilter(watched, event);
}

void HistoryView::PaintCorner(QWidget* corner) {
  QStyleOptionHeader option;
  option.initFrom(corner);
  option.rect = corner->rect();
  option.position = QStyleOptionHeader::Beginning;
  option.orientation = Qt::Horizontal;
  option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  if (model()) option.text = model()->headerData(kFixedColumn, Qt::Horizontal).toString();
  QPainter painter(corner);
  // Drawn for the horizontal header, so it looks as the header's sections do.
  horizontalHeader()->style()->drawControl(QStyle::CE_Header, &option, &painter, horizontalHeader());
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

void HistoryView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    event->accept();
    CopyRows();
    return;
  }
  QTableView::keyPressEvent(event);
}

void HistoryView::CopyRows() {
  if (!rowsText) return;
  int first = currentIndex().isValid() ? currentIndex().row() : -1;
  int last = first;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    first = first < 0 ? index.row() : std::min(first, index.row());
    last = std::max(last, index.row());
  }
  if (first < 0) return;
  QGuiApplication::clipboard()->setText(rowsText(first + 1, last + 1));
}

}  // namespace app
