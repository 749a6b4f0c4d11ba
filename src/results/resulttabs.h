// The result tabs (PageControl1): one result list per tab, the first tab
// "検索結果" with Listview1 from the start, more made by CreateTab for
// additional searches. Every Part that reads or writes rows takes the list of
// the active tab anew at the moment of use.
#pragma once

#include "results/iconindex.h"
#include "results/resultlist.h"

#include <QPointer>
#include <QTabWidget>

class QMenu;

namespace zen::results {

class ResultTabs : public QTabWidget {
  Q_OBJECT

 public:
  explicit ResultTabs(QWidget* parent = nullptr);

  // Appends a tab captioned "1" with a new list; the caller makes it active.
  ResultList* CreateTab();
  ResultList* activeList() const;
  ResultList* firstList() const;
  ResultList* list(int tab) const;

  // "閉じる": closes the active tab (the first one too, when it is active);
  // nothing happens while fewer than two tabs exist.
  void closeActiveTab();
  // "検索結果をまとめて閉じる": closes every tab but the first, from the last
  // down, then empties the first list; nothing while fewer than two tabs exist.
  void closeAllTabs();
  // Column 0 of the first tab's list takes the list's client width left over
  // by columns 1 to 3; run whenever a result list changes size.
  void ListView1Resize();

  // The file-type icons shared by all lists, kept for the whole run.
  IconIndex& ImageList2() { return icons_; }
  const IconIndex& ImageList2() const { return icons_; }

  // PopupMenu1, given to every list now and to every list created later.
  void setPopupMenu(QMenu* menu);

 signals:
  // A list was clicked or received the focus: the preview shows its selected row.
  void rowSelected(zen::results::ResultList* list);
  // A list is about to show its context menu at globalPos.
  void popupRequested(zen::results::ResultList* list, const QPoint& globalPos);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ResultList* makeList();
  void closeTab(int tab);

  IconIndex icons_;
  QPointer<QMenu> popupMenu_;
};

}  // namespace zen::results
