#include "results/resultlist.h"

#include "results/texts.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace zen::results {

ResultList::ResultList(const IconIndex* icons, QWidget* parent)
    : QTreeView(parent), model_(new ResultModel(icons, this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  setTextElideMode(Qt::ElideRight);
  setHeaderHidden(false);
  // Columns keep the widths they are given; the stripes, not the last column,
  // fill the space to the right.
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  for (int column = 0; column < ColumnCount; ++column)
    setColumnWidth(column, text::kColumnWidths[static_cast<size_t>(column)]);

  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { emit rowClicked(index.row()); });
}

int ResultList::selectedIndex() const {
  const QModelIndexList selected = selectionModel()->selectedRows();
  if (selected.isEmpty()) return -1;
  return selected.first().row();
}

const ResultRow* ResultList::selectedRow() const {
  const int index = selectedIndex();
  return index < 0 ? nullptr : &model_->row(index);
}

void ResultList::setPopupMenu(QMenu* menu) { popupMenu_ = menu; }

void ResultList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (index.row() % 2 == 0) {
    // From the left edge of the viewport to its right edge, past the last
    // column too, whatever the horizontal scroll position.
    painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), kStripe);
  }
  QTreeView::drawRow(painter, option, index);
}

void ResultList::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint globalPos = event->globalPos();
  emit popupRequested(globalPos);
  if (popupMenu_) popupMenu_->popup(globalPos);
  event->accept();
}

void ResultList::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // Only the user's own move into the list; the window manager hands the
  // focus back on every activation (after each message box), and a pop-up
  // menu hands it back when it closes.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) emit focusReceived();
}

void ResultList::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  QTreeView::keyPressEvent(event);
  const QModelIndex after = currentIndex();
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (after.isValid() && (enter || after.row() != before.row())) emit rowClicked(after.row());
}

void ResultList::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  emit resized();
}

}  // namespace zen::results
