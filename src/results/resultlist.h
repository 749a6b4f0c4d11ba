// One result list: the rows of a result tab in seven columns, even rows
// striped light green across the whole visible width.
//
// The list owns its model and forwards to it; it knows nothing of searching.
// Its context menu is given by the owner; the list only shows it.
#pragma once

#include "results/resultmodel.h"

#include <QColor>
#include <QPointer>
#include <QTreeView>

class QMenu;

namespace zen::results {

class IconIndex;

class ResultList : public QTreeView {
  Q_OBJECT

 public:
  // The background of rows 0, 2, 4, ...
  static inline const QColor kStripe{192, 220, 192};

  explicit ResultList(const IconIndex* icons, QWidget* parent = nullptr);

  ResultModel* resultModel() const { return model_; }
  void addRow(ResultRow row) { model_->add(std::move(row)); }
  int count() const { return model_->count(); }
  const ResultRow& row(int index) const { return model_->row(index); }
  void clear() { model_->clear(); }

  // The selected row (a list selects one at a time), or -1 when none is.
  int selectedIndex() const;
  const ResultRow* selectedRow() const;

  // PopupMenu1: the menu shown on a right click or the menu key; may be null.
  void setPopupMenu(QMenu* menu);

 signals:
  // What means "show the selected row" to the preview: a click on a row, a
  // row chosen with the keyboard (arrow and page keys, Enter), and the focus
  // moved into the list with the Tab key. Never the focus coming back with
  // the window's activation, a closed dialog or a closed pop-up menu.
  void rowClicked(int row);
  void focusReceived();
  // Sent just before the context menu is shown at globalPos.
  void popupRequested(const QPoint& globalPos);
  void resized();

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ResultModel* model_;
  QPointer<QMenu> popupMenu_;
};

}  // namespace zen::results
