/*
 * Builds and runs the tab widget of result lists. The constructor makes the first list, and every
 * list, first or added by CreateTab, comes from makeList, which gives it the shared icon index and
 * the current popup menu. makeList also turns each list's clicks, focus, context-menu requests and
 * resizes into this widget's signals or into ListView1Resize. Closing removes a tab and defers
 * deleting its page.
 */
#include "results/resulttabs.h"

#include "results/texts.h"

#include <QHeaderView>
#include <QMenu>

#include <algorithm>

namespace zen::results {

ResultTabs::ResultTabs(QWidget* parent) : QTabWidget(parent) {
  setObjectName("PageControl1");
  ResultList* first = makeList();
  first->setObjectName("Listview1");
  first->setToolTip(QString::fromUtf8(text::kFirstListHint));
  addTab(first, QString::fromUtf8(text::kFirstTab));
}

ResultList* ResultTabs::makeList() {
  auto* list = new ResultList(&icons_, this);
  list->setPopupMenu(popupMenu_);
  // Both a click and gaining the focus emit rowSelected with the list captured here, so the
  // receiver learns which tab's list to read.
  connect(list, &ResultList::rowClicked, this, [this, list] { emit rowSelected(list); });
  connect(list, &ResultList::focusReceived, this, [this, list] { emit rowSelected(list); });
  connect(list, &ResultList::popupRequested, this,
          [this, list](const QPoint& globalPos) { emit popupRequested(list, globalPos); });
  connect(list, &ResultList::resized, this, &ResultTabs::ListView1Resize);
  return list;
}

ResultList* ResultTabs::CreateTab() {
  ResultList* list = makeList();
  addTab(list, QString::fromUtf8(text::kNewTab));
  return list;
}

ResultList* ResultTabs::list(int tab) const { return qobject_cast<ResultList*>(widget(tab)); }
ResultList* ResultTabs::activeList() const { return qobject_cast<ResultList*>(currentWidget()); }
ResultList* ResultTabs::firstList() const { return list(0); }

void ResultTabs::closeTab(int tab) {
  QWidget* page = widget(tab);
  removeTab(tab);
  // The close may come while a search pumps events with this list further up
  // the call stack; the list goes once control is back in the event loop.
  page->hide();
  page->deleteLater();
}

void ResultTabs::closeActiveTab() {
  // With a single tab left nothing closes, so at least one list always remains.
  if (count() < 2) return;
  closeTab(currentIndex());
}

void ResultTabs::closeAllTabs() {
  if (count() < 2) return;
  // From the last tab down, so each removal leaves the positions still to be closed unchanged; tab
  // 0 is never closed here.
  for (int tab = count() - 1; tab >= 1; --tab) closeTab(tab);
  if (ResultList* first = firstList()) first->clear();
}

void ResultTabs::ListView1Resize() {
  ResultList* first = firstList();
  if (!first) return;
  // Example: a viewport 800 wide with columns 1 to 3 at 300, 80 and 120 leaves column 0 a width of
  // 300; a negative remainder is held at 0.
  const int rest = first->columnWidth(ColFile) + first->columnWidth(ColSize) + first->columnWidth(ColDate);
  first->setColumnWidth(ColExcerpt, std::max(0, first->viewport()->width() - rest));
  first->viewport()->update();
}

void ResultTabs::setPopupMenu(QMenu* menu) {
  popupMenu_ = menu;
  // Lists made later receive the menu in makeList from popupMenu_.
  for (int tab = 0; tab < count(); ++tab)
    if (ResultList* l = list(tab)) l->setPopupMenu(menu);
}

void ResultTabs::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  // The stripes reach the right edge, so a change of width repaints them whole.
  if (ResultList* active = activeList()) active->viewport()->update();
}

}  // namespace zen::results
